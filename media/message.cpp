/*
 * Formats a message into a 512-byte stack buffer and hands it to the callback, or into a string of
 * the exact length when vsnprintf reports a longer text.
 */
#include "media/message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

int OLMMessage(MessageCallback callback, int kind, const char *format, ...) {
  if (!callback) return 0;
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return 0;
  if (size_t(n) < sizeof text) return callback(text, kind) & 0xFF;
  // Longer texts (names of lists' entries) go whole.
  std::string longer(size_t(n), '\0');
  // The first vsnprintf consumed the argument list, so it is started again.
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size() + 1, format, args);
  va_end(args);
  return callback(longer.c_str(), kind) & 0xFF;
}
