// libtheora and libvpx (VP8) as comparison peers for the benchmarks: a 4:2:0 clip coded at
// about a given byte count, and decoders that take the coded packets one by one.  Benchmarks
// only, never linked into a deliverable.
#ifndef ZUVO_BENCH_PEER_CODECS_H
#define ZUVO_BENCH_PEER_CODECS_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include "bench/yuv_clip.h"

namespace peer {

// A coded clip: header packets (Theora only) and one packet per frame.
struct Stream {
  std::vector<std::vector<uint8_t>> headers, packets;
  uint64_t bytes = 0;  // of the frame packets
  // enc_seconds sums only the time around the encoder calls, leaving out the copies into the
  // encoder's planes.
  double enc_seconds = 0;
};

// Codes at bitrates corrected towards target_bytes, at most four times; the closest attempt.
template <class Encode>
Stream EncodeNear(uint64_t target_bytes, double rate, Encode encode) {
  // The first attempt is always kept; a later one replaces it only when it is strictly closer to
  // target_bytes.
  Stream best;
  for (int attempt = 0; attempt < 4; attempt++) {
    Stream s = encode(rate);
    const double miss = fabs((double)s.bytes - (double)target_bytes);
    if (attempt == 0 || miss < fabs((double)best.bytes - (double)target_bytes)) best = s;
    // Stops within 3 % of the target, or on an empty result, which also keeps the next line from
    // dividing by zero.
    if (miss < 0.03 * (double)target_bytes || !s.bytes) break;
    // Scales the rate by the miss ratio: with a target of 250 000 bytes and 300 000 coded at rate
    // r, the next rate is r × 0.833.
    rate *= (double)target_bytes / (double)s.bytes;
  }
  return best;
}

inline Stream TheoraEncodeAt(const Clip &c, uint32_t fps, uint32_t key_every, double bitrate) {
  Stream s;
  th_info info;
  th_info_init(&info);
  // Theora frames are whole 16 × 16 macroblocks, so the frame is rounded up (250 becomes 256),
  // while pic_width and pic_height keep the clip's size.
  info.frame_width = (c.w + 15) & ~15u;
  info.frame_height = (c.h + 15) & ~15u;
  info.pic_width = c.w;
  info.pic_height = c.h;
  info.fps_numerator = fps;
  info.fps_denominator = 1;
  info.pixel_fmt = TH_PF_420;
  info.colorspace = TH_CS_UNSPECIFIED;
  info.target_bitrate = (int)bitrate;
  info.quality = 0;
  info.keyframe_granule_shift = 6;
  th_enc_ctx *enc = th_encode_alloc(&info);
  // An encoder that cannot be made gives an empty Stream, whose zero bytes end EncodeNear.
  if (!enc) return s;
  ogg_uint32_t kf = key_every;
  th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &kf, sizeof kf);
  th_comment tc;
  th_comment_init(&tc);
  ogg_packet op;
  while (th_encode_flushheader(enc, &tc, &op) > 0) s.headers.emplace_back(op.packet, op.packet + op.bytes);
  std::vector<uint8_t> planes[3];
  // Planes are padded to the frame size with 128; only the picture's rows are overwritten per
  // frame, so the padding stays 128.
  for (int k = 0; k < 3; k++)
    planes[k].assign(k ? info.frame_width / 2 * info.frame_height / 2 : info.frame_width * info.frame_height, 128);
  for (size_t f = 0; f < c.frames.size(); f++) {
    th_ycbcr_buffer buf;
    for (int k = 0; k < 3; k++) {
      const uint32_t fw = k ? info.frame_width / 2 : info.frame_width, pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
      // The clip's planes are packed at their own width pw, so rows are copied one by one into
      // planes of pitch fw.
      for (uint32_t y = 0; y < ph; y++) memcpy(&planes[k][(size_t)y * fw], &c.frames[f].p[k][(size_t)y * pw], pw);
      buf[k].width = (int)fw;
      buf[k].height = k ? (int)info.frame_height / 2 : (int)info.frame_height;
      buf[k].stride = (int)fw;
      buf[k].data = planes[k].data();
    }
    const double t0 = Now();
    th_encode_ycbcr_in(enc, buf);
    // The last flag is set on the final frame so the encoder finishes the stream.
    while (th_encode_packetout(enc, f + 1 == c.frames.size(), &op) > 0) {
      s.packets.emplace_back(op.packet, op.packet + op.bytes);
      s.bytes += (uint64_t)op.bytes;
    }
    s.enc_seconds += Now() - t0;
  }
  th_encode_free(enc);
  th_comment_clear(&tc);
  th_info_clear(&info);
  return s;
}

