// The player's switches, size requests, screen-saver arguments, name forms and help text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/player_cmdline.h"
#include "player/player_settings.h"
#include "util/olm_text.h"

namespace {

// The text the /! switch pulls in through quick_play; QuickPlayTextFromProfile sets it and clears
// it afterwards so the other tests parse with an empty profile text.
std::string g_quick_play;
// Copies at most size - 1 bytes of g_quick_play and always ends out with a zero, so a profile text
// longer than the buffer is cut rather than written past it.
void quick_play(char *out, size_t size) {
  std::strncpy(out, g_quick_play.c_str(), size - 1);
  out[size - 1] = 0;
}

// The settings a command yields together with what is left of its text once the switches are taken
// out and the ends trimmed, which is where the player's file names remain.
struct Parsed {
  PlayerSettings s;
  std::string rest;
};

// Runs the parse steps in the player's order: the command is cut to PLAYER_TEXT_SIZE - 1 bytes,
// the settings are reset and given the saver mode before any switch is read, and cancelling
// switches are removed before the rest are parsed.
Parsed parse(const char *command, uint64_t saver = SAVER_NONE) {
  Parsed p;
  char text[PLAYER_TEXT_SIZE] = {0};
  std::strncpy(text, command, sizeof text - 1);
  PlayerSettingsInit(&p.s);
  p.s.saver_mode = saver;
  // The 1024 by 768 screen is what Defaults expects back as the screen size and what /D requests
  // that are not taken leave in place.
  PlayerEnvironment env{1024, 768, quick_play, sizeof text};
  RemoveMinusSwitches(text);
  ParseSwitches(text, &p.s, &env);
  Trim(text);
  p.rest = text;
  return p;
}

// Places n in the display-option field of the open flags, so option(5) is the value /A1105 is
// expected to put there next to OPEN_ALPHA and OPEN_GREY.
constexpr uint32_t option(uint32_t n) { return n << OPEN_DISPLAY_OPTION_SHIFT; }

}  // namespace

TEST(PlayerSwitches, Defaults) {
  Parsed p = parse("a.zuv");
  EXPECT_EQ(p.rest, "a.zuv");
  EXPECT_EQ(p.s.loops_per_file, 1);
  EXPECT_EQ(p.s.rate_num, -1);
  EXPECT_EQ(p.s.rate_den, -1);
  EXPECT_EQ(p.s.read_buffer, -1);
  EXPECT_EQ(p.s.x, PLAYER_POSITION_CENTRED);
  EXPECT_EQ(p.s.y, PLAYER_POSITION_CENTRED);
  EXPECT_EQ(p.s.open_flags, 0u);
  EXPECT_EQ(p.s.display_flags, 0u);
  EXPECT_EQ(p.s.screen_width, 1024);
  EXPECT_EQ(p.s.screen_height, 768);
}

TEST(PlayerSwitches, OpenFlagsAndValues) {
  struct Case {
    const char *command;
    uint32_t open_flags;
    uint32_t extra;
  } cases[] = {
      {"/F a", OPEN_RATE_OVERRIDE, 0},
      {"/F15 a", OPEN_RATE_OVERRIDE, 0},
      {"/T0 /M0 /E-1 a", 0, 0},
      {"/T7 a", OPEN_SELECT_TRACK, 0},
      {"/M50000 a", OPEN_READ_SPEED, 0},
      {"/E65536 a", OPEN_READ_BUFFER, 0},
      {"/N /G /P /K a", OPEN_NEVER_SKIP | OPEN_NO_FILL_AT_OPEN | OPEN_PRELOAD | OPEN_NO_IO_THREAD, 0},
      {"/A1105 a", OPEN_ALPHA | OPEN_GREY | option(5), EXTRA_ALPHA_AS_GREY},
      {"/A9 a", option(7), 0},
      {"/A103 a", OPEN_GREY | option(3), 0},
      {"/a4 a", option(4), 0},
  };
  // Each case must set exactly the listed open and conversion flags and leave only the name "a",
  // so a switch that swallowed the name or left stray text fails here.
  for (const Case &c : cases) {
    Parsed p = parse(c.command);
    EXPECT_EQ(p.s.open_flags, c.open_flags) << c.command;
    EXPECT_EQ(p.s.extra_conversion_flags, c.extra) << c.command;
    EXPECT_EQ(p.rest, "a") << c.command;
  }
  // Rates are kept as fractions: /F alone gives 0/0, /F15 gives 15/1 and /F30;1.001 gives
  // 30000/1001.
  EXPECT_EQ(parse("/F a").s.rate_num, 0);
  EXPECT_EQ(parse("/F a").s.rate_den, 0);
  EXPECT_EQ(parse("/F15 a").s.rate_num, 15);
  EXPECT_EQ(parse("/F15 a").s.rate_den, 1);
  EXPECT_EQ(parse("/F30;1.001 a").s.rate_num, 30000);
  EXPECT_EQ(parse("/F30;1.001 a").s.rate_den, 1001);
  EXPECT_EQ(parse("/T7 a").s.track_id, 7);
  EXPECT_EQ(parse("/E65536 a").s.read_buffer, 65536);
  EXPECT_EQ(parse("/M50000 a").s.read_speed, 50000);
}

