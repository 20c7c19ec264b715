// The SDL2 backend: a window surface per top-level window, drawn with the layer's operations;
// SDL's events turned into clicks, keys and window commands; boxes through SDL_ShowMessageBox.
// SDL's video subsystem starts at the first window (without SDL's signal handlers, so that
// Ctrl+C still ends a program that shows a status window).
#include <SDL.h>

#include <atomic>
#include <cstring>

#include "platform/window/backend.h"
#include "platform/window/sdl_text.h"

namespace zwin {

namespace {

// The key under which each SDL window keeps its OLMWindow handle. SDL events carry only a window
// id, so handle_of looks the handle up by this key.
const char *kHandleKey = "zuvo.window";
// The user event type that sdl_backend registers once. wake pushes events of this type, and pump
// throws them away; they exist only to end a wait in SDL_WaitEventTimeout.
Uint32 g_wake_type = 0;
// True from the moment wake pushes an event until pump takes it. While it is set, further wakes
// push nothing, so many posts in a row put at most one wake event in SDL's queue.
std::atomic<bool> g_wake_pending{false};

// The native handle that create returns. Every other operation gets it back as a void* and unwraps
// it with sdl.
struct SdlWindow {
  SDL_Window *window;
};

// A null native gives a null SDL window, so nothing is dereferenced.
SDL_Window *sdl(void *native) { return native ? static_cast<SdlWindow *>(native)->window : nullptr; }

// Gives null for an id SDL no longer knows, and for a window that has no handle stored under the
// key. Events for such windows are dropped.
OLMWindow *handle_of(Uint32 window_id) {
  SDL_Window *w = SDL_GetWindowFromID(window_id);
  return w ? static_cast<OLMWindow *>(SDL_GetWindowData(w, kHandleKey)) : nullptr;
}

// The result of SDL_GetDisplayBounds is not checked, so r starts at 1024 by 768 in case the query
// does not fill it in.
void screen(int32_t *w, int32_t *h) {
  SDL_Rect r{0, 0, 1024, 768};
  SDL_GetDisplayBounds(0, &r);
  *w = r.w;
  *h = r.h;
}

// The window is created hidden, and show makes it visible later. A zero or negative size is raised
// to 1, so client {10, 20, 0, 300} gives a window 1 by 300 at 10, 20.
void *create(OLMWindow *handle, const std::string &title, Rect client, const char *icon) {
  SDL_Window *w = SDL_CreateWindow(title.c_str(), client.x, client.y, client.w > 0 ? client.w : 1,
                                   client.h > 0 ? client.h : 1, SDL_WINDOW_HIDDEN);
  if (!w) return nullptr;
  // Must be stored before any event for this window is pumped, since handle_of depends on it.
  SDL_SetWindowData(w, kHandleKey, handle);
  if (icon) {
    // A BMP that fails to load leaves the default icon and is not an error. The loaded surface is
    // freed straight after it is set.
    if (SDL_Surface *s = SDL_LoadBMP(icon)) {
      SDL_SetWindowIcon(w, s);
      SDL_FreeSurface(s);
    }
  }
  return new SdlWindow{w};
}

void destroy(void *native) {
  // The SDL window goes first because sdl() reads it through the wrapper, which is freed on the
  // next line.
  SDL_DestroyWindow(sdl(native));
  delete static_cast<SdlWindow *>(native);
}

void show(void *native, Shown state) {
  SDL_Window *w = sdl(native);
  switch (state) {
    case Shown::Hidden: SDL_HideWindow(w); break;
    case Shown::Normal:
      SDL_ShowWindow(w);
      // Showing alone would leave a minimised window as an icon, so Normal also restores it.
      if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
      break;
    case Shown::Minimised:
      SDL_ShowWindow(w);
      SDL_MinimizeWindow(w);
      break;
  }
}

void raise(void *native) { SDL_RaiseWindow(sdl(native)); }

void set_title(void *native, const std::string &title) { SDL_SetWindowTitle(sdl(native), title.c_str()); }

void move(void *native, int32_t x, int32_t y) { SDL_SetWindowPosition(sdl(native), x, y); }

// Pixel values depend on the surface's format, so each colour is mapped against the surface it is
// drawn on.
Uint32 colour(SDL_Surface *s, Rgb c) { return SDL_MapRGB(s->format, c.r, c.g, c.b); }

// The ops are drawn in list order, so later ops cover earlier ones. If the window surface cannot
// be had, the frame is skipped.
void present(void *native, const std::vector<DrawOp> &ops, Rect) {
  SDL_Window *w = sdl(native);
  SDL_Surface *s = SDL_GetWindowSurface(w);
  if (!s) return;
  for (const DrawOp &op : ops) {
    SDL_Rect r{op.rect.x, op.rect.y, op.rect.w, op.rect.h};
    switch (op.kind) {
      case DrawOp::Fill:
        if (r.w > 0 && r.h > 0) SDL_FillRect(s, &r, colour(s, op.color));
        break;
      case DrawOp::Frame: {
        // Four one-pixel strips for the top, bottom, left and right edges. For r {10, 10, 5, 4}
        // the bottom strip is at y 13 and the right strip at x 14.
        SDL_Rect edges[4] = {{r.x, r.y, r.w, 1}, {r.x, r.y + r.h - 1, r.w, 1},
                             {r.x, r.y, 1, r.h}, {r.x + r.w - 1, r.y, 1, r.h}};
        SDL_FillRects(s, edges, 4, colour(s, op.color));
        break;
      }
      case DrawOp::FocusFrame: {
        Uint32 c = colour(s, op.color);
        // Every second pixel along each edge makes a dotted frame. With r.w 5 the top and bottom
        // dots fall at r.x, r.x+2 and r.x+4.
        for (int x = r.x; x < r.x + r.w; x += 2) {
          SDL_Rect dots[2] = {{x, r.y, 1, 1}, {x, r.y + r.h - 1, 1, 1}};
          SDL_FillRects(s, dots, 2, c);
        }
        for (int y = r.y; y < r.y + r.h; y += 2) {
          SDL_Rect dots[2] = {{r.x, y, 1, 1}, {r.x + r.w - 1, y, 1, 1}};
          SDL_FillRects(s, dots, 2, c);
        }
        break;
      }
      case DrawOp::Text:
        draw_text(s, op);
        break;
    }
  }
  // Called once, after every op, so the screen only ever shows whole frames.
  SDL_UpdateWindowSurface(w);
}

Uint32 box_icon(uint32_t icon) {
  switch (icon) {
    case kBoxIconError: return SDL_MESSAGEBOX_ERROR;
    case kBoxIconWarning: return SDL_MESSAGEBOX_WARNING;
    // Any other icon value, including none, shows as information.
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

int message_box(OLMWindow *owner, void *, const BoxSpec &box) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    Uint32 flags = 0;
    // The button at default_index answers Enter, and the one equal to close_answer answers Escape.
    // Each SDL button id is the answer itself.
    if (i == box.default_index) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (box.buttons[i] == box.close_answer) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, box.buttons[i], answer_label(box.buttons[i])});
  }
  SDL_MessageBoxData data{};
  data.flags = box_icon(box.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  // No parent: SDL's X11 box centred over a parent lands offset by the parent's position again
  // (off the bottom right of the screen for a centred window); unparented it is centred on the
  // screen, over the centred status window.  The owner's thread still waits for the answer.
  data.window = nullptr;
  data.title = box.caption.c_str();
  data.message = box.text.c_str();
  data.numbuttons = int(buttons.size());
  data.buttons = buttons.data();
  int answer = -1;
  // If SDL cannot show the box, the console backend asks the same question instead.
  if (SDL_ShowMessageBox(&data, &answer) != 0) return console_backend()->message_box(owner, nullptr, box);
  // SDL leaves -1 when the box is closed without a button, and that counts as the close answer.
  return answer < 0 ? box.close_answer : answer;
}

int key_code(SDL_Keycode k) {
  switch (k) {
    case SDLK_TAB: return OLM_VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return OLM_VK_RETURN;
    case SDLK_ESCAPE: return OLM_VK_ESCAPE;
    case SDLK_SPACE: return OLM_VK_SPACE;
    default: break;
  }
  // SDLK_a to SDLK_z are the lower-case letter codes, so SDLK_c gives 'A' + 2, which is 'C'.
  // Digits keep their own character codes.
  if (k >= SDLK_a && k <= SDLK_z) return int('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return int(k);
  // Any other key gives 0, and pump drops it.
  return 0;
}

void window_event(const SDL_WindowEvent &e) {
  OLMWindow *h = handle_of(e.windowID);
  if (!h) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: input_sys_command(h, OLM_SC_CLOSE); break;
    // The window manager has already done these; the layer learns of them as commands.
    case SDL_WINDOWEVENT_MINIMIZED:
      // The check on the layer's own minimised state keeps a change the layer itself asked for
      // from coming back as a second command.
      if (!is_minimised(h)) input_sys_command(h, OLM_SC_MINIMIZE);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (is_minimised(h)) input_sys_command(h, OLM_SC_RESTORE);
      // A restored window is repainted whether or not a command was sent.
      input_expose(h);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: input_expose(h); break;
    case SDL_WINDOWEVENT_MOVED: input_moved(h, e.data1, e.data2); break;
    default: break;
  }
}

// Empties SDL's queue without blocking and turns each event into the layer's input. next_message
// calls it on the thread that is reading messages.
void pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == g_wake_type) {
      // Clearing the flag before going on lets the next wake push a fresh event.
      g_wake_pending.store(false);
      continue;
    }
    switch (e.type) {
      case SDL_WINDOWEVENT: window_event(e.window); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          if (OLMWindow *h = handle_of(e.button.windowID))
            input_mouse(h, e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (OLMWindow *h = handle_of(e.key.windowID))
          if (int k = key_code(e.key.keysym.sym))
            input_key(h, k, e.type == SDL_KEYDOWN, (e.key.keysym.mod & KMOD_SHIFT) != 0,
                      (e.key.keysym.mod & KMOD_ALT) != 0);
        break;
      default: break; // SDL_QUIT among them: closing is each window's own business
    }
  }
}

