/*
 * Edits words in text buffers in place: it trims blanks, takes the first word or quoted string off
 * the front, strips enclosing quotes and adds a final '/'. The take functions copy into dest and
 * then cut what they took, so repeated calls walk through a line.
 */
#include "util/text_shared.h"
#include "util/text_internal.h"

using namespace olm_text;

void TrimL(char *text) {
  if (!text) return;
  size_t i = 0;
  while (is_blank(text[i])) ++i;
  if (i) cut(text, 0, i);
}

void Trim(char *text) {
  if (!text) return;
  TrimL(text);
  size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) --n;
  text[n] = 0;
}

void TrimAscii(char *text) { Trim(text); }

void GetAndRemoveFirstN(char *dest, size_t dest_size, char *text) {
  if (!text) {
    copy_cut(dest, dest_size, "", 0);
    return;
  }
  TrimL(text);
  size_t i = 0;
  while (text[i] && !is_blank(text[i])) ++i;
  while (is_blank(text[i])) ++i;
  // A comma after the blanks is taken too and stays in dest: a ,b gives a , and leaves b, while in
  // a,b the comma is part of the word.
  if (text[i] == ',') ++i;
  copy_cut(dest, dest_size, text, i);
  Trim(dest);
  cut(text, 0, i);
  TrimL(text);
}

void GetAndRemoveFirst(char *dest, char *text) {
  GetAndRemoveFirstN(dest, text ? std::strlen(text) + 1 : 1, text);
}

void GetAndRemoveFirstQuotedN(char *dest, size_t dest_size, char *text) {
  if (text) TrimL(text);
  if (!text || text[0] != '"') {
    GetAndRemoveFirstN(dest, dest_size, text);
    Trim(text);
    return;
  }
  const char *close = std::strchr(text + 1, '"');
  if (close) {
    size_t end = size_t(close - text);
    copy_cut(dest, dest_size, text + 1, end - 1);
    cut(text, 0, end + 1);
  } else {
    // Without a closing quote, the rest, opening quote included, goes to dest and text is emptied.
    copy_cut(dest, dest_size, text, std::strlen(text));
    text[0] = 0;
  }
  Trim(dest);
  Trim(text);
}

void GetAndRemoveFirstQuoted(char *dest, char *text) {
  GetAndRemoveFirstQuotedN(dest, text ? std::strlen(text) + 1 : 1, text);
}

void RemoveQuotes(char *text) {
  if (!text) return;
  Trim(text);
  size_t n = std::strlen(text);
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    text[n - 1] = 0;
    cut(text, 0, 1);
  }
}

void AddBackslash(char *path) {
  if (!path) return;
  Trim(path);
  size_t n = std::strlen(path);
  // The '/' is added only if it and the terminator fit.
  if (n == 0 || path[n - 1] == '/' || n >= OLM_PATH_SIZE - 1) return;
  path[n] = '/';
  path[n + 1] = 0;
}

int CompareNoCase(const char *a, const char *b, uint32_t count) {
  // Exactly count bytes of each are read, even past a terminator, and bytes compare unsigned.
  for (uint32_t i = 0; i < count; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return 0;
}
