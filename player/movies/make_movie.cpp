/* Makes the player's two built-in movies with our own compressor:
 *   make_movie logo OUT   the logo shown at the end of playback (224 x 252, one key frame,
 *                         10 frames per second, no sound, no alpha); the result is committed
 *                         as player/movies/logo.zuv
 *   make_movie demo OUT   a short generated clip with a sound track, made at build time for
 *                         the demo that `make play` shows */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compressor/zuvomake.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int status(uint32_t type, ZuvoMakeState *, const char *text) {
  if (type == ZUVO_STATUS_ERROR) std::fprintf(stderr, "make_movie: %s\n", text ? text : "error");
  return 0;
}

uint32_t bgra(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(b) | c(g) << 8 | c(r) << 16 | 0xFFu << 24;
}

/* A dark disc with a ring around a bold "Z". */
std::vector<uint32_t> draw_logo(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
      int r = 12, g = 16, b = 40;
      if (d < 104) {
        double t = d / 104.0;
        r = int(20 + 30 * (1 - t));
        g = int(30 + 50 * (1 - t));
        b = int(70 + 90 * (1 - t));
      }
      if (d >= 96 && d < 104) r = g = b = 235;
      /* The Z: top bar, bottom bar and the diagonal between them. */
      double u = x - (cx - 52), v = y - (cy - 56);
      bool top = v >= 0 && v < 18 && u >= 0 && u < 104;
      bool bottom = v >= 94 && v < 112 && u >= 0 && u < 104;
      double diag = (104 - u) * 112.0 / 104.0;  // the diagonal from top right to bottom left
      bool mid = v >= 18 && v < 94 && u >= 0 && u < 104 && std::fabs(v - diag) < 14;
      if (top || bottom || mid) {
        r = 250;
        g = int(150 + 60 * (v / 112.0));
        b = 40;
      }
      px[size_t(y) * w + x] = bgra(r, g, b);
    }
  }
  return px;
}

/* Frame k of the demo: a slowly turning colour field with three bouncing discs. */
void draw_demo(std::vector<uint32_t> &px, int w, int h, int k) {
  double t = k / 25.0;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double a = std::sin(x * 0.02 + t) + std::cos(y * 0.03 - t * 0.7);
      int r = int(60 + 40 * a), g = int(80 + 30 * std::sin(t + y * 0.01)), b = int(120 - 30 * a);
      px[size_t(y) * w + x] = bgra(r, g, b);
    }
  }
  const int colours[3][3] = {{240, 80, 60}, {80, 220, 90}, {250, 220, 60}};
  for (int i = 0; i < 3; i++) {
    double bx = w / 2.0 + (w / 2.0 - 30) * std::sin(t * (1.1 + 0.4 * i) + i * 2.0);
    double by = h / 2.0 + (h / 2.0 - 30) * std::cos(t * (0.9 + 0.3 * i) + i);
    for (int y = int(by) - 24; y <= int(by) + 24; y++) {
      for (int x = int(bx) - 24; x <= int(bx) + 24; x++) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        double dx = x - bx, dy = y - by;
        if (dx * dx + dy * dy <= 24.0 * 24.0) px[size_t(y) * w + x] = bgra(colours[i][0], colours[i][1], colours[i][2]);
      }
    }
  }
}

/* A soft two-note chord, stereo 16-bit at 22050 Hz. */
struct Tone {
  uint64_t sample = 0;
  uint64_t total = 0;
};

uint32_t read_tone(void *, void *user, void *buffer, uint32_t bytes) {
  Tone *tone = static_cast<Tone *>(user);
  int16_t *out = static_cast<int16_t *>(buffer);
  uint32_t frames = bytes / 4, done = 0;
  for (; done < frames && tone->sample < tone->total; done++, tone->sample++) {
    double s = double(tone->sample) / 22050.0;
    double fade = std::fmin(1.0, std::fmin(s * 4, double(tone->total - tone->sample) / 22050.0 * 4));
    double l = 0.25 * std::sin(2 * kPi * 220.0 * s) * fade;
    double r = 0.25 * std::sin(2 * kPi * 277.18 * s) * fade;
    out[2 * done] = int16_t(l * 32767);
    out[2 * done + 1] = int16_t(r * 32767);
  }
  return done * 4;
}

int make_logo(const char *out) {
  const int w = 224, h = 252;
  std::vector<uint32_t> px = draw_logo(w, h);
  ZuvoMakeState *s = ZuvoMake(out, w * 4, w, h, 1, 1, 0, 10, 1, 0, nullptr, 2, status);
  if (!s) return 1;
  ZuvoMakePutVideo(s, 40000, 60000, 1, px.data());
  bool failed = ZuvoMakeHead(s)->error_flag != 0;
  ZuvoMakeClose(s, failed ? 1 : 0);
  return failed ? 1 : 0;
}

int make_demo(const char *out) {
  const int w = 320, h = 240, frames = 75;
  Tone tone;
  tone.total = uint64_t(22050) * frames / 25;
  ZuvoTrackDesc track{};
  track.id = 0;
  track.rate = 22050;
  track.bits = 16;
  track.channels = 2;
  track.quality = 60;
  track.user_data = &tone;
  track.read = read_tone;
  ZuvoMakeState *s = ZuvoMake(out, w * 4, w, h, frames, 25, 0, 25, 1, 1, &track, 8, status);
  if (!s) return 1;
  std::vector<uint32_t> px(size_t(w) * h);
  for (int k = 0; k < frames; k++) {
    draw_demo(px, w, h, k);
    ZuvoMakePutVideo(s, 9000, 30000, k == 0, px.data());
  }
  bool failed = ZuvoMakeHead(s)->error_flag != 0;
  ZuvoMakeClose(s, failed ? 1 : 0);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (std::strcmp(argv[1], "logo") && std::strcmp(argv[1], "demo"))) {
    std::fprintf(stderr, "usage: make_movie logo|demo OUTPUT\n");
    return 2;
  }
  return std::strcmp(argv[1], "logo") == 0 ? make_logo(argv[2]) : make_demo(argv[2]);
}
