// The frame compression on synthetic 4:2:0 clips (frames per second, bytes, PSNR per plane,
// 1 and 8 workers) beside libtheora and libvpx (VP8) coding the same frames at about the same
// byte count, with their encode and decode speeds.  Prints one table.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_make_state.h"
#include "decoder/zuvo_bundle.h"
#include "decoder/zuvo_plane.h"

namespace {

constexpr uint32_t kFps = 30;
constexpr uint32_t kKeyEvery = 30;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One 4:2:0 frame: Y (w x h), Cb and Cr (w/2 x h/2).
struct Yuv {
  std::vector<uint8_t> p[3];
};

struct Clip {
  std::string name;
  uint32_t w, h;
  std::vector<Yuv> frames;
};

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

double Sse(const uint8_t *a, uint32_t apitch, const uint8_t *b, uint32_t bpitch, uint32_t w, uint32_t h) {
  double s = 0;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      int d = (int)a[(size_t)y * apitch + x] - (int)b[(size_t)y * bpitch + x];
      s += d * d;
    }
  return s;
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

// Ours: Y, Cr, Cb planes at a fixed budget per frame (no look-ahead window); the rebuilt reference is what the decoder shows (the tests check it);
// decoding is timed separately on the coded planes.
Result Zuvo(const Clip &c, uint32_t workers, uint32_t budget) {
  Result r;
  const uint32_t w = c.w, h = c.h, cw = w / 2, ch = h / 2;
  ZuvoFrameState s = {};
  s.flags = 0;
  s.width = w;
  s.height = h;
  s.chroma_width = cw;
  s.chroma_height = ch;
  s.workers = workers;
  std::vector<uint8_t> refs[4][2], out[4];
  // The compressor's seeded cost models, updated before every frame as its frame writer does.
  std::unique_ptr<ZuvoMakeState> seeded(new ZuvoMakeState());
  ZuvoMakeSeedCostModels(seeded.get());
  for (int k = 0; k < 3; k++) {
    const uint32_t pw = k ? cw : w, ph = k ? ch : h;
    for (int i = 0; i < 2; i++) {
      refs[k][i].assign((size_t)pw * ph, 0);
      s.references[k][i] = refs[k][i].data();
    }
    out[k].assign(ZuvoEncodedPlaneCapacity(pw, ph), 0);
    s.encoded[k] = out[k].data();
    s.encoded_capacity[k] = out[k].size();
    s.cost_models[k] = seeded->frame.cost_models[k];
  }
  std::vector<std::vector<uint8_t>> coded[3];
  for (size_t f = 0; f < c.frames.size(); f++) {
    std::vector<uint8_t> planes_copy[3] = {c.frames[f].p[0], c.frames[f].p[2], c.frames[f].p[1]};  // Y, Cr, Cb
    uint8_t *planes[4] = {planes_copy[0].data(), planes_copy[1].data(), planes_copy[2].data(), nullptr};
    uint32_t sizes[4], errors[4];
    double t0 = Now();
    for (int k = 0; k < 3; k++) ZuvoUpdateCostModel(&s.cost_models[k]);
    if (!ZuvoCompressFrame(&s, f % kKeyEvery == 0, planes, budget, sizes, errors)) {
      fprintf(stderr, "compression failed\n");
      return r;
    }
    r.enc_seconds += Now() - t0;
    const uint32_t cur = s.current_reference;
    for (int k = 0; k < 3; k++) {
      const uint32_t pw = k ? cw : w, ph = k ? ch : h;
      r.bytes += sizes[k] + 4;  // and its length word in the file
      coded[k].emplace_back(out[k].begin(), out[k].begin() + sizes[k]);
      const int yuv = k == 0 ? 0 : k == 1 ? 2 : 1;
      r.sse[yuv] += Sse(refs[k][cur].data(), pw, c.frames[f].p[yuv].data(), pw, pw, ph);
    }
  }
  // Decode speed: every plane of every frame with the decoder.
  uint32_t bsizes[ZUVO_BUNDLE_COUNT];
  ZuvoBundleSizes(w, bsizes);
  std::vector<std::vector<uint8_t>> bufs(ZUVO_BUNDLE_COUNT);
  ZuvoPlaneWork work;
  for (int k = 0; k < ZUVO_BUNDLE_COUNT; k++) {
    bufs[k].assign(bsizes[k], 0);
    work.buffer[k] = bufs[k].data();
    work.size[k] = bsizes[k];
  }
  std::vector<uint8_t> planes[3][2], map(((w + 15) / 16 + 1) * ((h + 15) / 16 + 1));
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 2; i++) planes[k][i].assign((size_t)(k ? cw * ch : w * h), 0);
  double t0 = Now();
  for (size_t f = 0; f < c.frames.size(); f++)
    for (int k = 0; k < 3; k++) {
      const uint32_t pw = k ? cw : w, ph = k ? ch : h;
      auto &cur = planes[k][f & 1], &prev = planes[k][(f & 1) ^ 1];
      ZuvoPlaneTarget t = {cur.data(), prev.data(), pw, pw, ph, map.data(), (w + 15) / 16 + 1, (h + 15) / 16 + 1, 1};
      uint32_t unchanged = 0;
      size_t next = 0;
      if (ZuvoDecodePlane(coded[k][f].data(), coded[k][f].size(), 0, &t, &work, 0, &unchanged, &next))
        fprintf(stderr, "decode failed\n");
    }
  r.dec_seconds = Now() - t0;
  return r;
}

