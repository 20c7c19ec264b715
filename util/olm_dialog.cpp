// The worker dialog.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "util/olm_dialog.h"
#include "util/text_internal.h"

namespace {

// Captions are cut to at most this many bytes, with the cut length taken from
// olm_text::utf8_cut_len.
constexpr size_t kCaptionMax = 255;
const zwin::Rgb kButtonFace{192, 192, 192};

// Shared by the dialog's thread and the worker's.
struct DialogState {
  std::atomic<const OLMModule *> instance{nullptr};
  std::atomic<OLMWindow *> parent{nullptr};
  std::atomic<int32_t> auto_close{0};
  std::atomic<OLMDialogCommand> command{nullptr};
  std::atomic<OLMWindow *> dialog{nullptr};
  // Stays 0 while the worker runs, which makes closing the window and ending the session go
  // through the command callback as Cancel instead.
  std::atomic<int32_t> finished{0};
  // Starts at 1, but run_worker stores the worker's result before OLMDialogInit reads it back.
  std::atomic<int32_t> result{1};
  std::atomic<OLMDialogTimer> timer{nullptr};
  std::atomic<OLMDialogFilter> filter{nullptr};
  std::mutex caption_lock;
  std::string caption;
};
// There is one state for the whole module, so only one worker dialog can be running at a time, and
// each OLMDialogInit overwrites the state of the last one.
DialogState g;

std::string caption() {
  std::lock_guard<std::mutex> lock(g.caption_lock);
  return g.caption;
}

// Without a command callback the answer is 0, so any button then destroys the dialog.
int32_t run_command(uint32_t id, OLMWindow *w) {
  OLMDialogCommand c = g.command.load();
  return c ? c(id, w) : 0;
}

// Beside the parent: centred over a wide one, else overlapping its right edge by 20 pixels;
// kept on the screen.
void place(OLMWindow *w) {
  OLMWindow *parent = g.parent.load();
  if (!parent || zwin::is_receiver(parent) || !zwin::is_window(parent)) return;
  zwin::Rect d = zwin::window_rect(w), p = zwin::window_rect(parent);
  zwin::Metrics m = zwin::metrics();
  // A parent 900 wide with a dialog 400 wide gives 900 > 600, so the dialog is centred at p.x +
  // 250; a parent 500 wide gives x = p.x + 480.
  int32_t x = p.w > d.w * 3 / 2 ? p.x + (p.w - d.w) / 2 : p.x + p.w - 20;
  int32_t y = p.y + (p.h - d.h) / 2;
  if (x + d.w > m.screen_w) x = m.screen_w - d.w;
  if (y + d.h > m.screen_h) y = m.screen_h - d.h;
  // Nor off its left or top edge, where the title bar could not be reached.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  zwin::move_window(w, x, y);
}

void focus_first_button(OLMWindow *w) {
  std::vector<OLMWindow *> children = zwin::children_of(w);
  for (OLMWindow *c : children)
    if (zwin::is_default_button(c)) return zwin::set_focus(c);
  if (!children.empty()) zwin::set_focus(children.front());
}

intptr_t dialog_proc(OLMWindow *w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The filter runs before any handling here, so a nonzero answer from it also suppresses the
  // close, destroy and worker-ended handling below.
  if (OLMDialogFilter f = g.filter.load())
    if (intptr_t r = f(w, message, wparam, lparam)) return r;
  switch (message) {
    case OLM_WM_CREATE:
      place(w);
      break;
    // The quit message ends the message loop in OLMDialogInit, and the null store tells run_worker
    // and box() that the dialog is gone.
    case OLM_WM_DESTROY:
      zwin::post_quit(0);
      g.dialog.store(nullptr);
      return 0;
    case OLM_WM_SETFOCUS:
      focus_first_button(w);
      break;
    case OLM_WM_CLOSE:
      // Once the worker has finished, closing goes on to the default handling; until then Cancel
      // is passed to the callback and 1 is returned without the default handling.
      if (g.finished.load()) break;
      run_command(OLM_IDCANCEL, w);
      return 1;
    case OLM_WM_QUERYENDSESSION:
      if (g.finished.load()) return 1;
      // Ending the session is allowed only when the callback answers Cancel with 0.
      return run_command(OLM_IDCANCEL, w) == 0 ? 1 : 0;
    case OLM_WM_COMMAND:
      // The command id is the low 16 bits of wparam, and a 0 answer from the callback destroys the
      // dialog.
      if (run_command(uint32_t(wparam & 0xFFFF), w) == 0) zwin::destroy_window(w);
      return 0;
    case OLM_WM_TIMER:
      if (OLMDialogTimer t = g.timer.load()) t(w);
      break;
    case OLM_WM_WORKER_ENDED:
      // Without a user who can close it (on the console) the dialog closes by itself.
      if (g.auto_close.load() || !zwin::interactive())
        zwin::destroy_window(w);
      else
        zwin::set_focus(reinterpret_cast<OLMWindow *>(wparam));
      break;
    default:
      break;
  }
  return zwin::def_window_proc(w, message, wparam, lparam);
}

void run_worker(OLMDialogWorker worker, void *user, OLMWindow *dialog,
                std::atomic<bool> *returned) {
  // A null worker counts as result 0, so the dialog stays open showing "&Done".
  int32_t result = worker ? worker(user, dialog) : 0;
  g.result.store(result);
  if (g.dialog.load()) {
    if (result) {
      g.auto_close.store(1);
    } else {
      zwin::set_text(zwin::get_item(dialog, OLM_IDCANCEL), "&Done");
      zwin::set_text(dialog, caption() + " - Done!");
    }
    // Finished before the dialog hears of it, so that its closing is no longer refused.
    g.finished.store(1);
    zwin::post_message(dialog, OLM_WM_WORKER_ENDED, reinterpret_cast<uintptr_t>(dialog), 0);
  }
  // This is stored again for the case where the dialog was already gone and the block above was
  // skipped.
  g.finished.store(1);
  returned->store(true);
}

int32_t box(const char *text, uint32_t flags) {
  // Boxes hang on the dialog while it exists, and on the parent once it is gone.
  OLMWindow *owner = g.dialog.load();
  if (!owner) owner = g.parent.load();
  return zwin::message_box(owner, text ? text : "", caption(), flags);
}

}  // namespace

