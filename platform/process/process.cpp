#include "platform/process/process.h"

#include <sched.h>
#include <unistd.h>

extern "C" {

int zuvo_process_exe_path(char *dest, size_t size) {
  if (!dest || size == 0) return -1;
  dest[0] = 0;
  ssize_t n = readlink("/proc/self/exe", dest, size);
  // readlink does not terminate; a result that fills the whole buffer may have been cut.
  if (n < 0 || size_t(n) >= size) {
    dest[0] = 0;
    return -1;
  }
  dest[n] = 0;
  return int(n);
}

uint32_t zuvo_process_cpu_count(void) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return uint32_t(n);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? uint32_t(n) : 1;
}
}
