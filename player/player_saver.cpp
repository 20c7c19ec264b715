/*
 * Recognises a screen-saver start. IsScreenSaverName checks that the program name ends in "scr".
 * ParseScreenSaverArgs reads only the first '/' or '-' on the command line as settings, running,
 * or a preview window number.
 */
#include <cctype>
#include <cstring>

#include "player/player_settings.h"

int IsScreenSaverName(const char *program_name) {
  if (!program_name) return 0;
  size_t n = std::strlen(program_name);
  if (n > 255) n = 255;
  // Names of four characters or fewer are refused before any trailing quote is dropped.
  if (n <= 4) return 0;
  if (program_name[n - 1] == '"') n--;
  if (n < 3) return 0;
  return std::tolower(static_cast<unsigned char>(program_name[n - 3])) == 's' &&
         std::tolower(static_cast<unsigned char>(program_name[n - 2])) == 'c' &&
         std::tolower(static_cast<unsigned char>(program_name[n - 1])) == 'r';
}

uint64_t ParseScreenSaverArgs(const char *command_line) {
  const char *p = command_line ? std::strpbrk(command_line, "/-") : nullptr;
  if (!p) return SAVER_PLAIN;
  switch (p[1]) {
    case 'c': case 'C': return SAVER_SETTINGS;
    case 's': case 'S': return SAVER_RUNNING;
    case 'p': case 'P': {
      const char *q = p + 2;
      while (*q && !std::isdigit(static_cast<unsigned char>(*q))) q++;
      uint64_t v = 0;
      while (std::isdigit(static_cast<unsigned char>(*q))) {
        unsigned digit = unsigned(*q++ - '0');
        if (v > (UINT64_MAX - digit) / 10) return 0;  /* no window has such a number */
        v = v * 10 + digit;
      }
      return v;
    }
    default: return SAVER_PLAIN;
  }
}