TEST(PlayerSwitches, LoopsWindowAndToggles) {
  // /L with no number gives the same 0 as /L0, while one file's count needs no number after it.
  EXPECT_EQ(parse("/L a").s.loops_per_file, 0);
  EXPECT_EQ(parse("/L3 a b").s.loops_per_file, 3);
  EXPECT_EQ(parse("/L0 a").s.loops_per_file, 0);

  // /I102 is expected to set both topmost to 1 and window style 2, and /Y keeps its minus sign as
  // a position of -20.
  Parsed p = parse("/I102 /U6 /X10 /Y-20 /#77 /Z /S /Q /J /C a");
  EXPECT_EQ(p.s.topmost, 1);
  EXPECT_EQ(p.s.window_style, 2);
  EXPECT_EQ(p.s.disabled_controls, 6);
  EXPECT_EQ(p.s.x, 10);
  EXPECT_EQ(p.s.y, -20);
  EXPECT_EQ(p.s.owner_window, 77u);
  EXPECT_TRUE(p.s.wave_out && p.s.summary && p.s.stats_line && p.s.keep_without_focus && p.s.hide_cursor);
  EXPECT_FALSE(p.s.black_background);
  EXPECT_EQ(p.rest, "a");

  // /R alone also brings window style 2 along with the black background.
  Parsed r = parse("/R a");
  EXPECT_TRUE(r.s.black_background);
  EXPECT_EQ(r.s.window_style, 2);
}

TEST(PlayerSwitches, CancelledSwitches) {
  // A /-Q cancels an earlier /Q, and a /Q after it sets the switch again.
  EXPECT_FALSE(parse("/Q /-Q a").s.stats_line);
  EXPECT_TRUE(parse("/Q /-Q /Q a").s.stats_line);
  // /-L drops both /L switches, even the one after the name, so the loop count falls back to its
  // default of 1.
  EXPECT_EQ(parse("/L5 a /L2 /-L").s.loops_per_file, 1);
  EXPECT_EQ(parse("/L5 a /L2 /-L").rest, "a");
}

TEST(PlayerSwitches, SizeRequestsAndDisplayModes) {
  // /H1.5 becomes the fraction 3/2, and a negative width such as -2 keeps its sign over a
  // denominator of 1.
  Parsed p = parse("/W-2 /H1.5 a");
  EXPECT_EQ(p.s.width_num, -2);
  EXPECT_EQ(p.s.width_den, 1);
  EXPECT_EQ(p.s.height_num, 3);
  EXPECT_EQ(p.s.height_den, 2);

  struct Case {
    const char *command;
    bool taken;
    int32_t width, height, depth;
  } cases[] = {
      {"/D8 a", true, 640, 480, 0},
      {"/D213 a", true, 1280, 1024, 2},
      {"/D601 a", true, 320, 200, 6},
      {"/D14 a", false, 1024, 768, 0},
      {"/D700 a", false, 1024, 768, 0},
      {"/D708 a", false, 1024, 768, 0},
  };
  for (const Case &c : cases) {
    Parsed d = parse(c.command);
    // A taken /D request sets DISPLAY_MODE_REQUEST and the mode's size and depth; one that is not
    // taken leaves the 1024 by 768 screen and depth 0.
    EXPECT_EQ((d.s.display_flags & DISPLAY_MODE_REQUEST) != 0, c.taken) << c.command;
    EXPECT_EQ(d.s.screen_width, c.width) << c.command;
    EXPECT_EQ(d.s.screen_height, c.height) << c.command;
    EXPECT_EQ(d.s.mode_depth, c.depth) << c.command;
    EXPECT_EQ(d.rest, "a") << c.command;
  }
  EXPECT_EQ(parse("/B3 a").s.display_flags, 3u);
}

