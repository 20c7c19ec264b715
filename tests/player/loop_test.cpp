// The player's file loop and idle-time playback loop, driven by scripted events on a manual
// clock over the fake display backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decoder/zuvo_timer.h"
#include "display/backend_fake.h"
#include "decoder/zuvo_service.h"
#include "decoder/zuvo_soundout.h"
#include "platform/audio/pcm.h"
#include "platform/clock/clock.h"
#include "player/player.h"
#include "player/player_cmdline.h"
#include "player/player_reports.h"
#include "platform/profile/profile.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_plane_writer.h"
#include "tests/support/zuvo_sound_fixture.h"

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
  std::vector<std::string> boxes, titles, urls, questions;
  std::vector<int> kinds, destroyed_at_box;
  int answer = 0;                       // to the yes-or-no question
  int32_t text_width = 606, text_height = 16;
  std::vector<PlayerTextLine> lines;
  std::vector<std::string> line_texts;
  struct Placement {
    int32_t x, y, width, height;
  };
  std::vector<Placement> placements;
  PlayerHostOps ops{};

  void (*on_poll)(ScriptHost *) = nullptr;  // runs at every poll
  void *user = nullptr;

  ScriptHost() {
    ops.poll_event = [](void *c, PlayerEvent *e) {
      auto *h = static_cast<ScriptHost *>(c);
      if (h->on_poll) h->on_poll(h);
      if (h->next >= h->script.size() || OLMTimerRead() < h->script[h->next].at) return 0;
      *e = h->script[h->next++].event;
      return 1;
    };
    ops.create_window = [](void *c, const PlayerSettings *) -> ZuvoWindow * {
      static_cast<ScriptHost *>(c)->windows++;
      return reinterpret_cast<ZuvoWindow *>(0x1000);
    };
    ops.destroy_window = [](void *c, ZuvoWindow *) { static_cast<ScriptHost *>(c)->destroyed++; };
    ops.show_window = [](void *, ZuvoWindow *, int) {};
    ops.place_window = [](void *c, ZuvoWindow *, int32_t x, int32_t y, int32_t w, int32_t h) {
      static_cast<ScriptHost *>(c)->placements.push_back({x, y, w, h});
    };
    ops.window_position = [](void *, ZuvoWindow *, int32_t *x, int32_t *y) { *x = 10; *y = 20; };
    ops.fill_black = [](void *, ZuvoWindow *) {};
    ops.message_box = [](void *c, const char *text, const char *title, int kind) {
      auto *h = static_cast<ScriptHost *>(c);
      h->boxes.push_back(text);
      h->titles.push_back(title);
      h->kinds.push_back(kind);
      h->destroyed_at_box.push_back(h->destroyed);
    };
    ops.ask_yes_no = [](void *c, ZuvoWindow *, const char *text, const char *title) {
      auto *h = static_cast<ScriptHost *>(c);
      h->questions.push_back(std::string(title) + "|" + text);
      return h->answer;
    };
    ops.measure_text = [](void *c, ZuvoWindow *, const char *, int32_t *w, int32_t *h) {
      *w = static_cast<ScriptHost *>(c)->text_width;
      *h = static_cast<ScriptHost *>(c)->text_height;
    };
    ops.draw_text = [](void *c, ZuvoWindow *, const PlayerTextLine *line, const char *text) {
      static_cast<ScriptHost *>(c)->lines.push_back(*line);
      static_cast<ScriptHost *>(c)->line_texts.push_back(text);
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

// A grey 16x16 movie of `frames` frames at 10 frames per second (or the rate given); with
// `sound`, a track of coded sound frames (46 ms each) per picture whose decoded samples it
// receives.
std::string make_movie(const std::string &name, int frames, uint32_t rate_num = 10, uint32_t rate_den = 1,
                       std::vector<uint8_t> *sound = nullptr, uint32_t sound_per_frame = 1) {
  ZuvoFixture f;
  f.flags = 0x20000u;
  f.rate_num = rate_num;
  f.rate_den = rate_den;
  for (int i = 0; i < frames; i++) {
    ZuvoFixtureFrame fr;
    fr.y = zuvotest::WritePlane(zuvotest::UniformPlane(16, 16, zuvotest::Fill(40 + 10 * i)));
    f.frames.push_back(fr);
  }
  if (sound) ZuvoFixtureAddTone(&f, 11025, 1, 16, sound, sound_per_frame);
  char dir[] = "/tmp/zuvo_player_XXXXXX";
  static std::string folder = mkdtemp(dir);
  std::string path = folder + "/" + name;
  EXPECT_TRUE(ZuvoWriteContainerFile(path, ZuvoWriteContainer(f)));
  return path;
}

// The fake sound device, which plays as the manual clock moves (sleeps move both).
ZuvoFakePcm *sound_device = nullptr;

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
    clock.ops.sleep_ms = [](void *c, uint32_t ms) {
      static_cast<ZuvoManualClock *>(c)->slept_ms += ms;
      static_cast<ZuvoManualClock *>(c)->advance_ms(ms);
      if (sound_device) sound_device->advance_ms(ms);
    };
    clock.ops.ctx = &clock;
    clock.install();
    OLMTimerReset();
    OLMTimerRead();
    fake.install();
    a = make_movie("a.zuv", 5);
    b = make_movie("b.zuv", 10);
  }
  void TearDown() override {
    if (sound_device) {
      ZuvoFakePcm::uninstall();
      sound_device = nullptr;
    }
    ZuvoSoundOutputReset();
    ZuvoFakeDisplay::uninstall();
    ZuvoManualClock::uninstall();
    OLMTimerReset();
    std::memset(const_cast<char *>(ZuvoDefaultCommandLine), '~', sizeof ZuvoDefaultCommandLine);
  }
  int run(const std::string &command, const char *program = "/usr/bin/zuvoplay") {
    return PlayerRun(&player, &host.ops, program, command.c_str());
  }
  uint32_t ms() { return OLMTimerRead(); }
  // Sound plays on the fake device from here on.
  void use_sound_device() {
    pcm.install();
    sound_device = &pcm;
  }
  ZuvoFakePcm pcm;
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

  /* A FIFO or a folder is refused at once, in every name form, instead of blocking. */
  std::string fifo = a + ".fifo.zuv", folder = a + ".folder.zuv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string &name : {fifo, folder, fifo + "|0", folder + "|0"}) {
    EXPECT_EQ(run(q(name)), 1) << name;
    EXPECT_EQ(host.boxes.back(), "Error opening file.") << name;
  }
  std::remove(fifo.c_str());
  rmdir(folder.c_str());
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

