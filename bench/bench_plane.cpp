// Inverse DCT blocks per second and plane-decode frames per second on writer-made frames, each
// on the portable kernels and on the best SIMD level this processor runs; and frames per second
// decoding a compressed camera pan over a photograph-like picture, beside libtheora's and
// libvpx's VP8 decoders on the same clip coded at about the same bytes (when they are there).
#include <benchmark/benchmark.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/zuvo_clip.h"
#if ZUVO_BENCH_PEERS
#include "bench/peer_codecs.h"
#endif

#include "decoder/zuvo_blocktables.h"
#include "decoder/zuvo_cpu.h"
#include "decoder/zuvo_idct_dsp.h"
#include "decoder/zuvo_residue_dsp.h"
#include "decoder/zuvo_plane.h"
#include "decoder/zuvo_video.h"
#include "tests/support/camera_clip.h"
#include "tests/support/zuvo_plane_writer.h"

namespace {

// Arg "simd": 0 the portable kernels, 1 those of the processor's best level.
uint32_t CpuFlags(const benchmark::State &state) { return state.range(0) ? ZuvoCpuProcessorFlags() : 0; }

// 256 blocks are built before timing and cycled through with the index masked by 255. Each block
// has a DC value in 0..2047 and up to 10 AC values in -40..40 at positions 1..63; fewer when
// random positions repeat.
void BM_IDCT8x8(benchmark::State &state) {
  const ZuvoIdctDsp *dsp = ZuvoIdctDspGet(CpuFlags(state));
  std::mt19937 rng(1);
  std::vector<std::array<int16_t, 64>> blocks(256);
  for (auto &b : blocks) {
    b = {};
    b[0] = (int16_t)(rng() % 2048);
    for (int i = 0; i < 10; i++) b[1 + rng() % 63] = (int16_t)((int)(rng() % 81) - 40);
  }
  // The output is 8 rows of 64 bytes, matching the stride 64 passed to put.
  uint8_t out[64 * 8];
  size_t i = 0;
  for (auto _ : state) {
    dsp->put(blocks[i++ & 255].data(), ZuvoIntraDequant(3), out, 64);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDCT8x8)->Arg(0)->Arg(1)->ArgName("simd");

void BM_ResidueAdd(benchmark::State &state) {
  const ZuvoResidueDsp *dsp = ZuvoResidueDspGet(CpuFlags(state));
  std::mt19937 rng(3);
  // pred and out are 8 rows of stride 64, while add holds one 64-byte block; the same inputs are
  // used on every iteration.
  uint8_t add[64], pred[8 * 64], out[8 * 64];
  for (auto &b : add) b = (uint8_t)rng();
  for (auto &b : pred) b = (uint8_t)rng();
  for (auto _ : state) {
    dsp->add(out, 64, pred, 64, add);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResidueAdd)->Arg(0)->Arg(1)->ArgName("simd");

// w and h are the display size, and P and Hl are twice the chroma coded width and height. back and
// front hold P*Hl*3/2 bytes, one P-by-Hl plane plus two of a quarter that size; map has one byte
// per 16x16 area. work holds raw pointers into bufs.
struct Movie {
  uint32_t w, h, P, Hl;
  std::vector<uint8_t> data, back, front, map;
  std::vector<std::vector<uint8_t>> bufs;
  ZuvoPlaneWork work{};
};

// A 320x240 frame of mixed blocks: intra DCT, motion, residue DCT, fills and skips.
Movie MakeMovie(bool inter) {
  Movie m;
  m.w = 320, m.h = 240;
  m.P = 2 * ZuvoChromaCoded(m.w), m.Hl = 2 * ZuvoChromaCoded(m.h);
  // The fixed seed gives the same frame on every run; inter and intra fixtures draw from the same
  // sequence.
  std::mt19937 rng(2);
  auto plane = [&](int W, int H) {
    zuvotest::PlaneSpec s = zuvotest::UniformPlane(W, H, zuvotest::Skip());
    for (auto &row : s.rows)
      for (auto &b : row) {
        std::array<int16_t, 64> c{};
        // Up to 6 AC values in -20..20, at positions 1..20.
        for (int i = 0; i < 6; i++) c[1 + rng() % 20] = (int16_t)((int)(rng() % 41) - 20);
        // With inter, k in 0..9 gives 40% intra, 20% motion, 20% fill and 20% skip; without inter,
        // every block is intra.
        int k = rng() % 10;
        if (!inter || k < 4) b = zuvotest::Intra(400 + rng() % 800, rng() % 8, c);
        else if (k < 6) b = zuvotest::Motion((int)(rng() % 5) - 2, 0);
        else if (k < 8) b = zuvotest::Fill(rng() % 256);
        else b = zuvotest::Skip();
      }
    // Motion vectors must stay inside: use none on the first and last block columns/rows.
    for (size_t r = 0; r < s.rows.size(); r++)
      for (size_t c = 0; c < s.rows[r].size(); c++)
        if (s.rows[r][c].type == 2 && (c == 0 || c + 1 == s.rows[r].size())) s.rows[r][c] = zuvotest::Skip();
    return zuvotest::WritePlane(s);
  };
  zuvotest::FrameSpec fs;
  fs.y = plane(ZuvoLumaCoded(m.w), ZuvoLumaCoded(m.h));
  fs.u = plane(ZuvoChromaCoded(m.w), ZuvoChromaCoded(m.h));
  fs.v = plane(ZuvoChromaCoded(m.w), ZuvoChromaCoded(m.h));
  m.data = zuvotest::WriteFramePlanes(fs);
  // back and front start with different contents (0 and 0x80).
  m.back.assign(m.P * m.Hl * 3 / 2, 0);
  m.front.assign(m.back.size(), 0x80);
  m.map.assign(m.P / 16 * m.Hl / 16, 0);
  uint32_t sizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(m.P, sizes);
  // The vectors' heap buffers survive the move when m is returned, so work.buffer stays valid. A
  // copy of Movie would still point at the source's buffers.
  m.bufs.resize(ZUVO_BUNDLE_COUNT);
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    m.bufs[k].resize(sizes[k]);
    m.work.buffer[k] = m.bufs[k].data();
    m.work.size[k] = sizes[k];
  }
  return m;
}

void BM_DecodeFrame(benchmark::State &state) {
  Movie m = MakeMovie(state.range(0) != 0);
  // ZuvoCpuSetMask returns the previous mask, which is restored after the loop. ~0u allows every
  // feature and 0 allows none.
  const uint32_t mask = ZuvoCpuSetMask(state.range(1) ? ~0u : 0u);
  ZuvoFramePlanes f{m.back.data(), m.front.data(), nullptr, nullptr, m.map.data(), m.P, m.Hl, m.w, m.h, &m.work, 0, 0};
  for (auto _ : state) {
    uint32_t unchanged;
    // The map is cleared before every decode, so each iteration starts from the same map as the
    // first.
    std::fill(m.map.begin(), m.map.end(), 0);
    int s = ZuvoDecodePlanes(m.data.data(), m.data.size(), &f, &unchanged);
    if (s) state.SkipWithError("damaged fixture");
    benchmark::DoNotOptimize(m.back.data());
  }
  ZuvoCpuSetMask(mask);
  state.SetItemsProcessed(state.iterations());
  // Bytes are the coded frame's size, not the decoded picture's.
  state.SetBytesProcessed(state.iterations() * (int64_t)m.data.size());
}
BENCHMARK(BM_DecodeFrame)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"inter", "simd"});

