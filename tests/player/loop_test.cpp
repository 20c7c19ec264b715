// The player's file loop and idle-time playback loop, driven by scripted events on a manual
// clock over the fake display backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "decoder/zuvo_timer.h"
#include "display/backend_fake.h"
#include "platform/clock/clock.h"
#include "player/player.h"
#include "player/player_cmdline.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_plane_writer.h"

namespace {

constexpr uint32_t kLogo = PLAYER_LOGO_MS;

struct Scripted {
  uint32_t at;  // OLMTimerRead time from which it is delivered
  PlayerEvent event;
};

struct ScriptHost {
  std::vector<Scripted> script;
  size_t next = 0;
  int windows = 0, destroyed = 0;
  std::vector<std::string> boxes, titles, urls;
  PlayerHostOps ops{};

  ScriptHost() {
    ops.poll_event = [](void *c, PlayerEvent *e) {
      auto *h = static_cast<ScriptHost *>(c);
      if (h->next >= h->script.size() || OLMTimerRead() < h->script[h->next].at) return 0;
      *e = h->script[h->next++].event;
      return 1;
    };
    ops.create_window = [](void *c, const PlayerSettings *) -> void * {
      static_cast<ScriptHost *>(c)->windows++;
      return reinterpret_cast<void *>(0x1000);
    };
    ops.destroy_window = [](void *c, void *) { static_cast<ScriptHost *>(c)->destroyed++; };
    ops.show_window = [](void *, void *, int) {};
    ops.place_window = [](void *, void *, int32_t, int32_t, int32_t, int32_t) {};
    ops.window_position = [](void *, void *, int32_t *x, int32_t *y) { *x = 10; *y = 20; };
    ops.fill_black = [](void *, void *) {};
    ops.message_box = [](void *c, const char *text, const char *title, int) {
      static_cast<ScriptHost *>(c)->boxes.push_back(text);
      static_cast<ScriptHost *>(c)->titles.push_back(title);
    };
    ops.open_url = [](void *c, const char *url) { static_cast<ScriptHost *>(c)->urls.push_back(url); };
    ops.screen_size = [](void *, int32_t *w, int32_t *h) { *w = 1024; *h = 768; };
    ops.ctx = this;
  }
  void at(uint32_t ms, PlayerEventKind kind, int32_t ch = 0, int32_t x = 0, int32_t y = 0) {
    script.push_back({ms, PlayerEvent{kind, x, y, ch}});
  }
};

// Paths are quoted on the command text, as the program's argument joining does.
std::string q(const std::string &path) { return "\"" + path + "\""; }

// A grey 16x16 movie of `frames` frames at 10 frames per second.
std::string make_movie(const std::string &name, int frames) {
  ZuvoFixture f;
  f.flags = 0x20000u;
  for (int i = 0; i < frames; i++) {
    ZuvoFixtureFrame fr;
    fr.y = zuvotest::WritePlane(zuvotest::UniformPlane(16, 16, zuvotest::Fill(40 + 10 * i)));
    f.frames.push_back(fr);
  }
  char dir[] = "/tmp/zuvo_player_XXXXXX";
  static std::string folder = mkdtemp(dir);
  std::string path = folder + "/" + name;
  EXPECT_TRUE(ZuvoWriteContainerFile(path, ZuvoWriteContainer(f)));
  return path;
}

class PlayerLoop : public ::testing::Test {
 protected:
  ZuvoManualClock clock;
  ZuvoFakeDisplay fake;
  ScriptHost host;
  Player player{};
  std::string a, b;

  void SetUp() override {
    static char profile_dir[] = "/tmp/zuvo_profile_XXXXXX";
    static const char *made = mkdtemp(profile_dir);
    setenv("XDG_CONFIG_HOME", made, 1);
    clock.frequency = 1000000;
    clock.install();
    OLMTimerReset();
    OLMTimerRead();
    fake.install();
    a = make_movie("a.zuv", 5);
    b = make_movie("b.zuv", 10);
  }
  void TearDown() override {
    ZuvoFakeDisplay::uninstall();
    ZuvoManualClock::uninstall();
    OLMTimerReset();
    std::memset(const_cast<char *>(ZuvoDefaultCommandLine), '~', sizeof ZuvoDefaultCommandLine);
  }
  int run(const std::string &command, const char *program = "/usr/bin/zuvoplay") {
    return PlayerRun(&player, &host.ops, program, command.c_str());
  }
  uint32_t ms() { return OLMTimerRead(); }
};

}  // namespace

TEST_F(PlayerLoop, PlaysOneFileToTheEnd) {
  EXPECT_EQ(run(q(a)), 0);
  EXPECT_TRUE(player.have_totals);
  EXPECT_EQ(player.totals.frames_decoded, 5u);
  EXPECT_EQ(player.totals.frame_count, 5u);
  // Five frames at 10 per second, then the logo for its 2250 ms.
  EXPECT_TRUE(player.logo_active);
  EXPECT_GE(ms(), 400u + kLogo);
  EXPECT_LE(ms(), 700u + kLogo);
  EXPECT_EQ(host.windows, 1);
  EXPECT_EQ(host.destroyed, 1);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_GE(player.sleep_debt, -100);
  EXPECT_LE(player.sleep_debt, 10);
}