// A screen saver passes over a close through its frame and ends by its input rules; told to
// end (a signal), it ends at once.
TEST_F(PlayerLoop, SaverSwallowsACloseThroughTheFrame) {
  std::snprintf(const_cast<char *>(ZuvoDefaultCommandLine), sizeof ZuvoDefaultCommandLine, "\"%s\"~", a.c_str());
  host.at(250, PLAYER_EVENT_CLOSE);
  host.at(600, PLAYER_EVENT_KEY_DOWN);
  EXPECT_EQ(run("/s", "/usr/bin/zuvo.scr"), 0);
  EXPECT_GE(ms(), 600u + kLogo);
  EXPECT_LE(ms(), 750u + kLogo);

  ScriptHost told;
  uint32_t start = ms();
  told.at(start + 250, PLAYER_EVENT_QUIT);
  Player second{};
  EXPECT_EQ(PlayerRun(&second, &told.ops, "/usr/bin/zuvo.scr", "/s"), 0);
  EXPECT_LE(ms() - start, 400u);
  EXPECT_EQ(told.destroyed, 1);
  EXPECT_TRUE(second.have_totals);
}

// A preview plays in the host's window at its client size and leaves that window where and as
// it is.
TEST_F(PlayerLoop, PreviewPlaysInTheHostWindowAtItsSize) {
  std::snprintf(const_cast<char *>(ZuvoDefaultCommandLine), sizeof ZuvoDefaultCommandLine, "\"%s\"~", a.c_str());
  fake.client = ZuvoRect{300, 200, 200, 150};
  host.at(900, PLAYER_EVENT_CLOSE);  // the host ends the preview
  EXPECT_EQ(run("/p 123456", "/usr/bin/zuvo.scr"), 0);
  EXPECT_TRUE(host.placements.empty());
  EXPECT_EQ(player.target_width, 200);
  EXPECT_EQ(player.target_height, 150);
  ASSERT_FALSE(fake.presents.empty());
  const ZuvoRect whole = fake.presents.back().whole;
  EXPECT_EQ(whole.width, 200);
  EXPECT_EQ(whole.height, 150);
  EXPECT_TRUE(player.totals.frames_decoded > 0);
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

// ---- The reports: new-version question, statistics line, summary ----

namespace {

const char kQuestionTitle[] = "New version check...";

std::string stored_check_date() {
  char date[32];
  zuvo_profile_get_string("OLM Video Tools", "LastVersionCheckDate", "", date, sizeof date);
  return date;
}

void store_check_date(const char *date) { zuvo_profile_write_string("OLM Video Tools", "LastVersionCheckDate", date); }

// A program folder with the front end beside the player.
std::string program_with_front_end() {
  char dir[] = "/tmp/zuvo_frontend_XXXXXX";
  std::string folder = mkdtemp(dir);
  FILE *f = std::fopen((folder + "/olmvideo").c_str(), "w");
  if (f) std::fclose(f);
  return folder + "/zuvoplay";
}

}  // namespace

TEST_F(PlayerLoop, NewVersionQuestionDates) {
  struct Case {
    ZuvoLocalDate today;
    const char *stored;  // null: no value yet
    bool asked;
  } cases[] = {
      {{2004, 11, 1}, nullptr, false},  // two months ago is the build date itself
      {{2004, 11, 2}, nullptr, true},
      {{2005, 3, 5}, "2005-02-26", true},
      {{2005, 3, 5}, "2005-02-28", false},  // one week ago is 2005-02-28
      {{2005, 1, 3}, "2004-12-25", true},
      {{2005, 1, 3}, "2004-12-26", false},
      {{2005, 2, 3}, "2005-01-26", false},
      {{2005, 2, 3}, "2005-01-25", true},
  };
  for (const Case &c : cases) {
    store_check_date(c.stored);
    clock.date = c.today;
    ScriptHost h;
    h.answer = 0;
    Player p{};
    PlayerInit(&p, &h.ops, "/usr/bin/zuvoplay");
    p.window = h.ops.create_window(h.ops.ctx, &p.s);
    char today[16];
    std::snprintf(today, sizeof today, "%04i-%02i-%02i", c.today.year, c.today.month, c.today.day);
    EXPECT_EQ(CheckForNewVersion(&p), 0) << today;
    EXPECT_EQ(h.questions.size(), c.asked ? 1u : 0u) << today;
    // A No answer counts as a check too.
    EXPECT_EQ(stored_check_date(), c.asked ? today : (c.stored ? c.stored : "")) << today;
    EXPECT_TRUE(h.urls.empty());
    EXPECT_EQ(h.destroyed, 0);
  }
}

TEST_F(PlayerLoop, NewVersionQuestionYesOpensThePageAndEndsTheProgram) {
  store_check_date(nullptr);
  zuvo_profile_write_string("OLM Video Tools", "WebSite", "https://updates.zuvo.test");
  clock.date = {2005, 3, 5};
  host.answer = 1;
  uint64_t slept = clock.slept_ms;
  EXPECT_EQ(run(q(a) + " " + q(b), program_with_front_end().c_str()), 1);
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0],
            std::string(kQuestionTitle) +
                "|It's been a while since you checked for a more recent Zuvo version.\n\nWould you like to check "
                "for a newer version of Zuvo on the Internet?\n\nIf you choose to check for a new version, Zuvo will "
                "close to allow the update to install.");
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_EQ(host.urls[0], "https://updates.zuvo.test/scripts/zuvover.asp?ver=1.6g");
  EXPECT_GE(clock.slept_ms - slept, 250u);
  EXPECT_EQ(stored_check_date(), "2005-03-05");
  EXPECT_EQ(host.windows, 1);
  EXPECT_EQ(host.destroyed, 1);
  EXPECT_FALSE(player.have_totals);  // nothing was played
  EXPECT_TRUE(host.boxes.empty());
  zuvo_profile_write_string("OLM Video Tools", "WebSite", nullptr);
}

