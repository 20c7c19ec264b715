// Conversion speed: every family on each table level (portable, SSE2, and AVX2 where the
// processor has it), modes 0, 3 and 4, whole rectangle and a 25% change map, at 640x480 and
// 1920x1080.  Beside them libyuv's conversion to each family's layout (measured for comparison
// only; the 16 family as RGB565) and memcpy of the 32-bit destination size; the run ends with
// the ratios, from the fastest repetitions and from ours and the peer run in alternation.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decoder/zuvo_cpu.h"
#include "display/yuv_blit.h"

namespace {

using Whole = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t,
                       uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t);
using Dirty = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t, const uint8_t *, uint32_t,
                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t);

// The source planes as libyuv takes them.
struct PeerPlanes {
  // a is the alpha plane, which libyuv reads with the luma stride.
  const uint8_t *y, *u, *v, *a;
  int y_stride, c_stride, w, h;
};
using Peer = int (*)(const PeerPlanes &, uint8_t *, int);
// A lambda with no captures converts to the Peer function pointer and maps PeerPlanes onto
// libyuv's order: Y, U, V, destination, width, height.
#define PEER(fn)                                                                                        \
  [](const PeerPlanes &p, uint8_t *d, int stride) {                                                     \
    return libyuv::fn(p.y, p.y_stride, p.u, p.c_stride, p.v, p.c_stride, d, stride, p.w, p.h);           \
  }
// Like PEER, but also passes the alpha plane at the luma stride and a final argument of 0.
#define PEER_ALPHA(fn)                                                                                  \
  [](const PeerPlanes &p, uint8_t *d, int stride) {                                                     \
    return libyuv::fn(p.y, p.y_stride, p.u, p.c_stride, p.v, p.c_stride, p.a, p.y_stride, d, stride, p.w, \
                      p.h, 0);                                                                          \
  }

// type is passed to YUV_init, and bpp is the number of destination bytes per pixel, used to
// compute both our pitch and the peer's.
struct Fam {
  const char *name;
  uint32_t type, bpp;
  Whole whole;
  Dirty dirty;
  const char *peer_name;  // libyuv's conversion to the same layout, if it has one
  Peer peer;
};
const Fam kFams[] = {
    {"32", 3, 4, YUV_blit_32bpp, YUV_blit_32bpp_dirty, "I420ToARGB", PEER(I420ToARGB)},
    {"32R", 4, 4, YUV_blit_32rbpp, YUV_blit_32rbpp_dirty, "I420ToABGR", PEER(I420ToABGR)},
    {"32A", 5, 4, YUV_blit_32abpp, YUV_blit_32abpp_dirty, "I420AlphaToARGB", PEER_ALPHA(I420AlphaToARGB)},
    {"32RA", 6, 4, YUV_blit_32rabpp, YUV_blit_32rabpp_dirty, "I420AlphaToABGR", PEER_ALPHA(I420AlphaToABGR)},
    {"24", 1, 3, YUV_blit_24bpp, YUV_blit_24bpp_dirty, "I420ToRGB24", PEER(I420ToRGB24)},
    {"24R", 2, 3, YUV_blit_24rbpp, YUV_blit_24rbpp_dirty, "I420ToRAW", PEER(I420ToRAW)},
    {"16", 10, 2, YUV_blit_16bpp, YUV_blit_16bpp_dirty, "I420ToRGB565", PEER(I420ToRGB565)},
    {"4444", 7, 2, YUV_blit_16a4bpp, YUV_blit_16a4bpp_dirty, "I420ToARGB4444", PEER(I420ToARGB4444)},
    {"5551", 8, 2, YUV_blit_16a1bpp, YUV_blit_16a1bpp_dirty, "I420ToARGB1555", PEER(I420ToARGB1555)},
    {"YUY2", 13, 2, YUV_blit_YUY2, YUV_blit_YUY2_dirty, "I420ToYUY2", PEER(I420ToYUY2)},
    {"UYVY", 14, 2, YUV_blit_UYVY, YUV_blit_UYVY_dirty, "I420ToUYVY", PEER(I420ToUYVY)},
};

