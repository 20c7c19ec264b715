// A small window layer: top-level windows with a window procedure, push buttons and static
// texts in them, a message queue per thread, keyboard focus with Tab, Enter and Esc, the close
// box, minimise and restore, timers, painting into a list of drawing operations, message
// boxes, and log receivers that stand in for log windows.
//
// Every window belongs to the thread that created it.  Posting works from any thread; calls
// that change a window from another thread are carried out on its own thread, which waits
// for them in its message loop (so a second thread may change texts and show boxes over a
// dialog while the dialog's thread runs it).  A backend (backend.h) shows the windows: SDL2,
// a console one without a display, or a scripted one for tests.
#ifndef ZUVO_PLATFORM_WINDOW_WINDOW_H
#define ZUVO_PLATFORM_WINDOW_WINDOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/olm_window.h"

namespace zwin {

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
inline constexpr Rgb kLightGrey{192, 192, 192};

struct Msg {
  OLMWindow *window = nullptr;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

using Proc = intptr_t (*)(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The record of OLM_WM_COPYDATA's second parameter.
struct CopyData {
  uintptr_t word;
  uint32_t size;
  const void *data;
};

// Sizes that the windows are laid out with.
struct Metrics {
  int32_t screen_w, screen_h;
  int32_t caption_button_w; // width of a caption button
  int32_t caption_h;        // height of a caption
  int32_t frame;            // width of a dialog frame
};
Metrics metrics();

// Classes: a name per module with a window procedure, a background colour and an icon.
// Registering a name twice fails, as does unregistering one that still has windows.
bool register_class(const OLMModule *module, const std::string &name, Proc proc,
                    const Rgb *background);
bool unregister_class(const OLMModule *module, const std::string &name);

// A hidden top-level window of a registered class, its outer rectangle on the screen given;
// it receives OLM_WM_CREATE before this returns (creation fails when that returns -1).
OLMWindow *create_window(const OLMModule *module, const std::string &class_name,
                         const std::string &title, Rect outer, bool minimise_box);
enum class Control { Text, Button };
// A control at a rectangle of the parent's client area.
OLMWindow *create_control(OLMWindow *parent, Control kind, int32_t id, const std::string &text,
                          Rect rect, bool default_button);
// A hidden dialog from the module's description of that name, centred on the screen; null when
// there is none or its class is not registered.
OLMWindow *create_dialog(const OLMModule *module, const std::string &name);
// The window that stands for a log receiver (one per receiver record).
OLMWindow *receiver_window(const OLMLogWindow *receiver);

// Sends OLM_WM_DESTROY and destroys the window with its controls.
bool destroy_window(OLMWindow *window);
bool is_window(OLMWindow *window);
bool is_visible(OLMWindow *window);
bool is_minimised(OLMWindow *window);
bool is_receiver(OLMWindow *window);
// Shows with an OLM_SW_* command; the result tells whether it was visible before.
bool show_window(OLMWindow *window, int command);
// Brings the window to the front and gives it the keyboard focus.
void activate(OLMWindow *window);
void set_focus(OLMWindow *window);
OLMWindow *focus_of(OLMWindow *top);
std::string get_text(OLMWindow *window);
bool set_text(OLMWindow *window, const std::string &text);
OLMWindow *get_item(OLMWindow *dialog, int32_t id);
OLMWindow *parent_of(OLMWindow *window);
std::vector<OLMWindow *> children_of(OLMWindow *window);
bool is_button(OLMWindow *window);
bool is_default_button(OLMWindow *window);
std::string class_name_of(OLMWindow *window);
// The outer rectangle on the screen (controls: in the parent's client area).
Rect window_rect(OLMWindow *window);
// The client area, at (0, 0).
Rect client_rect(OLMWindow *window);
// Moves the window, keeping its size and its place among the other windows.
bool move_window(OLMWindow *window, int32_t x, int32_t y);
// The window menu's items: 0 restore, 1 move, 2 size, 3 minimise, 4 maximise.
void enable_menu_item(OLMWindow *window, int index, bool enabled);
bool menu_item_enabled(OLMWindow *window, int index);
void invalidate(OLMWindow *window);
// Paints the window now when it needs painting.
void update_window(OLMWindow *window);

// Messages.  get_message waits and gives false for OLM_WM_QUIT; peek_message takes the next
// message without waiting (OLM_WM_QUIT included) and gives false when there is none.
// Messages of the calling thread come in this order: calls from other threads (carried out
// inside), posted messages, input, the quit, painting, timers.
bool post_message(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_quit(int code);
intptr_t send_message(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
bool get_message(Msg *msg);
bool peek_message(Msg *msg);
// Keyboard handling of a dialog: Tab, Shift+Tab, Enter, Esc and button letters; every
// message for the dialog or its controls is handled here (true), others are left (false).
bool is_dialog_message(OLMWindow *dialog, const Msg &msg);
intptr_t dispatch_message(const Msg &msg);
intptr_t def_window_proc(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Carries out calls that other threads make on this thread's windows, waiting at most wait_ms
// for one; for a thread that waits for another without running its message loop.
void serve_calls(int wait_ms);
// Timer id of window every period_ms (OLM_WM_TIMER with the id); 0 without a window.
uintptr_t set_timer(OLMWindow *window, uintptr_t id, uint32_t period_ms);
bool kill_timer(OLMWindow *window, uintptr_t id);

// Painting: a window is painted into a list of operations that the backend draws.  The
// controls are drawn after the window's own operations.
struct DrawOp {
  enum Kind { Fill, Frame, Text, FocusFrame } kind = Fill;
  Rect rect;
  Rgb color;            // fill, frame and text colour
  Rgb background;       // behind text
  // Text: Left puts its top left corner at the rectangle's; Centre centres it in the
  // rectangle; Baseline centres it on rect.x with its baseline at rect.y.
  enum Align { Left, Centre, Baseline } align = Left;
  std::string text;
  int underline = -1;   // byte index of the character to underline
  bool label = false;   // a button's label
};
struct Canvas {
  OLMWindow *window = nullptr;
  std::vector<DrawOp> ops;
  void fill(Rect r, Rgb c);
  void text(Rect r, DrawOp::Align align, const std::string &t, Rgb fg, Rgb bg, int underline = -1);
};
// Starts painting (erasing the background first when needed) and clears the need to paint.
Canvas begin_paint(OLMWindow *window);
void end_paint(Canvas &canvas);

// Message box flags and answers: OLM_ID* answers.
inline constexpr uint32_t kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 3, kBoxYesNo = 4,
                          kBoxButtonsMask = 0xF;
inline constexpr uint32_t kBoxIconError = 0x10, kBoxIconQuestion = 0x20, kBoxIconWarning = 0x30,
                          kBoxIconInformation = 0x40, kBoxIconMask = 0xF0;
inline constexpr uint32_t kBoxDefault2 = 0x100, kBoxDefault3 = 0x200, kBoxDefaultMask = 0xF00;
// Shows a box over owner (null: none) on the owner's thread and gives the button pressed.
int message_box(OLMWindow *owner, const std::string &text, const std::string &caption,
                uint32_t flags);
// Whether the user can press buttons and close windows (false on the console).
bool interactive();

}  // namespace zwin

#endif
