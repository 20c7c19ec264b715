// Conversion speed: every family, both paths, modes 0, 3 and 4, whole rectangle and a 25%
// change map, at 640x480 and 1920x1080; beside it libyuv's I420ToARGB (a peer measured for
// comparison only) and memcpy of the destination size.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "display/yuv_blit.h"

namespace {

using Whole = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t, uint32_t,
                       uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t);
using Dirty = void (*)(uint8_t *, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t, const uint8_t *, uint32_t,
                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t *, uint32_t);

struct Fam {
  const char *name;
  uint32_t type, bpp;
  Whole whole;
  Dirty dirty;
};
const Fam kFams[] = {
    {"32", 3, 4, YUV_blit_32bpp, YUV_blit_32bpp_dirty},       {"32R", 4, 4, YUV_blit_32rbpp, YUV_blit_32rbpp_dirty},
    {"32A", 5, 4, YUV_blit_32abpp, YUV_blit_32abpp_dirty},    {"32RA", 6, 4, YUV_blit_32rabpp, YUV_blit_32rabpp_dirty},
    {"24", 1, 3, YUV_blit_24bpp, YUV_blit_24bpp_dirty},       {"24R", 2, 3, YUV_blit_24rbpp, YUV_blit_24rbpp_dirty},
    {"16", 10, 2, YUV_blit_16bpp, YUV_blit_16bpp_dirty},      {"4444", 7, 2, YUV_blit_16a4bpp, YUV_blit_16a4bpp_dirty},
    {"5551", 8, 2, YUV_blit_16a1bpp, YUV_blit_16a1bpp_dirty}, {"YUY2", 13, 2, YUV_blit_YUY2, YUV_blit_YUY2_dirty},
    {"UYVY", 14, 2, YUV_blit_UYVY, YUV_blit_UYVY_dirty},
};

struct Frame {
  uint32_t w, h, pitch, plane_h, map_pitch;
  std::vector<uint8_t> planes, alpha, map, dst;
  Frame(uint32_t w_, uint32_t h_) : w(w_), h(h_), pitch((w_ + 15) & ~15u), plane_h((h_ + 15) & ~15u) {
    map_pitch = pitch / 16;
    std::mt19937 rng(1);
    planes.resize(size_t(pitch) * plane_h * 3 / 2);
    for (auto &b : planes) b = uint8_t(rng());
    alpha.resize(size_t(pitch) * plane_h);
    for (auto &b : alpha) b = uint8_t(rng());
    map.resize(size_t(map_pitch) * (plane_h / 16) + 16);
    for (auto &b : map) b = (rng() % 4) == 0;
    dst.resize(size_t(w) * 2 * 4 * h * 2);
  }
};

Frame &frame(uint32_t w, uint32_t h) {
  static Frame small(640, 480), big(1920, 1080);
  return w == 640 ? small : big;
}

void bench_family(benchmark::State &s, const Fam *f, uint32_t w, uint32_t h, uint32_t flags, bool dirty) {
  Frame &fr = frame(w, h);
  const uint32_t mode = flags >> 28, wide = (mode == 3 || mode == 4) ? 2 : 1;
  const uint32_t pitch = w * f->bpp * wide;
  for (auto _ : s) {
    YUV_init(f->type);
    if (dirty)
      f->dirty(fr.dst.data(), 0, 0, pitch, fr.map.data(), fr.map_pitch, fr.planes.data(), 0, 0, w, h, fr.pitch,
               fr.plane_h, fr.alpha.data(), flags);
    else
      f->whole(fr.dst.data(), 0, 0, pitch, fr.planes.data(), 0, 0, w, h, fr.pitch, fr.plane_h, fr.alpha.data(), flags);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

void bench_yv12(benchmark::State &s, uint32_t w, uint32_t h, uint32_t flags) {
  Frame &fr = frame(w, h);
  for (auto _ : s) {
    YUV_blit_YV12(fr.dst.data(), 0, 0, w, h, fr.planes.data(), 0, 0, w, h, fr.pitch, fr.plane_h, flags);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

void bench_libyuv(benchmark::State &s, uint32_t w, uint32_t h) {
  Frame &fr = frame(w, h);
  const uint8_t *y = fr.planes.data(), *v = y + size_t(fr.pitch) * fr.plane_h,
                *u = v + size_t(fr.pitch / 2) * (fr.plane_h / 2);
  for (auto _ : s) {
    libyuv::I420ToARGB(y, int(fr.pitch), u, int(fr.pitch / 2), v, int(fr.pitch / 2), fr.dst.data(), int(w * 4),
                       int(w), int(h));
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

void bench_memcpy(benchmark::State &s, uint32_t w, uint32_t h) {
  Frame &fr = frame(w, h);
  std::vector<uint8_t> src(size_t(w) * h * 4, 7);
  for (auto _ : s) {
    std::memcpy(fr.dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(int64_t(s.iterations()) * w * h);
}

// Keeps pixels per second by benchmark name for the closing ratios.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      auto it = r.counters.find("items_per_second");
      std::string name = r.benchmark_name();
      const size_t cut = name.find("/min_time");
      if (cut != std::string::npos) name.erase(cut);
      if (it != r.counters.end()) rate[name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  const uint32_t sizes[2][2] = {{640, 480}, {1920, 1080}};
  for (auto &sz : sizes) {
    const std::string size = std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
    for (const Fam &f : kFams)
      for (uint32_t path : {0u, 0x40000u})
        for (uint32_t mode : {0u, 3u, 4u})
          for (bool dirty : {false, true}) {
            const std::string name = std::string("convert/") + f.name + (path ? "/portable" : "/sse2") + "/mode" +
                                     std::to_string(mode) + (dirty ? "/map25" : "/whole") + "/" + size;
            benchmark::RegisterBenchmark(name.c_str(), bench_family, &f, sz[0], sz[1], path | (mode << 28), dirty)
                ->MinTime(0.05);
          }
    benchmark::RegisterBenchmark(("convert/YV12/" + size).c_str(), bench_yv12, sz[0], sz[1], 0u)->MinTime(0.05);
    benchmark::RegisterBenchmark(("peer/libyuv_I420ToARGB/" + size).c_str(), bench_libyuv, sz[0], sz[1])->MinTime(0.2);
    benchmark::RegisterBenchmark(("peer/memcpy/" + size).c_str(), bench_memcpy, sz[0], sz[1])->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (auto &sz : sizes) {
    const std::string size = std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
    const double ours = reporter.rate["convert/32/sse2/mode0/whole/" + size];
    const double yuv = reporter.rate["peer/libyuv_I420ToARGB/" + size];
    const double mem = reporter.rate["peer/memcpy/" + size];
    if (ours > 0 && yuv > 0 && mem > 0)
      std::printf("%s: 32-bit SSE2 %.1f Mpixel/s; %.2f x libyuv I420ToARGB (%.1f Mpixel/s), %.2f x memcpy (%.1f Mpixel/s)\n",
                  size.c_str(), ours / 1e6, ours / yuv, yuv / 1e6, ours / mem, mem / 1e6);
  }
  benchmark::Shutdown();
  return 0;
}
