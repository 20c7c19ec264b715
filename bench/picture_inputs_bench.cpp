// Picture inputs through GFileGet beside their libraries' own decode of the same files: a
// numbered sequence of 640 x 480 JPEG stills against libjpeg-turbo decoding each file to 32-bit
// pixels, a Motion JPEG AVI against libjpeg-turbo decoding its frames' images, and a numbered
// sequence of PNG stills against libpng decoding each file to 32-bit pixels.  Each iteration is
// one frame; the files are written once into /tmp and stay in the page cache.  One core each.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/input/gfile.h"
#include "platform/avi/avi.h"
#include "platform/imagekit/imagekit.h"
#include "tests/avi/avi_movie_writer.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 16;

const std::string &folder() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/picture_inputs_bench_XXXXXX";
    if (!mkdtemp(name)) abort();
    dir = name;
  }
  return dir;
}

// Frame k, bottom-up blue, green, red rows: soft gradients, edges and some noise, so that the
// coders meet something like a photograph.
void paint(uint32_t k, uint8_t *rows, uint32_t pitch) {
  std::mt19937 rng(k + 1);
  for (uint32_t y = 0; y < kHeight; y++) {
    uint8_t *p = rows + size_t(kHeight - 1 - y) * pitch;
    for (uint32_t x = 0; x < kWidth; x++, p += 3) {
      uint32_t n = rng() % 24;
      bool edge = ((x + 3 * k) / 80 + y / 60) % 2;
      p[0] = uint8_t(x * 255 / kWidth + n);
      p[1] = uint8_t(y * 255 / kHeight + (edge ? 60 : 0));
      p[2] = uint8_t((x + y + 8 * k) / 5 + n);
    }
  }
}

std::string still(const char *ext, uint32_t k) {
  char leaf[32];
  snprintf(leaf, sizeof leaf, "/s%02u.%s", k + 1, ext);
  return folder() + leaf;
}

// Writes the stills once; the sequence name that GFileOpen takes.
std::string sequence(const char *ext) {
  if (access(still(ext, 0).c_str(), R_OK) != 0) {
    imagedesc image;
    if (allocimage(&image, kWidth, kHeight, 24) != IMAGEKIT_OK) abort();
    for (uint32_t k = 0; k < kFrames; k++) {
      paint(k, image.pixels, image.rowbytes);
      int r = std::string(ext) == "jpg" ? savejpg(still(ext, k).c_str(), &image, 85)
                                        : savepng(still(ext, k).c_str(), &image, 0);
      if (r != IMAGEKIT_OK) abort();
    }
    freeimage(&image);
  }
  return folder() + "/s??." + ext + "*1-" + std::to_string(kFrames);
}

const std::string &movie() {
  static std::string path;
  if (!path.empty()) return path;
  path = folder() + "/mjpg.avi";
  std::string config = folder() + "/config";
  mkdir(config.c_str(), 0700);
  mkdir((config + "/zuvo").c_str(), 0700);
  FILE *ini = fopen((config + "/zuvo/win.ini").c_str(), "w");
  fprintf(ini, "[OLM Video Tools]\nAVICompressor=MJPG\nAVIQuality=85\n");
  fclose(ini);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  avi_test::MovieSpec spec{kWidth, kHeight, 24, kFrames, 25, 1, 0};
  bool compressed = false;
  avi_test::write_movie(path, spec,
                        [](uint32_t k, avi_test::MovieFrame *f) {
                          f->pixels.resize(size_t(kWidth) * 3 * kHeight);
                          paint(k, f->pixels.data(), kWidth * 3);
                        },
                        [](uint64_t) { return uint8_t(0); }, &compressed);
  if (!compressed) abort();
  return path;
}

