/*
 * Builds the command text: the default text copied up to its first '~', then the real command line
 * appended after a blank, both cut to fit.
 */
#include "player/player_cmdline.h"

#include <cstring>

void PlayerLoadDefaultText(char *text) {
  size_t n = 0;
  while (n < PLAYER_DEFAULT_TEXT_MAX && ZuvoDefaultCommandLine[n] && ZuvoDefaultCommandLine[n] != '~') {
    text[n] = ZuvoDefaultCommandLine[n];
    n++;
  }
  text[n] = 0;
}

void PlayerAppendText(char *text, size_t size, const char *more) {
  size_t have = std::strlen(text);
  // A full buffer or a null string leaves text as it is.
  if (have + 1 >= size || !more) return;
  size_t add = std::strlen(more);
  size_t room = size - 1 - have;
  /* Keep a blank between the default text and the real command line. */
  if (have && add && room) {
    text[have++] = ' ';
    room--;
  }
  if (add > room) add = room;
  std::memcpy(text + have, more, add);
  text[have + add] = 0;
}