TEST_F(PlayerLoop, LoopsOverTheList) {
  // /L3 with two files plays a, b, a, b, a, b: three passes of 0.5 s + 1 s.
  EXPECT_EQ(run("/L3 " + q(a) + " " + q(b)), 0);
  EXPECT_GE(ms(), 4300u + kLogo);
  EXPECT_LE(ms(), 4900u + kLogo);
  EXPECT_EQ(player.totals.frame_count, 10u);  // the last movie played was b
}

TEST_F(PlayerLoop, LoopsOneFile) {
  EXPECT_EQ(run("/L3 " + q(a)), 0);
  EXPECT_EQ(player.totals.frames_decoded, 15u);
  EXPECT_GE(ms(), 1400u + kLogo);
  EXPECT_LE(ms(), 1700u + kLogo);
}

TEST_F(PlayerLoop, DotGoesToTheNextFileAndEscQuits) {
  host.at(150, PLAYER_EVENT_CHAR, '.');
  EXPECT_EQ(run(q(a) + " " + q(b)), 0);
  EXPECT_GE(ms(), 1100u + kLogo);
  EXPECT_LE(ms(), 1350u + kLogo);
  EXPECT_EQ(player.totals.frame_count, 10u);

  ScriptHost esc;
  esc.at(ms() + 250, PLAYER_EVENT_CHAR, 27);
  uint32_t start = ms();
  Player second{};
  EXPECT_EQ(PlayerRun(&second, &esc.ops, "/usr/bin/zuvoplay", (q(b) + " " + q(a)).c_str()), 0);
  EXPECT_GE(ms() - start, kLogo);  // Esc ends the list: the logo follows
  EXPECT_LE(ms() - start, 400u + kLogo);
  EXPECT_LT(second.totals.frames_decoded, 5u);
  EXPECT_EQ(second.totals.frame_count, 10u);
}

TEST_F(PlayerLoop, PauseAndSingleStep) {
  host.at(150, PLAYER_EVENT_CHAR, ' ');
  host.at(1150, PLAYER_EVENT_CHAR, ' ');
  EXPECT_EQ(run(q(a)), 0);
  EXPECT_GE(ms(), 1400u);
  EXPECT_EQ(player.totals.frames_decoded, 5u);

  // /U1 disables pause: the same script plays straight through.
  ScriptHost locked;
  locked.at(ms() + 150, PLAYER_EVENT_CHAR, ' ');
  uint32_t start = ms();
  Player second{};
  EXPECT_EQ(PlayerRun(&second, &locked.ops, "/usr/bin/zuvoplay", ("/U1 " + q(a)).c_str()), 0);
  EXPECT_LE(ms() - start, 700u + kLogo);
}

TEST_F(PlayerLoop, EnterWhilePausedPlaysOneFrame) {
  host.at(120, PLAYER_EVENT_CHAR, ' ');
  host.at(400, PLAYER_EVENT_CHAR, 13);
  host.at(2000, PLAYER_EVENT_CHAR, 27);
  EXPECT_EQ(run(q(a)), 0);
  ASSERT_TRUE(player.have_totals);
  // Two frames played before the pause (at 0 and 100 ms), one more by Enter.
  EXPECT_EQ(player.totals.frames_decoded, 3u);
}

TEST_F(PlayerLoop, HelpAndErrors) {
  EXPECT_EQ(run("/V " + q(a)), 1);
  EXPECT_EQ(run(""), 1);
  ASSERT_EQ(host.titles.size(), 2u);
  EXPECT_EQ(host.titles[0], "Zuvo Video Player Help");
  EXPECT_EQ(host.titles[1], "Zuvo Video Player Help");
  EXPECT_EQ(host.windows, 0);

  EXPECT_EQ(run(q("/tmp/zuvo-no-such-movie.zuv")), 1);
  ASSERT_EQ(host.titles.size(), 3u);
  EXPECT_EQ(host.titles[2], "Zuvo Error");
  EXPECT_EQ(host.destroyed, host.windows);

  EXPECT_EQ(run(q("/tmp/zuvo-no-such-file.bin|100")), 1);
  EXPECT_EQ(host.boxes.back(), "Error opening file.");
  EXPECT_EQ(run(":100", "/tmp/zuvo-no-such-player"), 1);
  EXPECT_EQ(host.boxes.back(), "Error opening EXE file.");
}

