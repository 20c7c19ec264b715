// Shared pieces of the text functions.
#ifndef ZUVO_UTIL_TEXT_INTERNAL_H
#define ZUVO_UTIL_TEXT_INTERNAL_H

#include <cstddef>
#include <cstring>

namespace olm_text {

// The space and the control characters below it, never the terminator.  Bytes from 128 on
// are letters: the parts of UTF-8 characters in names, as in the 8-bit code pages.
inline bool is_blank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Copies at most size - 1 bytes of src[0, len) and terminates (size 0 writes nothing).
inline void copy_cut(char *dest, size_t size, const char *src, size_t len) {
  if (!dest || size == 0) return;
  if (len > size - 1) len = size - 1;
  std::memmove(dest, src, len);
  dest[len] = 0;
}

// The length of src cut to at most max bytes, never inside a UTF-8 character; reads at most
// max + 1 bytes of src.
inline size_t utf8_cut_len(const char *src, size_t max) {
  size_t len = 0;
  while (len <= max && src[len]) ++len;
  if (len <= max) return len;
  len = max;
  while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80) --len;
  return len;
}

// Removes count bytes at pos from the zero-terminated text.
inline void cut(char *text, size_t pos, size_t count) {
  std::memmove(text + pos, text + pos + count, std::strlen(text + pos + count) + 1);
}

}  // namespace olm_text

#endif