// The camera pan: 30 frames of 640x480 (one key frame), about 30 700 bytes a frame.
constexpr uint32_t kPanW = 640, kPanH = 480, kPanFrames = 30, kPanFps = 30;
// 640 x 480 / 10 = 30,720 bytes per frame.
constexpr uint32_t kPanBudget = kPanW * kPanH / 10;

// The pan's BGRA frames as 4:2:0 (BT.601 studio range; chroma of each 2x2 block's mean).
peer::Clip PanClip() {
  peer::Clip c{"pan", kPanW, kPanH, {}};
  for (uint32_t i = 0; i < kPanFrames; i++) {
    const std::vector<uint32_t> px = camera_clip::Frame(camera_clip::kPan, kPanW, kPanH, i);
    peer::Yuv f;
    f.p[0].resize((size_t)kPanW * kPanH);
    f.p[1].resize((size_t)kPanW / 2 * kPanH / 2);
    f.p[2].resize(f.p[1].size());
    for (uint32_t y = 0; y < kPanH; y++)
      for (uint32_t x = 0; x < kPanW; x++) {
        const uint32_t v = px[(size_t)y * kPanW + x];
        // Blue is the low byte, green the next and red bits 16..23; the top byte is ignored.
        const int b = v & 255, g = v >> 8 & 255, r = v >> 16 & 255;
        // For white (r = g = b = 255): (220 x 255 + 128) >> 8 = 219, plus 16 gives 235.
        f.p[0][(size_t)y * kPanW + x] = (uint8_t)(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
      }
    for (uint32_t y = 0; y < kPanH / 2; y++)
      for (uint32_t x = 0; x < kPanW / 2; x++) {
        int r = 0, g = 0, b = 0;
        for (uint32_t k = 0; k < 4; k++) {
          const uint32_t v = px[(size_t)(2 * y + k / 2) * kPanW + 2 * x + k % 2];
          b += v & 255, g += v >> 8 & 255, r += v >> 16 & 255;
        }
        // Rounded mean of the four pixels: sums 0, 1, 1, 1 give (3 + 2) / 4 = 1.
        r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
        f.p[1][(size_t)y * kPanW / 2 + x] = (uint8_t)(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        f.p[2][(size_t)y * kPanW / 2 + x] = (uint8_t)(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
      }
    c.frames.push_back(std::move(f));
  }
  return c;
}

const peer::Clip &Pan() {
  // Built once per process and shared by every pan benchmark and encoder.
  static const peer::Clip clip = PanClip();
  return clip;
}

const zuvo_clip::Coded &PanCoded() {
  static const zuvo_clip::Coded coded = zuvo_clip::Encode(Pan(), 4, kPanBudget, kPanFrames);
  return coded;
}

// The clip's bytes and the luma PSNR of its decoded frames as counters.
void PanCounters(benchmark::State &state, uint64_t bytes, double sse_y) {
  state.counters["bytes"] = (double)bytes;
  // PSNR of the whole clip: the mean squared error is sse over 640 x 480 x 30 = 9,216,000 samples.
  // The floor of 1 keeps an exact match finite, at about 117.8 dB.
  state.counters["psnr_y"] = 10 * log10(255.0 * 255.0 * kPanW * kPanH * kPanFrames / std::max(sse_y, 1.0));
  state.SetItemsProcessed(state.iterations() * kPanFrames);
}

// The decoded luma uses its own stride; the source frame f is read at stride 640.
void AddSseY(const peer::Clip &c, size_t f, const peer::PlaneView &y, double *sse) {
  *sse += zuvo_clip::Sse(y.data, y.stride, c.frames[f].p[0].data(), kPanW, kPanW, kPanH);
}

// Items per second are frames per second.
void BM_PanZuvo(benchmark::State &state) {
  const zuvo_clip::Coded &coded = PanCoded();
  // simd 0 passes ZUVO_OPEN_NO_MMX, and simd 1 passes no flags.
  const uint32_t openFlags = state.range(0) ? 0 : ZUVO_OPEN_NO_MMX;
  zuvo_clip::Decoder dec(kPanW, kPanH);
  peer::PlaneView out[3];
  double sse = 0;
  // An untimed first pass checks that every frame decodes and collects the SSE; the timed loop
  // ignores decode results.
  for (size_t f = 0; f < coded.frames.size(); f++) {
    if (!dec.Decode(coded.frames[f], openFlags, out)) state.SkipWithError("decode failed");
    AddSseY(Pan(), f, out[0], &sse);
  }
  // The same decoder is reused, and each iteration decodes all 30 frames in order from the key
  // frame.
  for (auto _ : state)
    for (const auto &f : coded.frames) {
      dec.Decode(f, openFlags, out);
      benchmark::DoNotOptimize(out[0].data);
    }
  PanCounters(state, coded.bytes, sse);
}
BENCHMARK(BM_PanZuvo)->Arg(0)->Arg(1)->ArgName("simd")->Unit(benchmark::kMillisecond);

#if ZUVO_BENCH_PEERS
const peer::Stream &PanTheora() {
  // Both peer encodes aim at the byte total of the clip's own coding, so PanCoded runs first.
  static const peer::Stream s = peer::TheoraEncode(Pan(), kPanFps, kPanFrames, PanCoded().bytes);
  return s;
}

const peer::Stream &PanVp8() {
  static const peer::Stream s = peer::Vp8Encode(Pan(), kPanFps, kPanFrames, 1, PanCoded().bytes);
  return s;
}

// One pass over the clip with a fresh decoder (made outside the timing); false on damage.
template <class Decoder, class Make>
bool PeerPass(benchmark::State *state, const peer::Stream &s, Make make, double *sse) {
  // Timing is paused around decoder construction so only decoding is measured. The untimed check
  // pass passes null and has no timing to pause.
  if (state) state->PauseTiming();
  std::unique_ptr<Decoder> dec = make();
  if (state) state->ResumeTiming();
  if (!dec->ok()) return false;
  size_t f = 0;
  for (const auto &p : s.packets) {
    peer::PlaneView out[3];
    // A packet that yields no picture is skipped without counting a frame.
    if (!dec->Decode(p, out)) continue;
    // SSE is gathered only on the check pass, and only for the first 30 frames.
    if (sse && f < kPanFrames) AddSseY(Pan(), f, out[0], sse);
    f++;
    benchmark::DoNotOptimize(out[0].data);
  }
  // True only when exactly 30 frames came out.
  return f == kPanFrames;
}

template <class Decoder, class Make>
void PeerBenchmark(benchmark::State &state, const peer::Stream &s, Make make) {
  double sse = 0;
  // Only this first pass's result and SSE are used; the timed passes' results are ignored.
  if (!PeerPass<Decoder>(nullptr, s, make, &sse)) state.SkipWithError("peer decode failed");
  for (auto _ : state) PeerPass<Decoder>(&state, s, make, nullptr);
  PanCounters(state, s.bytes, sse);
}

void BM_PanTheora(benchmark::State &state) {
  const peer::Stream &s = PanTheora();
  // The lambda holds s by reference, which is valid because PanTheora returns a static stream.
  PeerBenchmark<peer::TheoraDecoder>(state, s, [&] { return std::make_unique<peer::TheoraDecoder>(s); });
}
BENCHMARK(BM_PanTheora)->Unit(benchmark::kMillisecond);

void BM_PanVp8(benchmark::State &state) {
  PeerBenchmark<peer::Vp8Decoder>(state, PanVp8(), [] { return std::make_unique<peer::Vp8Decoder>(1); });
}
BENCHMARK(BM_PanVp8)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
