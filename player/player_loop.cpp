/*
 * Drives playback from the idle loop. Each PlayerLoopPass handles one waiting host event; with
 * none waiting, it waits, moves to the next file or the logo, or decodes and presents one frame,
 * then sleeps off an accumulated debt. Input events only change shared Player fields (paused,
 * finished, quit_state, sound_to_end), and the next pass acts on them. When the file list and its
 * repeats run out, the built-in logo plays until its time ends; destroying the window then sets
 * quit_posted and ends the loop, after which PlayerCleanup closes everything and shows the
 * summary.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder/zuvo_sink.h"
#include "decoder/zuvo_timer.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/clock/clock.h"
#include "player/player.h"
#include "player/player_reports.h"
#include "util/text_shared.h"

namespace {

/* The maker's home page is a profile setting; the query keys tell it who sent the user. */
void open_home_page(Player *p) {
  char page[256];
  // The built-in page is used when the profile has none; snprintf below cuts the URL to 299
  // characters if the page is long.
  zuvo_profile_get_string("OLM Video Tools", "HomePage", "https://zuvo.example/", page, sizeof page);
  char url[300];
  std::snprintf(url, sizeof url, "%s?from=zuvoplay&ver=1.6g", page);
  p->host->open_url(p->host->ctx, url);
}

// Only saver_mode values 1 to 15 count as running as a screen saver.
bool in_saver(const Player *p) { return p->s.saver_mode >= 1 && p->s.saver_mode <= 15; }

void set_paused(Player *p, uint32_t pause) {
  // Sets only the movie's pause, not the user's p->paused, and does nothing without an open movie.
  if (p->video) ZuvoSetPaused(p->video, pause);
}

void capture_totals(Player *p) {
  if (!p->video) return;
  // Once have_totals is set, the event handler and PlayerCleanup no longer take totals.
  ZuvoGetTotals(p->video, &p->totals);
  p->have_totals = 1;
}

/* Esc and the saver's input rules. */
void quit(Player *p) {
  // With one list loop left and an emptied text, the next pass finds no name and no repeat and
  // starts the logo; while the logo plays, PLAYER_QUIT_LOGO makes the pass destroy the window
  // instead.
  p->s.loops_of_list = 1;
  if (p->text) p->text[0] = 0;
  p->quit_state = p->logo_active ? PLAYER_QUIT_LOGO : PLAYER_QUIT_FILE;
  if (!p->logo_active) capture_totals(p);
  set_paused(p, 0);
}

/* The saver ends on input; there is no password check here (the desktop's locker owns that). */
void saver_quit(Player *p) { quit(p); }

void paint(Player *p) {
  if (!p->fill_suppressed && p->window) p->host->fill_black(p->host->ctx, p->window);
  // Sets the top bit of the extra conversion flags; PlayFrame passes it to the next successful
  // conversion and then clears it.
  p->s.extra_conversion_flags |= 0x80000000u;
  if (p->display) ZuvoDisplayPresent(p->display, nullptr, 0);
}

/* True once the sound decoded for the pass has been heard, or after waiting
 * PLAYER_SOUND_END_MS unpaused. */
bool sound_played_out(Player *p) {
  uint32_t now = OLMTimerRead();
  // Starts the wait clock, and restarts it while paused so that paused time never counts; or-ing
  // in 1 keeps the start nonzero even when the timer reads 0, since 0 means not started.
  if (p->sound_end_since == 0 || (p->video && p->video->paused)) p->sound_end_since = now | 1u;
  // The signed difference keeps the timeout right across timer wraparound; resetting to 0 readies
  // the next pass's wait.
  if (!p->video || ZuvoDrainSound(p->video) || int32_t(now - p->sound_end_since) > PLAYER_SOUND_END_MS) {
    p->sound_end_since = 0;
    return true;
  }
  return false;
}

/* Takes the next name of the command text; 0 when there is none. */
int next_name(Player *p, char *name, size_t size) {
  if (!p->text) return 0;
  // Takes the first name off the front of p->text, so each call moves one step through the list.
  GetAndRemoveFirstQuotedN(name, size, p->text);
  return name[0] != 0;
}

/* Leaves the current file for the next one of the list. */
void next_file(Player *p, const char *name) {
  ZuvoClose(p->video);
  p->video = nullptr;
  // The display moves to kept_display instead of being closed here; PlayerCleanup closes it.
  p->kept_display = p->display;
  p->display = nullptr;
  PlayerCloseFileHandle(p);
  p->s.loops_per_file = 1;
  // Without a black background the next file starts where the window is now.
  if (!p->s.black_background && p->window)
    p->host->window_position(p->host->ctx, p->window, &p->s.x, &p->s.y);
  // A file that cannot be opened ends the run with exit code 1 by destroying the window.
  if (!PlayerOpenFile(p, name)) {
    PlayerDestroyWindow(p);
    p->exit_code = 1;
    return;
  }
  PlayerPlaceWindow(p);
}

}  // namespace

