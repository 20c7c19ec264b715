// The frame compression on synthetic 4:2:0 clips (frames per second, bytes, PSNR per plane,
// 1 and 8 workers) beside libtheora and libvpx (VP8) coding the same frames at about the same
// byte count, with their encode and decode speeds.  Prints one table.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_codecs.h"
#include "bench/zuvo_clip.h"

namespace {

constexpr uint32_t kFps = 30;
constexpr uint32_t kKeyEvery = 30;

using peer::Clip;
using peer::Yuv;

uint8_t Clamp(int v) { return (uint8_t)std::min(255, std::max(0, v)); }

// A large smooth picture with some detail, standing in for a photograph for the pan.
std::vector<uint8_t> Picture(uint32_t W, uint32_t H, int channel) {
  std::vector<uint8_t> p((size_t)W * H);
  std::mt19937 rng(7 + channel);
  std::vector<float> noise((size_t)W * H);
  for (auto &n : noise) n = (float)(rng() % 1000) / 1000.0f;
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      double v = 128 + 60 * sin(x * 0.031 + channel) * cos(y * 0.047) + 30 * sin((x + 2 * y) * 0.13) +
                 12 * noise[(size_t)y * W + x];
      if (((x / 40) + (y / 30)) % 7 == 0) v = 230 - 0.5 * v;  // hard-edged patches
      p[(size_t)y * W + x] = Clamp((int)v);
    }
  return p;
}

Clip MakeClip(const std::string &kind, uint32_t w, uint32_t h, uint32_t n) {
  Clip c{kind, w, h, {}};
  const uint32_t cw = w / 2, ch = h / 2;
  std::vector<uint8_t> pic[3];
  if (kind == "pan")
    for (int k = 0; k < 3; k++) pic[k] = Picture(k ? (w + 4 * n) / 2 : w + 4 * n, k ? (h + 2 * n) / 2 : h + 2 * n, k);
  std::mt19937 rng(99);
  for (uint32_t f = 0; f < n; f++) {
    Yuv y;
    for (int k = 0; k < 3; k++) {
      const uint32_t pw = k ? cw : w, ph = k ? ch : h, s = k ? 2 : 1;
      y.p[k].resize((size_t)pw * ph);
      for (uint32_t yy = 0; yy < ph; yy++)
        for (uint32_t xx = 0; xx < pw; xx++) {
          int v;
          const int X = (int)(xx * s), Y = (int)(yy * s);
          if (kind == "shapes") {
            int dx = X - (int)(40 + 5 * f), dy = Y - (int)(h / 2);
            bool disc = dx * dx + dy * dy < 900;
            bool box = X > (int)(w - 80 - 3 * f) && X < (int)(w - 20 - 3 * f) && Y > 30 + (int)f && Y < 90 + (int)f;
            v = k == 0 ? (disc ? 220 : box ? 40 : 90 + X / 8 + Y / 6) : k == 1 ? (disc ? 90 : 128) : (box ? 170 : 120);
          } else if (kind == "pan") {
            const uint32_t PW = k ? (w + 4 * n) / 2 : w + 4 * n;
            v = pic[k][(size_t)(yy + (k ? f : 2 * f)) * PW + xx + (k ? 2 * f : 4 * f)];  // 4 pixels right, 2 down
          } else if (kind == "noise") {
            v = (int)(rng() & 255);
          } else {  // fade of a gradient to black, cut halfway
            int base = f < n / 2 ? 40 + X / 3 + Y / 5 : 220 - X / 4;
            if (k) base = f < n / 2 ? 128 + X / 20 : 100 + Y / 10;
            int level = 256 - (int)(256 * (f % (n / 2)) / (n / 2));
            v = k ? 128 + ((base - 128) * level >> 8) : (base * level) >> 8;
          }
          y.p[k][(size_t)yy * pw + xx] = Clamp(v);
        }
    }
    c.frames.push_back(std::move(y));
  }
  return c;
}

double Psnr(double sse, double count) {
  if (sse <= 0) return 99.0;
  return 10 * log10(255.0 * 255.0 * count / sse);
}

struct Result {
  uint64_t bytes = 0;
  double sse[3] = {};
  double enc_seconds = 0, dec_seconds = 0;
};

void Print(const Clip &c, const char *who, const Result &r) {
  const double n = (double)c.frames.size(), ys = (double)c.w * c.h * n, cs = ys / 4;
  printf("%-7s %-14s %9llu %8.1f %8.1f %7.2f %7.2f %7.2f\n", c.name.c_str(), who, (unsigned long long)r.bytes,
         n / r.enc_seconds, r.dec_seconds > 0 ? n / r.dec_seconds : 0.0, Psnr(r.sse[0], ys), Psnr(r.sse[1], cs),
         Psnr(r.sse[2], cs));
  fflush(stdout);
}