TEST_F(PlayerLoop, NewVersionQuestionIsAskedOncePerRunAndNotForTheOwnMovie) {
  store_check_date(nullptr);
  clock.date = {2005, 3, 5};
  std::string program = program_with_front_end();
  EXPECT_EQ(run(q(a) + " " + q(b), program.c_str()), 0);
  EXPECT_EQ(host.questions.size(), 1u);  // No: both files play
  EXPECT_EQ(player.totals.frame_count, 10u);

  store_check_date(nullptr);
  ScriptHost own;
  Player second{};
  EXPECT_EQ(PlayerRun(&second, &own.ops, program.c_str(), ":100"), 1);  // the program holds no movie
  EXPECT_TRUE(own.questions.empty());
  EXPECT_EQ(own.boxes.back(), "Error opening EXE file.");
}

TEST_F(PlayerLoop, StatisticsLineRoom) {
  struct Case {
    int32_t width, height, origin_y;
    int32_t text_width;
    int32_t origin_x_after, width_after;
  } cases[] = {
      {16, 16, 0, 606, 296, 614},   // (614 - 16) / 2 = 299, down to a multiple of 4
      {20, 10, 0, 606, 296, 614},   // 297 -> 296
      {800, 600, 0, 606, 0, 800},   // wide enough: nothing moves sideways
      {614, 50, 40, 606, 0, 614},   // the line sits at the picture's own top
  };
  for (const Case &c : cases) {
    ScriptHost h;
    h.text_width = c.text_width;
    h.text_height = 15;
    Player p{};
    PlayerInit(&p, &h.ops, "/usr/bin/zuvoplay");
    p.window = h.ops.create_window(h.ops.ctx, &p.s);
    p.s.stats_line = 1;
    p.origin_y = c.origin_y;
    SizePlayerWindow(&p, 100, 50, c.width, c.height);
    EXPECT_EQ(p.origin_x, c.origin_x_after) << c.width;
    EXPECT_EQ(p.origin_y, c.origin_y + 15) << c.width;
    ASSERT_EQ(h.placements.size(), 1u);
    EXPECT_EQ(h.placements[0].x, 100);
    EXPECT_EQ(h.placements[0].y, 50);
    EXPECT_EQ(h.placements[0].width, c.width_after) << c.width;
    EXPECT_EQ(h.placements[0].height, c.height + 15) << c.width;
    const PlayerTextLine &box = p.stats_box;
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, c.origin_y);
    EXPECT_EQ(box.right, c.width_after);
    EXPECT_EQ(box.bottom, c.origin_y + 15);
    EXPECT_EQ(box.x, c.width_after / 2);
    EXPECT_EQ(box.color, 0xFFFF00u);
    EXPECT_EQ(box.background, 0u);

    // Without /Q the window keeps its size.
    Player plain{};
    PlayerInit(&plain, &h.ops, "/usr/bin/zuvoplay");
    plain.window = p.window;
    SizePlayerWindow(&plain, 100, 50, c.width, c.height);
    EXPECT_EQ(h.placements.back().width, c.width);
    EXPECT_EQ(h.placements.back().height, c.height);
    EXPECT_EQ(plain.origin_x, 0);
  }
}

