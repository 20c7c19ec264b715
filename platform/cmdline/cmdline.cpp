/*
 * Joins arguments into one space-separated command line. An argument is put in double quotes when
 * it names an existing path, holds '/' after its first character, or holds a space or tab.
 */
#include "platform/cmdline/cmdline.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

extern "C" {

int zuvo_cmdline_needs_quotes(const char *arg) {
  if (!arg || !*arg) return 0;
  struct stat st;
  if (stat(arg, &st) == 0) return 1;
  if (std::strchr(arg + 1, '/')) return 1;
  for (const char *p = arg; *p; ++p)
    if (*p == ' ' || *p == '\t') return 1;
  return 0;
}

// Writes at most size - 1 characters and a NUL but returns the full length, so a size of 0 only
// measures; a negative first starts at 0.
size_t zuvo_cmdline_join(char *dest, size_t size, int argc, char *const *argv, int first) {
  size_t len = 0;
  auto put = [&](char c) {
    if (len + 1 < size) dest[len] = c;
    ++len;
  };
  int start = first < 0 ? 0 : first;
  for (int i = start; i < argc; ++i) {
    const char *arg = argv[i] ? argv[i] : "";
    if (i > start) put(' ');
    int quote = zuvo_cmdline_needs_quotes(arg);
    if (quote) put('"');
    for (const char *p = arg; *p; ++p) put(*p);
    if (quote) put('"');
  }
  if (size > 0) dest[len < size ? len : size - 1] = 0;
  return len;
}

// Measures first, then allocates exactly that; returns null if malloc fails, and the caller frees
// the text.
char *zuvo_cmdline_build(int argc, char *const *argv, int first) {
  size_t need = zuvo_cmdline_join(nullptr, 0, argc, argv, first) + 1;
  char *text = static_cast<char *>(std::malloc(need));
  if (text) zuvo_cmdline_join(text, need, argc, argv, first);
  return text;
}
}
