/*
 * Checks the real FFT and DCT routines against direct double-precision sums, once with the CPU
 * mask set to no bits and once to all bits, which the traces label as the portable and SSE2 paths.
 * Each case builds a Work holding the ip integer table and w float table, then passes them to
 * RealFFT or RealDCT, which transform in place. expect_close then compares the result with a
 * tolerance that grows with the largest expected value and with log2 of the length. Further tests
 * check hand-worked small inputs, forward-then-inverse round trips, how ip[0] and ip[1] change as
 * tables are reused or rebuilt, and -1 returns for lengths the routines refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoder/zuvo_fft.h"
#include "tests/support/cpu_mask.h"

namespace {

struct Work {
  std::vector<int> ip;
  std::vector<float> w;
  // Sizes the tables from n; for n = 4096, ip has 2 + 45 + 1 = 48 ints and w has 5120 floats.
  explicit Work(int n) : ip(2 + int(std::sqrt(n / 2.0)) + 1, 0), w(5 * n / 4, 0.0f) {}
};

std::vector<float> noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-30000.0f, 30000.0f);
  std::vector<float> x(n);
  for (auto &v : x) v = d(gen);
  return x;
}

/* Direct double-precision transforms in the packing of the real FFT. */
std::vector<double> direct_rfft(const std::vector<float> &x) {
  int n = int(x.size());
  std::vector<double> out(n);
  for (int k = 0; k <= n / 2; k++) {
    double r = 0, i = 0;
    for (int j = 0; j < n; j++) {
      // Reducing j*k mod n in 64 bits keeps the angle inside [0, 2π) before scaling, so large
      // products lose no precision; for n = 4096, j = 4095 and k = 2048 this gives 2048, an angle
      // of π.
      double a = 2.0 * M_PI * double((long long)j * k % n) / n;
      r += x[j] * std::cos(a);
      i += x[j] * std::sin(a);
    }
    // Packing: out[0] is the DC sum, out[1] is the real n/2 term, and bins 1 to n/2-1 put their
    // real and sine parts at 2k and 2k+1.
    if (k == 0) out[0] = r;
    else if (k == n / 2) out[1] = r;
    else {
      out[2 * k] = r;
      out[2 * k + 1] = i;
    }
  }
  return out;
}

std::vector<double> direct_irfft(const std::vector<float> &a) {
  int n = int(a.size());
  std::vector<double> y(n);
  for (int j = 0; j < n; j++) {
    // The DC and n/2 terms are halved, and cos(πj) alternates ±1; there is no 1/n factor, so a
    // round trip gives n/2 times the input.
    double s = (a[0] + a[1] * std::cos(M_PI * j)) / 2.0;
    for (int k = 1; k < n / 2; k++) {
      double ang = 2.0 * M_PI * double((long long)j * k % n) / n;
      s += a[2 * k] * std::cos(ang) + a[2 * k + 1] * std::sin(ang);
    }
    y[j] = s;
  }
  return y;
}

std::vector<double> direct_dct(const std::vector<float> &x, bool type2) {
  int n = int(x.size());
  std::vector<double> c(n);
  for (int k = 0; k < n; k++) {
    double s = 0;
    for (int j = 0; j < n; j++) {
      /* type II: cos(pi (2j + 1) k / 2n); type III: cos(pi j (2k + 1) / 2n), angles reduced mod 4n */
      long long num = type2 ? (2LL * j + 1) * k : (long long)j * (2 * k + 1);
      s += x[j] * std::cos(M_PI * double(num % (4LL * n)) / (2.0 * n));
    }
    c[k] = s;
  }
  return c;
}

/* Float rounding bound: a few ulps of the largest output, growing with the stages. */
void expect_close(const std::vector<float> &got, const std::vector<double> &want, const char *what) {
  double peak = 0;
  for (double v : want) peak = std::max(peak, std::fabs(v));
  // For example, a peak of 1e6 with n = 1024 allows an error of 1e6 * 1.2e-7 * 4 * 10 = 4.8.
  double tol = peak * 1.2e-7 * 4.0 * std::log2(double(got.size()));
  double worst = 0;
  for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::fabs(got[i] - want[i]));
  EXPECT_LE(worst, tol) << what << " n=" << got.size();
}

}  // namespace

TEST(RealFFT, MatchesDirectTransformForEveryCodecLength) {
  for (int simd : {0, 1})
  for (int n : {4, 8, 16, 32, 64, 512, 1024, 2048, 4096}) {
    CpuMask kernels(simd ? ~0u : 0u);
    SCOPED_TRACE(simd ? "SSE2 path" : "portable path");
    Work work(n);
    auto x = noise(n, unsigned(n));
    auto y = x;
    ASSERT_EQ(RealFFT(n, 1, y.data(), work.ip.data(), work.w.data()), 0);
    expect_close(y, direct_rfft(x), "forward");
    // x itself is read as a packed spectrum, so the inverse is tested on arbitrary input rather
    // than on a forward result.
    auto z = x; /* inverse of an arbitrary packed spectrum */
    ASSERT_EQ(RealFFT(n, -1, z.data(), work.ip.data(), work.w.data()), 0);
    expect_close(z, direct_irfft(x), "inverse");
  }
}

