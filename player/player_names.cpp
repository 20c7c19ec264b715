/*
 * Turns a file-list name into one of three forms. ":N" means the movie starts at byte N of the
 * program's own file. "path|N" means it starts at byte N of path. Any other name is a plain path,
 * cut to fit and given ".zuv" when HasExtension finds none.
 */
#include <cctype>
#include <cstring>

#include "player/player_settings.h"
#include "util/olm_text.h"

namespace {

/* Reads a decimal offset that makes up all of text; 0 when text is not such a number. */
int read_offset(const char *text, uint64_t *out) {
  if (!*text) return 0;
  uint64_t v = 0;
  for (const char *p = text; *p; p++) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned digit = unsigned(*p - '0');
    // Stops before v * 10 + digit can wrap past UINT64_MAX, so an over-long number is treated as
    // no number.
    if (v > (UINT64_MAX - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  *out = v;
  return 1;
}

}  // namespace

int ParsePlayerName(const char *name, PlayerName *out) {
  std::memset(out, 0, sizeof *out);
  if (!name || !*name) return 0;
  uint64_t offset = 0;
  if (name[0] == ':' && read_offset(name + 1, &offset)) {
    out->kind = PLAYER_NAME_OWN_FILE;
    out->offset = offset;
    return 1;
  }
  const char *bar = std::strrchr(name, '|');
  size_t len = std::strlen(name);
  // The last '|' counts, so a path may itself hold '|'. The memset keeps the copied path
  // zero-terminated.
  if (bar && bar != name && read_offset(bar + 1, &offset) && size_t(bar - name) < sizeof out->path) {
    out->kind = PLAYER_NAME_INSIDE_FILE;
    std::memcpy(out->path, name, size_t(bar - name));
    out->offset = offset;
    return 1;
  }
  out->kind = PLAYER_NAME_PLAIN;
  // Leaves room for ".zuv" and the terminator: a name of 1020 or more characters is cut to 1019,
  // giving at most 1023 characters.
  if (len + 4 >= sizeof out->path) len = sizeof out->path - 5;
  std::memcpy(out->path, name, len);
  out->path[len] = 0;
  if (!HasExtension(out->path)) std::strcat(out->path, ".zuv");
  return 1;
}
