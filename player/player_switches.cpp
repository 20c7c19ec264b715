/*
 * Turns the player's slash switches into a PlayerSettings record and the decoder's open flags and
 * display flags. PlayerSettingsInit zeroes the record and sets defaults; ParseSwitches then reads
 * each letter through GetSwitch, GetSwitchNum and GetSwitchFractional. It needs saver_mode and any
 * display_flags set beforehand, because it reads but never sets them. The '!' switch appends
 * stored quick-play text to the command line before the other letters are read, so those switches
 * count too. ComputeScale turns a width or height request into pixels and sets the matching scale
 * bit. The static_asserts keep the player's flag names equal to the decoder's and display's
 * values.
 */
#include "player/player_settings.h"

#include <cstring>

#include "decoder/zuvo_video.h"
#include "display/zuvo_display.h"
#include "display/zuvo_pixel.h"
#include "util/olm_text.h"

// The switches set the decoder's open flags and the display's flags by the player's names.
static_assert(OPEN_PRELOAD == ZUVO_OPEN_PRELOAD && OPEN_RATE_OVERRIDE == ZUVO_OPEN_RATE_OVERRIDE &&
              OPEN_SELECT_TRACK == ZUVO_OPEN_SELECT_TRACKS && OPEN_GREY == ZUVO_OPEN_GREY &&
              OPEN_NEVER_SKIP == ZUVO_OPEN_NEVER_SKIP && OPEN_ALPHA == ZUVO_OPEN_ALPHA &&
              OPEN_NO_FILL_AT_OPEN == ZUVO_OPEN_NO_FILL && OPEN_READ_SPEED == ZUVO_OPEN_READ_SPEED &&
              OPEN_FROM_HANDLE == ZUVO_OPEN_HANDLE && OPEN_READ_BUFFER == ZUVO_OPEN_BUFFER_SIZE &&
              OPEN_NO_IO_THREAD == ZUVO_OPEN_NO_IO_THREAD &&
              OPEN_DISPLAY_OPTION_SHIFT == ZUVO_OPEN_DISPLAY_SHIFT);
// EXTRA_ALPHA_AS_GREY carries the decoder's alpha open bit as well as the conversion bit.
static_assert(DISPLAY_MODE_REQUEST == ZUVO_DISPLAY_CHANGE_MODE &&
              DISPLAY_STYLE_MASK == ZUVO_DISPLAY_STYLE_MASK && DISPLAY_STYLE_DIB == uint32_t(ZUVO_STYLE_DIB) &&
              DISPLAY_SCALE_MASK == ZUVO_SCALE_KINDS && WIDTH_SCALE_BIT == ZUVO_SCALE_W_FREE_SHRINK &&
              HEIGHT_SCALE_BIT == ZUVO_SCALE_H_FREE_SHRINK &&
              EXTRA_ALPHA_AS_GREY == (ZUVO_OPEN_ALPHA | ZUVO_CONV_ALPHA_AS_GREY));

namespace {

struct ModeSize {
  int32_t width, height;
};
/* /D sizes 1..13. */
constexpr ModeSize kModeSizes[13] = {{320, 200}, {320, 240}, {320, 400}, {400, 300}, {480, 360},
                                     {512, 384}, {640, 400}, {640, 480}, {800, 600}, {960, 720},
                                     {1024, 768}, {1152, 864}, {1280, 1024}};

// Appends as much of extra as fits in size bytes, counting the terminator. With size 8 and text
// "abc", room is 4, so adding "defgh" gives "abcdefg".
void append_bounded(char *text, size_t size, const char *extra) {
  size_t have = std::strlen(text);
  size_t room = have < size ? size - 1 - have : 0;
  size_t add = std::strlen(extra);
  if (add > room) add = room;
  std::memcpy(text + have, extra, add);
  text[have + add] = 0;
}

}  // namespace

// Rates and the read buffer use -1 to mean "not given"; each loop count starts at one pass.
void PlayerSettingsInit(PlayerSettings *s) {
  std::memset(s, 0, sizeof *s);
  s->loops_per_file = 1;
  s->loops_of_list = 1;
  s->rate_num = -1;
  s->rate_den = -1;
  s->read_buffer = -1;
  s->x = PLAYER_POSITION_CENTRED;
  s->y = PLAYER_POSITION_CENTRED;
}