void count_frames(benchmark::State &state) {
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void through_gfile(benchmark::State &state, const std::string &name) {
  GFile *g = GFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 2,
                       nullptr, nullptr, nullptr);
  if (!g || g->source_width != kWidth) {
    state.SkipWithError("open");
    return;
  }
  for (auto _ : state) {
    if (g->finished) GFileReset(g);
    benchmark::DoNotOptimize(GFileGet(g, 0, 0, 0, 100, 1.0f, 0));
  }
  GFileClose(g);
  count_frames(state);
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  fseek(f, 0, SEEK_END);
  bytes.resize(size_t(ftell(f)));
  fseek(f, 0, SEEK_SET);
  if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  fclose(f);
  return bytes;
}

// The libraries' output: 32-bit rows from the top, 16 bytes past a 64-byte boundary.
// libjpeg-turbo writes rows that start on a 32-byte boundary with non-temporal stores, which
// here take 7 % longer (0.98 ms a frame instead of 0.92): its faster form is the reference.
struct Pixels {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4 + 80);
  uint8_t *data() {
    return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t(63)) + 16;
  }
};

// libjpeg-turbo decoding images to 32-bit blue, green, red, x pixels, top row first.
struct JpegDecoder {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  JpegDecoder() {
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&d); }
  void decode(const std::vector<uint8_t> &image, uint8_t *out) {
    jpeg_mem_src(&d, image.data(), image.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out + size_t(d.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
};

void BM_JpegSequenceGFileGet(benchmark::State &state) { through_gfile(state, sequence("jpg")); }

void BM_JpegSequenceLibjpegTurbo(benchmark::State &state) {
  sequence("jpg");
  Pixels out;
  JpegDecoder decoder;
  uint32_t k = 0;
  for (auto _ : state) {
    decoder.decode(read_file(still("jpg", k)), out.data());
    k = (k + 1) % kFrames;
  }
  count_frames(state);
}

void BM_MotionJpegAviGFileGet(benchmark::State &state) { through_gfile(state, movie()); }

// The frames' images read from the file by the AVI reader, then decoded by libjpeg-turbo.
void BM_MotionJpegAviLibjpegTurbo(benchmark::State &state) {
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, movie().c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) {
    state.SkipWithError("open");
    return;
  }
  std::vector<uint8_t> image;
  Pixels out;
  JpegDecoder decoder;
  uint32_t k = 0;
  for (auto _ : state) {
    int32_t bytes = 0, samples = 0;
    AVIStreamRead(s, int32_t(k), 1, nullptr, 0, &bytes, &samples);
    image.resize(size_t(bytes));
    AVIStreamRead(s, int32_t(k), 1, image.data(), bytes, &bytes, &samples);
    decoder.decode(image, out.data());
    k = (k + 1) % kFrames;
  }
  AVIStreamRelease(s);
  count_frames(state);
}

void BM_PngSequenceGFileGet(benchmark::State &state) { through_gfile(state, sequence("png")); }

struct PngInput {
  const std::vector<uint8_t> *bytes;
  size_t pos;
};

void png_from_memory(png_structp png, png_bytep out, png_size_t count) {
  auto *in = static_cast<PngInput *>(png_get_io_ptr(png));
  if (in->bytes->size() - in->pos < count) png_error(png, "short");
  memcpy(out, in->bytes->data() + in->pos, count);
  in->pos += count;
}

// libpng's decode of one file to 32-bit blue, green, red, 0 pixels, top row first.
bool decode_png(const std::vector<uint8_t> &bytes, png_bytep *rows) {
  PngInput in{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &in, png_from_memory);
  png_read_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void BM_PngSequenceLibpng(benchmark::State &state) {
  sequence("png");
  Pixels out;
  std::vector<png_bytep> rows(kHeight);
  for (uint32_t y = 0; y < kHeight; y++) rows[y] = out.data() + size_t(y) * kWidth * 4;
  uint32_t k = 0;
  for (auto _ : state) {
    if (!decode_png(read_file(still("png", k)), rows.data())) {
      state.SkipWithError("png");
      return;
    }
    k = (k + 1) % kFrames;
  }
  count_frames(state);
}

BENCHMARK(BM_JpegSequenceGFileGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSequenceLibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionJpegAviGFileGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionJpegAviLibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSequenceGFileGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSequenceLibpng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::string rm = "rm -rf '" + folder() + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
