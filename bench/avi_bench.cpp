// Reading AVI frames: uncompressed 640x480 frames through the frame getter against a plain read
// of the same file, and Motion JPEG frames through the getter against libjpeg-turbo decoding
// the same JPEG images itself.  The files are written once into /tmp and stay in the page
// cache, so the figures show the reader's own cost over moving the bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/avi/avi.h"
#include "tests/avi/avi_movie_writer.h"

namespace {

constexpr uint32_t kFrames = 200;

// Builds the path from the process id and the leaf, so runs in separate processes use separate
// files; for example, pid 4242 and "_dib.avi" give /tmp/bench_avi_4242_dib.avi.
std::string bench_path(const char *leaf) { return "/tmp/bench_avi_" + std::to_string(getpid()) + leaf; }

// Fills one frame with 480 rows of 1920 bytes (640 pixels of 3 bytes), shifted by 4 per frame
// index so consecutive frames differ. Each byte's three channels are XORed with 0, 40 or 80; for
// example, frame 0, row 0, byte 4 (pixel 1, channel 1) is (1 + 0 + 0) ^ 40 = 41.
void gradient_frame(uint32_t i, avi_test::MovieFrame *f) {
  f->pixels.resize(640 * 3 * 480);
  for (uint32_t y = 0; y < 480; y++)
    for (uint32_t x = 0; x < 1920; x++) f->pixels[y * 1920 + x] = uint8_t((x / 3 + y + i * 4) ^ (x % 3 * 40));
}

// Writes the movie once per process; uncompressed or Motion JPEG as the profile says.
const std::string &movie(bool mjpg) {
  // One cached path per profile, indexed by the flag: 0 is uncompressed and 1 is Motion JPEG. A
  // non-empty entry means that movie was already written in this process.
  static std::string paths[2];
  std::string &path = paths[mjpg];
  if (!path.empty()) return path;
  path = bench_path(mjpg ? "_mjpg.avi" : "_dib.avi");
  std::string config = bench_path("_config");
  // The second call, for the other profile, finds these folders already made, and the mkdir
  // results are not checked; win.ini is then rewritten with the other compressor before that movie
  // is written.
  mkdir(config.c_str(), 0700);
  mkdir((config + "/zuvo").c_str(), 0700);
  FILE *ini = fopen((config + "/zuvo/win.ini").c_str(), "w");
  fprintf(ini, "[OLM Video Tools]\nAVICompressor=%s\nAVIQuality=90\n", mjpg ? "MJPG" : "DIB");
  fclose(ini);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  avi_test::MovieSpec spec{640, 480, 24, kFrames, 25, 1, 0};
  bool compressed = false;
  // compressed reports whether the writer produced a compressed movie. The second callback gives 0
  // for every index.
  avi_test::write_movie(path, spec, gradient_frame, [](uint64_t) { return uint8_t(0); }, &compressed);
  // A mismatch only prints a warning; the path is still returned and used by the Motion JPEG
  // benchmarks.
  if (compressed != mjpg) fprintf(stderr, "no Motion JPEG codec in this build\n");
  return path;
}

void BM_GetFrameUncompressed(benchmark::State &state) {
  PAVISTREAM s;
  // A nonzero result means the open failed, so the benchmark is skipped and has nothing to
  // release.
  if (AVIStreamOpenFromFileA(&s, movie(false).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) {
    state.SkipWithError("open");
    return;
  }
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  // Every iteration fetches all 200 frames in order, so the byte figure is 200 x 640 x 480 x 3 =
  // 184,320,000 decoded bytes per iteration.
  for (auto _ : state)
    for (uint32_t i = 0; i < kFrames; i++) benchmark::DoNotOptimize(AVIStreamGetFrame(g, int32_t(i)));
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 640 * 480 * 3);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
}

void BM_PlainReadOfTheSameFile(benchmark::State &state) {
  // Reads the whole file, headers and index included, in pieces of one frame's size. The byte
  // figure is therefore the file size, not the frame data alone.
  int fd = open(movie(false).c_str(), O_RDONLY);
  off_t size = lseek(fd, 0, SEEK_END);
  std::vector<uint8_t> buf(640 * 480 * 3);
  for (auto _ : state) {
    // pread takes its own offset, so the file position left by lseek does not matter. The last
    // piece may be short, and pread then returns fewer bytes.
    for (off_t at = 0; at < size; at += off_t(buf.size()))
      benchmark::DoNotOptimize(pread(fd, buf.data(), buf.size(), at));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  close(fd);
}

void BM_GetFrameMotionJpeg(benchmark::State &state) {
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, movie(true).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) {
    state.SkipWithError("open");
    return;
  }
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  // Unlike the uncompressed case, a null getter is expected here when the build can't decode
  // Motion JPEG, and the stream must still be released.
  if (!g) {
    state.SkipWithError("no Motion JPEG decoder");
    AVIStreamRelease(s);
    return;
  }
  for (auto _ : state)
    for (uint32_t i = 0; i < kFrames; i++) benchmark::DoNotOptimize(AVIStreamGetFrame(g, int32_t(i)));
  // Only frames are counted, because the compressed input size varies from frame to frame.
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
}

// libjpeg-turbo alone: the same JPEG images, already in memory, decoded to BGR rows.
void BM_LibjpegTurboOnTheSameImages(benchmark::State &state) {
  PAVISTREAM s;
  if (AVIStreamOpenFromFileA(&s, movie(true).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr)) {
    state.SkipWithError("open");
    return;
  }
  std::vector<std::vector<uint8_t>> images(kFrames);
  // The compressed images are loaded before timing starts. The first read, with no buffer, only
  // reports frame i's size in bytes; the second read fills a buffer of that size.
  for (uint32_t i = 0; i < kFrames; i++) {
    int32_t bytes, read;
    AVIStreamRead(s, int32_t(i), 1, nullptr, 0, &bytes, &read);
    images[i].resize(size_t(bytes));
    AVIStreamRead(s, int32_t(i), 1, images[i].data(), bytes, &bytes, &read);
  }
  AVIStreamRelease(s);
  std::vector<uint8_t> out(640 * 480 * 3);
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  // One decompressor serves every image and iteration, so its setup stays out of the timing;
  // libjpeg's standard error handler ends the process on a damaged image.
  jpeg_create_decompress(&d);
  for (auto _ : state) {
    for (const auto &img : images) {
      jpeg_mem_src(&d, img.data(), img.size());
      jpeg_read_header(&d, TRUE);
      // libjpeg-turbo's extended BGR output gives blue-green-red byte order per pixel, for
      // comparison with the getter's frames.
      d.out_color_space = JCS_EXT_BGR;
      jpeg_start_decompress(&d);
      while (d.output_scanline < d.output_height) {
        // Rows are stored bottom-up: scanline 0 goes to row 479 and scanline 479 to row 0, each
        // row 1920 bytes apart.
        JSAMPROW row = out.data() + size_t(479 - d.output_scanline) * 1920;
        jpeg_read_scanlines(&d, &row, 1);
      }
      // Finishing each image returns the decompressor to a state where the next jpeg_mem_src and
      // header read can reuse it.
      jpeg_finish_decompress(&d);
    }
  }
  jpeg_destroy_decompress(&d);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

BENCHMARK(BM_GetFrameUncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheSameFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrameMotionJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboOnTheSameImages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Calling movie here writes a movie that was never requested (for example, when a filter skipped
  // its benchmarks) and then deletes it at once.
  for (bool mjpg : {false, true}) unlink(movie(mjpg).c_str());
  std::string config = bench_path("_config");
  // The file must go before its folder and the inner folder before the outer, since rmdir removes
  // only empty folders.
  unlink((config + "/zuvo/win.ini").c_str());
  rmdir((config + "/zuvo").c_str());
  rmdir(config.c_str());
  return 0;
}
