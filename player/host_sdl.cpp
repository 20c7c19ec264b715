/* The player's host on SDL2: events, the window, message boxes and the web browser. */
#include "player/host_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <deque>

extern char **environ;

namespace {

struct SdlHost {
  std::deque<PlayerEvent> pending;
};

SdlHost host_state;

int key_char(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PERIOD: case SDLK_KP_PERIOD: return '.';
    default: return 0;
  }
}

void push(PlayerEventKind kind, int32_t x = 0, int32_t y = 0, int32_t ch = 0) {
  host_state.pending.push_back(PlayerEvent{kind, x, y, ch});
}

void translate(const SDL_Event &e) {
  switch (e.type) {
    case SDL_QUIT: push(PLAYER_EVENT_CLOSE); break;
    case SDL_KEYDOWN:
      push(PLAYER_EVENT_KEY_DOWN);
      if (int ch = key_char(e.key.keysym.sym)) push(PLAYER_EVENT_CHAR, 0, 0, ch);
      break;
    case SDL_MOUSEBUTTONDOWN: push(PLAYER_EVENT_BUTTON_DOWN, e.button.x, e.button.y); break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) push(PLAYER_EVENT_LBUTTON_UP, e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION: {
      int gx = 0, gy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      push(PLAYER_EVENT_MOUSE_MOVE, gx, gy);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: push(PLAYER_EVENT_FOCUS_GAINED); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: push(PLAYER_EVENT_FOCUS_LOST); push(PLAYER_EVENT_DEACTIVATED); break;
        case SDL_WINDOWEVENT_EXPOSED: push(PLAYER_EVENT_PAINT); break;
        case SDL_WINDOWEVENT_MOVED: push(PLAYER_EVENT_MOVED, e.window.data1, e.window.data2); break;
        case SDL_WINDOWEVENT_CLOSE: push(PLAYER_EVENT_CLOSE); break;
        default: break;
      }
      break;
    default: break;
  }
}

int poll_event(void *, PlayerEvent *event) {
  SDL_Event e;
  while (host_state.pending.empty() && SDL_PollEvent(&e)) translate(e);
  if (host_state.pending.empty()) return 0;
  *event = host_state.pending.front();
  host_state.pending.pop_front();
  return 1;
}

void *create_window(void *, const PlayerSettings *s) {
  SDL_Window *w = nullptr;
  if (s->saver_mode > 16) {
    /* A screen-saver preview draws into the X11 window it was given. */
    w = SDL_CreateWindowFrom(reinterpret_cast<void *>(uintptr_t(s->saver_mode)));
  } else {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (s->window_style != 0) flags |= SDL_WINDOW_BORDERLESS;
    if (s->topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    w = SDL_CreateWindow("Zuvo Video Player", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 32, 32, flags);
  }
  if (w && s->hide_cursor) SDL_ShowCursor(SDL_DISABLE);
  return w;
}

void destroy_window(void *, void *window) {
  SDL_DestroyWindow(static_cast<SDL_Window *>(window));
}

void show_window(void *, void *window, int show) {
  if (show) {
    SDL_ShowWindow(static_cast<SDL_Window *>(window));
  } else {
    SDL_HideWindow(static_cast<SDL_Window *>(window));
  }
}

void place_window(void *, void *window, int32_t x, int32_t y, int32_t width, int32_t height) {
  SDL_Window *w = static_cast<SDL_Window *>(window);
  if (width > 0 && height > 0) SDL_SetWindowSize(w, width, height);
  SDL_SetWindowPosition(w, x, y);
}

void window_position(void *, void *window, int32_t *x, int32_t *y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(static_cast<SDL_Window *>(window), &wx, &wy);
  *x = wx;
  *y = wy;
}

void fill_black(void *, void *) {
  /* The display buffer presents every pixel of the window: nothing to blacken beside it. */
}

bool have_display() {
  const char *driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

void message_box(void *, const char *text, const char *title, int kind) {
  Uint32 flags = kind == PLAYER_BOX_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (!have_display() || SDL_ShowSimpleMessageBox(flags, title, text, nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", title, text);
}

void open_url(void *, const char *url) {
  /* Started directly, without a shell, so the address cannot change what runs. */
  char *argv[] = {const_cast<char *>("xdg-open"), const_cast<char *>(url), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    int status;
    waitpid(pid, &status, WNOHANG);
  }
}

void screen_size(void *, int32_t *width, int32_t *height) {
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
  } else {
    *width = 1024;
    *height = 768;
  }
}

const PlayerHostOps sdl_host = {poll_event, create_window, destroy_window, show_window, place_window,
                                window_position, fill_black, message_box, open_url, screen_size, nullptr};

}  // namespace

const PlayerHostOps *PlayerSdlHost(void) { return &sdl_host; }

int PlayerSdlHostHasDisplay(void) { return have_display() ? 1 : 0; }
