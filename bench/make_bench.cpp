// Frames per second of ZuvoMakePutVideo on a camera pan over a textured picture, at 640x480 and
// 320x240, with 1, 2, 4 and 8 workers: 30 frames into a fresh file per iteration (window 4,
// a file of about 250 000 bytes at 640x480, a quarter of that at 320x240; the compressor's
// creation and close are not timed).  Where libtheora and
// libvpx are installed, the same run gives their frames per second on one thread, coding the
// same frames (as 4:2:0 planes from the compressor's own conversion) at about the same bytes
// (counter "bytes": the whole file or stream; "psnr_y": the peers' luma quality).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "tests/support/camera_clip.h"
#ifdef ZUVO_BENCH_PEERS
#include <math.h>

#include <algorithm>

#include "bench/peer_codecs.h"
#include "compressor/zuvo_make_state.h"
#endif

namespace {

constexpr uint32_t kFrames = 30;

int Status(uint32_t, ZuvoMakeState *, const char *) { return 0; }

std::vector<std::vector<uint32_t>> PanFrames(uint32_t w, uint32_t h) {
  std::vector<std::vector<uint32_t>> frames;
  for (uint32_t i = 0; i < kFrames; i++) frames.push_back(camera_clip::Frame(camera_clip::kPan, w, h, i));
  return frames;
}

uint32_t BytesPerFrame(uint32_t w) { return 250000 / kFrames * w / 640 * w / 640; }

// Compresses the frames into a file in a fresh temporary folder; the file's size, 0 on failure.
// With a benchmark state only the ZuvoMakePutVideo calls are timed (not the compressor's
// creation and close, once per movie).
uint64_t Compress(const std::vector<std::vector<uint32_t>> &frames, uint32_t w, uint32_t h,
                  benchmark::State *timed = nullptr) {
  char dir[] = "/tmp/zuvo_make_benchXXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string out = std::string(dir) + "/pan.zuv";
  const uint32_t bytes = BytesPerFrame(w);
  uint64_t size = 0;
  if (timed) timed->PauseTiming();
  ZuvoMakeState *s = ZuvoMake(out.c_str(), int32_t(w * 4), w, h, kFrames, 0, 0, 30, 1, 0, nullptr, 4, Status);
  if (s) {
    if (timed) timed->ResumeTiming();
    for (const auto &f : frames) ZuvoMakePutVideo(s, bytes, bytes * 4, 0, f.data());
    if (timed) timed->PauseTiming();
    size = ZuvoMakeClose(s, 0);
  }
  unlink(out.c_str());
  rmdir(dir);
  if (timed) timed->ResumeTiming();
  return size;
}

void BM_PutVideoPan(benchmark::State &state) {
  const uint32_t w = (uint32_t)state.range(0), h = w * 3 / 4, workers = (uint32_t)state.range(1);
  const auto frames = PanFrames(w, h);
  ZuvoMakeSetMaxCPUs(workers);
  uint64_t size = 0;
  for (auto _ : state) {
    size = Compress(frames, w, h, &state);
    if (!size) {
      state.SkipWithError("the compression failed");
      break;
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);  // items per second: frames per second
  state.counters["bytes"] = (double)size;
}
BENCHMARK(BM_PutVideoPan)
    ->ArgNames({"width", "workers"})
    ->ArgsProduct({{640, 320}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef ZUVO_BENCH_PEERS
// The pan as the peers take it: Y, Cb and Cr planes of the compressor's conversion.
const peer::Clip &PanClip(uint32_t w) {
  static std::map<uint32_t, peer::Clip> clips;
  auto found = clips.find(w);
  if (found != clips.end()) return found->second;
  const uint32_t h = w * 3 / 4, pw = (w + 7) & ~7u, ph = (h + 7) & ~7u, cw = w / 2, ch = h / 2;
  const uint32_t pcw = (cw + 7) & ~7u, pch = (ch + 7) & ~7u;
  peer::Clip clip{"pan", w, h, {}};
  for (const auto &f : PanFrames(w, h)) {
    std::vector<uint8_t> y((size_t)pw * ph), cr((size_t)pcw * pch), cb((size_t)pcw * pch), a((size_t)pw * ph);
    ZuvoMakeConvertPixels(y.data(), cr.data(), cb.data(), a.data(), reinterpret_cast<const uint8_t *>(f.data()),
                          int32_t(w * 4), w, h);
    peer::Yuv yuv;
    const uint8_t *from[3] = {y.data(), cb.data(), cr.data()};
    for (int k = 0; k < 3; k++) {
      const uint32_t rw = k ? cw : w, rh = k ? ch : h, pitch = k ? pcw : pw;
      for (uint32_t r = 0; r < rh; r++)
        yuv.p[k].insert(yuv.p[k].end(), from[k] + (size_t)r * pitch, from[k] + (size_t)r * pitch + rw);
    }
    clip.frames.push_back(std::move(yuv));
  }
  return clips.emplace(w, std::move(clip)).first->second;
}

// The bytes of our file for the pan at this width (the same with any worker count).
uint64_t OurBytes(uint32_t w) {
  static std::map<uint32_t, uint64_t> sizes;
  auto found = sizes.find(w);
  if (found != sizes.end()) return found->second;
  const uint32_t before = ZuvoMakeSetMaxCPUs(8);
  const uint64_t size = Compress(PanFrames(w, w * 3 / 4), w, w * 3 / 4);
  ZuvoMakeSetMaxCPUs(before);
  return sizes.emplace(w, size).first->second;
}

// The peer's luma quality: its stream decoded frame by frame against the source.
template <class Decoder>
double PeerPsnrY(const peer::Clip &clip, const peer::Stream &s, Decoder &decoder) {
  double sse = 0;
  size_t f = 0;
  for (const auto &packet : s.packets) {
    peer::PlaneView out[3];
    if (f >= clip.frames.size() || !decoder.Decode(packet, out)) continue;
    const uint8_t *src = clip.frames[f++].p[0].data();
    for (uint32_t y = 0; y < clip.h; y++)
      for (uint32_t x = 0; x < clip.w; x++) {
        const int d = (int)out[0].data[y * out[0].stride + x] - (int)src[(size_t)y * clip.w + x];
        sse += d * d;
      }
  }
  return 10 * log10(255.0 * 255.0 * clip.w * clip.h * (double)clip.frames.size() / std::max(sse, 1.0));
}

// Each iteration is timed by the encoder calls of the try closest to the bytes.
template <class Encode, class Decoder>
void PeerPan(benchmark::State &state, const peer::Clip &clip, Encode encode, Decoder &decoder) {
  peer::Stream s;
  for (auto _ : state) {
    s = encode();
    state.SetIterationTime(s.enc_seconds);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFrames);
  state.counters["bytes"] = (double)s.bytes;
  state.counters["psnr_y"] = PeerPsnrY(clip, s, decoder);
}

void BM_TheoraPan(benchmark::State &state) {
  const peer::Clip &clip = PanClip((uint32_t)state.range(0));
  const uint64_t target = OurBytes(clip.w);
  auto encode = [&] { return peer::TheoraEncode(clip, 30, kFrames, target); };
  peer::Stream headers = encode();
  peer::TheoraDecoder decoder(headers);
  PeerPan(state, clip, encode, decoder);
}
BENCHMARK(BM_TheoraPan)->ArgNames({"width"})->Arg(640)->Arg(320)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Vp8Pan(benchmark::State &state) {
  const peer::Clip &clip = PanClip((uint32_t)state.range(0));
  const uint64_t target = OurBytes(clip.w);
  peer::Vp8Decoder decoder(1);
  PeerPan(state, clip, [&] { return peer::Vp8Encode(clip, 30, kFrames, 1, target, (int)state.range(1)); }, decoder);
}
BENCHMARK(BM_Vp8Pan)
    ->ArgNames({"width", "cpu_used"})
    ->ArgsProduct({{640, 320}, {4, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
#endif

}  // namespace

BENCHMARK_MAIN();
