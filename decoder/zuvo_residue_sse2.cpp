// SSE2 residue add: two rows of eight bytes per register, added modulo 256.
#include <emmintrin.h>

#include "decoder/zuvo_residue_dsp.h"

namespace {

// Adds the 64 residue bytes to the 8x8 prediction two rows at a time; _mm_add_epi8 wraps modulo
// 256, like the portable add.
void Add(uint8_t *out, uint32_t pitch, const uint8_t *pred, uint32_t predPitch, const uint8_t add[64]) {
  for (int i = 0; i < 8; i += 2) {
    // Rows i and i + 1 fill the low and high halves, lining up with the 16 residue bytes at add +
    // 8 * i.
    const __m128i p = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(pred + (size_t)i * predPitch)),
                                         _mm_loadl_epi64((const __m128i *)(pred + (size_t)(i + 1) * predPitch)));
    const __m128i v = _mm_add_epi8(p, _mm_loadu_si128((const __m128i *)(add + 8 * i)));
    _mm_storel_epi64((__m128i *)(out + (size_t)i * pitch), v);
    // Shifting by 8 bytes moves row i + 1 into the low half for its store.
    _mm_storel_epi64((__m128i *)(out + (size_t)(i + 1) * pitch), _mm_srli_si128(v, 8));
  }
}

}  // namespace

extern "C" void ZuvoResidueDspInitSse2(ZuvoResidueDsp *dsp) { dsp->add = Add; }
