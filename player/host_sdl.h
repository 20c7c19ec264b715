/* The player's host on SDL2. */
#ifndef ZUVO_PLAYER_HOST_SDL_H
#define ZUVO_PLAYER_HOST_SDL_H

#include "player/player_host.h"

const PlayerHostOps *PlayerSdlHost(void);
/* 0 when SDL runs on a driver without a screen (dummy, offscreen). */
int PlayerSdlHostHasDisplay(void);
/* Frees what the host opened (the window font); before SDL_Quit. */
void PlayerSdlHostClose(void);

#endif