struct TheoraPacket {
  std::vector<uint8_t> data;
  ogg_packet op;
};

Result Theora(const Clip &c, uint64_t target_bytes) {
  Result best;
  double bitrate = (double)target_bytes * 8 * kFps / (double)c.frames.size();
  for (int attempt = 0; attempt < 4; attempt++) {
    Result r;
    th_info info;
    th_info_init(&info);
    info.frame_width = (c.w + 15) & ~15u;
    info.frame_height = (c.h + 15) & ~15u;
    info.pic_width = c.w;
    info.pic_height = c.h;
    info.fps_numerator = kFps;
    info.fps_denominator = 1;
    info.pixel_fmt = TH_PF_420;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.target_bitrate = (int)bitrate;
    info.quality = 0;
    info.keyframe_granule_shift = 6;
    th_enc_ctx *enc = th_encode_alloc(&info);
    if (!enc) return r;
    ogg_uint32_t kf = kKeyEvery;
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &kf, sizeof kf);
    th_comment tc;
    th_comment_init(&tc);
    std::vector<TheoraPacket> headers, packets;
    ogg_packet op;
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
      headers.push_back({std::vector<uint8_t>(op.packet, op.packet + op.bytes), op});
    }
    std::vector<uint8_t> planes[3];
    for (int k = 0; k < 3; k++) planes[k].assign((size_t)(k ? info.frame_width / 2 * info.frame_height / 2 : info.frame_width * info.frame_height), 128);
    for (size_t f = 0; f < c.frames.size(); f++) {
      th_ycbcr_buffer buf;
      for (int k = 0; k < 3; k++) {
        const uint32_t fw = k ? info.frame_width / 2 : info.frame_width, pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
        for (uint32_t y = 0; y < ph; y++) memcpy(&planes[k][(size_t)y * fw], &c.frames[f].p[k][(size_t)y * pw], pw);
        buf[k].width = (int)fw;
        buf[k].height = k ? (int)info.frame_height / 2 : (int)info.frame_height;
        buf[k].stride = (int)fw;
        buf[k].data = planes[k].data();
      }
      double t0 = Now();
      th_encode_ycbcr_in(enc, buf);
      while (th_encode_packetout(enc, f + 1 == c.frames.size(), &op) > 0) {
        packets.push_back({std::vector<uint8_t>(op.packet, op.packet + op.bytes), op});
        r.bytes += (uint64_t)op.bytes;
      }
      r.enc_seconds += Now() - t0;
    }
    th_encode_free(enc);
    th_comment_clear(&tc);
    // Decode and measure.
    th_info di;
    th_comment dc;
    th_setup_info *setup = nullptr;
    th_info_init(&di);
    th_comment_init(&dc);
    for (auto &p : headers) {
      p.op.packet = p.data.data();
      th_decode_headerin(&di, &dc, &setup, &p.op);
    }
    th_dec_ctx *dec = th_decode_alloc(&di, setup);
    th_setup_free(setup);
    size_t f = 0;
    double t0 = Now();
    double decode_only = 0;
    for (auto &p : packets) {
      p.op.packet = p.data.data();
      double a = Now();
      ogg_int64_t gp;
      th_decode_packetin(dec, &p.op, &gp);
      th_ycbcr_buffer out;
      th_decode_ycbcr_out(dec, out);
      decode_only += Now() - a;
      if (f < c.frames.size()) {
        for (int k = 0; k < 3; k++) {
          const uint32_t pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
          // Theora rows run bottom-up in its buffer coordinates: the picture region starts at
          // pic_y from the bottom; the public buffer is top-down with a stride.
          const int ox = k ? (int)di.pic_x / 2 : (int)di.pic_x, oy = k ? (int)di.pic_y / 2 : (int)di.pic_y;
          r.sse[k] += Sse(out[k].data + (ptrdiff_t)oy * out[k].stride + ox, (uint32_t)out[k].stride,
                          c.frames[f].p[k].data(), pw, pw, ph);
        }
      }
      f++;
    }
    (void)t0;
    r.dec_seconds = decode_only;
    th_decode_free(dec);
    th_comment_clear(&dc);
    th_info_clear(&di);
    th_info_clear(&info);
    if (attempt == 0 || fabs((double)r.bytes - (double)target_bytes) < fabs((double)best.bytes - (double)target_bytes))
      best = r;
    if (fabs((double)r.bytes - (double)target_bytes) < 0.03 * (double)target_bytes || !r.bytes) break;
    bitrate *= (double)target_bytes / (double)r.bytes;
  }
  return best;
}