TEST(PlayerSwitches, QuickPlayTextFromProfile) {
  g_quick_play = "/L5 /S";
  // The profile's "/L5 /S" is parsed as if typed, and /! itself leaves nothing in the rest.
  Parsed p = parse("/! a");
  EXPECT_EQ(p.s.loops_per_file, 5);
  EXPECT_TRUE(p.s.summary);
  EXPECT_EQ(p.rest, "a");
  g_quick_play.clear();
}

TEST(PlayerSwitches, UnknownSwitchIsLeftForTheHelpBox) {
  // An unknown switch, or /T with no number, stays in the rest with its slash so the player can
  // show the help box.
  EXPECT_NE(parse("/V a").rest.find('/'), std::string::npos);
  EXPECT_NE(parse("/Tx a").rest.find('/'), std::string::npos);
  // A quoted absolute path is not a switch.
  EXPECT_EQ(parse("\"/srv/movies/a.zuv\" /L2").rest, "\"/srv/movies/a.zuv\"");
}

TEST(PlayerSwitches, SaverModeForcesFullScreen) {
  // With the saver running, /B5 is overridden by the DIB style, and loops, background, cursor and
  // window style are forced.
  Parsed p = parse("/B5 a", SAVER_RUNNING);
  EXPECT_EQ(p.s.loops_per_file, 0);
  EXPECT_TRUE(p.s.black_background);
  EXPECT_TRUE(p.s.hide_cursor);
  EXPECT_EQ(p.s.window_style, 2);
  EXPECT_EQ(p.s.display_flags & DISPLAY_STYLE_MASK, DISPLAY_STYLE_DIB);
  EXPECT_EQ(p.rest, "a");

  // A plain number as the saver mode still forces loops 0 and the DIB style but not the black
  // background.
  Parsed preview = parse("a", 123456);
  EXPECT_EQ(preview.s.loops_per_file, 0);
  EXPECT_FALSE(preview.s.black_background);
  EXPECT_EQ(preview.s.display_flags & DISPLAY_STYLE_MASK, DISPLAY_STYLE_DIB);
}

TEST(ComputeScale, TargetsAndBits) {
  struct Case {
    int32_t a, c, d, s;
    uint32_t b;
    int32_t target;
    uint32_t bit;
  } cases[] = {
      {0, 0, 320, 1024, WIDTH_SCALE_BIT, 320, 0},
      {640, 0, 320, 1024, WIDTH_SCALE_BIT, 320, 0},
      {-2, 1, 320, 1024, WIDTH_SCALE_BIT, 640, 0x80000000u},
      {640, 1, 320, 1024, WIDTH_SCALE_BIT, 640, 0x80000000u},
      {-1, 1, 320, 1024, WIDTH_SCALE_BIT, 1024, 0x40000000u},
      {500, 1, 320, 1024, WIDTH_SCALE_BIT, 500, 0x40000000u},
      {160, 1, 320, 1024, WIDTH_SCALE_BIT, 160, 0x20000000u},
      {-1, 2, 320, 1024, WIDTH_SCALE_BIT, 160, 0x20000000u},
      {100, 1, 320, 1024, WIDTH_SCALE_BIT, 100, 0x10000000u},
      {320, 1, 320, 1024, WIDTH_SCALE_BIT, 320, 0},
      {-3, 2, 240, 768, HEIGHT_SCALE_BIT, 360, 0x4000000u},
      {-2, 1, 240, 768, HEIGHT_SCALE_BIT, 480, 0x8000000u},
      {120, 1, 240, 768, HEIGHT_SCALE_BIT, 120, 0x2000000u},
      {200, 1, 240, 768, HEIGHT_SCALE_BIT, 200, 0x1000000u},
      {1281, 2, 320, 1024, WIDTH_SCALE_BIT, 640, 0x80000000u},
  };
  for (const Case &c : cases) {
    uint32_t flags = 0;
    // A request a/c of source size d on screen s: c of 0, or a target equal to d, sets no bit; -1
    // fills the screen, so -1/1 of 320 gives 1024, and 1281/2 is expected to give 640.
    EXPECT_EQ(ComputeScale(c.a, c.c, c.d, c.s, c.b, &flags), c.target) << c.a << "/" << c.c << " of " << c.d;
    EXPECT_EQ(flags, c.bit) << c.a << "/" << c.c << " of " << c.d;
  }
}

