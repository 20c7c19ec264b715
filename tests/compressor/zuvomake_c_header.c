/* The public header compiles as C. */
#include "compressor/zuvomake.h"

uint32_t ZuvoMakeTestFramesWrittenFromC(const ZuvoMakeState *state) {
  return ZuvoMakeHead(state)->frames_written;
}

uint32_t ZuvoMixTestFrameFromC(const ZuvoMixProgress *progress) { return progress->frame; }
