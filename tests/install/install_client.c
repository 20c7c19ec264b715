/* A program that uses the installed libolmutil: a few of its calls, and the movie that the
 * installed example made opened as a conversion input. */
#include <stdio.h>
#include <string.h>

#include <gfile.h>
#include <olm_alloc.h>
#include <olm_status.h>
#include <olm_text.h>

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  char size[32];
  CommaNum(size, 1234567);
  if (strcmp(size, "1,234,567") != 0) return 1;
  void *block = utilmalloc(1000);
  if (!block) return 1;
  utilfree(block);
  StatusInit(NULL, NULL, 1);
  StatusSet("nothing is open");
  if (StatusGetHWND() != NULL) return 1;
  unsigned frames = 0;
  if (sscanf(argv[2], "%u", &frames) != 1) return 2;
  GFile *input = GFileOpen(argv[1], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, NULL,
                           NULL, NULL);
  if (!input || input->type != GFILE_TYPE_ZUVO || input->output_frame_count != frames ||
      !input->has_sound || !GFileGet(input, 0, 0, 0, 100, 1.0f, 0)) return 1;
  GFileClose(input);
  printf("opened %s: %u frames\n", argv[1], frames);
  return 0;
}
