// The player's reports as texts: the new-version question's dates, the front end beside the
// program, the statistics line and the playback summary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "player/player_reports.h"

namespace {

// Each case checks two rules. Two months back keeps the day and moves to the previous year for
// January and February. A week back borrows from the previous month when the day is 7 or less,
// adding 23 as if that month had 30 days. For example, 2005-02-07 gives 7 + 23 = 30, which is
// 2005-01-30.
TEST(VersionCheckDates, TwoMonthsAndOneWeekBack) {
  struct Case {
    ZuvoLocalDate today;
    const char *two_months_ago, *week_ago;
  } cases[] = {
      {{2004, 11, 1}, "2004-09-01", "2004-10-24"},
      {{2004, 11, 2}, "2004-09-02", "2004-10-25"},
      {{2005, 3, 5}, "2005-01-05", "2005-02-28"},   // day 5 + 23 of February, not adjusted
      {{2005, 3, 8}, "2005-01-08", "2005-03-01"},
      {{2005, 1, 3}, "2004-11-03", "2004-12-26"},   // January: the previous year's December
      {{2005, 2, 28}, "2004-12-28", "2005-02-21"},
      {{2005, 2, 7}, "2004-12-07", "2005-01-30"},
      {{2005, 4, 30}, "2005-02-30", "2005-04-23"},  // two months back keeps the day
  };
  for (const Case &c : cases) {
    VersionCheckDates d;
    MakeVersionCheckDates(&c.today, &d);
    char today[16];
    // The expected `today` string is the input date zero-padded the same way. It is also streamed
    // into each failure message so the failing case can be identified.
    std::snprintf(today, sizeof today, "%04i-%02i-%02i", c.today.year, c.today.month, c.today.day);
    EXPECT_STREQ(d.today, today);
    EXPECT_STREQ(d.two_months_ago, c.two_months_ago) << today;
    EXPECT_STREQ(d.week_ago, c.week_ago) << today;
  }
}

// `FindFrontEnd` answers 1 only when a file named olmvideo sits in the program's own directory. A
// program path inside a subfolder that doesn't exist, or a null path, gives 0.
TEST(FindFrontEnd, LooksBesideTheProgramFile) {
  // `mkdtemp` rewrites the XXXXXX in place, so `dir` must be a writable array and not a pointer to
  // a literal.
  char dir[] = "/tmp/zuvo_frontend_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir, program = folder + "/zuvoplay", front = folder + "/olmvideo";
  // Checked before the front-end file is created, so the 1 below can only come from that file.
  EXPECT_EQ(FindFrontEnd(program.c_str()), 0);
  FILE *f = std::fopen(front.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(FindFrontEnd(program.c_str()), 1);
  EXPECT_EQ(FindFrontEnd((folder + "/sub/zuvoplay").c_str()), 0);
  EXPECT_EQ(FindFrontEnd(nullptr), 0);
  // The file is removed first because `rmdir` only removes an empty directory.
  unlink(front.c_str());
  rmdir(dir);
}

// FPS is the frame count times 1000 over the milliseconds, truncated to a tenth. For example, 9
// frames in 1001 ms gives 8.991, shown as 8.9 rather than 9.0. Buf is buffered over ring size, so
// 32768 of 65536 gives 50%.
TEST(StatisticsLine, Figures) {
  struct Case {
    ZuvoRecentStats r;
    const char *text;
  } cases[] = {
      // last, rate, n, ms, video, sound, read, idle outside, idle during, convert, target, buffered, rate
      {{12, 30, 1, 30, 1000, 250, 50, 30, 20, 10, 100, 65536, 32768, 150000},
       "Fr: 12, FPS: 30.0, Buf: 50%, Vid: 25%, Aud: 5%, Blit: 10%, Read: 5%, Back: 1%, Rate: 150000"},
      // A movie held whole in memory has no ring: both counts are 0.
      {{7, 10, 1, 9, 1001, 0, 0, 0, 0, 0, 3, 0, 0, 12000},
       "Fr: 7, FPS: 8.9, Buf: 100%, Vid: 0%, Aud: 0%, Blit: 0%, Read: 0%, Back: 0%, Rate: 12000"},
      // A full ring, and figures whose products pass 32 bits.
      {{4000000000u, 0, 0, 29, 3000000000u, 3000000000u, 0, 2000000000u, 2000000000u, 0, 0, 100, 100, 4000000000u},
       "Fr: 4000000000, FPS: 0.0, Buf: 100%, Vid: 100%, Aud: 0%, Blit: 0%, Read: 133%, Back: 0%, Rate: 4000000000"},
      {{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1000000, 0, 0},
       "Fr: 1, FPS: 1000.0, Buf: 0%, Vid: 0%, Aud: 0%, Blit: 0%, Read: 0%, Back: 0%, Rate: 0"},
  };
  for (const Case &c : cases) {
    char text[256];
    FormatStatisticsLine(&c.r, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

// The fixture behind the golden text. For example, 30000/1001 = 29.97 is shown as 29.9, 1960
// frames in 65432 ms is shown as 29.9, 250 ms for the slowest frame gives 4.0, and 65432 ms prints
// as 1 minute 5 seconds.
ZuvoTotals SampleTotals() {
  ZuvoTotals t{};
  t.width = 320;
  t.height = 240;
  t.playback_ms = 65432;
  t.file_rate_num = 30000;
  t.file_rate_den = 1001;
  t.rate_num = 25;
  t.rate_den = 2;
  t.open_ms = 1234;
  t.frame_count = 2000;
  t.frames_decoded = 1960;
  t.skipped_conversions = 12;
  t.sound_skips = 2;
  t.convert_ms = 6543;
  t.read_frame_ms = 1000;
  t.video_ms = 20000;
  t.sound_ms = 3272;
  t.idle_ms_outside = 123;
  t.idle_ms_during = 65432;
  t.read_speed = 5000000;
  t.slowest_ms = 250;
  t.second_slowest_ms = 120;
  t.slowest_frame = 17;
  t.second_slowest_frame = 300;
  t.average_rate = 150000;
  t.average_frame = 5000;
  t.memory_total = 3000000;
  t.ring_capacity = 524288;
  t.ring_high_water = 400000;
  t.peak_rate = 250000;
  t.peak_first = 33;
  return t;
}

// These four values reappear unchanged in the last two lines of every summary.
const SummaryDisplay kDisplay{"DIB Section", 1024, 768, 32};

// Every call here expects success (a return of 1). The 4096-byte buffer must hold the whole golden
// text.
std::string Summary(const ZuvoTotals &t) {
  char text[4096];
  EXPECT_EQ(FormatSummaryText(&t, &kDisplay, text, sizeof text), 1);
  return text;
}

TEST(PlaybackSummary, GoldenText) {
  EXPECT_EQ(Summary(SampleTotals()),
            "Video: 320 x 240 at 29.9 frames/sec\n"
            "Total frames: 2000\n"
            "\n"
            "Total frames played: 1960\n"
            "Frame rate played: 12.5 frames/sec\n"
            "Frame rate obtained: 29.9 frames/sec\n"
            "Skipped frames: 0\n"
            "Skipped blits: 12\n"
            "Sound skips: 2\n"
            "\n"
            "Percentage spent decompressing video: 30.5\n"
            "Percentage spent decompressing audio: 5.0\n"
            "Percentage spent blitting: 9.9\n"
            "Percentage spent reading: 1.5\n"
            "Percentage spent reading while idle: 0.1\n"
            "Percentage spent reading in background: 100.0\n"
            "Speed of playback device: 5000000 bytes/sec\n"
            "\n"
            "Total playback time: 1 minute 5 seconds\n"
            "Total open time: 1 second\n"
            "Slowest frame: 17 (4.0 frames/sec)\n"
            "Second slowest frame: 300 (8.3 frames/sec)\n"
            "\n"
            "Average data rate: 150000\n"
            "Average frame size: 5000\n"
            "Peak data rate: 250000 bytes/sec (frame: 33)\n"
            "\n"
            "Total memory used: 3000000\n"
            "Total input memory: 524288\n"
            "Highest input memory used: 400000\n"
            "\n"
            "Blitting style: DIB Section\n"
            "Video mode: 1024 x 768 at 32 bits\n");
}

TEST(PlaybackSummary, EdgeCases) {
  ZuvoTotals one = SampleTotals();
  // With a single decoded frame there is no second-slowest frame to report.
  one.frames_decoded = 1;
  one.slowest_ms = 0;
  std::string s = Summary(one);
  // No second-slowest line, and a slowest frame of 0 ms counts as 1 ms.
  EXPECT_NE(s.find("Slowest frame: 17 (1000.0 frames/sec)\n\nAverage data rate: 150000\n"), std::string::npos) << s;

  ZuvoTotals fast = SampleTotals();
  // A zero rate fraction selects the "As fast as possible" wording. With 2 frames over a playback
  // time taken as 1 ms, the obtained rate is 2000.0.
  fast.rate_num = fast.rate_den = 0;
  fast.playback_ms = 0;  // counts as 1 ms
  fast.frames_decoded = 2;
  fast.video_ms = 0;
  s = Summary(fast);
  EXPECT_NE(s.find("Frame rate played: As fast as possible\nFrame rate obtained: 2000.0 frames/sec\n"),
            std::string::npos) << s;
  EXPECT_NE(s.find("decompressing video: 0.0\n"), std::string::npos) << s;

  // Three hours of half a million frames: frames x 10000 and ms x 1000 need 64 bits.
  ZuvoTotals hours = SampleTotals();
  // 500000 frames over 10800000 ms is 46.29, shown as 46.2. Half of that time spent in video gives
  // 50.0.
  hours.playback_ms = 10800000;
  hours.frames_decoded = 500000;
  hours.video_ms = 5400000;
  hours.idle_ms_during = 10800000;
  s = Summary(hours);
  EXPECT_NE(s.find("Frame rate obtained: 46.2 frames/sec\n"), std::string::npos) << s;
  EXPECT_NE(s.find("decompressing video: 50.0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("reading in background: 100.0\n"), std::string::npos) << s;

  ZuvoTotals none = SampleTotals();
  none.frames_decoded = 0;
  char text[64] = "old";
  // With no decoded frames nothing is reported: the call returns 0 and leaves an empty string,
  // even over earlier contents.
  EXPECT_EQ(FormatSummaryText(&none, &kDisplay, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

}  // namespace
