#include "media/sound/list_line.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/cmdline/cmdline.h"
#include "util/olmfile_held.h"
#include "util/text_internal.h"

namespace {

using olm_text::is_blank;

// Words, that is runs of characters that are not blanks.
size_t count_words(const char *line) {
  size_t n = 0;
  for (const char *p = line; *p; ++p)
    if (!is_blank(*p) && (p == line || is_blank(p[-1]))) ++n;
  return n;
}

// zuvo_cmdline_needs_quotes, without looking up the words whose quotes change nothing: a word
// holding a '/' past its first character is quoted whether or not it names a file, and one
// without any '/' holds no switch, so that its quotes only matter when the line may be cut.
bool needs_quotes(const std::string &word, bool may_be_cut) {
  const size_t slash = word.find('/');
  if (slash == std::string::npos && !may_be_cut) return false;
  if (slash != std::string::npos && word.find('/', 1) != std::string::npos) return true;
  return zuvo_cmdline_needs_quotes(word.c_str()) != 0;
}

}  // namespace

bool ListReadLine(OLMFile *f, char *line, uint32_t size) {
  if (OLMFileAtEnd(f)) return false;
  uint32_t n = 0;
  for (;;) {
    // What the buffer holds is searched for the line break at once; a byte that needs the
    // system is read on its own.
    const uint8_t *held;
    if (const uint32_t count = OLMFileHeld(f, &held)) {
      const void *brk = std::memchr(held, '\n', count);
      const uint32_t text = brk ? uint32_t(static_cast<const uint8_t *>(brk) - held) : count;
      const uint32_t kept = std::min(text, n + 1 < size ? size - 1 - n : 0);
      std::memcpy(line + n, held, kept);
      n += kept;
      OLMFileSkipHeld(f, brk ? text + 1 : text);
      if (brk) break;
      continue;
    }
    if (OLMFileAtEnd(f)) break;
    char c = char(OLMFileGet8(f));
    if (c == '\n') break;
    if (n + 1 < size) line[n++] = c;
  }
  while (n > 0 && line[n - 1] == '\r') --n;
  line[n] = 0;
  return true;
}

void ListQuotePaths(char *line, uint32_t size) {
  // Only a line that quoting every word would make longer than size - 1 may be cut; in any
  // other, the quotes around a word without '/' change nothing, and a line without '/' stays
  // as it is.
  const bool may_be_cut = std::strlen(line) + 2 * count_words(line) >= size;
  if (!may_be_cut && !std::strchr(line, '/')) return;
  // A line that may be cut asks for each word whether it names a file; junk lines repeat
  // their words, which are asked once each.
  std::unordered_map<std::string, bool> asked;
  std::string out;
  for (const char *p = line; *p;) {
    if (is_blank(*p)) {
      out += *p++;
      continue;
    }
    const char *start = p;
    bool quoted = false, has_quote = false;
    while (*p && (quoted || !is_blank(*p))) {
      if (*p == '"') quoted = !quoted, has_quote = true;
      ++p;
    }
    std::string word(start, p);
    bool quote = false;
    if (!has_quote && may_be_cut) {
      auto [at, fresh] = asked.try_emplace(word, false);
      if (fresh) at->second = needs_quotes(word, true);
      quote = at->second;
    } else if (!has_quote) {
      quote = needs_quotes(word, false);
    }
    if (quote) word = '"' + word + '"';
    out += word;
  }
  size_t n = std::min<size_t>(out.size(), size - 1);
  std::memcpy(line, out.data(), n);
  line[n] = 0;
}

void ListDropQuotes(char *line) {
  char *w = std::strchr(line, '"');
  if (!w) return;
  for (const char *r = w; *r; ++r)
    if (*r != '"') *w++ = *r;
  *w = 0;
}

uint32_t ListReadNumber(const char **p) {
  uint64_t v = 0;
  while (**p >= '0' && **p <= '9') {
    v = std::min<uint64_t>(v * 10 + uint64_t(**p - '0'), 0x3FFFFFFF);
    ++*p;
  }
  return uint32_t(v);
}