void PlayerDestroyWindow(Player *p) {
  if (!p->window) return;
  p->destroyed = 1;
  p->host->destroy_window(p->host->ctx, p->window);
  p->window = nullptr;
  // The next PlayerLoopPass returns 1 at once; with the window pointer nulled, a second call does
  // nothing.
  p->quit_posted = 1;  /* the window's destruction posts the quit message */
}

void PlayerCloseFileHandle(Player *p) {
  if (p->file_fd >= 0) zuvo_file_close(p->file_fd);
  // -1 marks no handle, so a second call closes nothing.
  p->file_fd = -1;
}

void PlayerHandleEvent(Player *p, const PlayerEvent *e) {
  switch (e->kind) {
    case PLAYER_EVENT_CLOSE:
      /* A screen saver ends only by its input rules. */
      if (in_saver(p)) break;
      // Outside saver mode a close through the frame ends the program like a quit.
      [[fallthrough]];
    case PLAYER_EVENT_QUIT:
      /* Closing through the frame, or being told to end, ends the program; the totals of the
       * movie are kept. */
      if (!p->logo_active && !p->have_totals) capture_totals(p);
      PlayerDestroyWindow(p);
      // Set here as well, since PlayerDestroyWindow returns early once the window is gone.
      p->quit_posted = 1;
      break;
    case PLAYER_EVENT_FOCUS_GAINED:
      // Resumes only when the user has not paused with the space bar.
      if (!p->s.keep_without_focus) set_paused(p, p->paused ? 1 : 0);
      p->has_focus = 1;
      break;
    case PLAYER_EVENT_FOCUS_LOST:
      if (!p->s.keep_without_focus) set_paused(p, 1);
      p->has_focus = 0;
      break;
    case PLAYER_EVENT_PAINT:
      paint(p);
      break;
    case PLAYER_EVENT_DEACTIVATED:
      // The SDL host sends this right after FOCUS_LOST, so losing focus ends a screen saver.
      if (in_saver(p)) saver_quit(p);
      break;
    case PLAYER_EVENT_MOVED:
      if (p->display) ZuvoDisplaySetOrigin(p->display, p->origin_x, p->origin_y);
      break;
    case PLAYER_EVENT_KEY_DOWN:
    case PLAYER_EVENT_BUTTON_DOWN:
      // Outside saver mode the movie goes back to the user's pause state, so a key or button does
      // not itself leave playback paused.
      set_paused(p, 1);
      if (in_saver(p)) {
        saver_quit(p);
      } else {
        set_paused(p, p->paused ? 1 : 0);
      }
      break;
    case PLAYER_EVENT_CHAR:
      switch (e->ch) {
        case 13:
          // Resumes the movie without changing p->paused.
          if (!(p->s.disabled_controls & CONTROL_PAUSE)) set_paused(p, 0);
          break;
        case 32:
          if (!(p->s.disabled_controls & CONTROL_PAUSE)) {
            // p->paused flips between 0 and all bits set.
            p->paused = ~p->paused;
            set_paused(p, p->paused ? 1 : 0);
          }
          break;
        case '.':
          // Marks the file finished and drops the sound wait, so the next pass moves on at once;
          // the logo cannot be skipped.
          if (!(p->s.disabled_controls & CONTROL_SKIP) && !p->logo_active) {
            p->finished = 1;
            p->sound_to_end = 0;
          }
          break;
        case 27:
          if (!(p->s.disabled_controls & CONTROL_QUIT)) quit(p);
          break;
        default:
          break;
      }
      break;
    case PLAYER_EVENT_MOUSE_MOVE:
      if (in_saver(p)) {
        // Reports of an unchanged position do not count; the sixth real move ends the saver.
        if (e->x == p->mouse_x && e->y == p->mouse_y) break;
        p->mouse_x = e->x;
        p->mouse_y = e->y;
        if (++p->mouse_moves >= 6) {
          p->mouse_moves = 0;
          set_paused(p, 1);
          saver_quit(p);
        }
      }
      break;
    case PLAYER_EVENT_LBUTTON_UP:
      // Clicking the logo opens the home page.
      if (p->logo_active) open_home_page(p);
      break;
    case PLAYER_EVENT_SUSPEND:
      if (in_saver(p)) saver_quit(p);
      break;
  }
}

