// The image resampler: the worked cases as a table, its properties, and identical results
// with and without optimisation and from its SSE2 and portable forms.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

#include "tests/image/scaler_cases.h"
#include "tests/support/cpu_mask.h"

namespace {

using scaler_test::scale;

// Grey pixels: every byte the same value.
std::vector<uint32_t> grey(std::initializer_list<int> values) {
  std::vector<uint32_t> p;
  // Multiplying by 0x01010101 copies the value into all four bytes, so 40 becomes 0x28282828.
  for (int v : values) p.push_back(uint32_t(v) * 0x01010101u);
  return p;
}

// One single-row case: grey source values, the output width, and the grey values expected back.
struct RowCase {
  const char *name;
  int kernel;
  std::vector<int> source;
  int32_t width;
  std::vector<int> want;
};

TEST(Scaler, WorkedRowsGiveTheirValues) {
  const RowCase cases[] = {
      {"box enlarges 2 to 4", SCALER_BOX, {40, 200}, 4, {40, 40, 200, 200}},
      {"box shrinks 4 to 2 through mirrored edges", SCALER_BOX, {0, 30, 60, 90}, 2, {20, 70}},
      {"triangle 127.5 rounds up", SCALER_TRIANGLE, {0, 255}, 3, {0, 128, 255}},
      {"fractions above 0.000001 round up", SCALER_TRIANGLE, {127, 128}, 6, {127, 128, 128, 128, 128, 128}},
      {"254.5 gives 255", SCALER_TRIANGLE, {254, 255}, 3, {254, 255, 255}},
      {"width 1 is centred on column 0", SCALER_BOX, {10, 20, 30, 40, 50}, 1, {22}},
      {"source width 1 spreads", SCALER_CUBIC, {77}, 5, {77, 77, 77, 77, 77}},
      {"cubic softens at equal sizes", SCALER_CUBIC, {0, 0, 180, 0, 0}, 5, {0, 10, 160, 10, 0}},
  };
  for (const RowCase &c : cases) {
    std::vector<uint32_t> src;
    for (int v : c.source) src.push_back(grey({v})[0]);
    // Height 1 to 1, so only the horizontal axis resamples.
    std::vector<uint32_t> out = scale(c.kernel, c.width, 1, src, int32_t(src.size()), 1);
    // ASSERT stops this case before indexing want when the sizes differ, including the empty
    // result scale gives when ScalerOpen fails.
    ASSERT_EQ(out.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], grey({c.want[i]})[0]) << c.name << " pixel " << i;
  }
}

TEST(Scaler, EqualSizeCubicWeightsAreAnEighteenthAndEightNinths) {
  ScalerAxis axis;
  // A return of 0 means the axis was built; it must later be released with ScalerFreeAxis.
  ASSERT_EQ(ScalerBuildAxis(5, 5, FilterCubic, 2.0, &axis), 0);
  EXPECT_EQ(axis.stride, 5);
  EXPECT_EQ(axis.counts[2], 5);
  // Entries are stored stride per output pixel, so output 2's taps start at 2 * stride; its five
  // taps read sources 0 to 4 without mirroring.
  const ScalerEntry *e = axis.entries + 2 * axis.stride;
  const double want[5] = {0.0, 1.0 / 18, 8.0 / 9, 1.0 / 18, 0.0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(e[k].weight, want[k], 1e-15);
    EXPECT_EQ(e[k].index, uint32_t(k));
  }
  // The edge pixel mirrors: positions -2 and -1 read pixels 2 and 1.
  EXPECT_EQ(axis.entries[0].index, 2u);
  EXPECT_EQ(axis.entries[1].index, 1u);
  ScalerFreeAxis(&axis);
}

TEST(Scaler, NegativeLobesGiveZeroNotWrappedBytes) {
  // A dark-to-bright step enlarged with the cubic: the sums just beside the step on the dark
  // side are negative; they become 0, and just beside it on the bright side 255.
  std::vector<uint32_t> src = grey({0, 0, 0, 0, 255, 255, 255, 255});
  ScalerAxis axis;
  // The same cubic axis the scaler uses, built here to recompute each output's unclamped sum.
  ASSERT_EQ(ScalerBuildAxis(36, 8, FilterCubic, 2.0, &axis), 0);
  std::vector<uint32_t> out = scale(SCALER_CUBIC, 36, 1, src, 8, 1);
  int negative = 0;
  for (int i = 0; i < 36; ++i) {
    double sum = 0;
    for (int k = 0; k < axis.counts[i]; ++k)
      sum += axis.entries[i * axis.stride + k].weight * (src[axis.entries[i * axis.stride + k].index] & 0xFF);
    if (sum < 0) {
      ++negative;
      // A negative sum must clamp to 0 in every byte rather than wrapping to high values.
      EXPECT_EQ(out[size_t(i)], 0u) << i;
    }
    if (sum > 255) {
      EXPECT_EQ(out[size_t(i)], 0xFFFFFFFFu) << i;
    }
  }
  // Ensures the step really produced negative lobes, so the checks above were exercised.
  EXPECT_GT(negative, 0);
  ScalerFreeAxis(&axis);
}

