/* SSE2 forms of the run cache. */
#include "compressor/zuvo_runcode_x86.h"

extern "C" void ZuvoRunDspInitSse2(ZuvoRunDsp *dsp) {
  dsp->init = init;
  dsp->cut = ZuvoRunCutWalk<RunLengths>;
  dsp->cut2 = ZuvoRunCutTwo<ZuvoRunCutWalk<RunLengths>>;
}
