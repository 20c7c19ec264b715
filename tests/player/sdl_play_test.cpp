// The player's play step on SDL's dummy video driver, on a movie made by our compressor: every
// frame that reaches the window equals the direct conversion of the decoded frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "display/backend_sdl.h"
#include "display/sdl_window.h"
#include "display/zuvo_pixel.h"
#include "player/host_sdl.h"
#include "player/player.h"
#include "player/player_reports.h"

namespace {

std::string make_clip(int w, int h, int frames) {
  std::string path = ::testing::TempDir() + "/player_clip_" + std::to_string(getpid()) + ".zuv";
  ZuvoMakeState *s = ZuvoMake(path.c_str(), w * 4, uint32_t(w), uint32_t(h), uint32_t(frames), 10, 0, 10, 1, 0,
                              nullptr, 3, [](uint32_t, ZuvoMakeState *, const char *) { return 0; });
  EXPECT_NE(s, nullptr);
  std::vector<uint32_t> px(size_t(w) * h);
  for (int k = 0; k < frames; k++) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        bool square = x >= 4 + 6 * k && x < 20 + 6 * k && y >= 8 && y < 24;
        uint32_t r = square ? 230 : uint32_t(x * 3), g = square ? 60 : uint32_t(y * 4), b = square ? 40 : 120;
        px[size_t(y) * w + x] = b | g << 8 | r << 16 | 0xFF000000u;
      }
    ZuvoMakePutVideo(s, 1500, 6000, k == 0, px.data());
  }
  ZuvoMakeClose(s, 0);
  return path;
}

ZuvoWindow *g_window;

PlayerHostOps sdl_test_host() {
  PlayerHostOps ops{};
  ops.poll_event = [](void *, PlayerEvent *) { return 0; };
  ops.create_window = [](void *, const PlayerSettings *) { return g_window; };
  ops.destroy_window = [](void *, ZuvoWindow *) {};
  ops.show_window = [](void *, ZuvoWindow *, int) {};
  ops.place_window = [](void *, ZuvoWindow *, int32_t, int32_t, int32_t, int32_t) {};
  ops.window_position = [](void *, ZuvoWindow *, int32_t *x, int32_t *y) { *x = *y = 0; };
  ops.fill_black = [](void *, ZuvoWindow *) {};
  ops.message_box = [](void *, const char *text, const char *, int) { ADD_FAILURE() << text; };
  ops.open_url = [](void *, const char *) {};
  ops.screen_size = [](void *, int32_t *w, int32_t *h) { *w = 1024; *h = 768; };
  return ops;
}

// Opens the clip in g_window as the program does, in the DIB style (32-bit RGB, compared
// exactly), and places the window.
void open_in_window(Player *p, PlayerHostOps *host, const std::string &clip, int stats_line) {
  PlayerInit(p, host, "/usr/bin/zuvoplay");
  p->s.screen_width = 1024;
  p->s.screen_height = 768;
  p->s.display_flags = 2;
  p->s.stats_line = stats_line;
  p->window = g_window;
  ASSERT_EQ(PlayerOpenFile(p, clip.c_str()), 1);
  PlayerPlaceWindow(p);
}

// Pixels of the picture shown at the origin that differ from the direct conversion of the
// decoded frame (the first few are reported).
int picture_mismatches(Player *p, int w, int h, int frame) {
  std::vector<uint32_t> direct(size_t(w) * h);
  ZuvoConvertRect(p->video, reinterpret_cast<uint8_t *>(direct.data()), w * 4, uint32_t(h), 0, 0, 0, 0, uint32_t(w),
                  uint32_t(h), 3 | ZUVO_CONV_WHOLE_RECT);  // the same (SIMD) path as the play step
  std::vector<uint32_t> shown(size_t(w) * h);
  ZuvoRect picture{p->origin_x, p->origin_y, w, h};
  if (ZuvoSdlReadWindow(g_window, &picture, shown.data(), w * 4) != 1) {
    ADD_FAILURE() << SDL_GetError();
    return -1;
  }
  int bad = 0;
  for (size_t i = 0; i < shown.size(); i++)
    if ((shown[i] & 0xFFFFFF) != (direct[i] & 0xFFFFFF) && bad++ < 3)
      ADD_FAILURE() << "frame " << frame << " pixel " << i << ": shown " << std::hex << shown[i] << " expected "
                    << direct[i];
  return bad;
}

}  // namespace

