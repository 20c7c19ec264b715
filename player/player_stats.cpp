// The statistics line of /Q: live playback figures drawn above the picture after every frame.
#include <cinttypes>
#include <cstdio>

#include "player/player.h"
#include "player/player_reports.h"

// Its measured size, not the drawn text, sets the line's height and the window's minimum width in
// SizePlayerWindow.
const char kStatisticsSample[] =
    "Fre: 2000, FPS: 100.0, Buf: 100%, Vid: 55%, Aud: 55%, Blit: 55%, Read: 55%, Back: 55%, Rate: 1000000";

namespace {

enum : uint32_t { kYellow = 0xFFFF00u, kBlack = 0 };

// Share of the window's time in percent; 64-bit products, as the totals can be large.
uint64_t Percent(uint64_t ms, uint32_t window_ms) { return ms * 100 / (window_ms ? window_ms : 1); }

}  // namespace

void FormatStatisticsLine(const ZuvoRecentStats *r, char *out, size_t size) {
  uint32_t ms = r->ms ? r->ms : 1;
  // FPS in tenths: 97 frames in 1040 ms give 970000 / 1040 = 932, printed as "93.2". A zero ms
  // count is taken as 1.
  uint64_t fps = uint64_t(r->frames) * 10000 / ms;
  // A rounded percentage, with +1 on both sides so a zero target cannot divide by zero. Buffered
  // 50 of a target of 199 gives (51000 / 200 + 5) / 10 = 26%.
  uint64_t buf = ((uint64_t(r->buffered) + 1) * 1000 / (uint64_t(r->fill_target) + 1) + 5) / 10;
  std::snprintf(out, size,
                "Fr: %u, FPS: %" PRIu64 ".%u, Buf: %" PRIu64 "%%, Vid: %" PRIu64 "%%, Aud: %" PRIu64
                "%%, Blit: %" PRIu64 "%%, Read: %" PRIu64 "%%, Back: %" PRIu64 "%%, Rate: %u",
                r->last_fetched, fps / 10, unsigned(fps % 10), buf, Percent(r->video_ms, ms),
                Percent(r->sound_ms, ms), Percent(r->convert_ms, ms),
                Percent(uint64_t(r->read_frame_ms) + r->idle_ms_outside, ms), Percent(r->idle_ms_during, ms),
                r->data_rate);
}

void SizePlayerWindow(Player *p, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (p->s.stats_line) {
    int32_t text_width = 0, text_height = 0;
    if (p->host->measure_text) p->host->measure_text(p->host->ctx, p->window, kStatisticsSample, &text_width, &text_height);
    int32_t line_width = text_width + 8;
    if (width < line_width) {
      // A picture narrower than the line is centred under it on a multiple of 4: 300 against 408
      // shifts the origin by 54 & ~3 = 52.
      p->origin_x += ((line_width - width) / 2) & ~3;
      width = line_width;
    }
    // The box covers the text's height starting at the current origin_y, and the picture is pushed
    // below it.
    p->stats_box = PlayerTextLine{0, p->origin_y, width, p->origin_y + text_height, width / 2, kYellow, kBlack};
    p->origin_y += text_height;
    height += text_height;
  }
  p->window_width = width;
  p->window_height = height;
  if (p->window && !PlayerInPreview(&p->s)) p->host->place_window(p->host->ctx, p->window, x, y, width, height);
}

void DrawStatisticsLine(Player *p) {
  // Drawing is skipped without a video, a window or a draw_text hook.
  if (!p->video || !p->window || !p->host->draw_text) return;
  ZuvoRecentStats r;
  ZuvoGetRecentStats(p->video, &r, 0);
  char text[256];
  FormatStatisticsLine(&r, text, sizeof text);
  p->host->draw_text(p->host->ctx, p->window, &p->stats_box, text);
}
