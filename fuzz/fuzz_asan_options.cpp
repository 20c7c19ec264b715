// AddressSanitizer settings shared by every fuzz target (ASAN_OPTIONS still overrides them).
//
// quarantine_size_mb=64: freed memory waits in a quarantine before it is handed out again, so
// that a use after free lands on poisoned memory.  With the default 256 MB almost every block
// an input allocates comes from memory last touched hundreds of inputs ago, whose pages have
// gone cold or back to the system since, and their first touch costs more than most inputs'
// parsing.  64 MB is still far more than one input frees (1.5 MB at most over the targets'
// corpora), so a use after free within an input, or across the next few dozen, is still
// caught.
//
// allocator_release_to_os_interval_ms=-1: freed memory stays with the allocator instead of
// going back to the system every 5 s (the default), after which the next blocks of those size
// classes fault their pages in anew; a target's memory then stays at its peak, a few hundred MB.
//
// Nothing here turns a check off, and report stacks keep their full depth: unwinding them at
// every allocation is under 1 % of a target's time.
extern "C" const char *__asan_default_options() {
  return "quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1";
}