TEST_F(PlayerLoop, MovieInsideAnotherFile) {
  std::vector<uint8_t> image;
  {
    ZuvoFixture f;
    f.flags = 0x20000u;
    for (int i = 0; i < 3; i++) {
      ZuvoFixtureFrame fr;
      fr.y = zuvotest::WritePlane(zuvotest::UniformPlane(16, 16, zuvotest::Fill(90)));
      f.frames.push_back(fr);
    }
    image = ZuvoWriteContainer(f);
  }
  std::string path = a + ".bundle";
  ASSERT_TRUE(ZuvoWriteContainerFile(path, image, std::vector<uint8_t>(1000, 0xEE)));
  EXPECT_EQ(run(q(path + "|1000")), 0);
  EXPECT_EQ(player.totals.frame_count, 3u);
}

TEST_F(PlayerLoop, ScreenSaverArguments) {
  EXPECT_EQ(run("/c", "/usr/bin/zuvo.scr"), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "There are no settings for this screensaver.");
  EXPECT_EQ(host.titles[0], "Zuvo Video Player");
  EXPECT_EQ(run("/p", "/usr/bin/zuvo.scr"), 0);  // preview without a window: ends at once
  EXPECT_EQ(host.windows, 0);
}

TEST_F(PlayerLoop, SaverQuitsOnTheSixthMouseMove) {
  std::snprintf(const_cast<char *>(ZuvoDefaultCommandLine), sizeof ZuvoDefaultCommandLine, "\"%s\"~", a.c_str());
  for (int i = 0; i < 5; i++) host.at(100 + 50 * i, PLAYER_EVENT_MOUSE_MOVE, 0, 10 + i, 10);
  host.at(500, PLAYER_EVENT_MOUSE_MOVE, 0, 14, 10);  // same position: ignored
  host.at(900, PLAYER_EVENT_MOUSE_MOVE, 0, 30, 10);  // sixth new position: quits
  EXPECT_EQ(run("/s", "/usr/bin/zuvo.scr"), 0);
  EXPECT_GE(ms(), 900u + kLogo);
  EXPECT_LE(ms(), 1100u + kLogo);
}

TEST_F(PlayerLoop, SaverQuitsOnAKey) {
  std::snprintf(const_cast<char *>(ZuvoDefaultCommandLine), sizeof ZuvoDefaultCommandLine, "\"%s\"~", a.c_str());
  host.at(300, PLAYER_EVENT_KEY_DOWN);
  EXPECT_EQ(run("", "/usr/bin/zuvo.scr"), 0);
  EXPECT_LE(ms(), 450u + kLogo);
}

TEST_F(PlayerLoop, CloseThroughTheFrameKeepsTheTotals) {
  host.at(250, PLAYER_EVENT_CLOSE);
  EXPECT_EQ(run(q(a)), 0);
  ASSERT_TRUE(player.have_totals);
  EXPECT_GE(player.totals.frames_decoded, 2u);
  EXPECT_LE(player.totals.frames_decoded, 4u);
}

TEST_F(PlayerLoop, EscDuringTheLogoEndsAtOnceAndAClickOpensTheHomePage) {
  host.at(250, PLAYER_EVENT_CHAR, 27);
  host.at(600, PLAYER_EVENT_LBUTTON_UP);
  host.at(800, PLAYER_EVENT_CHAR, 27);
  EXPECT_EQ(run(q(a)), 0);
  EXPECT_GE(ms(), 800u);
  EXPECT_LE(ms(), 900u);
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_NE(host.urls[0].find("?from=zuvoplay&ver=1.6g"), std::string::npos);
  // The totals are those of the movie, not of the logo.
  EXPECT_EQ(player.totals.frame_count, 5u);
}

TEST_F(PlayerLoop, DotDuringTheLogoDoesNothing) {
  host.at(1000, PLAYER_EVENT_CHAR, '.');
  EXPECT_EQ(run(q(a)), 0);
  EXPECT_GE(ms(), 400u + kLogo);
}

// The sleep debt: 5 ms a pass without the focus, at most 10 ms a sleep, overslept time paid
// back by passes that do not sleep, never below -100.
TEST(PlayerSleepDebt, Sequence) {
  struct Case {
    uint32_t sleep_takes;  // how long a sleep of n ms really takes, as a multiple of n
    std::vector<int32_t> debts;
  } cases[] = {
      {1, {0, 0, 0}},
      {4, {-15, -10, -5, 0, -15}},
      {40, {-100, -95, -90}},
  };
  for (const Case &c : cases) {
    ZuvoManualClock clock;
    static uint32_t factor;
    factor = c.sleep_takes;
    clock.ops.sleep_ms = [](void *ctx, uint32_t ms) { static_cast<ZuvoManualClock *>(ctx)->advance_ms(ms * factor); };
    clock.install();
    OLMTimerReset();
    ScriptHost host;
    static Player p;
    PlayerInit(&p, &host.ops, "/usr/bin/zuvoplay");
    for (size_t i = 0; i < c.debts.size(); i++) {
      ASSERT_EQ(PlayerLoopPass(&p), 0);
      EXPECT_EQ(p.sleep_debt, c.debts[i]) << "sleep x" << c.sleep_takes << " pass " << i;
    }
    ZuvoManualClock::uninstall();
    OLMTimerReset();
  }
}