void ParseSwitches(char *text, PlayerSettings *s, const PlayerEnvironment *env) {
  // The quick-play text is joined with a space, so its switches are parsed as though they had been
  // typed; the buffer must hold env->text_size bytes, or PLAYER_TEXT_SIZE without an environment.
  if (GetSwitch(text, '!')) {
    // Zero-filled, so a missing reader appends an empty string.
    char quick[PLAYER_QUICK_PLAY_MAX + 1] = {0};
    if (env && env->read_quick_play) env->read_quick_play(quick, sizeof quick);
    size_t size = env && env->text_size ? env->text_size : size_t(PLAYER_TEXT_SIZE);
    append_bounded(text, size, " ");
    append_bounded(text, size, quick);
  }

  // /L<n> sets the count; when GetSwitch also reports L, the count becomes 0.
  s->loops_per_file = GetSwitchNum(text, 'L', 1);
  if (GetSwitch(text, 'L')) s->loops_per_file = 0;

  s->owner_window = uint32_t(GetSwitchNum(text, '#', 0));

  uint32_t fnum, fden;
  // Both parts default to -1, meaning no rate given. GetSwitch('F') turns them into 0/0, and that
  // pair also sets OPEN_RATE_OVERRIDE, because only -1 in either part leaves it off.
  GetSwitchFractional(text, 'F', &fnum, &fden, uint32_t(-1), uint32_t(-1));
  int32_t num = int32_t(fnum), den = int32_t(fden);
  if (GetSwitch(text, 'F')) num = den = 0;
  s->rate_num = num;
  s->rate_den = den;
  if (num != -1 && den != -1) s->open_flags |= OPEN_RATE_OVERRIDE;

  if (int32_t t = GetSwitchNum(text, 'T', 0)) {
    s->track_id = t;
    s->open_flags |= OPEN_SELECT_TRACK;
  }
  if (int32_t m = GetSwitchNum(text, 'M', 0)) {
    s->read_speed = m;
    s->open_flags |= OPEN_READ_SPEED;
  }
  // The default is -1, so an explicit /E0 still sets OPEN_READ_BUFFER.
  int32_t e = GetSwitchNum(text, 'E', -1);
  if (e != -1) {
    s->read_buffer = e;
    s->open_flags |= OPEN_READ_BUFFER;
  }
  s->disabled_controls = GetSwitchNum(text, 'U', 0);
  // The hundreds go to topmost and the rest to the window style: 103 gives topmost 1 and style 3.
  int32_t style = GetSwitchNum(text, 'I', 0);
  s->topmost = style / 100;
  s->window_style = style % 100;

  s->wave_out = GetSwitch(text, 'Z');
  s->summary = GetSwitch(text, 'S');
  s->stats_line = GetSwitch(text, 'Q');
  s->keep_without_focus = GetSwitch(text, 'J');
  s->black_background = GetSwitch(text, 'R');
  // /R overrides any style that /I gave.
  if (s->black_background) s->window_style = 2;
  s->hide_cursor = GetSwitch(text, 'C');

  if (GetSwitch(text, 'N')) s->open_flags |= OPEN_NEVER_SKIP;
  if (GetSwitch(text, 'G')) s->open_flags |= OPEN_NO_FILL_AT_OPEN;
  if (GetSwitch(text, 'P')) s->open_flags |= OPEN_PRELOAD;
  if (GetSwitch(text, 'K')) s->open_flags |= OPEN_NO_IO_THREAD;

  // Digits of /A: a thousands digit of 1 asks for alpha shown as grey, a hundreds digit of 1 asks
  // for grey, and the remainder, capped at 7, goes into the display option bits. For 1105 all
  // three are set with option 5. For 2005 neither digit equals 1, so a stays 2005 and is capped to
  // 7.
  int32_t a = GetSwitchNum(text, 'A', 0);
  if (a < 0) a = 0;
  if (a / 1000 == 1) {
    s->open_flags |= OPEN_ALPHA;
    s->extra_conversion_flags |= EXTRA_ALPHA_AS_GREY;
    a %= 1000;
  }
  if (a / 100 == 1) {
    s->open_flags |= OPEN_GREY;
    a %= 100;
  }
  s->open_flags |= uint32_t(a < 7 ? a : 7) << OPEN_DISPLAY_OPTION_SHIFT;

  s->x = GetSwitchNum(text, 'X', PLAYER_POSITION_CENTRED);
  s->y = GetSwitchNum(text, 'Y', PLAYER_POSITION_CENTRED);
  uint32_t wn, wd, hn, hd;
  // The default 0/0 makes ComputeScale keep the movie's size.
  GetSwitchFractional(text, 'W', &wn, &wd, 0, 0);
  GetSwitchFractional(text, 'H', &hn, &hd, 0, 0);
  s->width_num = int32_t(wn);
  s->width_den = int32_t(wd);
  s->height_num = int32_t(hn);
  s->height_den = int32_t(hd);

  s->screen_width = env ? env->screen_width : 0;
  s->screen_height = env ? env->screen_height : 0;

  /* /D: sizes outside 1..13 or depths above 6 mean nothing and are ignored. */
  int32_t d = GetSwitchNum(text, 'D', 0);
  // The hundreds are the depth and the last two digits the size: 408 picks entry 8, 640 x 480, at
  // depth 4. The screen size then follows the requested mode.
  if (d > 0 && d % 100 >= 1 && d % 100 <= 13 && d / 100 <= 6) {
    const ModeSize &m = kModeSizes[d % 100 - 1];
    s->display_flags |= DISPLAY_MODE_REQUEST;
    s->mode_width = s->screen_width = m.width;
    s->mode_height = s->screen_height = m.height;
    s->mode_depth = d / 100;
  }

  // In saver mode, loops_per_file becomes 0 and the style is forced to DIB. Modes up to 16 also
  // get a black background, style 2 and a hidden cursor. /B is still read, but its value is
  // dropped.
  if (s->saver_mode != SAVER_NONE) {
    s->loops_per_file = 0;
    if (s->saver_mode <= 16) {
      s->black_background = 1;
      s->window_style = 2;
      s->hide_cursor = 1;
    }
    GetSwitchNum(text, 'B', 0);
    s->display_flags = (s->display_flags & ~uint32_t(DISPLAY_STYLE_MASK)) | DISPLAY_STYLE_DIB;
  } else {
    int32_t b = GetSwitchNum(text, 'B', 0);
    // A /B value from 0 to 10 is ORed straight into the low display flag bits.
    if (b >= 0 && b <= 10) s->display_flags |= uint32_t(b);
  }
}

