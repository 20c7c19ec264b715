/* SSE2 forms of the run cache and of the floor under a block's cuts. */
#include "compressor/zuvo_runcode_x86.h"

namespace {

// Eight floats in two registers, for the floor's path.
struct Lanes8 {
  __m128 low, high;
  static Lanes8 Load(const float *p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
  static Lanes8 Broadcast(const float *p) {
    const __m128 x = _mm_load1_ps(p);
    return {x, x};
  }
  static Lanes8 Zero() { return {_mm_setzero_ps(), _mm_setzero_ps()}; }
  friend Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)}; }
  friend Lanes8 Min(Lanes8 a, Lanes8 b) { return {_mm_min_ps(a.low, b.low), _mm_min_ps(a.high, b.high)}; }
  void Store(float *p) const {
    _mm_storeu_ps(p, low);
    _mm_storeu_ps(p + 4, high);
  }
  // The distortions of the eight runs' words from p as floats.
  static void Distortions(const uint32_t *words, float *out) {
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    for (int h = 0; h < 2; h++)
      _mm_store_ps(out + 4 * h, _mm_cvtepi32_ps(_mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + 4 * h)), mask)));
  }
};

}  // namespace

extern "C" void ZuvoRunDspInitSse2(ZuvoRunDsp *dsp) {
  dsp->init = init;
  dsp->cut = ZuvoRunCutWalk<RunLengths>;
  dsp->cut2 = ZuvoRunCutTwo<ZuvoRunCutWalk<RunLengths>>;
  dsp->piece_floor = ZuvoPieceFloor<Lanes8>;
}