// Passing null leaves the event that ends the wait in SDL's queue, so the next pump still gets it.
void wait(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

void wake() {
  // exchange lets only the first of several concurrent callers push. A failed push clears the flag
  // so that a later wake can try again.
  if (g_wake_pending.exchange(true)) return;
  SDL_Event e{};
  e.type = g_wake_type;
  if (SDL_PushEvent(&e) != 1) g_wake_pending.store(false);
}

// The fields follow Backend's order; the true is the interactive flag that interactive() reads.
const Backend kSdl = {"sdl",    true,    screen,      create, destroy, show, raise,
                      set_title, move,   present,     message_box, pump, wait, wake};

}  // namespace

const Backend *sdl_backend() {
  // Gives null whenever SDL cannot show real windows: the dummy or offscreen driver, a failed
  // start, no display, or text that is not ready.
  const char *driver = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
    return nullptr;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  }
  // The driver is checked again after the start, because SDL can fall back to dummy or offscreen
  // without the variable being set.
  const char *current = SDL_GetCurrentVideoDriver();
  if (!current || std::strcmp(current, "dummy") == 0 || std::strcmp(current, "offscreen") == 0 ||
      SDL_GetNumVideoDisplays() < 1)
    return nullptr;
  if (!text_ready()) return nullptr;
  // Registered only once; later calls reuse the same type.
  if (!g_wake_type) g_wake_type = SDL_RegisterEvents(1);
  return &kSdl;
}

}  // namespace zwin