Result Vp8(const Clip &c, uint64_t target_bytes, int threads) {
  Result best;
  double kbps = (double)target_bytes * 8 * kFps / (double)c.frames.size() / 1000.0;
  for (int attempt = 0; attempt < 4; attempt++) {
    Result r;
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0)) return r;
    cfg.g_w = c.w;
    cfg.g_h = c.h;
    cfg.g_timebase.num = 1;
    cfg.g_timebase.den = kFps;
    cfg.rc_target_bitrate = (unsigned)std::max(1.0, kbps);
    cfg.rc_end_usage = VPX_VBR;
    cfg.g_threads = (unsigned)threads;
    cfg.g_lag_in_frames = 0;
    cfg.kf_mode = VPX_KF_AUTO;
    cfg.kf_min_dist = cfg.kf_max_dist = kKeyEvery;
    vpx_codec_ctx_t enc;
    if (vpx_codec_enc_init(&enc, vpx_codec_vp8_cx(), &cfg, 0)) return r;
    vpx_image_t img;
    vpx_img_alloc(&img, VPX_IMG_FMT_I420, c.w, c.h, 16);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t f = 0; f <= c.frames.size(); f++) {
      const bool flush = f == c.frames.size();
      if (!flush)
        for (int k = 0; k < 3; k++) {
          const uint32_t pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
          for (uint32_t y = 0; y < ph; y++)
            memcpy(img.planes[k] + (size_t)y * img.stride[k], &c.frames[f].p[k][(size_t)y * pw], pw);
        }
      double t0 = Now();
      vpx_codec_encode(&enc, flush ? nullptr : &img, (vpx_codec_pts_t)f, 1, 0, VPX_DL_GOOD_QUALITY);
      vpx_codec_iter_t it = nullptr;
      const vpx_codec_cx_pkt_t *pkt;
      while ((pkt = vpx_codec_get_cx_data(&enc, &it)))
        if (pkt->kind == VPX_CODEC_CX_FRAME_PKT) {
          const uint8_t *d = static_cast<const uint8_t *>(pkt->data.frame.buf);
          packets.emplace_back(d, d + pkt->data.frame.sz);
          r.bytes += pkt->data.frame.sz;
        }
      r.enc_seconds += Now() - t0;
    }
    vpx_img_free(&img);
    vpx_codec_destroy(&enc);
    vpx_codec_ctx_t dec;
    vpx_codec_dec_cfg_t dcfg = {};
    dcfg.threads = (unsigned)threads;
    vpx_codec_dec_init(&dec, vpx_codec_vp8_dx(), &dcfg, 0);
    size_t f = 0;
    for (auto &p : packets) {
      double t0 = Now();
      vpx_codec_decode(&dec, p.data(), (unsigned)p.size(), nullptr, 0);
      vpx_codec_iter_t it = nullptr;
      vpx_image_t *out = vpx_codec_get_frame(&dec, &it);
      r.dec_seconds += Now() - t0;
      if (out && f < c.frames.size()) {
        for (int k = 0; k < 3; k++) {
          const uint32_t pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
          r.sse[k] += Sse(out->planes[k], (uint32_t)out->stride[k], c.frames[f].p[k].data(), pw, pw, ph);
        }
        f++;
      }
    }
    vpx_codec_destroy(&dec);
    if (attempt == 0 || fabs((double)r.bytes - (double)target_bytes) < fabs((double)best.bytes - (double)target_bytes))
      best = r;
    if (fabs((double)r.bytes - (double)target_bytes) < 0.03 * (double)target_bytes || !r.bytes) break;
    kbps *= (double)target_bytes / (double)r.bytes;
  }
  return best;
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