// Theora at about target_bytes for the clip's frame packets.
inline Stream TheoraEncode(const Clip &c, uint32_t fps, uint32_t key_every, uint64_t target_bytes) {
  // Bits per second over the clip's length: 250 000 bytes at 30 fps over 30 frames gives 2 000
  // 000.
  const double bitrate = (double)target_bytes * 8 * fps / (double)c.frames.size();
  return EncodeNear(target_bytes, bitrate, [&](double rate) { return TheoraEncodeAt(c, fps, key_every, rate); });
}

class TheoraDecoder {
 public:
  // Headers go in, in order, to build the setup that th_decode_alloc needs; the setup may be freed
  // once the decoder is made, and ok() reports whether it was made.
  explicit TheoraDecoder(const Stream &s) {
    th_info_init(&info_);
    th_comment_init(&comment_);
    th_setup_info *setup = nullptr;
    for (const auto &h : s.headers) {
      ogg_packet op = Packet(h, true);
      th_decode_headerin(&info_, &comment_, &setup, &op);
    }
    dec_ = th_decode_alloc(&info_, setup);
    th_setup_free(setup);
  }
  ~TheoraDecoder() {
    if (dec_) th_decode_free(dec_);
    th_comment_clear(&comment_);
    th_info_clear(&info_);
  }
  TheoraDecoder(const TheoraDecoder &) = delete;
  TheoraDecoder &operator=(const TheoraDecoder &) = delete;

  bool ok() const { return dec_ != nullptr; }

  // Decodes one frame packet; out gets Y, Cb and Cr at the picture's top left corner.
  bool Decode(const std::vector<uint8_t> &packet, PlaneView out[3]) {
    ogg_packet op = Packet(packet, false);
    ogg_int64_t gp;
    if (th_decode_packetin(dec_, &op, &gp) < 0) return false;
    th_ycbcr_buffer buf;
    if (th_decode_ycbcr_out(dec_, buf)) return false;
    for (int k = 0; k < 3; k++) {
      // The picture sits at pic_x, pic_y inside the decoded frame; the chroma offsets are halved
      // for 4:2:0.
      const int ox = k ? (int)info_.pic_x / 2 : (int)info_.pic_x, oy = k ? (int)info_.pic_y / 2 : (int)info_.pic_y;
      out[k] = {buf[k].data + (ptrdiff_t)oy * buf[k].stride + ox, buf[k].stride};
    }
    return true;
  }

 private:
  // packetno counts across the headers and frames of one decoder, so only the very first header
  // gets b_o_s; a granulepos of -1 marks it unknown.
  ogg_packet Packet(const std::vector<uint8_t> &data, bool header) {
    ogg_packet op = {};
    op.packet = const_cast<unsigned char *>(data.data());
    op.bytes = (long)data.size();
    op.b_o_s = header && !packetno_;
    op.granulepos = -1;
    op.packetno = packetno_++;
    return op;
  }

  th_info info_;
  th_comment comment_;
  th_dec_ctx *dec_ = nullptr;
  ogg_int64_t packetno_ = 0;
};

