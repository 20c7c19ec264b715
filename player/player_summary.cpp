// The playback summary: totals of the last movie played, shown when the program ends.
#include <cinttypes>
#include <cstdio>

#include "player/player.h"
#include "player/player_reports.h"
#include "util/olm_text.h"

namespace {

enum { TENTHS_SIZE = 32 };

// "%i.%01i" of a value in tenths.
const char *Tenths(char *out, uint64_t t) {
  // Tenths prints an integer part and a single fraction digit, so 253 becomes "25.3" and 7 becomes
  // "0.7".
  std::snprintf(out, TENTHS_SIZE, "%" PRIu64 ".%01u", t / 10, unsigned(t % 10));
  return out;
}

// Products in 64 bits: frames x 10000 and milliseconds x 1000 pass 32 bits within hours.
uint64_t PerMs(uint64_t value, uint64_t scale, uint32_t ms) { return value * scale / (ms ? ms : 1); }

}  // namespace

// Returns 0 and leaves an empty string when no frame was decoded; otherwise writes the whole
// report, cut to size by snprintf, and returns 1. Rates and percentages are all kept in tenths so
// that Tenths can print them with one decimal.
int FormatSummaryText(const ZuvoTotals *t, const SummaryDisplay *d, char *out, size_t size) {
  // The string is emptied first, so a 0 return still leaves valid text whenever there is room for
  // one byte.
  if (size) out[0] = 0;
  if (t->frames_decoded == 0) return 0;
  char file_rate[TENTHS_SIZE], obtained[TENTHS_SIZE], slowest[TENTHS_SIZE], second_rate[TENTHS_SIZE];
  char video[TENTHS_SIZE], sound[TENTHS_SIZE], blit[TENTHS_SIZE], read[TENTHS_SIZE], idle[TENTHS_SIZE],
      background[TENTHS_SIZE];
  // Kept when the totals carry no playback rate; replaced at the rate step below when both rate
  // fields are nonzero.
  char played[TENTHS_SIZE + 16] = "As fast as possible";
  char second_line[96] = "";
  char playback_time[64], open_time[64];

  // The file's rate in tenths, for example 30000/1001 gives 300000/1001 = 299, printed "29.9"; a
  // zero denominator prints "0.0".
  Tenths(file_rate, t->file_rate_den ? uint64_t(t->file_rate_num) * 10 / t->file_rate_den : 0);
  if (t->rate_num && t->rate_den) {
    char rate[TENTHS_SIZE];
    std::snprintf(played, sizeof played, "%s frames/sec", Tenths(rate, uint64_t(t->rate_num) * 10 / t->rate_den));
  }
  uint32_t ms = t->playback_ms;
  // Frames per second in tenths: 1500 frames in 60000 ms gives 1500 * 10000 / 60000 = 250, printed
  // "25.0". A playback time of 0 ms is divided as 1 ms.
  Tenths(obtained, PerMs(t->frames_decoded, 10000, ms));
  // Each share of playback time is a percentage in tenths: 12000 ms of 60000 gives 12000 * 1000 /
  // 60000 = 200, printed "20.0".
  Tenths(video, PerMs(t->video_ms, 1000, ms));
  Tenths(sound, PerMs(t->sound_ms, 1000, ms));
  Tenths(blit, PerMs(t->convert_ms, 1000, ms));
  Tenths(read, PerMs(t->read_frame_ms, 1000, ms));
  Tenths(idle, PerMs(t->idle_ms_outside, 1000, ms));
  Tenths(background, PerMs(t->idle_ms_during, 1000, ms));
  // The slowest frame's speed as one frame over its time: 40 ms gives 10000 / 40 = 250, printed
  // "25.0" frames/sec.
  Tenths(slowest, PerMs(1, 10000, t->slowest_ms));
  // A second slowest frame exists only with two or more frames; with one, second_line stays empty
  // and its %s in the report prints nothing.
  if (t->frames_decoded > 1)
    std::snprintf(second_line, sizeof second_line, "Second slowest frame: %u (%s frames/sec)\n",
                  t->second_slowest_frame, Tenths(second_rate, PerMs(1, 10000, t->second_slowest_ms)));
  GetElapsedTime(playback_time, t->playback_ms);
  GetElapsedTime(open_time, t->open_ms);

  std::snprintf(out, size,
                "Video: %u x %u at %s frames/sec\nTotal frames: %u\n\nTotal frames played: %u\n"
                "Frame rate played: %s\nFrame rate obtained: %s frames/sec\nSkipped frames: %u\n"
                "Skipped blits: %u\nSound skips: %u\n\nPercentage spent decompressing video: %s\n"
                "Percentage spent decompressing audio: %s\nPercentage spent blitting: %s\n"
                "Percentage spent reading: %s\nPercentage spent reading while idle: %s\n"
                "Percentage spent reading in background: %s\nSpeed of playback device: %u bytes/sec\n\n"
                "Total playback time: %s\nTotal open time: %s\nSlowest frame: %u (%s frames/sec)\n%s\n"
                "Average data rate: %u\nAverage frame size: %u\nPeak data rate: %u bytes/sec (frame: %u)\n\n"
                "Total memory used: %u\nTotal input memory: %u\nHighest input memory used: %u\n\n"
                "Blitting style: %s\nVideo mode: %u x %u at %u bits\n",
                t->width, t->height, file_rate, t->frame_count, t->frames_decoded, played, obtained,
                t->skipped_frames, t->skipped_conversions, t->sound_skips, video, sound, blit, read, idle,
                background, t->read_speed, playback_time, open_time, t->slowest_frame, slowest, second_line,
                t->average_rate, t->average_frame, t->peak_rate, t->peak_first, t->memory_total,
                t->ring_capacity, t->ring_high_water, d->style_name ? d->style_name : "", d->screen_width,
                d->screen_height, d->screen_depth);
  return 1;
}

// Collects the display's style and screen mode, then formats the totals into text. With no totals
// or no decoded frames the text is emptied and the summary flag cleared.
void FormatSummary(Player *p, char *text, size_t size) {
  // Zero-initialised, so without a display the report shows an empty style and a 0 x 0 at 0 bits
  // mode.
  SummaryDisplay d{};
  if (p->display) {
    d.style_name = ZuvoDisplayStyleName(p->display);
    d.screen_width = p->display->screen_width;
    d.screen_height = p->display->screen_height;
    d.screen_depth = p->display->screen_depth;
  }
  // have_totals is tested first, so totals that were never filled are not formatted.
  if (!p->have_totals || !FormatSummaryText(&p->totals, &d, text, size)) {
    if (size) text[0] = 0;
    p->s.summary = 0;
  }
}
