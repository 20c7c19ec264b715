// The backends of the window layer: the few operations through which top-level windows and
// message boxes reach the user.  SDL2 when there is a display, the console without one, and a
// scripted one for tests (backend_scripted.h).  The rest of the layer does not know which runs.
#ifndef ZUVO_PLATFORM_WINDOW_BACKEND_H
#define ZUVO_PLATFORM_WINDOW_BACKEND_H

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace zwin {

struct BoxSpec {
  std::string text, caption;
  std::vector<int> buttons; // answers in order: OLM_IDOK, OLM_IDCANCEL, OLM_IDYES, OLM_IDNO
  size_t default_index = 0;
  int close_answer = OLM_IDCANCEL; // what closing the box without a button means
  uint32_t icon = 0;               // kBoxIcon*
};

enum class Shown { Hidden, Normal, Minimised };

struct Backend {
  const char *name;
  bool interactive; // the user can press buttons and close windows
  void (*screen)(int32_t *width, int32_t *height);
  // The backend's own window for a top-level window, its client area given in screen
  // coordinates; null when it cannot make one.  icon is a BMP file or null.
  void *(*create)(OLMWindow *window, const std::string &title, Rect client, const char *icon);
  void (*destroy)(void *native);
  void (*show)(void *native, Shown state);
  void (*raise)(void *native);
  void (*set_title)(void *native, const std::string &title);
  void (*move)(void *native, int32_t client_x, int32_t client_y);
  // Draws the operations over the whole client area (of size client.w x client.h).
  void (*present)(void *native, const std::vector<DrawOp> &ops, Rect client);
  // Shows the box over owner (null natives: no owner) and gives the answer.
  int (*message_box)(OLMWindow *owner, void *owner_native, const BoxSpec &box);
  // Takes pending input and turns it into messages through the input_* calls.
  void (*pump)();
  // Waits at most ms for input or wake(); null when the layer waits on its own.
  void (*wait)(int ms);
  void (*wake)();
};

// The backend in force: the one installed, else SDL2 when there is a display, else the
// console.  Installing null chooses again at the next use.
const Backend *current_backend();
void set_backend(const Backend *backend);

const Backend *sdl_backend(); // null when there is no display
const Backend *console_backend();

// Input for top-level windows, in client coordinates; from any thread.
void input_mouse(OLMWindow *top, int32_t x, int32_t y, bool down);
void input_key(OLMWindow *top, int key, bool down, bool shift, bool alt);
void input_sys_command(OLMWindow *top, uint32_t command);
void input_activate(OLMWindow *top);
void input_expose(OLMWindow *top);
void input_moved(OLMWindow *top, int32_t client_x, int32_t client_y);
// Wakes every thread that has windows, for a backend whose input came in on another thread.
void input_pending();

// The text of a box's answer ("Yes", "No", "OK", "Cancel").
const char *answer_label(int answer);

}  // namespace zwin

#endif