// Decodes the current frame, converts it into the locked display buffer and presents only the
// rectangles ZuvoChangedRects reports.
void PlayFrame(Player *p) {
  p->fill_suppressed = 0;
  if (!p->video) return;
  ZuvoDecodeFrame(p->video);
  if (p->display) {
    // When the lock fails nothing is converted, and the flag bit stays set for the next frame.
    if (ZuvoDisplayLock(p->display)) {
      ZuvoConvertRect(p->video, p->display->lock_pointer, p->display->lock_pitch, p->display->height, 0, 0, 0, 0,
                      p->video->width, p->video->height, p->display->flags | p->s.extra_conversion_flags);
      p->s.extra_conversion_flags &= ~0x80000000u;
      ZuvoDisplayUnlock(p->display);
    }
    int count = ZuvoChangedRects(p->video, p->display->flags);
    ZuvoDisplayPresent(p->display, p->video->rects, count);
  }
  // Past the last frame: with loops_per_file 3, the first two ends advance to the next pass and
  // the third finishes the file. The logo's -1 never counts down to 0, so it loops. A due resync
  // waits for the sound, and PlayerLoopPass advances afterwards.
  if (p->video->current_frame >= p->video->frame_count) {
    p->s.loops_per_file--;
    if (p->s.loops_per_file == 0) {
      p->finished = 1;
      p->sound_to_end = 1;
    } else if (ZuvoLoopResyncDue(p->video)) {
      p->sound_to_end = 1; /* the next pass restarts the sound: this one's plays out first */
    } else {
      ZuvoAdvanceFrame(p->video);
    }
  } else {
    ZuvoAdvanceFrame(p->video);
  }
  if (p->s.stats_line) DrawStatisticsLine(p);
  if (p->paused) ZuvoSetPaused(p->video, 1);
}

// Swaps the movie for the built-in logo, taking the finished movie's totals first; a logo that
// cannot open leaves no video, and the next pass then destroys the window.
void PlayLogoVideo(Player *p) {
  capture_totals(p);
  uint64_t size = 0;
  const uint8_t *image = PlayerLogoMovie(&size);
  ZuvoVideo *logo = image ? ZuvoOpenMemory(image, size, ZUVO_OPEN_MEMORY) : nullptr;
  ZuvoClose(p->video);
  p->video = logo;
  p->logo_active = 1;
  if (!logo) {
    p->logo_end = 0;
    return;
  }
  if (p->window) p->host->fill_black(p->host->ctx, p->window);
  p->s.loops_per_file = -1;
  p->logo_end = OLMTimerRead() + PLAYER_LOGO_MS;
  p->s.stats_line = 0;
  p->paused = 0;
  // A display large enough for the logo is cleared and reused; otherwise a new, unscaled display
  // of the logo's size is opened.
  if (p->display && p->display->width >= logo->width && p->display->height >= logo->height) {
    ZuvoDisplayClear(p->display);
  } else {
    // A requested screen mode too small for the logo is given up, along with its display and the
    // black background.
    if ((p->s.display_flags & DISPLAY_MODE_REQUEST) &&
        (uint32_t(p->s.screen_width) < logo->width || uint32_t(p->s.screen_height) < logo->height)) {
      p->s.display_flags &= ~uint32_t(DISPLAY_MODE_REQUEST);
      ZuvoDisplayClose(p->display);
      p->display = nullptr;
      p->s.black_background = 0;
    }
    ZuvoDisplay *fresh = ZuvoDisplayOpen(p->window, logo->width, logo->height, p->s.display_flags & ~DISPLAY_SCALE_MASK);
    if (!fresh) {
      ZuvoClose(p->video);
      p->video = nullptr;
      p->logo_end = 0;
      return;
    }
    // The old display is closed only after the new one has opened.
    ZuvoDisplayClose(p->display);
    p->display = fresh;
    p->origin_x = p->origin_y = 0;
    if (!p->s.black_background && p->window && !PlayerInPreview(&p->s)) {
      int32_t w = int32_t(fresh->window_width), h = int32_t(fresh->window_height);
      // Centres the window: a 224 by 252 window on a 1024 by 768 screen goes to (400, 258).
      p->host->place_window(p->host->ctx, p->window, (p->s.screen_width - w) / 2, (p->s.screen_height - h) / 2, w, h);
    }
  }
  ZuvoDisplaySetScale(p->display, int32_t(p->display->width), int32_t(p->display->height));
  // Centres the logo: a 224 by 252 logo in a 640 by 480 display adds (208, 114) to the origin.
  p->origin_x += (int32_t(p->display->width) - int32_t(logo->width)) / 2;
  p->origin_y += (int32_t(p->display->height) - int32_t(logo->height)) / 2;
  ZuvoDisplaySetOrigin(p->display, p->origin_x, p->origin_y);
}