TEST(PlayerOnSdl, EveryFrameShownEqualsItsDirectConversion) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const int w = 64, h = 48, frames = 6;
  std::string clip = make_clip(w, h, frames);
  g_window = ZuvoSdlWindowOpen("test", 0, 0, w, h);
  ASSERT_NE(g_window, nullptr);

  PlayerHostOps host = sdl_test_host();
  static Player p;
  open_in_window(&p, &host, clip, 0);
  ASSERT_EQ(p.video->frame_count, uint32_t(frames));

  for (int k = 0; k < frames; k++) {
    PlayFrame(&p);
    uint32_t type = p.display->flags & ZUVO_DISPLAY_TYPE_MASK;
    ASSERT_TRUE(type == 3 || type == 4 || type == 5 || type == 6) << type;
    EXPECT_EQ(picture_mismatches(&p, w, h, k), 0) << "frame " << k;
  }
  // The last frame played: the file is finished.
  EXPECT_TRUE(p.finished);
  PlayerCleanup(&p);
  ZuvoSdlWindowClose(g_window);
}

// With /Q the window grows by a line above the picture: the line is yellow on black, and the
// picture below it is still every frame's direct conversion.
TEST(PlayerOnSdl, StatisticsLineAboveThePicture) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const int w = 64, h = 48, frames = 3;
  std::string clip = make_clip(w, h, frames);
  // The window starts at the size the line will make: SDL's dummy driver does not resize the
  // renderer's output with the window.
  const PlayerHostOps *sdl = PlayerSdlHost();
  int32_t text_width = 0, text_height = 0;
  sdl->measure_text(nullptr, nullptr, kStatisticsSample, &text_width, &text_height);
  g_window = ZuvoSdlWindowOpen("test", 0, 0, text_width + 8, h + text_height);
  ASSERT_NE(g_window, nullptr);

  PlayerHostOps host = sdl_test_host();
  host.place_window = sdl->place_window;
  host.measure_text = sdl->measure_text;
  host.draw_text = sdl->draw_text;
  static Player p;
  open_in_window(&p, &host, clip, 1);
  const PlayerTextLine line = p.stats_box;
  ASSERT_GT(line.bottom, 10);
  ASSERT_GT(line.right, 300);  // the sample line is far wider than the movie
  EXPECT_EQ(p.origin_y, line.bottom);
  EXPECT_EQ(p.origin_x, ((line.right - w) / 2) & ~3);
  int ww = 0, wh = 0;
  SDL_GetWindowSize(g_window, &ww, &wh);
  EXPECT_EQ(ww, line.right);
  EXPECT_EQ(wh, h + line.bottom);

  for (int k = 0; k < frames; k++) {
    PlayFrame(&p);
    std::vector<uint32_t> band(size_t(line.right) * line.bottom);
    ZuvoRect top{0, 0, line.right, line.bottom};
    ASSERT_EQ(ZuvoSdlReadWindow(g_window, &top, band.data(), line.right * 4), 1) << SDL_GetError();
    int yellow = 0, other = 0;
    for (uint32_t px : band) {
      px &= 0xFFFFFF;
      if (px == 0xFFFF00) yellow++;
      else if ((px & 0xFF) != 0 || (px >> 16) != ((px >> 8) & 0xFF)) other++;  // not black to yellow
    }
    EXPECT_GT(yellow, 50) << "frame " << k;
    EXPECT_EQ(other, 0) << "frame " << k;
    EXPECT_EQ(picture_mismatches(&p, w, h, k), 0) << "frame " << k;
  }
  // Blackening the window (as the logo does) takes the line away; the picture stays.
  sdl->fill_black(nullptr, g_window);
  std::vector<uint32_t> band(size_t(line.right) * line.bottom, 1);
  ZuvoRect top{0, 0, line.right, line.bottom};
  ASSERT_EQ(ZuvoSdlReadWindow(g_window, &top, band.data(), line.right * 4), 1) << SDL_GetError();
  EXPECT_EQ(std::count_if(band.begin(), band.end(), [](uint32_t px) { return (px & 0xFFFFFF) != 0; }), 0);
  EXPECT_EQ(picture_mismatches(&p, w, h, frames), 0);
  PlayerCleanup(&p);
  ZuvoSdlWindowClose(g_window);
}