// The request is a/c and d is the movie's size. Positive a and c give a/c pixels. -1/1 gives the
// screen size s. Any other negative a gives d times -a over c. A zero in a or c keeps d. b is the
// lowest of four scale bits. For d 320 and a/c 640/1, 640 is a multiple of 320, so b*8. For -3/2
// the target is 480, larger but not a multiple, so b*4. For -1/2 the target is 160 and 320 % 160
// is 0, so b*2.
int32_t ComputeScale(int32_t a, int32_t c, int32_t d, int32_t s, uint32_t b, uint32_t *display_flags) {
  int32_t target;
  if (a == 0 || c == 0) return d;
  if (a > 0 && c > 0) {
    target = a / c;
  } else if (a < 0) {
    if (a == -1 && c == 1) {
      target = s;
    } else {
      // -a is taken in 64 bits so that it cannot overflow, then the product is done in 32-bit
      // unsigned arithmetic.
      target = int32_t(uint32_t(d) * uint32_t(-int64_t(a)) / uint32_t(c));
    }
  } else {
    /* a > 0 with a negative divisor: no meaning; keep the movie size. */
    return d;
  }
  uint32_t bit = 0;
  // Checked in order: an exact multiple, then an exact divisor, then larger, then smaller. An
  // equal size sets no bit.
  if (d != 0 && target != d && target % d == 0) {
    bit = b * 8u;
  } else if (target != 0 && target != d && d % target == 0) {
    bit = b * 2u;
  } else if (target > d) {
    bit = b * 4u;
  } else if (target < d) {
    bit = b;
  }
  // display_flags may be null; then only the size is returned.
  if (display_flags) *display_flags |= bit;
  return target;
}