int PlayerLoopPass(Player *p) {
  PlayerEvent event;
  if (p->quit_posted) return 1;
  // One event per pass; frames play only once the queue is empty.
  if (p->host->poll_event(p->host->ctx, &event)) {
    PlayerHandleEvent(p, &event);
    return p->quit_posted;
  }
  if (p->preview_start) {
    // A preview waits PLAYER_PREVIEW_WAIT_MS from preview_start, sleeping 1 ms per pass; the
    // unsigned difference survives timer wraparound.
    if (OLMTimerRead() - p->preview_start < PLAYER_PREVIEW_WAIT_MS) {
      zuvo_sleep_ms(1);
      return 0;
    }
    p->preview_start = 0;
  }
  // A frame not yet due, unless the file is being quit, or a destroyed window only adds 1 ms of
  // sleep.
  if ((ZuvoIsEarly(p->video) && p->quit_state != PLAYER_QUIT_FILE) || p->destroyed) {
    p->sleep_debt += 1;
  } else if (p->sound_to_end && p->quit_state != PLAYER_QUIT_FILE && !sound_played_out(p)) {
    p->sleep_debt += 1; /* the last picture stays while its sound plays out */
  } else {
    if (p->sound_to_end) {
      p->sound_to_end = 0;
      // After the sound wait, a looping file moves to its first frame; a finished file moves on
      // below.
      if (!p->finished && p->quit_state != PLAYER_QUIT_FILE) ZuvoAdvanceFrame(p->video);
    }
    if (p->finished || p->quit_state == PLAYER_QUIT_FILE) {
      set_paused(p, 1);
      p->finished = 0;
      p->quit_state = PLAYER_PLAYING;
      // As large as the whole text, so one name always fits.
      std::vector<char> name(p->text_size + 1);
      if (next_name(p, name.data(), name.size())) {
        next_file(p, name.data());
        return p->quit_posted;
      }
      // With loops_of_list 3, saved_list restores the list twice, so it plays three times before
      // the logo.
      if (--p->s.loops_of_list > 0 && p->text) {
        std::memcpy(p->text, p->saved_list, p->text_size);
        if (next_name(p, name.data(), name.size())) next_file(p, name.data());
        return p->quit_posted;
      }
      PlayLogoVideo(p);
    }
    PlayFrame(p);
  }
  // A paused or unfocused player adds 5 ms per pass.
  if (p->paused || (!p->has_focus && !p->s.keep_without_focus)) p->sleep_debt += 5;
  if (p->sleep_debt > 0) {
    // Sleeps at most 10 ms per pass and subtracts the time really slept: 10 ms asked and 13 slept
    // leaves a debt of -3, which lets later passes skip sleeping, down to -100.
    if (p->sleep_debt > 10) p->sleep_debt = 10;
    uint32_t before = OLMTimerRead();
    zuvo_sleep_ms(uint32_t(p->sleep_debt));
    p->sleep_debt -= int32_t(OLMTimerRead() - before);
    if (p->sleep_debt < -100) p->sleep_debt = -100;
  }
  if (p->logo_active && !p->destroyed &&
      (int32_t(OLMTimerRead() - p->logo_end) > 0 || !p->video || p->quit_state == PLAYER_QUIT_LOGO)) {
    PlayerDestroyWindow(p);
  }
  return 0;
}

void PlayerCleanup(Player *p) {
  // Takes the totals of a movie still open unless they were already kept.
  if (p->video && !p->logo_active && !p->have_totals) capture_totals(p);
  /* The summary is made while the movie and the display buffer are still open, and shown once
   * the window has closed. */
  char summary[4096] = "";
  if (p->s.summary) FormatSummary(p, summary, sizeof summary);
  ZuvoClose(p->video);
  p->video = nullptr;
  PlayerCloseFileHandle(p);
  ZuvoDisplayClose(p->kept_display);
  p->kept_display = nullptr;
  ZuvoDisplayClose(p->display);
  p->display = nullptr;
  if (p->s.summary) {
    zuvo_sleep_ms(10);
    // As PLAYER_BOX_REPORT, the summary goes to standard output when there is no display.
    p->host->message_box(p->host->ctx, summary, "Zuvo Playback Summary", PLAYER_BOX_REPORT);
  }
}
