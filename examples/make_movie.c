/* How a program makes a Zuvo movie with libzuvomake: two seconds of a moving colour ramp at
 * 15 frames a second, with a sound track of a square-wave tone.
 *
 *   cc make_movie.c $(pkg-config --cflags --libs zuvomake) -o make_movie
 *   ./make_movie ramp.zuv && zuvoplay ramp.zuv
 */
#include <stdio.h>
#include <stdlib.h>

#include <zuvomake.h>

enum { WIDTH = 160, HEIGHT = 120, FRAMES = 30, RATE = 15, SOUND_RATE = 11025 };

static int errors;

/* Progress (type 1) and errors (type 2); a nonzero answer to progress cancels.  An error, also
 * one while closing, means that no movie is left. */
static int status(uint32_t type, ZuvoMakeState *who, const char *text) {
  (void)who;
  if (type == ZUVO_STATUS_ERROR) {
    fprintf(stderr, "make_movie: %s\n", text);
    errors++;
  }
  return 0;
}

/* The compressor pulls the sound: signed 16-bit samples at the track's rate (one channel
 * here) into buffer; fewer bytes than wanted end the track. */
static uint32_t tone(void *who, void *user_data, void *buffer, uint32_t bytes_wanted) {
  uint32_t *played = (uint32_t *)user_data; /* samples delivered so far */
  int16_t *samples = (int16_t *)buffer;
  uint32_t count = bytes_wanted / 2, total = SOUND_RATE * FRAMES / RATE;
  (void)who;
  if (count > total - *played) count = total - *played;
  for (uint32_t i = 0; i < count; i++) samples[i] = (*played + i) / 25 % 2 ? 6000 : -6000; /* 220 Hz */
  *played += count;
  return count * 2;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_movie output.zuv\n");
    return 2;
  }
  uint32_t played = 0;
  /* One track: id 1, 11,025 Hz, 16 bits, one channel, sound quality 50. */
  ZuvoTrackDesc track = {1, SOUND_RATE, 16, 1, 50, &played, tone};
  /* Rows are WIDTH * 4 bytes apart (the source pitch), top row first; a key frame every 15
   * frames; mode 0 (colour, no alpha); 15/1 frames a second; a look-ahead of 8 frames. */
  ZuvoMakeState *movie = ZuvoMake(argv[1], WIDTH * 4, WIDTH, HEIGHT, FRAMES, 15, 0, RATE, 1, 1, &track, 8,
                                  status);
  if (!movie) return 1;
  uint32_t *pixels = malloc(WIDTH * HEIGHT * 4);
  if (!pixels) {
    ZuvoMakeClose(movie, 1);
    return 1;
  }
  for (uint32_t f = 0; f < FRAMES; f++) {
    /* Each pixel is the bytes blue, green, red, alpha: 0xAARRGGBB as a little-endian word. */
    for (uint32_t y = 0; y < HEIGHT; y++)
      for (uint32_t x = 0; x < WIDTH; x++)
        pixels[y * WIDTH + x] = ((x + f * 4) & 0xFFu) | (y * 2 & 0xFFu) << 8 | 0x600000u;
    /* Aim at 3,000 bytes for the frame, never more than 12,000; key flag 0: no key frame
     * asked for besides those of the interval. */
    ZuvoMakePutVideo(movie, 3000, 12000, 0, pixels);
  }
  free(pixels);
  /* Closing compresses the frames still in the look-ahead and renames "<name>.tmp" to the
   * name (abort flag 0); a movie whose writing failed is deleted instead. */
  uint64_t bytes = ZuvoMakeClose(movie, 0);
  if (errors) return 1;
  printf("made %s: %llu bytes\n", argv[1], (unsigned long long)bytes);
  return 0;
}