// cpu_used: libvpx's speed setting (-1 leaves its default).
inline Stream Vp8EncodeAt(const Clip &c, uint32_t fps, uint32_t key_every, int threads, double kbps,
                          int cpu_used = -1) {
  Stream s;
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0)) return s;
  cfg.g_w = c.w;
  cfg.g_h = c.h;
  cfg.g_timebase.num = 1;
  cfg.g_timebase.den = (int)fps;
  // libvpx takes kilobits per second, kept at 1 or more.
  cfg.rc_target_bitrate = (unsigned)std::max(1.0, kbps);
  cfg.rc_end_usage = VPX_VBR;
  cfg.rc_min_quantizer = 0;  // the finest quantiser too, so that large byte counts can be met
  cfg.g_threads = (unsigned)threads;
  // With no lag, frames are not held back for look-ahead.
  cfg.g_lag_in_frames = 0;
  cfg.kf_mode = VPX_KF_AUTO;
  // Equal minimum and maximum pin the keyframe distance at key_every.
  cfg.kf_min_dist = cfg.kf_max_dist = key_every;
  vpx_codec_ctx_t enc;
  if (vpx_codec_enc_init(&enc, vpx_codec_vp8_cx(), &cfg, 0)) return s;
  if (cpu_used >= 0) vpx_codec_control(&enc, VP8E_SET_CPUUSED, cpu_used);
  vpx_image_t img;
  // The image's stride can exceed the width, so rows are copied one by one with img.stride.
  vpx_img_alloc(&img, VPX_IMG_FMT_I420, c.w, c.h, 16);
  // Runs one pass more than there are frames; the last pass gives no image, which drains what the
  // encoder still holds.
  for (size_t f = 0; f <= c.frames.size(); f++) {
    const bool flush = f == c.frames.size();
    if (!flush)
      for (int k = 0; k < 3; k++) {
        const uint32_t pw = k ? c.w / 2 : c.w, ph = k ? c.h / 2 : c.h;
        for (uint32_t y = 0; y < ph; y++)
          memcpy(img.planes[k] + (size_t)y * img.stride[k], &c.frames[f].p[k][(size_t)y * pw], pw);
      }
    const double t0 = Now();
    // Frame f has presentation time f and lasts one tick of the 1 / fps timebase.
    vpx_codec_encode(&enc, flush ? nullptr : &img, (vpx_codec_pts_t)f, 1, 0, VPX_DL_GOOD_QUALITY);
    vpx_codec_iter_t it = nullptr;
    const vpx_codec_cx_pkt_t *pkt;
    while ((pkt = vpx_codec_get_cx_data(&enc, &it)))
      if (pkt->kind == VPX_CODEC_CX_FRAME_PKT) {
        const uint8_t *d = static_cast<const uint8_t *>(pkt->data.frame.buf);
        s.packets.emplace_back(d, d + pkt->data.frame.sz);
        s.bytes += pkt->data.frame.sz;
      }
    s.enc_seconds += Now() - t0;
  }
  vpx_img_free(&img);
  vpx_codec_destroy(&enc);
  return s;
}

// VP8 at about target_bytes, coded with `threads` threads.
inline Stream Vp8Encode(const Clip &c, uint32_t fps, uint32_t key_every, int threads, uint64_t target_bytes,
                        int cpu_used = -1) {
  // The same rate in kilobits: 250 000 bytes at 30 fps over 30 frames gives 2000.
  const double kbps = (double)target_bytes * 8 * fps / (double)c.frames.size() / 1000.0;
  return EncodeNear(target_bytes, kbps,
                    [&](double rate) { return Vp8EncodeAt(c, fps, key_every, threads, rate, cpu_used); });
}

class Vp8Decoder {
 public:
  explicit Vp8Decoder(int threads) {
    vpx_codec_dec_cfg_t cfg = {};
    cfg.threads = (unsigned)threads;
    // ok_ records whether init succeeded, so the destructor destroys only a context that was made.
    ok_ = !vpx_codec_dec_init(&dec_, vpx_codec_vp8_dx(), &cfg, 0);
  }
  ~Vp8Decoder() {
    if (ok_) vpx_codec_destroy(&dec_);
  }
  Vp8Decoder(const Vp8Decoder &) = delete;
  Vp8Decoder &operator=(const Vp8Decoder &) = delete;

  bool ok() const { return ok_; }

  // Decodes one frame packet; false when it gives no picture (out is then unchanged).
  bool Decode(const std::vector<uint8_t> &packet, PlaneView out[3]) {
    // Only the first picture from this packet is taken, and out points into the decoder's image
    // rather than a copy.
    if (vpx_codec_decode(&dec_, packet.data(), (unsigned)packet.size(), nullptr, 0)) return false;
    vpx_codec_iter_t it = nullptr;
    vpx_image_t *img = vpx_codec_get_frame(&dec_, &it);
    if (!img) return false;
    for (int k = 0; k < 3; k++) out[k] = {img->planes[k], img->stride[k]};
    return true;
  }

 private:
  vpx_codec_ctx_t dec_;
  bool ok_ = false;
};

}  // namespace peer

#endif
