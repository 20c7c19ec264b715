// A plain SDL window for showing display buffers.
#include "display/sdl_window.h"

#include <SDL.h>

#include "display/backend_sdl.h"

extern "C" {

ZuvoWindow *ZuvoSdlWindowOpen(const char *title, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Starts the video subsystem only if SDL has not already done so; a failed start returns null
  // without creating a window.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  return SDL_CreateWindow(title ? title : "", x, y, width, height, SDL_WINDOW_SHOWN);
}

void ZuvoSdlWindowClose(ZuvoWindow *window) {
  if (!window) return;
  // Runs before SDL_DestroyWindow, so the window still exists when ZuvoSdlWindowClosing sees it.
  ZuvoSdlWindowClosing(window);
  SDL_DestroyWindow(window);
}

}  // extern "C"
