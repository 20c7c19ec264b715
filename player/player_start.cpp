/*
 * Starts the player and opens its first movie. PlayerRun sets up the Player and one buffer holding
 * the command text and a saved copy of it. run builds the text from the default text and the
 * command line (or only reads saver arguments), parses the switches, creates the window, opens the
 * first listed name, places the window and loops over PlayerLoopPass. PlayerOpenFile applies
 * decoder overrides, opens the movie by its name form, and opens a display, undoing what it opened
 * when a step fails.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/zuvo_timer.h"
#include "platform/audio/pcm.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "decoder/zuvo_soundout.h"
#include "display/display_backend.h"
#include "player/player.h"
#include "player/player_cmdline.h"
#include "player/player_reports.h"
#include "util/text_shared.h"

namespace {

void read_quick_play(char *out, size_t size) {
  zuvo_profile_get_string("OLM Video Tools", "ZuvoQuickPlay", "", out, size);
}

void error_box(Player *p, const char *text) { p->host->message_box(p->host->ctx, text, "Zuvo Error", PLAYER_BOX_ERROR); }

/* Opens path and moves to offset; the descriptor is kept for the movie. */
int open_at(Player *p, const char *path, uint64_t offset, const char *failure) {
  int fd = zuvo_file_open_read(path);
  // When the seek fails, the descriptor is closed here. The failure text becomes the last error,
  // which PlayerOpenFile shows through ZuvoGetLastError.
  if (fd < 0 || zuvo_file_seek(fd, int64_t(offset), 0) < 0) {
    if (fd >= 0) zuvo_file_close(fd);
    ZuvoSetLastError(failure);
    return -1;
  }
  zuvo_file_advise_sequential(fd, -1);
  return fd;
}

}  // namespace

void PlayerInit(Player *p, const PlayerHostOps *host, const char *program_path) {
  std::memset(p, 0, sizeof *p);
  PlayerSettingsInit(&p->s);
  p->host = host;
  p->program_path = program_path;
  // -1 marks that no descriptor is held; only the two offset name forms set it. fill_suppressed
  // starts at 1 and is cleared by a black background, the statistics line, or display options 2, 5
  // and 6.
  p->file_fd = -1;
  p->mouse_x = p->mouse_y = -1;
  p->fill_suppressed = 1;
}

int PlayerOpenFile(Player *p, const char *name) {
  PlayerSettings &s = p->s;
  // These decoder overrides are set before each open so they apply to this file. The rate needs
  // both parts, since -1 means none.
  if (s.rate_num != -1 && s.rate_den != -1) ZuvoOverrideFrameRate(s.rate_num, s.rate_den);
  if (s.track_id != 0) {
    uint32_t id = uint32_t(s.track_id);
    ZuvoSelectSoundTracks(1, &id);
  }
  if (s.read_speed != 0) ZuvoSetSimulatedReadSpeed(s.read_speed);
  if (s.read_buffer != -1) ZuvoSetReadBufferSize(s.read_buffer);

  PlayerName form;
  ParsePlayerName(name, &form);
  /* The new-version question may end the program (not for the movie inside the program). */
  if (form.kind != PLAYER_NAME_OWN_FILE && FindFrontEnd(p->program_path) && CheckForNewVersion(p)) return 0;
  ZuvoVideo *video = nullptr;
  if (form.kind == PLAYER_NAME_PLAIN) {
    video = ZuvoOpen(form.path, s.open_flags);
  } else {
    const char *path = form.kind == PLAYER_NAME_OWN_FILE ? p->program_path : form.path;
    const char *failure = form.kind == PLAYER_NAME_OWN_FILE ? "Error opening EXE file." : "Error opening file.";
    // A missing program path becomes "", so the open fails with the EXE error text.
    p->file_fd = open_at(p, path ? path : "", form.offset, failure);
    if (p->file_fd >= 0) video = ZuvoOpenHandle(p->file_fd, s.open_flags | ZUVO_OPEN_HANDLE);
  }
  if (!video) {
    error_box(p, ZuvoGetLastError());
    // Also closes the descriptor from open_at when ZuvoOpenHandle failed on it.
    PlayerCloseFileHandle(p);
    return 0;
  }
  /* An open that succeeded may still have something to say (a file cut short). */
  if (ZuvoGetLastError()[0]) std::fprintf(stderr, "zuvoplay: %s: %s\n", name, ZuvoGetLastError());
  // Reported once per Player: the movie has sound tracks, none could be opened, and the PCM layer
  // recorded a failure.
  if (video->track_count && !video->open_track_count && zuvo_pcm_open_failure()[0] && !p->said_no_sound) {
    std::fprintf(stderr, "zuvoplay: no sound device could be opened (%s); playing without sound\n",
                 zuvo_pcm_open_failure());
    p->said_no_sound = 1;
  }
  p->video = video;

  uint32_t scale_flags = 0;
  // Each call ORs a scale-request bit into scale_flags. These bits then replace the scale bits
  // from the switches.
  p->target_width = ComputeScale(s.width_num, s.width_den, int32_t(video->width), s.screen_width, WIDTH_SCALE_BIT, &scale_flags);
  p->target_height = ComputeScale(s.height_num, s.height_den, int32_t(video->height), s.screen_height, HEIGHT_SCALE_BIT, &scale_flags);
  uint32_t display_flags = (s.display_flags & ~DISPLAY_SCALE_MASK) | scale_flags;

  /* A doubling the decoder can do itself needs no display scaling. */
  if ((video->flags & ZUVO_OPEN_DISPLAY_MASK) == 0) {
    bool w2 = uint32_t(p->target_width) == video->width * 2, h2 = uint32_t(p->target_height) == video->height * 2;
    bool w1 = uint32_t(p->target_width) == video->width, h1 = uint32_t(p->target_height) == video->height;
    // For a 320x240 movie, a 640x240 target gives option 3 (width doubled). A 320x480 target gives
    // option 1 (height only), and 640x480 gives option 4.
    uint32_t option = (w1 && h2) ? 1 : (w2 && h1) ? 3 : (w2 && h2) ? 4 : 0;
    if (option) {
      // The video's size is doubled to match, so the display opens at the decoded size with no
      // scaling bits.
      display_flags &= ~DISPLAY_SCALE_MASK;
      video->flags |= option << ZUVO_OPEN_DISPLAY_SHIFT;
      if (option != 1) video->width *= 2;
      if (option != 3) video->height *= 2;
    }
  }
  if (s.black_background || s.stats_line) p->fill_suppressed = 0;

  // The new display opens before the kept one closes. If that open fails, it is tried once more
  // after the kept display is gone.
  ZuvoDisplay *display = ZuvoDisplayOpen(p->window, video->width, video->height, display_flags);
  if (p->kept_display) {
    ZuvoDisplayClose(p->kept_display);
    p->kept_display = nullptr;
    if (!display) display = ZuvoDisplayOpen(p->window, video->width, video->height, display_flags);
  }
  if (!display) {
    // A preview's window belongs to the host, so it is never hidden.
    if (p->window && !PlayerInPreview(&s)) p->host->show_window(p->host->ctx, p->window, 0);
    error_box(p, ZuvoDisplayLastError());
    ZuvoClose(p->video);
    p->video = nullptr;
    PlayerCloseFileHandle(p);
    return 0;
  }
  p->display = display;
  return 1;
}

