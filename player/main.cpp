/* zuvoplay: plays Zuvo movies in a window or full screen. */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cmdline/cmdline.h"
#include "platform/process/process.h"
#include "player/host_sdl.h"
#include "player/player.h"

namespace {

/* Without a screen the player still plays, on SDL's dummy driver, and prints what it did.
 * True when the environment names a display that the player is to show on. */
bool choose_video_driver() {
  if (std::getenv("SDL_VIDEODRIVER")) return false;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  return false;
}

const char *display_name() {
  const char *x = std::getenv("DISPLAY");
  return x ? x : std::getenv("WAYLAND_DISPLAY");
}

void print_totals(const ZuvoTotals &t) {
  std::printf("played %ux%u, %u of %u frames in %u ms, %u conversions skipped\n", t.width, t.height,
              t.frames_decoded, t.frame_count, t.playback_ms, t.skipped_conversions);
}

/* "--help" and "-h" ask for the help box, as an unknown switch does, instead of naming files. */
bool asks_for_help(int argc, char **argv) {
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  bool named_display = choose_video_driver();
  // A close through the window's frame comes as the window's close event alone, which a screen
  // saver passes over; SDL's quit event then stands for a signal or the session ending.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "zuvoplay: %s\n", SDL_GetError());
    return 1;
  }
  // SDL falls back to a driver without a screen when the display named cannot be reached.
  if (named_display && !PlayerSdlHostHasDisplay()) {
    std::fprintf(stderr, "zuvoplay: the display \"%s\" cannot be opened.\n", display_name());
    SDL_Quit();
    return 1;
  }
  char program[1024];
  if (zuvo_process_exe_path(program, sizeof program) < 0) std::snprintf(program, sizeof program, "%s", argv[0]);
  char *command = zuvo_cmdline_build(argc, argv, 1);
  static Player player;
  int code = asks_for_help(argc, argv) ? PlayerShowHelp(PlayerSdlHost())
                                       : PlayerRun(&player, PlayerSdlHost(), program, command ? command : "");
  std::free(command);
  if (!PlayerSdlHostHasDisplay() && player.have_totals && !player.s.summary) print_totals(player.totals);
  PlayerSdlHostClose();
  SDL_Quit();
  return code;
}
