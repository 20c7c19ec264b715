/* SSE2 form of the coefficient list's bit count (zuvo_coefbits_x86.h). */
#include "compressor/zuvo_coefbits_x86.h"

namespace {

uint32_t coefficient_bits(const int16_t quant[64]) { return ZuvoCoefficientBitsSse2(quant); }

}  // namespace

extern "C" void ZuvoQuantDspInitSse2(ZuvoQuantDsp *dsp) { dsp->coefficient_bits = coefficient_bits; }