// Ours: Y, Cr, Cb planes at a fixed budget per frame (no look-ahead window); the rebuilt
// reference is what the decoder shows (the tests check it); decoding is timed separately.
Result Zuvo(const Clip &c, uint32_t workers, uint32_t budget) {
  Result r;
  zuvo_clip::Coded coded = zuvo_clip::Encode(c, workers, budget, kKeyEvery);
  r.bytes = coded.bytes;
  r.enc_seconds = coded.enc_seconds;
  for (int k = 0; k < 3; k++) r.sse[k] = coded.sse[k];
  zuvo_clip::Decoder dec(c.w, c.h);
  peer::PlaneView out[3];
  const double t0 = peer::Now();
  for (const auto &f : coded.frames)
    if (!dec.Decode(f, 0, out)) fprintf(stderr, "decode failed\n");
  r.dec_seconds = peer::Now() - t0;
  return r;
}

// Adds the squared errors of a decoded frame (Y, Cb, Cr) against the source.
void AddSse(const Clip &c, size_t f, const peer::PlaneView out[3], Result *r) {
  for (int k = 0; k < 3; k++) {
    const uint32_t pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
    r->sse[k] += zuvo_clip::Sse(out[k].data, out[k].stride, c.frames[f].p[k].data(), pw, pw, ph);
  }
}

Result Theora(const Clip &c, uint64_t target_bytes) {
  Result r;
  peer::Stream s = peer::TheoraEncode(c, kFps, kKeyEvery, target_bytes);
  r.bytes = s.bytes;
  r.enc_seconds = s.enc_seconds;
  peer::TheoraDecoder dec(s);
  if (!dec.ok()) return r;
  for (size_t f = 0; f < s.packets.size(); f++) {
    peer::PlaneView out[3];
    const double t0 = peer::Now();
    const bool ok = dec.Decode(s.packets[f], out);
    r.dec_seconds += peer::Now() - t0;
    if (ok && f < c.frames.size()) AddSse(c, f, out, &r);
  }
  return r;
}

Result Vp8(const Clip &c, uint64_t target_bytes, int threads) {
  Result r;
  peer::Stream s = peer::Vp8Encode(c, kFps, kKeyEvery, threads, target_bytes);
  r.bytes = s.bytes;
  r.enc_seconds = s.enc_seconds;
  peer::Vp8Decoder dec(threads);
  if (!dec.ok()) return r;
  size_t f = 0;
  for (const auto &p : s.packets) {
    peer::PlaneView out[3];
    const double t0 = peer::Now();
    const bool ok = dec.Decode(p, out);
    r.dec_seconds += peer::Now() - t0;
    if (ok && f < c.frames.size()) AddSse(c, f++, out, &r);
  }
  return r;
}

}  // namespace

// Arguments: frame count (30), clip name (all).
int main(int argc, char **argv) {
  uint32_t w = 320, h = 240, n = 30;
  std::vector<const char *> args;  // Google Benchmark's --options of the bench runner are ignored
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "--", 2)) args.push_back(argv[i]);
  if (!args.empty() && atoi(args[0]) >= 2) n = (uint32_t)atoi(args[0]);
  printf("Clips of %u frames at %ux%u, 4:2:0, key frame every %u; bytes per frame about w x h / 10 and w x h / 40.\n",
         n, w, h, kKeyEvery);
  printf("%-7s %-14s %9s %8s %8s %7s %7s %7s\n", "clip", "coder", "bytes", "enc fps", "dec fps", "PSNR Y", "PSNR Cb",
         "PSNR Cr");
  const char *only = args.size() > 1 ? args[1] : nullptr;  // one clip by name
  for (const char *kind : {"shapes", "pan", "fade", "noise"}) {
    if (only && strcmp(only, kind)) continue;
    Clip c = MakeClip(kind, w, h, n);
    for (uint32_t div : {10u, 40u}) {
      const uint32_t budget = w * h / div;
      Result one = Zuvo(c, 1, budget);
      Print(c, ("zuvo 1w /" + std::to_string(div)).c_str(), one);
      Result eight = Zuvo(c, 8, budget);
      Print(c, ("zuvo 8w /" + std::to_string(div)).c_str(), eight);
      if (eight.bytes != one.bytes) printf("  (bytes differ between 1 and 8 workers!)\n");
      Print(c, "theora", Theora(c, one.bytes));
      Print(c, "vp8 1t", Vp8(c, one.bytes, 1));
    }
  }
  return 0;
}