TEST_F(PlayerLoop, StatisticsLineAfterEveryPlayedFrame) {
  EXPECT_EQ(run("/Q /P " + q(a)), 0);
  // Five frames of the movie; the logo switches the line off.
  ASSERT_EQ(host.line_texts.size(), 5u);
  for (size_t i = 0; i < host.line_texts.size(); i++) {
    EXPECT_EQ(host.line_texts[i].rfind("Fr: " + std::to_string(i + 1) + ", FPS: ", 0), 0u)
        << host.line_texts[i];
    EXPECT_NE(host.line_texts[i].find(", Buf: 100%, "), std::string::npos) << host.line_texts[i];  // preloaded
    EXPECT_EQ(host.lines[i].top, 0);
    EXPECT_EQ(host.lines[i].right, 614);
    EXPECT_EQ(host.lines[i].bottom, 16);
  }
  ASSERT_FALSE(host.placements.empty());
  EXPECT_EQ(host.placements[0].width, 614);
}

TEST_F(PlayerLoop, SummaryAfterTheWindowClosed) {
  EXPECT_EQ(run("/S " + q(a)), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.titles[0], "Zuvo Playback Summary");
  EXPECT_EQ(host.kinds[0], PLAYER_BOX_REPORT);
  EXPECT_EQ(host.destroyed_at_box[0], 1);
  // The totals of the last movie, not of the logo.
  EXPECT_EQ(host.boxes[0].rfind("Video: 16 x 16 at 10.0 frames/sec\nTotal frames: 5\n\nTotal frames played: 5\n", 0), 0u)
      << host.boxes[0];
  EXPECT_NE(host.boxes[0].find("\nBlitting style: "), std::string::npos);
}

// However slow a movie's own timing, input is answered within the loop's short sleeps: Esc
// during the first frame of a movie with an hour per frame starts the logo at once, without
// sound, on waveOut and on DirectSound.
TEST_F(PlayerLoop, HourLongFramePeriodAnswersEscAtOnce) {
  use_sound_device();
  std::vector<uint8_t> decoded;
  std::string silent = make_movie("hour.zuv", 3, 1, 3600);
  std::string sound = make_movie("hour_sound.zuv", 3, 1, 3600, &decoded, 30);
  for (const std::string &command : {q(silent), q(sound), "/Z " + q(sound)}) {
    ScriptHost h;
    uint32_t start = ms();
    h.at(start + 500, PLAYER_EVENT_KEY_DOWN);
    h.at(start + 500, PLAYER_EVENT_CHAR, 27);
    Player p{};
    EXPECT_EQ(PlayerRun(&p, &h.ops, "/usr/bin/zuvoplay", command.c_str()), 0);
    EXPECT_EQ(p.totals.frames_decoded, 1u) << command;
    EXPECT_LE(ms() - start, 500 + 20 + kLogo + 15) << command;
  }
}