TEST(Scaler, ConstantPicturesStayConstantAndRampsStayRamps) {
  for (int kernel = 0; kernel < 3; ++kernel)
    for (auto sizes : {std::array<int32_t, 4>{31, 17, 10, 9}, {10, 9, 31, 17}, {8, 8, 8, 8}}) {
      // Every byte of the constant differs, so each channel is checked on its own.
      std::vector<uint32_t> src(size_t(sizes[2]) * sizes[3], 0x80C01F40u);
      for (uint32_t v : scale(kernel, sizes[0], sizes[1], src, sizes[2], sizes[3])) ASSERT_EQ(v, 0x80C01F40u) << kernel;
    }
  // A ramp of 10 per pixel in both directions, doubled with the triangle: 5 per pixel.
  std::vector<uint32_t> ramp;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 21; ++x) ramp.push_back(uint32_t(10 * x) | (uint32_t(10 * y) << 8));
  // With 21 to 41 and 11 to 21, the expected value is 5 per output pixel, reaching 200 at column
  // 40 and 100 at row 20, the source's last values.
  std::vector<uint32_t> out = scale(SCALER_TRIANGLE, 41, 21, ramp, 21, 11);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 41; ++x) ASSERT_EQ(out[size_t(y) * 41 + x], uint32_t(5 * x) | (uint32_t(5 * y) << 8)) << x << "," << y;
}

TEST(Scaler, NegativePitchesReadAndWriteBottomUp) {
  std::vector<uint32_t> src = scaler_test::noise(9, 6, 7);
  std::vector<uint32_t> want = scale(SCALER_CUBIC, 5, 4, src, 9, 6);
  std::vector<uint32_t> flipped(src.size()), out(20);
  // Source row y is stored at row 5 - y, so the picture is bottom-up.
  for (int y = 0; y < 6; ++y) std::copy_n(&src[size_t(y) * 9], 9, &flipped[size_t(5 - y) * 9]);
  Scaler *s = ScalerOpen(SCALER_CUBIC, 5, 4, 9, 6);
  ASSERT_NE(s, nullptr);
  // Both pointers address the last row, out row 3 at element 15 and flipped row 5 at element 45,
  // and the pitches step back 5 * 4 and 9 * 4 bytes.
  ScalerApply(s, reinterpret_cast<uint8_t *>(&out[15]), -20, reinterpret_cast<const uint8_t *>(&flipped[45]), -36,
              scaler_test::fetch32);
  ScalerClose(s);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out[size_t(3 - y) * 5 + x], want[size_t(y) * 5 + x]);
  // A zero output width makes ScalerOpen return null.
  EXPECT_EQ(ScalerOpen(SCALER_BOX, 0, 4, 9, 6), nullptr);
}

// Random sizes from 1 to 70 each way (odd and even heights, shrinking to a fifth and enlarging
// fivefold), every kernel, noisy pictures.
TEST(Scaler, Sse2FormGivesThePortableResults) {
  if (!(ZuvoCpuProcessorFlags() & ZUVO_CPU_SSE2)) GTEST_SKIP() << "no SSE2";
  // A fixed seed makes the 400 random cases repeat on every run.
  std::mt19937 rng(12);
  for (int n = 0; n < 400; ++n) {
    const int kernel = int(rng() % 3);
    const int32_t sw = 1 + int32_t(rng() % 70), sh = 1 + int32_t(rng() % 70);
    const int32_t dw = 1 + int32_t(rng() % 70), dh = 1 + int32_t(rng() % 70);
    const std::vector<uint32_t> src = scaler_test::noise(sw, sh, uint32_t(n));
    std::vector<uint32_t> portable;
    {
      // The mask of 0 is held only within this block, so this result is the portable one; the
      // scale below runs after the mask is gone.
      CpuMask mask(0);
      portable = scale(kernel, dw, dh, src, sw, sh);
    }
    ASSERT_EQ(scale(kernel, dw, dh, src, sw, sh), portable)
        << "kernel " << kernel << ", " << sw << "x" << sh << " to " << dw << "x" << dh;
  }
}

TEST(Scaler, UnoptimisedBuildGivesIdenticalResults) {
  // ZUVO_SCALER_DUMP is the command that runs the unoptimised dump program, whose standard output
  // is read here.
  FILE *pipe = popen(ZUVO_SCALER_DUMP, "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[65536];
  // Reads in 64 KiB chunks until fread returns 0.
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
  // A non-zero exit status of the dump program fails the test.
  ASSERT_EQ(pclose(pipe), 0);
  std::string mine = scaler_test::all_cases();
  // Guards against both texts being empty or cut short and still comparing equal.
  ASSERT_GT(mine.size(), 1000u);
  EXPECT_TRUE(text == mine);
}

}  // namespace
