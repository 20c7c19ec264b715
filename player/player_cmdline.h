/* The player's command text: the patchable default text, then the real command line. */
#ifndef ZUVO_PLAYER_CMDLINE_H
#define ZUVO_PLAYER_CMDLINE_H

#include "player/player_settings.h"

/* The default command line as the program file carries it. */
#ifdef __cplusplus
extern "C" volatile char ZuvoDefaultCommandLine[512];
#else
extern volatile char ZuvoDefaultCommandLine[512];
#endif

/* Copies the default text, cut at its first '~' (at most 511 characters), into text. */
void PlayerLoadDefaultText(char *text);
/* Appends a blank and more to text (size bytes), cut to fit. */
void PlayerAppendText(char *text, size_t size, const char *more);

#endif