TEST(RealDCT, MatchesDirectTransformForEveryCodecLength) {
  for (int simd : {0, 1})
  for (int n : {4, 8, 16, 512, 1024, 2048, 4096}) {
    CpuMask kernels(simd ? ~0u : 0u);
    SCOPED_TRACE(simd ? "SSE2 path" : "portable path");
    Work work(n);
    auto x = noise(n, unsigned(n) + 7);
    auto y = x;
    // Direction -1 is compared with type II and direction 1 with type III.
    ASSERT_EQ(RealDCT(n, -1, y.data(), work.ip.data(), work.w.data()), 0);
    expect_close(y, direct_dct(x, true), "type II");
    auto z = x;
    ASSERT_EQ(RealDCT(n, 1, z.data(), work.ip.data(), work.w.data()), 0);
    expect_close(z, direct_dct(x, false), "type III");
  }
}

TEST(RealFFT, SmallCasesAndRoundTrips) {
  Work work(4);
  float d[4] = {1, 2, 4, 8};
  // By hand for {1,2,4,8}: the DC term is 15, the n/2 term is the alternating sum -5, and bin 1 is
  // 1-4 = -3 for the real part and 2-8 = -6 for the sine part.
  RealFFT(4, 1, d, work.ip.data(), work.w.data());
  EXPECT_FLOAT_EQ(d[0], 15);
  EXPECT_FLOAT_EQ(d[1], 1 - 2 + 4 - 8);
  EXPECT_FLOAT_EQ(d[2], 1 - 4);
  EXPECT_FLOAT_EQ(d[3], 2 - 8);

  Work w2(512);
  std::vector<float> c(512, 3.0f);
  RealFFT(512, 1, c.data(), w2.ip.data(), w2.w.data());
  EXPECT_FLOAT_EQ(c[0], 1536.0f);
  for (int i = 1; i < 512; i++) EXPECT_NEAR(c[i], 0.0f, 1e-3f) << i;

  for (int n : {512, 2048, 4096}) {
    Work w(n);
    auto x = noise(n, 99);
    auto y = x;
    RealFFT(n, 1, y.data(), w.ip.data(), w.w.data());
    RealFFT(n, -1, y.data(), w.ip.data(), w.w.data());
    for (int i = 0; i < n; i++) ASSERT_NEAR(y[i] * 2.0f / n, x[i], 0.05f) << "fft " << n << " " << i;
    y = x;
    RealDCT(n, -1, y.data(), w.ip.data(), w.w.data());
    // Halving the first coefficient makes type III of type II equal n/2 times the input, which the
    // 2/n check then undoes.
    y[0] *= 0.5f;
    RealDCT(n, 1, y.data(), w.ip.data(), w.w.data());
    for (int i = 0; i < n; i++) ASSERT_NEAR(y[i] * 2.0f / n, x[i], 0.05f) << "dct " << n << " " << i;
  }
}

TEST(RealFFT, TablesAreReusedForShorterAndRebuiltForLongerLengths) {
  Work work(4096);
  auto big = noise(4096, 1);
  RealFFT(4096, 1, big.data(), work.ip.data(), work.w.data());
  EXPECT_EQ(work.ip[0], 1024);
  EXPECT_EQ(work.ip[1], 1024);
  // After length 4096, ip[0] and ip[1] are both 1024, and the shorter lengths must leave ip[0] at
  // 1024.
  for (int n : {512, 2048}) { /* shorter lengths read the same tables */
    auto x = noise(n, 5);
    auto y = x;
    RealFFT(n, 1, y.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(work.ip[0], 1024);
    expect_close(y, direct_rfft(x), "reused tables");
  }
  Work dct(1024); /* a DCT after a shorter FFT rebuilds the cosines only */
  auto s = noise(256, 3);
  RealFFT(256, 1, s.data(), dct.ip.data(), dct.w.data());
  EXPECT_EQ(dct.ip[0], 64);
  auto x = noise(1024, 4);
  auto y = x;
  RealDCT(1024, -1, y.data(), dct.ip.data(), dct.w.data());
  // The DCT raises ip[0] from 64 to 256 and sets ip[1] to 1024.
  EXPECT_EQ(dct.ip[0], 256);
  EXPECT_EQ(dct.ip[1], 1024);
  expect_close(y, direct_dct(x, true), "rebuilt tables");
}

TEST(RealFFT, RefusesLengthsItCannotServe) {
  Work work(64);
  float d[64] = {};
  // These are zero, too short, not a power of two, and negative.
  for (int n : {0, 2, 6, 100, -8}) {
    EXPECT_EQ(RealFFT(n, 1, d, work.ip.data(), work.w.data()), -1) << n;
    EXPECT_EQ(RealDCT(n, 1, d, work.ip.data(), work.w.data()), -1) << n;
  }
  EXPECT_EQ(RealDCT(8192, 1, d, work.ip.data(), work.w.data()), -1);
  // ip[0] must still be 0, so no refused call wrote to the tables.
  EXPECT_EQ(work.ip[0], 0);
}