void PlayerPlaceWindow(Player *p) {
  ZuvoDisplay *d = p->display;
  ZuvoDisplaySetScale(d, p->target_width, p->target_height);
  int32_t w = int32_t(d->window_width), h = int32_t(d->window_height);
  int32_t x = p->s.x, y = p->s.y;
  // A centred x is rounded down to a multiple of 4: a 650-wide window on a 1024 screen gives 187 &
  // ~3 = 184. A window wider than the screen goes to minus its client offset.
  if (x == PLAYER_POSITION_CENTRED) x = w <= p->s.screen_width ? ((p->s.screen_width - w) / 2) & ~3 : -d->client_offset_x;
  if (y == PLAYER_POSITION_CENTRED) y = h <= p->s.screen_height ? (p->s.screen_height - h) / 2 : -d->client_offset_y;
  // With a black background the window covers the whole screen plus its frame. The requested
  // position, as fitted by ZuvoDisplayFitWindowPos, becomes the picture origin inside it.
  if (p->s.black_background) {
    ZuvoDisplayFitWindowPos(d, &x, &y);
    p->origin_x = x;
    p->origin_y = y;
    x = -d->client_offset_x;
    y = -d->client_offset_y;
    w = p->s.screen_width + d->frame_width;
    h = p->s.screen_height + d->frame_height;
  } else {
    p->origin_x = p->origin_y = 0;
  }
  p->window_x = x;
  p->window_y = y;
  SizePlayerWindow(p, x, y, w, h);
  if (p->window && !PlayerInPreview(&p->s)) p->host->show_window(p->host->ctx, p->window, 1);
  // Set after SizePlayerWindow, which can move the origin to make room for the statistics line.
  ZuvoDisplaySetOrigin(d, p->origin_x, p->origin_y);
  uint32_t option = (p->video->flags & ZUVO_OPEN_DISPLAY_MASK) >> ZUVO_OPEN_DISPLAY_SHIFT;
  if (option == 2 || option == 5 || option == 6) p->fill_suppressed = 0;
}