// Table levels: the conversion flags and processor mask that select each.
struct Level {
  const char *name;
  uint32_t flags, mask;
};
// The portable level sets ZUVO_CONV_NO_MMX and leaves the mask open; sse2 caps the processor mask
// at SSE2; avx2 leaves the mask open with no flag.
const Level kLevels[] = {{"portable", ZUVO_CONV_NO_MMX, ~0u}, {"sse2", 0, ZUVO_CPU_SSE2}, {"avx2", 0, ~0u}};

// A level with flags always runs. Any other level needs SSE2 when its mask is exactly
// ZUVO_CPU_SSE2, and AVX2 otherwise.
bool level_runs(const Level &l) {
  if (l.flags) return true;
  const uint32_t need = l.mask == ZUVO_CPU_SSE2 ? ZUVO_CPU_SSE2 : ZUVO_CPU_AVX2;
  return (ZuvoCpuProcessorFlags() & need) == need;
}

struct Frame {
  uint32_t w, h, pitch, plane_h, map_pitch;
  std::vector<uint8_t> planes, alpha, map, dst;
  // Pitch and plane height round up to multiples of 16, so 1080 becomes 1088. map_pitch holds one
  // byte per 16 columns: 40 at 640 wide and 120 at 1920 wide.
  Frame(uint32_t w_, uint32_t h_) : w(w_), h(h_), pitch((w_ + 15) & ~15u), plane_h((h_ + 15) & ~15u) {
    map_pitch = pitch / 16;
    std::mt19937 rng(1);
    // Luma plus two quarter-size chroma planes gives 1.5 x pitch x plane_h random bytes.
    planes.resize(size_t(pitch) * plane_h * 3 / 2);
    for (auto &b : planes) b = uint8_t(rng());
    alpha.resize(size_t(pitch) * plane_h);
    for (auto &b : alpha) b = uint8_t(rng());
    // The map holds one byte per 16x16 tile plus 16 spare bytes; each byte is 1 with probability
    // 1/4.
    map.resize(size_t(map_pitch) * (plane_h / 16) + 16);
    for (auto &b : map) b = (rng() % 4) == 0;
    // Allows 16 bytes per source pixel, which is room for 4-byte pixels at twice the width and
    // twice the height.
    dst.resize(size_t(w) * 2 * 4 * h * 2);
  }
};

// A width of 640 selects the small frame and any other width the 1920x1080 one; the height is
// ignored. Both frames are built on the first call.
Frame &frame(uint32_t w, uint32_t) {
  static Frame small(640, 480), big(1920, 1080);
  return w == 640 ? small : big;
}

// One frame of ours; the level's processor mask must be set.
void convert_ours(const Fam &f, const Level &l, Frame &fr, uint32_t flags, bool dirty) {
  // The mode sits in the top four bits of flags; modes 3 and 4 double the pitch, so the 32 family
  // at 640 wide in mode 3 gets 640 x 4 x 2 = 5120.
  const uint32_t mode = flags >> 28, wide = (mode == 3 || mode == 4) ? 2 : 1;
  const uint32_t pitch = fr.w * f.bpp * wide;
  flags |= l.flags;
  // YUV_init runs on every frame, so its cost falls inside the timing.
  YUV_init(f.type);
  if (dirty)
    f.dirty(fr.dst.data(), 0, 0, pitch, fr.map.data(), fr.map_pitch, fr.planes.data(), 0, 0, fr.w, fr.h, fr.pitch,
            fr.plane_h, fr.alpha.data(), flags);
  else
    f.whole(fr.dst.data(), 0, 0, pitch, fr.planes.data(), 0, 0, fr.w, fr.h, fr.pitch, fr.plane_h, fr.alpha.data(),
            flags);
}

// One frame of the peer, from the same planes into the same destination at the same pitch.
void convert_peer(const Fam &f, Frame &fr) {
  // The planes are laid out as Y, then V, then U, each chroma plane being pitch/2 x plane_h/2, so
  // u is taken from after v.
  const uint8_t *y = fr.planes.data(), *v = y + size_t(fr.pitch) * fr.plane_h,
                *u = v + size_t(fr.pitch / 2) * (fr.plane_h / 2);
  const PeerPlanes p = {y, u, v, fr.alpha.data(), int(fr.pitch), int(fr.pitch / 2), int(fr.w), int(fr.h)};
  // The peer's stride of w x bpp equals our pitch in mode 0, where wide is 1.
  f.peer(p, fr.dst.data(), int(fr.w * f.bpp));
}