// At the end of a movie the sound already decoded is heard to its last sample before the
// outputs close, on both outputs, also when the sound thread never runs (all feeding falls to
// the player's own thread, as on a loaded machine).
TEST_F(PlayerLoop, SoundPlaysToItsEnd) {
  use_sound_device();
  std::vector<uint8_t> want;
  std::string movie = make_movie("tone.zuv", 12, 23, 1, &want);
  ASSERT_GT(want.size(), 10000u);
  for (bool wave : {true, false}) {
    for (bool held_back : {false, true}) {
      SCOPED_TRACE(std::string(wave ? "waveOut" : "DirectSound") + (held_back ? ", sound thread held back" : ""));
      ScriptHost h;
      Player p{};
      h.user = &p;
      if (held_back)
        h.on_poll = [](ScriptHost *host) {
          Player *pl = static_cast<Player *>(host->user);
          if (pl->video && pl->video->open_track_count) ZuvoServiceRemoveTasks(nullptr, &pl->video->sound_task);
        };
      size_t streams = pcm.streams.size();
      EXPECT_EQ(PlayerRun(&p, &h.ops, "/usr/bin/zuvoplay", ((wave ? "/Z " : "") + q(movie)).c_str()), 0);
      ASSERT_EQ(pcm.streams.size(), streams + 1);
      const std::vector<uint8_t> &got = pcm.streams.back()->captured;
      auto at = std::search(got.begin(), got.end(), want.begin(), want.end());
      EXPECT_NE(at, got.end()) << "played " << got.size() << " bytes of " << want.size();
      if (wave) {
        EXPECT_TRUE(got == want);
      }
    }
  }
}

// A device that stops playing keeps the last picture waiting only for a while, and Esc ends
// the wait at once.
TEST_F(PlayerLoop, StalledSoundDeviceCannotHoldTheEnd) {
  pcm.install();  // the device never plays: sleeps do not move it
  std::vector<uint8_t> decoded;
  std::string movie = make_movie("stalled.zuv", 5, 10, 1, &decoded);
  for (bool esc : {false, true}) {
    ScriptHost h;
    uint32_t start = ms();
    if (esc) h.at(start + 1000, PLAYER_EVENT_CHAR, 27);
    Player p{};
    EXPECT_EQ(PlayerRun(&p, &h.ops, "/usr/bin/zuvoplay", ("/Z " + q(movie)).c_str()), 0);
    uint32_t took = ms() - start;
    if (esc) {
      EXPECT_LE(took, 1000 + 20 + kLogo + 15);
    } else {
      EXPECT_GE(took, 500 + PLAYER_SOUND_END_MS + kLogo);
      EXPECT_LE(took, 700 + PLAYER_SOUND_END_MS + kLogo);
    }
  }
  ZuvoFakePcm::uninstall();
}

// The whole command line is kept, however long: a hundred absolute paths of 60 characters
// (over 6 KB of command text) play one after another.
TEST_F(PlayerLoop, HundredLongPathsPlayInTurn) {
  std::string one = make_movie("one.zuv", 1);
  std::string last = make_movie("last.zuv", 2);
  std::string folder = one.substr(0, one.rfind('/') + 1);
  std::string command;
  for (int i = 0; i < 100; i++) {
    std::string name = "movie_" + std::to_string(i) + "_";
    name.resize(60 - folder.size() - 4, 'x');
    std::string path = folder + name + ".zuv";
    ASSERT_EQ(path.size(), 60u);
    ASSERT_EQ(link((i == 99 ? last : one).c_str(), path.c_str()), 0) << path;
    command += q(path) + " ";
  }
  ASSERT_GT(command.size(), 6000u);
  uint32_t start = ms();
  EXPECT_EQ(run(command), 0);
  EXPECT_TRUE(host.boxes.empty()) << host.boxes.front();
  EXPECT_EQ(player.totals.frame_count, 2u) << "the last movie played is the hundredth";
  EXPECT_GE(ms() - start, 99 * 100 + 200 + kLogo);
}