TEST(ScreenSaver, NamesAndArguments) {
  struct NameCase {
    const char *name;
    int saver;
  } names[] = {{"/usr/bin/zuvo.scr", 1}, {"ZUVO.SCR", 1}, {"movie.Scr\"", 1}, {"a.scr", 1},
               {".scr", 0}, {"scr", 0}, {"zuvoplay", 0}, {"zuvoscreen", 0}};
  // A name counts as a saver when it ends in .scr in any case, a trailing quote allowed, but
  // ".scr" alone does not.
  for (const NameCase &c : names) EXPECT_EQ(IsScreenSaverName(c.name), c.saver) << c.name;

  struct ArgCase {
    const char *args;
    uint64_t mode;
  } args[] = {{"", SAVER_PLAIN},        {"/s", SAVER_RUNNING},    {"-S", SAVER_RUNNING},
              {"/c", SAVER_SETTINGS},   {"-C:1234", SAVER_SETTINGS}, {"/p 12345", 12345},
              {"/p", 0},                {"/x", SAVER_PLAIN},      {"/p 67108864123", 67108864123ull}};
  // Empty and unknown arguments give SAVER_PLAIN, /p with no number gives 0, and the number after
  // /p is kept whole even past 32 bits.
  for (const ArgCase &c : args) EXPECT_EQ(ParseScreenSaverArgs(c.args), c.mode) << c.args;
}

TEST(PlayerNames, ThreeForms) {
  PlayerName n;
  // A plain name gets .zuv unless its last part already has an extension, so a dot in a folder
  // name does not count.
  ASSERT_TRUE(ParsePlayerName("movie", &n));
  EXPECT_EQ(n.kind, PLAYER_NAME_PLAIN);
  EXPECT_STREQ(n.path, "movie.zuv");
  ASSERT_TRUE(ParsePlayerName("clips/movie.dat", &n));
  EXPECT_STREQ(n.path, "clips/movie.dat");
  ASSERT_TRUE(ParsePlayerName("clips.d/movie", &n));
  EXPECT_STREQ(n.path, "clips.d/movie.zuv");
  ASSERT_TRUE(ParsePlayerName(":123456", &n));
  EXPECT_EQ(n.kind, PLAYER_NAME_OWN_FILE);
  EXPECT_EQ(n.offset, 123456u);
  ASSERT_TRUE(ParsePlayerName("/srv/a.bin|1000", &n));
  EXPECT_EQ(n.kind, PLAYER_NAME_INSIDE_FILE);
  EXPECT_STREQ(n.path, "/srv/a.bin");
  EXPECT_EQ(n.offset, 1000u);
  EXPECT_FALSE(ParsePlayerName("", &n));
}

TEST(PlayerHelp, TextLayout) {
  std::string help = PlayerHelpText();
  // The help must open with this exact header and leave out the /! and /# switches.
  EXPECT_EQ(help.rfind("ZuvoPlay  V 1.6g\n  SYNTAX: ZuvoPlay <Zuvo1 Zuvo2 ...> [/Switches]:\n", 0), 0u);
  EXPECT_NE(help.find("\n    /P  \t- Preload the entire Zuvo video into memory.\n"), std::string::npos);
  EXPECT_NE(help.find("\n    /F#.#\t- Use this frame rate (just /F for fast).\n"), std::string::npos);
  EXPECT_NE(help.find("\n    \t    scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').\n"), std::string::npos);
  EXPECT_EQ(help.find("/!"), std::string::npos);
  EXPECT_EQ(help.find("/#"), std::string::npos);
}

TEST(PlayerCommandText, DefaultTextAndBounds) {
  char text[PLAYER_TEXT_SIZE];
  PlayerLoadDefaultText(text);
  EXPECT_STREQ(text, "");  // a plain build carries only '~'
  std::string longer(2000, 'x');
  // Appending 2000 bytes fills the text only to PLAYER_TEXT_SIZE - 1 characters and keeps the end
  // zero.
  PlayerAppendText(text, sizeof text, longer.c_str());
  EXPECT_EQ(std::strlen(text), size_t(PLAYER_TEXT_SIZE - 1));
}