int32_t OLMDialogInit(const OLMModule *instance, OLMWindow *parent, void *user,
                      int32_t show_command, int32_t auto_close, OLMDialogWorker worker,
                      OLMDialogCommand command) {
  g.instance.store(instance);
  g.parent.store(parent);
  g.auto_close.store(auto_close);
  g.command.store(command);
  zwin::register_class(instance, "OLMClass", dialog_proc, &kButtonFace); // may exist already
  OLMWindow *dialog = zwin::create_dialog(instance, "OLMDialog");
  if (!dialog) {
    zwin::message_box(parent, "Couldn't create window.", "",
                      zwin::kBoxOk | zwin::kBoxIconInformation);
    return 0;
  }
  g.dialog.store(dialog);
  {
    std::string title = zwin::get_text(dialog);
    std::lock_guard<std::mutex> lock(g.caption_lock);
    g.caption = title.substr(0, olm_text::utf8_cut_len(title.c_str(), kCaptionMax));
  }
  zwin::show_window(dialog, show_command);
  zwin::update_window(dialog);
  zwin::set_focus(dialog);
  // This is reset before the worker starts, so closing the window is refused during the run even
  // after an earlier dialog has finished.
  g.finished.store(0);
  std::atomic<bool> returned{false};
  std::thread thread(run_worker, worker, user, dialog, &returned);
  zwin::Msg m;
  // The loop runs until the quit message posted on WM_DESTROY; messages that is_dialog_message
  // takes for the dialog are not dispatched a second time.
  while (zwin::get_message(&m)) {
    OLMWindow *d = g.dialog.load();
    if (d && zwin::is_dialog_message(d, m)) continue;
    zwin::dispatch_message(m);
  }
  // The dialog is gone; wait for the worker, still carrying out what it asks of this thread.
  while (!returned.load()) zwin::serve_calls(20);
  thread.join();
  return g.result.load();
}

int32_t OLMDialogAsk(const char *text, uint32_t flags) {
  // For example, flags 34 give a low value of 2 and a high part of 32, so Yes/No/Cancel with
  // Cancel as the default; flags 0 give Yes/No with No as the default.
  uint32_t low = flags & 31;
  uint32_t mb = (flags & ~31u) == 32 ? zwin::kBoxYesNoCancel : zwin::kBoxYesNo;
  mb |= zwin::kBoxIconQuestion;
  mb |= low == 0 ? zwin::kBoxDefault2 : low == 2 ? zwin::kBoxDefault3 : 0;
  int answer = box(text, mb);
  // Any answer other than Yes or No, such as closing the box, counts as 2.
  return answer == OLM_IDYES ? 1 : answer == OLM_IDNO ? 0 : 2;
}

int32_t OLMDialogMessage(const char *text, uint32_t flags) {
  uint32_t mb = (flags & ~31u) == 32 ? zwin::kBoxOkCancel : zwin::kBoxOk;
  mb |= zwin::kBoxIconInformation;
  if ((flags & 31) == 2) mb |= zwin::kBoxDefault2;
  return box(text, mb) == OLM_IDOK ? 0 : 2;
}

uintptr_t OLMDialogSetTimer(OLMDialogTimer timer, uint32_t period_ms) {
  g.timer.store(timer);
  // The timer id is always 1; WM_TIMER calls whichever callback g.timer holds at that moment.
  return zwin::set_timer(g.dialog.load(), 1, period_ms);
}

OLMDialogFilter OLMDialogSetFilter(OLMDialogFilter filter) {
  g.filter.store(filter);
  return filter;
}
