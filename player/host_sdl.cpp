/* The player's host on SDL2: events, the window, message boxes and the web browser. */
#include "player/host_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "display/backend_sdl.h"
#include "platform/text/text.h"

extern char **environ;

namespace {

struct SdlHost {
  std::deque<PlayerEvent> pending;
  ZuvoFont *font = nullptr;
  bool font_failed = false;
  uint64_t owner = 0;  // the window given with /#, 0 for none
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
    case SDL_QUIT: push(PLAYER_EVENT_QUIT); break;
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

ZuvoWindow *create_window(void *, const PlayerSettings *s) {
  SDL_Window *w = nullptr;
  if (PlayerInPreview(s)) {
    /* A screen-saver preview draws into the X11 window it was given. */
    w = SDL_CreateWindowFrom(reinterpret_cast<void *>(uintptr_t(s->saver_mode)));
  } else {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (s->window_style != 0) flags |= SDL_WINDOW_BORDERLESS;
    if (s->topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    w = SDL_CreateWindow("Zuvo Video Player", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 32, 32, flags);
  }
  if (w && s->hide_cursor) SDL_ShowCursor(SDL_DISABLE);
  host_state.owner = PlayerInPreview(s) ? 0 : s->owner_window;
  return w;
}

/* The window given with /# owns the player's: on X11 the player's transient-for hint names it,
 * so that the window manager keeps the player above its owner.  A number that names no window
 * leaves a hint that nothing follows.  Set whenever the window is shown, since SDL may have
 * made the X11 window anew for its renderer in between. */
void apply_owner(SDL_Window *w) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(ZUVO_PLAYER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!host_state.owner || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetTransientForHint(info.info.x11.display, info.info.x11.window, ::Window(host_state.owner));
  XFlush(info.info.x11.display);
#else
  (void)w;
#endif
}

void destroy_window(void *, ZuvoWindow *window) {
  ZuvoSdlWindowClosing(window);
  SDL_DestroyWindow(window);
}

void show_window(void *, ZuvoWindow *window, int show) {
  if (show) {
    apply_owner(window);
    SDL_ShowWindow(window);
  } else {
    SDL_HideWindow(window);
  }
}

void place_window(void *, ZuvoWindow *window, int32_t x, int32_t y, int32_t width, int32_t height) {
  SDL_Window *w = window;
  if (width > 0 && height > 0) SDL_SetWindowSize(w, width, height);
  SDL_SetWindowPosition(w, x, y);
}

void window_position(void *, ZuvoWindow *window, int32_t *x, int32_t *y) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  *x = wx;
  *y = wy;
}

void fill_black(void *, ZuvoWindow *window) {
  /* The display buffer blackens the window around the picture whenever it presents; only a
   * text line drawn beside it is left to take away. */
  ZuvoSdlShowPanel(window, nullptr, nullptr, 0);
}

bool have_display() {
  const char *driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

void message_box(void *, const char *text, const char *title, int kind) {
  Uint32 flags = kind == PLAYER_BOX_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (have_display() && SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0) return;
  // A report the user asked for (the summary) goes to standard output, under its title.
  if (kind == PLAYER_BOX_REPORT) {
    std::printf("%s\n\n%s", title, text);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "%s: %s\n", title, text);
  }
}

int ask_yes_no(void *, ZuvoWindow *, const char *text, const char *title) {
  // Without a display the question is told and answered No: the page could not be shown.
  if (!have_display()) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return 0;
  }
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
  };
  // Unparented, as the status window's boxes are: SDL's X11 box centred over a parent lands
  // offset by the parent's position again, off the screen for a player in the lower half.
  SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, nullptr, title, text, 2, buttons, nullptr};
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) return 0;
  return answer == 1 ? 1 : 0;
}

// The window's text font, opened on first use; null (said once) when there is none.
ZuvoFont *window_font() {
  if (!host_state.font && !host_state.font_failed) {
    host_state.font = zuvo_font_open(ZUVO_FONT_DEFAULT_SIZE);
    host_state.font_failed = !host_state.font;
    if (!host_state.font) std::fprintf(stderr, "zuvoplay: %s\n", zuvo_font_error());
  }
  return host_state.font;
}

void measure_text(void *, ZuvoWindow *, const char *text, int32_t *width, int32_t *height) {
  int w = 0, h = 0;
  if (ZuvoFont *font = window_font()) zuvo_font_measure(font, text, &w, &h);
  *width = w;
  *height = h;
}

ZuvoTextColor text_color(uint32_t rgb) { return ZuvoTextColor{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}; }

// An opaque box with the line centred on line->x, shown beside the display buffer.
void draw_text(void *, ZuvoWindow *window, const PlayerTextLine *line, const char *text) {
  ZuvoFont *font = window_font();
  int w = line->right - line->left, h = line->bottom - line->top;
  if (!font || w <= 0 || h <= 0) return;
  SDL_Surface *box = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!box) return;
  ZuvoTextColor bg = text_color(line->background);
  SDL_FillRect(box, nullptr, SDL_MapRGB(box->format, bg.r, bg.g, bg.b));
  int text_width = 0;
  zuvo_font_measure(font, text, &text_width, nullptr);
  zuvo_font_draw(font, box, line->x - text_width / 2 - line->left, 0, text, text_color(line->color), bg);
  ZuvoRect rect{line->left, line->top, w, h};
  ZuvoSdlShowPanel(window, &rect, static_cast<const uint32_t *>(box->pixels), box->pitch);
  SDL_FreeSurface(box);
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
                                window_position, fill_black, message_box, ask_yes_no, open_url, screen_size,
                                measure_text, draw_text, nullptr};

}  // namespace

const PlayerHostOps *PlayerSdlHost(void) { return &sdl_host; }

int PlayerSdlHostHasDisplay(void) { return have_display() ? 1 : 0; }

void PlayerSdlHostClose(void) {
  zuvo_font_close(host_state.font);
  host_state.font = nullptr;
  host_state.font_failed = false;
}