namespace {

/* A preview plays in the host's window at its client size, from the window's corner; the
 * window stays the host's: the player never moves, sizes, shows or hides it. */
void set_preview_area(Player *p) {
  ZuvoRect client{};
  ZuvoDisplayGetBackend()->client_rect(p->window, &client);
  p->s.x = p->s.y = 0;
  // A numerator of the client size over 1 makes ComputeScale aim at exactly the host window's
  // client area.
  p->s.width_num = client.width;
  p->s.height_num = client.height;
  p->s.width_den = p->s.height_den = 1;
}

/* The command text buffers, sized for the whole command line. */
bool make_text(Player *p, const char *command_line) {
  // Room for the default text, the whole command line and the quick-play text, each with its
  // terminator, and never under 1024. A 2000-character command line gives 511 + 1 + 2000 + 1 + 256
  // + 1 = 2770.
  size_t size = PLAYER_DEFAULT_TEXT_MAX + 1 + (command_line ? std::strlen(command_line) : 0) + 1 +
                PLAYER_QUICK_PLAY_MAX + 1;
  if (size < PLAYER_TEXT_SIZE) size = PLAYER_TEXT_SIZE;
  // One zeroed block of two equal halves, text and then saved_list. PlayerRun frees it once
  // through p->text.
  p->text = static_cast<char *>(std::calloc(2, size));
  if (!p->text) return false;
  p->saved_list = p->text + size;
  p->text_size = size;
  return true;
}

int run(Player *p, const PlayerHostOps *host, const char *program_path, const char *command_line) {
  PlayerLoadDefaultText(p->text);
  // Under a screen-saver name the command line adds no switches; only the saver mode is read from
  // it.
  if (IsScreenSaverName(program_path)) {
    p->s.saver_mode = ParseScreenSaverArgs(command_line);
  } else {
    PlayerAppendText(p->text, p->text_size, command_line);
  }
  PlayerEnvironment env{0, 0, read_quick_play, p->text_size};
  host->screen_size(host->ctx, &env.screen_width, &env.screen_height);
  RemoveMinusSwitches(p->text);
  ParseSwitches(p->text, &p->s, &env);

  if (IsScreenSaverName(program_path)) {
    uint64_t mode = p->s.saver_mode;
    // SAVER_NONE comes from a /p without digits or with an overflowing number, and the program
    // ends with 0.
    if (mode == SAVER_NONE) return 0;
    if (mode == SAVER_SETTINGS) {
      host->message_box(host->ctx, "There are no settings for this screensaver.", "Zuvo Video Player", PLAYER_BOX_INFO);
      return 0;
    }
    // Full-screen saver runs stay on top and disable controls (15 covers the pause, skip and quit
    // bits).
    if (mode <= 16) {
      p->s.topmost = 1;
      p->s.disabled_controls = 15;
    } else {
      p->s.display_flags &= ~uint32_t(DISPLAY_MODE_REQUEST);
      // The | 1u keeps the start value nonzero even when the timer reads 0.
      p->preview_start = OLMTimerRead() | 1u;
      p->s.open_flags |= ZUVO_OPEN_SELECT_TRACKS;
      p->s.track_id = -1;
      p->s.owner_window = mode;
    }
  }
  if (p->s.display_flags & DISPLAY_MODE_REQUEST)
    ZuvoDisplaySetMode(uint32_t(p->s.mode_width), uint32_t(p->s.mode_height), uint32_t(p->s.mode_depth));

  Trim(p->text);
  // An empty list or a switch left unparsed shows the help box instead of playing.
  if (!p->text[0] || FindLeftoverSwitch(p->text)) return PlayerShowHelp(host);
  p->window = host->create_window(host->ctx, &p->s);
  if (!p->window) {
    host->message_box(host->ctx, "Error creating window.", "Windows", PLAYER_BOX_ERROR);
    return 1;
  }
  if (PlayerInPreview(&p->s)) set_preview_area(p);
  ZuvoSelectSoundOutput(p->s.wave_out ? ZuvoWaveOutOutput : ZuvoDirectSoundOutput, nullptr);

  // The full list is saved before names are taken off p->text one by one.
  std::memcpy(p->saved_list, p->text, p->text_size);
  std::vector<char> first(p->text_size + 1);
  char *name = first.data();
  GetAndRemoveFirstQuotedN(name, first.size(), p->text);
  // With more than one name, the per-file loop count becomes the list's loop count and each file
  // plays once per pass.
  if (name[0] && p->text[0]) {
    p->s.loops_of_list = p->s.loops_per_file;
    p->s.loops_per_file = 1;
  }
  if (!PlayerOpenFile(p, name)) {
    PlayerDestroyWindow(p);
    return 1;
  }
  PlayerPlaceWindow(p);
  // Runs passes until PlayerLoopPass returns nonzero.
  while (!PlayerLoopPass(p)) {
  }
  PlayerCleanup(p);
  return p->exit_code;
}

}  // namespace

int PlayerShowHelp(const PlayerHostOps *host) {
  host->message_box(host->ctx, PlayerHelpText(), "Zuvo Video Player Help", PLAYER_BOX_INFO);
  return 1;
}

int PlayerRun(Player *p, const PlayerHostOps *host, const char *program_path, const char *command_line) {
  PlayerInit(p, host, program_path);
  if (!make_text(p, command_line)) return 1;
  int code = run(p, host, program_path, command_line);
  std::free(p->text);
  // saved_list pointed into the freed block, so it is cleared with text.
  p->text = p->saved_list = nullptr;
  p->text_size = 0;
  return code;
}
