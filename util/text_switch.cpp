/*
 * Finds switches, a '/' and a letter outside double quotes, and cuts them out of a text buffer in
 * place. find_switch locates a candidate, using a caller-given test on what follows the letter.
 * Each Get function then parses the value and cuts switch and value, so a later call finds the
 * next occurrence. RemoveMinusSwitches makes /-X cancel earlier X switches.
 */
#include "util/text_shared.h"
#include "util/text_internal.h"

using namespace olm_text;

namespace {

// Index of the first '/' outside double quotes, at or after from, whose next character
// upper-cased is letter and whose value start (the text after the letter) passes accept;
// -1 when there is none.
template <typename Accept>
long find_switch(const char *text, char letter, Accept accept, size_t from = 0) {
  bool quoted = false;
  // Quote state is followed from the start even when from is later. letter is matched against the
  // upper-cased next character, so it must be given in upper case.
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && i >= from && text[i] == '/' && text[i + 1] && upper(text[i + 1]) == letter &&
               accept(text + i + 2)) {
      return long(i);
    }
  }
  return -1;
}

bool number_follows(const char *v) { return is_digit(v[0]) || (v[0] == '-' && is_digit(v[1])); }

// Length of a switch value at v: a quoted value through its closing quote (or the end),
// any other value up to the first blank or '/'.
size_t value_length(const char *v) {
  if (v[0] == '"') {
    const char *close = std::strchr(v + 1, '"');
    return close ? size_t(close - v) + 1 : std::strlen(v);
  }
  size_t n = 0;
  while (v[n] && !is_blank(v[n]) && v[n] != '/') ++n;
  return n;
}

}  // namespace

char *FindLeftoverSwitch(const char *text) {
  if (!text) return nullptr;
  bool quoted = false;
  for (const char *p = text; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    else if (!quoted && *p == '/') return const_cast<char *>(p);
  }
  return nullptr;
}

uint8_t GetSwitch(char *text, char letter) {
  if (!text) return 0;
  // Only a bare switch matches: the letter must be followed by a character not above '/' as a
  // signed char, such as the end, a blank, '-' or another '/'.
  long at = find_switch(text, letter, [](const char *v) { return static_cast<signed char>(v[0]) <= '/'; });
  if (at < 0) return 0;
  // Just the two characters go; a blank after them stays.
  cut(text, size_t(at), 2);
  return 1;
}

int32_t GetSwitchNum(char *text, char letter, int32_t def) {
  if (!text) return def;
  long at = find_switch(text, letter, number_follows);
  if (at < 0) return def;
  size_t i = size_t(at) + 2;
  // /N-5 gives -5; the digits wrap modulo 2^32 and are cut together with the switch.
  bool neg = text[i] == '-';
  if (neg) ++i;
  uint32_t v = 0;
  while (is_digit(text[i])) v = v * 10u + uint32_t(text[i++] - '0');
  if (neg) v = 0u - v;
  cut(text, size_t(at), i - size_t(at));
  return int32_t(v);
}

void GetSwitchFractional(char *text, char letter, uint32_t *num, uint32_t *den, uint32_t def_num,
                         uint32_t def_den) {
  long at = text ? find_switch(text, letter, number_follows) : -1;
  uint32_t n = def_num, d = def_den;
  if (at >= 0) {
    // /R3;2 gives 3/2, and the cut ends where atofr stopped.
    const char *end = atofr(text + at + 2, &n, &d);
    cut(text, size_t(at), size_t(end - text) - size_t(at));
  }
  if (num) *num = n;
  if (den) *den = d;
}

uint8_t GetSwitchStrN(char *text, char letter, char *dest, size_t dest_size, const char *def) {
  long at = text ? find_switch(text, letter, [](const char *v) { return v[0] && !is_blank(v[0]); }) : -1;
  if (at < 0) {
    if (!def) def = "";
    copy_cut(dest, dest_size, def, std::strlen(def));
    return 0;
  }
  char *v = text + at + 2;
  size_t len;
  if (v[0] == '"') {
    const char *close = std::strchr(v + 1, '"');
    size_t inner = close ? size_t(close - v) - 1 : std::strlen(v + 1);
    copy_cut(dest, dest_size, v + 1, inner);
    // The cut counts both quotes: /O"a b" x puts a b in dest and leaves " x".
    len = close ? inner + 2 : inner + 1;
  } else {
    len = 1;
    while (v[len] && !is_blank(v[len]) && v[len] != '/') ++len;
    copy_cut(dest, dest_size, v, len);
  }
  cut(text, size_t(at), 2 + len);
  return 1;
}

uint8_t GetSwitchStr(char *text, char letter, char *dest, const char *def) {
  // dest must hold the longer of text and def, each with its terminator, since that is the size
  // passed on.
  size_t size = text ? std::strlen(text) + 1 : 1;
  if (def && std::strlen(def) + 1 > size) size = std::strlen(def) + 1;
  return GetSwitchStrN(text, letter, dest, size, def);
}

void RemoveMinusSwitches(char *text) {
  if (!text) return;
  bool quoted = false;
  for (size_t i = 0; text[i];) {
    if (text[i] == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted || text[i] != '/' || text[i + 1] != '-') {
      ++i;
      continue;
    }
    // A /- at the very end cuts the text there.
    if (text[i + 2] == 0) {
      text[i] = 0;
      return;
    }
    char letter = upper(text[i + 2]);
    // Every earlier switch of that letter goes, with its value.
    for (long at; (at = find_switch(text, letter, [](const char *) { return true; })) >= 0 &&
                  size_t(at) < i;) {
      // In /Oa /-O b, the /Oa at 0 goes with its value a, and i moves from 4 to 1. Then /-O is
      // cut, leaving two blanks and b.
      size_t len = 2 + value_length(text + at + 2);
      cut(text, size_t(at), len);
      i -= len;
    }
    cut(text, i, 3);
  }
}
