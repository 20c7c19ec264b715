/* A program that uses the installed tools: every public header, a movie made with libzuvomake
 * and a few calls of libolmutil. */
#include <stdio.h>
#include <string.h>

#include <dib.h>
#include <export.h>
#include <huff.h>
#include <flic.h>
#include <gfile.h>
#include <imagekit.h>
#include <olm_alloc.h>
#include <olm_dialog.h>
#include <olm_message.h>
#include <olm_status.h>
#include <olm_text.h>
#include <olm_timer.h>
#include <olm_window.h>
#include <olm_yuv.h>
#include <oflic.h>
#include <ogfile.h>
#include <olmfile.h>
#include <sfile.h>
#include <zuvo_pixel.h>
#include <zuvomake.h>

enum { WIDTH = 64, HEIGHT = 48, FRAMES = 12 };

static int report(uint32_t type, ZuvoMakeState *who, const char *text) {
  (void)who;
  if (type == ZUVO_STATUS_ERROR) fprintf(stderr, "zuvomake: %s\n", text);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  uint32_t *pixels = (uint32_t *)utilmalloc(WIDTH * HEIGHT * 4);
  if (!pixels) return 1;
  char size[32];
  CommaNum(size, 1234567);
  if (strcmp(size, "1,234,567") != 0) return 1;
  StatusInit(NULL, NULL, 1);
  StatusSet("nothing is open");
  if (StatusGetHWND() != NULL) return 1;

  ZuvoMakeState *make = ZuvoMake(argv[1], WIDTH * 4, WIDTH, HEIGHT, FRAMES, 0, 0, 12, 1, 0, NULL,
                                 4, report);
  if (!make) return 1;
  for (uint32_t f = 0; f < FRAMES; f++) {
    for (uint32_t y = 0; y < HEIGHT; y++)
      for (uint32_t x = 0; x < WIDTH; x++)
        pixels[y * WIDTH + x] = ((x + f * 4) & 0xFF) | ((y * 5 & 0xFF) << 8) | 0x400000u;
    ZuvoMakePutVideo(make, 2000, 8000, 0, pixels);
  }
  int failed = ZuvoMakeHead(make)->error_flag != 0;
  uint64_t bytes = ZuvoMakeClose(make, 0);
  utilfree(pixels);
  if (failed || bytes == 0 || olmfilesize(argv[1]) != bytes) return 1;
  GFile *input = GFileOpen(argv[1], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, NULL,
                           NULL, NULL);
  if (!input || input->type != GFILE_TYPE_ZUVO || input->output_frame_count != FRAMES) return 1;
  GFileClose(input);
  printf("made %s: %u bytes at %u ms\n", argv[1], (unsigned)bytes, (unsigned)OLMTimerRead());
  return 0;
}
