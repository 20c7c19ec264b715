// The player's play step on SDL's dummy video driver, on a movie made by our compressor: every
// frame that reaches the window equals the direct conversion of the decoded frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compressor/zuvomake.h"
#include "display/backend_sdl.h"
#include "display/sdl_window.h"
#include "display/zuvo_pixel.h"
#include "player/player.h"

namespace {

std::string make_clip(int w, int h, int frames) {
  std::string path = ::testing::TempDir() + "/player_clip.zuv";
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

void *g_window;

PlayerHostOps sdl_test_host() {
  PlayerHostOps ops{};
  ops.poll_event = [](void *, PlayerEvent *) { return 0; };
  ops.create_window = [](void *, const PlayerSettings *) { return g_window; };
  ops.destroy_window = [](void *, void *) {};
  ops.show_window = [](void *, void *, int) {};
  ops.place_window = [](void *, void *, int32_t, int32_t, int32_t, int32_t) {};
  ops.window_position = [](void *, void *, int32_t *x, int32_t *y) { *x = *y = 0; };
  ops.fill_black = [](void *, void *) {};
  ops.message_box = [](void *, const char *text, const char *, int) { ADD_FAILURE() << text; };
  ops.open_url = [](void *, const char *) {};
  ops.screen_size = [](void *, int32_t *w, int32_t *h) { *w = 1024; *h = 768; };
  return ops;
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
  PlayerInit(&p, &host, "/usr/bin/zuvoplay");
  p.s.screen_width = 1024;
  p.s.screen_height = 768;
  p.s.display_flags = 2;  // the DIB style: 32-bit RGB, compared exactly
  p.window = g_window;
  ASSERT_EQ(PlayerOpenFile(&p, clip.c_str()), 1);
  PlayerPlaceWindow(&p);
  ASSERT_EQ(p.video->frame_count, uint32_t(frames));

  for (int k = 0; k < frames; k++) {
    PlayFrame(&p);
    uint32_t type = p.display->flags & ZUVO_DISPLAY_TYPE_MASK;
    ASSERT_TRUE(type == 3 || type == 4 || type == 5 || type == 6) << type;
    std::vector<uint32_t> direct(size_t(w) * h);
    ZuvoConvertRect(p.video, reinterpret_cast<uint8_t *>(direct.data()), w * 4, uint32_t(h), 0, 0, 0, 0, uint32_t(w),
                    uint32_t(h), 3 | ZUVO_CONV_WHOLE_RECT);  // the same (SIMD) path as the play step
    std::vector<uint32_t> shown(size_t(w) * h);
    ZuvoRect all{0, 0, w, h};
    ASSERT_EQ(ZuvoSdlReadWindow(g_window, &all, shown.data(), w * 4), 1) << SDL_GetError();
    int bad = 0;
    for (size_t i = 0; i < shown.size(); i++)
      if ((shown[i] & 0xFFFFFF) != (direct[i] & 0xFFFFFF) && bad++ < 3)
        ADD_FAILURE() << "frame " << k << " pixel " << i << ": shown " << std::hex << shown[i] << " expected " << direct[i];
    EXPECT_EQ(bad, 0) << "frame " << k;
  }
  // The last frame played: the file is finished.
  EXPECT_TRUE(p.finished);
  PlayerCleanup(&p);
  ZuvoSdlWindowClose(g_window);
}
