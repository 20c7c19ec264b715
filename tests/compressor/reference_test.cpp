/* The compressor's bytes do not change: clips of camera motion over a textured picture (a pan,
 * a shaking camera, cuts between two pictures, one with an alpha plane), small ones and ones of
 * 640x480, compress to the checksums recorded before the speed work on them, with one and with
 * several workers, on every kernel level. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "tests/support/camera_clip.h"
#include "tests/support/cpu_mask.h"
#include "tests/support/zuvo_test_files.h"

namespace {

using namespace camera_clip;

int Status(uint32_t type, ZuvoMakeState *, const char *text) {
  if (type == ZUVO_STATUS_ERROR) ADD_FAILURE() << text;
  return 0;
}

/* FNV-1a over the file. */
uint64_t Checksum(const std::vector<uint8_t> &bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

struct Clip {
  const char *name;
  Motion motion;
  uint32_t w, h, frames, mode, key_interval, window;
  uint32_t bytes_per_frame;
  uint64_t checksum;  // of the file the compressor wrote before the speed work
};

/* Kernel levels (processor-flag masks) and worker counts to compress each clip with. */
struct Run {
  const char *kernels;
  uint32_t mask, workers;
};

std::vector<uint8_t> Compress(const Clip &c, uint32_t workers, const std::string &out) {
  ZuvoMakeSetMaxCPUs(workers);
  ZuvoMakeState *s = ZuvoMake(out.c_str(), int32_t(c.w * 4), c.w, c.h, c.frames, c.key_interval, c.mode, 25, 1, 0,
                              nullptr, int32_t(c.window), Status);
  EXPECT_NE(s, nullptr);
  if (!s) return {};
  for (uint32_t i = 0; i < c.frames; i++) {
    std::vector<uint32_t> px = Frame(c.motion, c.w, c.h, i);
    ZuvoMakePutVideo(s, c.bytes_per_frame, c.bytes_per_frame * 4, 0, px.data());
  }
  ZuvoMakeClose(s, 0);
  return ReadAll(out);
}

/* Tests that write into a folder of their own. */
class CompressorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zuvo_referenceXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir;
};

class CompressorBytes : public CompressorFiles, public ::testing::WithParamInterface<Clip> {};

void ExpectRecordedFiles(const Clip &c, const std::vector<Run> &runs, const std::string &out) {
  for (const Run &r : runs) {
    CpuMask mask(r.mask);
    const std::vector<uint8_t> file = Compress(c, r.workers, out);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Checksum(file), c.checksum) << std::hex << "0x" << Checksum(file) << " from " << r.kernels << " kernels, "
                                          << std::dec << r.workers << " workers, " << file.size() << " bytes";
  }
}

TEST_P(CompressorBytes, MatchTheRecordedFiles) {
  ExpectRecordedFiles(GetParam(),
                      {{"all", 0xFFFFFFFFu, 1}, {"all", 0xFFFFFFFFu, 4}, {"sse2", ZUVO_CPU_SSE2, 2},
                       {"portable", 0, 1}, {"portable", 0, 3}},
                      dir + "/out.zuv");
}

/* 640x480: a key frame and inter frames of the size the speed work is measured on. */
class LargeCompressorBytes : public CompressorBytes {};

TEST_P(LargeCompressorBytes, MatchTheRecordedFiles) {
  ExpectRecordedFiles(GetParam(),
                      {{"all", 0xFFFFFFFFu, 1}, {"all", 0xFFFFFFFFu, 8}, {"sse2", ZUVO_CPU_SSE2, 3},
                       {"portable", 0, 2}},
                      dir + "/out.zuv");
}

/* Integer saw waves, different per channel and per call, so that every packet codes new sound. */
uint32_t Saws(void *, void *calls, void *buffer, uint32_t bytes) {
  uint32_t &n = *static_cast<uint32_t *>(calls);
  int16_t *s = static_cast<int16_t *>(buffer);
  for (uint32_t i = 0; i < bytes / 2; i++) s[i] = int16_t(int32_t((i * (37 + n) + 11 * (i & 1)) % 900) * 30 - 13000);
  n++;
  return bytes;
}

/* Two sound tracks, one of each variant, their lead packets and the packets of the frames after
 * them: the file the compressor wrote before the packets were put together in memory, recorded
 * again when the sound model came to hold predictable bins as tones (on the portable kernels:
 * the SIMD transforms may round differently on other processors). */
TEST_F(CompressorFiles, SoundPacketsMatchTheRecordedFile) {
  uint32_t calls[2] = {0, 0};
  ZuvoTrackDesc tracks[2] = {{5, 22050, 16, 2, 40, &calls[0], Saws}, {6, 11025, 8, 1, 130, &calls[1], Saws}};
  CpuMask portable(0);
  ZuvoMakeSetMaxCPUs(1);
  const std::string out = dir + "/sound.zuv";
  ZuvoMakeState *s = ZuvoMake(out.c_str(), 48 * 4, 48, 32, 40, 0, 0, 25, 1, 2, tracks, 3, Status);
  ASSERT_NE(s, nullptr);
  for (uint32_t i = 0; i < 40; i++) {
    std::vector<uint32_t> px = Frame(kPan, 48, 32, i);
    ZuvoMakePutVideo(s, 800, 3200, 0, px.data());
  }
  ZuvoMakeClose(s, 0);
  const std::vector<uint8_t> file = ReadAll(out);
  EXPECT_EQ(Checksum(file), 0x112a9571fb52f8dcull) << std::hex << "0x" << Checksum(file) << std::dec << ", " << file.size()
                                    << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Motion, CompressorBytes,
    ::testing::Values(Clip{"pan", kPan, 96, 64, 10, 0, 0, 4, 1500, 0xdd288da45371c7a5ull},
                      Clip{"shake", kShake, 80, 48, 9, 0, 0, 3, 1200, 0x64ee00b0a13e0e38ull},
                      Clip{"cuts_alpha", kCuts, 64, 48, 9, 1000, 4, 5, 1000, 0x05201bf41bb390f8ull},
                      Clip{"pan_grey_doubled", kPan, 72, 40, 7, 101, 0, 2, 600, 0x57d3c0dd53cce39bull},
                      // luma and alpha planes of more than 64 KB: measured in several bands
                      Clip{"pan_banded_alpha", kPan, 264, 256, 2, 1000, 0, 2, 8000, 0x5087fae4e1e4e26bull}),
    [](const ::testing::TestParamInfo<Clip> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Motion, LargeCompressorBytes,
    ::testing::Values(Clip{"pan", kPan, 640, 480, 6, 0, 0, 4, 33000, 0x71e14c066783da2dull},
                      Clip{"shake_alpha", kShake, 640, 480, 5, 1000, 0, 3, 24000, 0x93e3193003bb5692ull},
                      Clip{"cuts_grey", kCuts, 640, 480, 6, 100, 3, 2, 14000, 0xc77c9cb14d0bb693ull}),
    [](const ::testing::TestParamInfo<Clip> &info) { return std::string(info.param.name); });

}  // namespace
