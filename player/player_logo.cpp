#include "player/player.h"

/* The built-in logo movie, made by player/movies/make_movie and embedded as it stands. */
__asm__(".section .rodata\n"
        ".balign 32\n"
        "zuvo_logo_movie:\n"
        ".incbin \"" ZUVO_LOGO_PATH "\"\n"
        "zuvo_logo_movie_end:\n"
        ".previous\n");

extern "C" const uint8_t zuvo_logo_movie[] __asm__("zuvo_logo_movie");
extern "C" const uint8_t zuvo_logo_movie_end[] __asm__("zuvo_logo_movie_end");

const uint8_t *PlayerLogoMovie(uint64_t *size) {
  *size = uint64_t(zuvo_logo_movie_end - zuvo_logo_movie);
  return zuvo_logo_movie;
}
