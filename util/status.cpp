// The status window.
#include <cstring>
#include <string>

#include "platform/window/window.h"
#include "util/olm_status.h"
#include "util/status_internal.h"
#include "util/text_internal.h"

namespace {

constexpr size_t kField = 96; // the stored texts hold 95 bytes and their terminator

// One record shared by every function below; StatusCheck and StatusClose set window and button to
// null once a quit message arrives, and the other functions test window before using it.
struct StatusWindowState {
  const OLMModule *instance = nullptr;
  OLMWindow *log = nullptr; // the window of the log receiver
  uint8_t auto_close = 0;
  OLMWindow *window = nullptr;
  OLMWindow *button = nullptr;
  std::string class_name;
  zwin::Rect client;
  char second_line[kField] = "";
  char status[kField] = "";
  OLMCancelCallback cancel = nullptr;
  // Once 1, StatusDoCancel returns 1 without asking again; StatusOpen resets it and StatusClose
  // sets it while waiting.
  uint8_t cancelled = 0;
  uint8_t attempts = 0; // presses of the button and closing attempts
};
StatusWindowState g;

// A null text is stored as empty; utf8_cut_len gets a limit of 95 bytes, and the terminator goes
// right after the bytes copied.
void store(char (&field)[kField], const char *text) {
  if (!text) text = "";
  size_t n = olm_text::utf8_cut_len(text, kField - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

// Appends to a stored text, cut like it.
void append(char (&field)[kField], const char *text) {
  // Joined in a std::string first because the field may already be full; store then cuts the
  // result again, e.g. "Do you want to cancel?" becomes "Do you want to cancel? Yes.".
  std::string joined = std::string(field) + text;
  store(field, joined.c_str());
}

std::string title() { return g.window ? zwin::get_text(g.window) : std::string(); }

bool visible() { return g.window && zwin::is_visible(g.window); }

// After a box: the window, when shown, keeps its button focused and shows its new text.
void refresh() {
  if (!visible()) return;
  zwin::set_focus(g.button);
  zwin::invalidate(g.window);
  zwin::update_window(g.window);
}

// no_default adds kBoxDefault2, making No the default button; any answer other than OLM_IDYES,
// such as a dismissed box, counts as No, and the answer is appended to the shown status.
uint8_t ask_yes_no(const char *question, bool no_default) {
  uint32_t flags = zwin::kBoxYesNo | zwin::kBoxIconQuestion | (no_default ? zwin::kBoxDefault2 : 0);
  int answer = zwin::message_box(StatusGetHWND(), question, title(), flags);
  append(g.status, answer == OLM_IDYES ? " Yes." : " No.");
  refresh();
  return answer == OLM_IDYES;
}

int32_t message(const char *text, const std::string &caption, uint8_t error) {
  uint32_t flags = zwin::kBoxOk | (error ? zwin::kBoxIconError : zwin::kBoxIconInformation);
  zwin::message_box(StatusGetHWND(), text ? text : "", caption, flags);
  if (visible()) {
    zwin::activate(g.window);
    zwin::set_focus(g.button);
    zwin::update_window(g.window);
  }
  // Pumps pending messages and passes on 1 when a quit message came while the box was up.
  return StatusCheck();
}

void paint(OLMWindow *w) {
  zwin::Canvas c = zwin::begin_paint(w);
  const zwin::Rgb black{0, 0, 0};
  c.fill(g.client, zwin::kLightGrey);
  // Both texts are drawn at half the client width; for a client of 400 by 189 the status baseline
  // is at y 56 and the second line's at y 173.
  c.text({g.client.w / 2, g.client.h * 8 / 27, 0, 0}, zwin::DrawOp::Baseline, g.status, black,
         zwin::kLightGrey);
  c.text({g.client.w / 2, g.client.h * 11 / 12, 0, 0}, zwin::DrawOp::Baseline, g.second_line,
         black, zwin::kLightGrey);
  zwin::end_paint(c);
}

void destroy_window() {
  zwin::destroy_window(g.button);
  zwin::destroy_window(g.window);
}

intptr_t status_proc(OLMWindow *w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    // The quit message posted here is what StatusCheck and StatusClose take as the window being
    // gone.
    case OLM_WM_DESTROY:
      zwin::post_quit(0);
      return 0;
    case OLM_WM_SETFOCUS:
      if (g.button) zwin::set_focus(g.button);
      return 0;
    case OLM_WM_PAINT:
      paint(w);
      return 0;
    case OLM_WM_CLOSE:
      // The window is destroyed only when cancelling is confirmed, or was already confirmed.
      if (StatusDoCancel()) {
        zwin::destroy_window(g.button);
        zwin::destroy_window(w);
      }
      return 0;
    case OLM_WM_QUERYENDSESSION:
      // Ending the session is allowed only when the operation is, or now becomes, cancelled.
      return StatusDoCancel();
    case OLM_WM_ERASEBKGND:
      return 1; // the paint fills the background
    case OLM_WM_COMMAND:
      // Every command goes here, so each button press counts as an attempt.
      StatusDoCancel();
      return 0;
    case OLM_WM_SYSCOMMAND: {
      // The low four bits of a system command are masked off before comparing.
      uint32_t command = uint32_t(wparam) & 0xFFF0;
      if (command == OLM_SC_MINIMIZE) {
        zwin::enable_menu_item(w, 0, true);
        zwin::enable_menu_item(w, 3, false);
      } else if (command == OLM_SC_RESTORE) {
        if (g.log) zwin::send_message(g.log, OLM_LOG_RESTORE, 0, 0);
        zwin::enable_menu_item(w, 0, false);
        zwin::enable_menu_item(w, 3, true);
      }
      // Passed on after the menu change, so the window still minimises or restores.
      return zwin::def_window_proc(w, message, wparam, lparam);
    }
    default:
      return zwin::def_window_proc(w, message, wparam, lparam);
  }
}

}  // namespace

std::string status_class_name(uintptr_t instance) {
  std::string name = "OLMSTATUS";
  // For an instance 0x1234ABCD the groups A, B, C, D give "OLMSTATUSKLMN".
  for (int shift = 12; shift >= 0; shift -= 4) name += char('A' + ((instance >> shift) & 0xF));
  return name;
}

// Must come before StatusOpen, which registers its class with g.instance.
void StatusInit(const OLMModule *instance, const OLMLogWindow *log_window, uint8_t auto_close) {
  g.instance = instance;
  g.log = zwin::receiver_window(log_window);
  g.auto_close = auto_close;
}

int32_t StatusOpen(const char *title_text, const char *second_line, OLMCancelCallback cancel) {
  std::string class_name = status_class_name(reinterpret_cast<uintptr_t>(g.instance));
  if (!zwin::register_class(g.instance, class_name, status_proc, nullptr)) return 0;
  // Stored once the class is ours: an open that fails leaves an open window as it was.
  g.class_name = class_name;
  g.cancel = cancel;
  store(g.second_line, second_line);
  zwin::Metrics m = zwin::metrics();
  // With 18-pixel caption buttons and a 23-pixel caption this gives 576 by 161, centred on the
  // screen.
  int32_t width = m.caption_button_w * 32, height = m.caption_h * 7;
  zwin::Rect outer{(m.screen_w - width) / 2, (m.screen_h - height) / 2, width, height};
  g.window = zwin::create_window(g.instance, g.class_name, title_text ? title_text : "", outer, true);
  if (!g.window) {
    // Free the class again, or every later StatusOpen would fail to register it.
    zwin::unregister_class(g.instance, g.class_name);
    return 0;
  }
  // The button spans 7/16 to 9/16 of the width, so it sits centred: at width 576, x 252 and width
  // 72.
  g.button = zwin::create_control(g.window, zwin::Control::Button, OLM_IDCANCEL, "&Cancel",
                                  {width * 7 / 16, height * 8 / 21, width / 8, height / 5}, true);
  g.client = zwin::client_rect(g.window);
  g.cancelled = 0; // a new operation: its Cancel asks again
  for (int item : {0, 2, 4}) zwin::enable_menu_item(g.window, item, false);
  for (int item : {1, 3}) zwin::enable_menu_item(g.window, item, true);
  store(g.status, "Loading...");
  StatusCheck();
  zwin::set_focus(g.button);
  return 1;
}

void StatusSet(const char *text) {
  if (!g.window) return;
  // Shown only the first time (neither visible nor minimised), so a window the user minimised
  // stays minimised.
  if (!zwin::is_visible(g.window) && !zwin::is_minimised(g.window)) {
    StatusCheck();
    zwin::show_window(g.window, OLM_SW_SHOWNORMAL);
    zwin::activate(g.window);
    StatusCheck();
  }
  store(g.status, text);
  // The repaint happens when StatusCheck dispatches the paint message.
  zwin::invalidate(g.window);
  StatusCheck();
}

int32_t StatusMessage(const char *text, uint8_t error) { return message(text, title(), error); }

int32_t StatusMessageTitle(const char *text, const char *caption, uint8_t error) {
  return message(text, caption ? caption : "", error);
}

uint8_t StatusAsk(const char *question, uint8_t no_default) {
  store(g.status, question);
  uint8_t yes = ask_yes_no(question ? question : "", no_default != 0);
  StatusCheck();
  return yes;
}

// Never blocks; keyboard navigation messages are taken by is_dialog_message and not dispatched
// again.
int32_t StatusCheck(void) {
  zwin::Msg m;
  while (zwin::peek_message(&m)) {
    if (m.message == OLM_WM_QUIT) {
      g.window = g.button = nullptr;
      return 1;
    }
    if (g.window && zwin::is_dialog_message(g.window, m)) continue;
    zwin::dispatch_message(m);
  }
  return 0;
}

uint8_t StatusDoCancel(void) {
  // Counted even when already cancelled, which is how StatusClose learns that Done was pressed.
  ++g.attempts;
  if (g.cancelled) return g.cancelled;
  store(g.status, "Do you want to cancel?");
  uint8_t yes = ask_yes_no(g.status, true);
  StatusCheck();
  if (!yes) return g.cancelled;
  g.cancelled = 1;
  // Called at most once per StatusOpen, since cancelled stays 1 until the next open.
  if (g.cancel) g.cancel();
  return g.cancelled;
}

// Boxes are owned by the status window only while it is shown, otherwise by the log window, which
// may be null.
OLMWindow *StatusGetHWND(void) { return visible() ? g.window : g.log; }

int32_t StatusClose(int32_t wait) {
  if (g.window) {
    if (g.log) {
      // For example "Copy - a.zuv\r\n  Loading..."; the size sent includes the terminator.
      std::string text = title() + " - " + g.second_line + "\r\n  " + g.status;
      zwin::CopyData data{OLM_LOG_STATUS, uint32_t(text.size() + 1), text.c_str()};
      zwin::send_message(g.log, OLM_WM_COPYDATA, reinterpret_cast<uintptr_t>(g.window),
                         reinterpret_cast<intptr_t>(&data));
    }
    // Only a user who can press the button is waited for.
    bool waiting = !g.auto_close && wait && visible() && zwin::interactive();
    uint8_t noted = g.attempts;
    if (waiting) {
      // A press of Done or a close then returns 1 at once without asking, and only raises
      // attempts.
      g.cancelled = 1;
      zwin::set_text(g.button, "&Done");
    } else {
      destroy_window();
    }
    // While waiting this blocks for each message; otherwise it drains what is pending after the
    // destroy, stopping when the queue is empty or the quit message arrives.
    while (g.window) {
      zwin::Msg m;
      if (waiting) {
        zwin::get_message(&m);
      } else if (!zwin::peek_message(&m)) {
        g.window = g.button = nullptr;
        break;
      }
      if (m.message == OLM_WM_QUIT) {
        g.window = g.button = nullptr;
        break;
      }
      if (!zwin::is_dialog_message(g.window, m)) zwin::dispatch_message(m);
      if (waiting && g.attempts != noted) {
        waiting = false;
        destroy_window();
      }
    }
  }
  // 1 when the class registered by StatusOpen could be unregistered.
  return zwin::unregister_class(g.instance, g.class_name) ? 1 : 0;
}
