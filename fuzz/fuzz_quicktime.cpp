/* Opens arbitrary bytes as a QuickTime movie and reads it as the conversion layer does: every
 * frame of the visual track (in order, then a jump back), and the sound in pieces after a jump
 * into it.  The atom tree is listed too.
 * Seeds (fuzz/seeds/fuzz_quicktime/) are movies of tests/quicktime/make_qt_fixtures.py: a
 * compressed movie atom with 64-bit offsets and lead-in edits (packed), 'png ', 32-bit ARGB,
 * 16-bit 5-5-5, a single image outside a video track, and float sound with extension atoms. */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine_flags.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/quicktime.h"

namespace {
int memfd = -1;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memfd < 0) memfd = memfd_create("fuzz_quicktime", 0);
  /* written before the cut, so that the pages of the last input are used again instead of
   * freed and made anew */
  if (memfd < 0 || (size && pwrite(memfd, data, size, 0) != ssize_t(size)) || ftruncate(memfd, off_t(size)) != 0)
    return 0;
  char name[64];
  snprintf(name, sizeof name, "/proc/self/fd/%d", memfd);
  static std::vector<zuvo_qt::AtomEntry> atoms;  // keeps its room from input to input
  atoms.clear();
  std::string why;
  zuvo_qt::list_atoms(name, &atoms, &why);
  if (QTFile *q = QTFileOpen(name, 0, 0)) {
    /* Every path of the frame reader is reached by small pictures and few frames (the seeds
     * have 3 frames of 10 x 6 at most), so larger pictures are only opened and one input
     * reads at most 16 frames: more only takes longer. */
    if (uint64_t(q->width) * q->height <= (1u << 16)) {
      uint32_t frames = q->frame_count < 16 ? q->frame_count : 16;
      for (uint32_t i = 0; i < frames; i++) QTFileGet(q);
      QTFileGoto(q, frames / 2);
      QTFileGet(q);
    }
    QTFileClose(q);
  }
  if (QTSFile *s = QTSFileOpen(name, 0)) {
    static uint8_t buf[4093]; /* only written */
    QTSFileGoto(s, 250);
    for (int k = 0; k < 64 && QTSFileGet(s, buf, uint32_t(sizeof buf)); k++) {
    }
    QTSFileClose(s);
  }
  return 0;
}