void bench_family(benchmark::State &s, const Fam *f, const Level *l, uint32_t w, uint32_t h, uint32_t flags,
                  bool dirty) {
  Frame &fr = frame(w, h);
  // ZuvoCpuSetMask returns the previous mask, which is restored after the loop so that later
  // benchmarks are not capped.
  const uint32_t saved = ZuvoCpuSetMask(l->mask);
  for (auto _ : s) {
    convert_ours(*f, *l, fr, flags, dirty);
    // ClobberMemory makes the writes to dst count as observable, so the conversion cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  ZuvoCpuSetMask(saved);
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

void bench_yv12(benchmark::State &s, uint32_t w, uint32_t h, uint32_t flags) {
  Frame &fr = frame(w, h);
  for (auto _ : s) {
    // YV12 has no level and runs under whatever processor mask is current.
    YUV_blit_YV12(fr.dst.data(), 0, 0, w, h, fr.planes.data(), 0, 0, w, h, fr.pitch, fr.plane_h, flags);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

void bench_peer(benchmark::State &s, const Fam *f, uint32_t w, uint32_t h) {
  Frame &fr = frame(w, h);
  for (auto _ : s) {
    convert_peer(*f, fr);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

// Thread CPU time leaves out periods when the thread is descheduled.
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ours (mode 0, whole frame, on level l) against the peer in alternating batches of 2e7 pixels
// (a few milliseconds), the order swapped each round: on a shared machine both then run under
// the same load.  The median over the rounds of (peer time / our time).
double interleaved_ratio(const Fam &f, const Level &l, uint32_t w, uint32_t h) {
  Frame &fr = frame(w, h);
  const uint32_t saved = ZuvoCpuSetMask(l.mask);
  // Gives 2e7 / 307200 = 65 frames per batch at 640x480 and 9 at 1920x1080; max keeps at least one
  // frame for larger images.
  const int batch = std::max(1, int(2e7 / (double(w) * h)));
  auto time = [&](bool ours) {
    const double t0 = thread_seconds();
    for (int i = 0; i < batch; ++i) {
      if (ours) convert_ours(f, l, fr, 0, false);
      else convert_peer(f, fr);
      benchmark::ClobberMemory();
    }
    return thread_seconds() - t0;
  };
  // One untimed batch of each side warms caches before the measured rounds.
  time(true);
  time(false);
  std::vector<double> ratios;
  // With 41 rounds, the median is the single middle element at index 20.
  for (int round = 0; round < 41; ++round) {
    const bool ours_first = (round & 1) == 0;
    const double a = time(ours_first), b = time(!ours_first);
    // Whichever side ran first, the ratio is always peer time divided by our time.
    ratios.push_back(ours_first ? b / a : a / b);
  }
  ZuvoCpuSetMask(saved);
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  return ratios[ratios.size() / 2];
}

void bench_memcpy(benchmark::State &s, uint32_t w, uint32_t h) {
  Frame &fr = frame(w, h);
  // The source holds 4 bytes per pixel, the size of a 32-bit destination, and is copied into dst.
  std::vector<uint8_t> src(size_t(w) * h * 4, 7);
  for (auto _ : s) {
    std::memcpy(fr.dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

// Keeps pixels per second (CPU time) by benchmark name for the closing ratios; with
// repetitions, the fastest one (on a shared machine the others carry other programs' load).
class Reporter : public benchmark::ConsoleReporter {
 public:
  // Maps each benchmark name to its highest items per second.
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      auto it = r.counters.find("items_per_second");
      // Aggregate rows (mean, median, deviation) and runs without the counter are skipped, so only
      // single repetitions compete for the maximum.
      if (it == r.counters.end() || r.run_type == Run::RT_Aggregate) continue;
      std::string name = r.run_name.function_name;
      // Cuts any suffix starting at /min_time, so the keys match the names that family_name and
      // main build.
      const size_t cut = name.find("/min_time");
      if (cut != std::string::npos) name.erase(cut);
      // operator[] inserts 0 first, so the first run always replaces it.
      rate[name] = std::max(rate[name], double(it->second));
    }
    // After recording, the runs still print as usual.
    ConsoleReporter::ReportRuns(runs);
  }
};

// For example: convert/32/sse2/mode0/whole/640x480.
std::string family_name(const Fam &f, const Level &l, uint32_t mode, bool dirty, const std::string &size) {
  return std::string("convert/") + f.name + "/" + l.name + "/mode" + std::to_string(mode) +
         (dirty ? "/map25" : "/whole") + "/" + size;
}

}  // namespace

int main(int argc, char **argv) {
  // libyuv at its AVX2 code (its widest on these conversions), whatever else the processor has.
  libyuv::MaskCpuFlags(~(libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL | libyuv::kCpuHasAVX512VNNI |
                         libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 | libyuv::kCpuHasAVX512VBITALG |
                         libyuv::kCpuHasAVX512VPOPCNTDQ));
  const uint32_t sizes[2][2] = {{640, 480}, {1920, 1080}};
  for (auto &sz : sizes) {
    const std::string size = std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
    for (const Fam &f : kFams) {
      for (const Level &l : kLevels) {
        // Levels this processor cannot run are never registered, so they have no rate later.
        if (!level_runs(l)) continue;
        for (uint32_t mode : {0u, 3u, 4u})
          for (bool dirty : {false, true})
            benchmark::RegisterBenchmark(family_name(f, l, mode, dirty, size).c_str(), bench_family, &f, &l, sz[0],
                                         sz[1], mode << 28, dirty)
                ->MinTime(0.05);
      }
      if (f.peer)
        benchmark::RegisterBenchmark(("peer/libyuv_" + std::string(f.peer_name) + "/" + size).c_str(), bench_peer, &f,
                                     sz[0], sz[1])
            ->MinTime(0.05);
    }
    benchmark::RegisterBenchmark(("convert/YV12/" + size).c_str(), bench_yv12, sz[0], sz[1], 0u)->MinTime(0.05);
    benchmark::RegisterBenchmark(("peer/memcpy/" + size).c_str(), bench_memcpy, sz[0], sz[1])->MinTime(0.05);
  }
  // Initialize runs after registration and takes the benchmark's own --options from argv.
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nMpixel/s (CPU time, fastest repetition), mode 0, whole rectangle; libyuv with AVX2: %s\n",
              libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) ? "yes" : "no");
  for (auto &sz : sizes) {
    const std::string size = std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
    for (const Fam &f : kFams) {
      if (!f.peer) continue;
      // A peer that did not run (for example, one filtered out) reads as 0 and its line is
      // skipped.
      const double peer = reporter.rate["peer/libyuv_" + std::string(f.peer_name) + "/" + size];
      if (peer <= 0) continue;
      std::printf("%-9s %-5s libyuv %-15s %7.1f", size.c_str(), f.name, f.peer_name, peer / 1e6);
      const Level *widest = nullptr;
      for (const Level &l : kLevels) {
        // Levels without a rate read as 0 and print nothing.
        const double ours = reporter.rate[family_name(f, l, 0, false, size)];
        if (ours > 0) std::printf("  %s %7.1f = %.2fx", l.name, ours / 1e6, ours / peer);
        // kLevels runs from portable to avx2, so widest ends as the last level in that order that
        // has a rate and can run.
        if (ours > 0 && level_runs(l)) widest = &l;
      }
      // The interleaved ratio is measured here, after all the benchmarks and outside the
      // framework, always in mode 0 on the whole rectangle.
      if (widest) std::printf("  interleaved %s %.2fx", widest->name, interleaved_ratio(f, *widest, sz[0], sz[1]));
      std::printf("\n");
    }
    const double mem = reporter.rate["peer/memcpy/" + size];
    for (const Level &l : kLevels) {
      // kFams[0] is the 32 family; !l.flags drops the portable level from the comparison with
      // memcpy.
      const double ours = reporter.rate[family_name(kFams[0], l, 0, false, size)];
      if (ours > 0 && mem > 0 && !l.flags)
        std::printf("%-9s 32    %s %.2fx memcpy of the destination (%.1f Mpixel/s)\n", size.c_str(), l.name,
                    ours / mem, mem / 1e6);
    }
  }
  double load[3];
  // The load average is printed so the results can be read against how busy the machine was.
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  benchmark::Shutdown();
  return 0;
}
