// A window for the player's tests on a virtual X server to draw into or to be owned by: it
// shows a magenta window of the given size at the given place, prints its X11 window id and
// lives until it is ended.  Arguments: title x y width height.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 6) return 2;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "host_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window *w = SDL_CreateWindow(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                   std::atoi(argv[5]), SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
  // Painted once: the player draws into the same window afterwards.  The window's surface
  // may make SDL create the X11 window anew, so its id is asked for after.
  SDL_Surface *s = w ? SDL_GetWindowSurface(w) : nullptr;
  if (s) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 255));
    SDL_UpdateWindowSurface(w);
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!s || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "host_window: no X11 window (%s)\n", SDL_GetError());
    return 1;
  }
  std::printf("%lu\n", static_cast<unsigned long>(info.info.x11.window));
  std::fflush(stdout);
  for (SDL_Event e;;) {
    if (SDL_WaitEventTimeout(&e, 200) && e.type == SDL_QUIT) break;
  }
  SDL_Quit();
  return 0;
}
