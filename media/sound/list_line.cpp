#include "media/sound/list_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cmdline/cmdline.h"

namespace {

bool blank(char c) { return c != 0 && static_cast<signed char>(c) <= 32; }

}  // namespace

bool ListReadLine(OLMFile *f, char *line, uint32_t size) {
  if (OLMFileAtEnd(f)) return false;
  uint32_t n = 0;
  while (!OLMFileAtEnd(f)) {
    char c = char(OLMFileGet8(f));
    if (c == '\n') break;
    if (n + 1 < size) line[n++] = c;
  }
  while (n > 0 && line[n - 1] == '\r') --n;
  line[n] = 0;
  return true;
}

void ListQuotePaths(char *line, uint32_t size) {
  std::string out;
  for (const char *p = line; *p;) {
    if (blank(*p)) {
      out += *p++;
      continue;
    }
    const char *start = p;
    bool quoted = false, has_quote = false;
    while (*p && (quoted || !blank(*p))) {
      if (*p == '"') quoted = !quoted, has_quote = true;
      ++p;
    }
    std::string word(start, p);
    if (!has_quote && zuvo_cmdline_needs_quotes(word.c_str())) word = '"' + word + '"';
    out += word;
  }
  size_t n = std::min<size_t>(out.size(), size - 1);
  std::memcpy(line, out.data(), n);
  line[n] = 0;
}

void ListDropQuotes(char *line) {
  char *w = line;
  for (const char *r = line; *r; ++r)
    if (*r != '"') *w++ = *r;
  *w = 0;
}
