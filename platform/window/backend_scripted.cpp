// The scripted backend.
#include "platform/window/backend_scripted.h"

namespace zwin {

namespace {

// Set by install and cleared by the installed instance's destructor; every operation below
// dereferences it, so they may run only while a backend is installed.
ScriptedBackend *g_scripted = nullptr;

struct Native {
  OLMWindow *window;
};

// Callers hold g_scripted->lock; the window is expected to have a record from create, as
// operator[] would otherwise insert an empty one.
ScriptedBackend::Shown &record(void *native) {
  return g_scripted->windows[static_cast<Native *>(native)->window];
}

void screen(int32_t *w, int32_t *h) {
  std::lock_guard<std::mutex> g(g_scripted->lock);
  *w = g_scripted->screen_w;
  *h = g_scripted->screen_h;
}

void *create(OLMWindow *window, const std::string &title, Rect client, const char *) {
  std::lock_guard<std::mutex> g(g_scripted->lock);
  ScriptedBackend::Shown s;
  s.title = title;
  s.client = client;
  // Assignment replaces any older record under the same pointer, so a window at a reused address
  // starts with fresh counts.
  g_scripted->windows[window] = s;
  return new Native{window};
}

void destroy(void *native) {
  {
    std::lock_guard<std::mutex> g(g_scripted->lock);
    // The record stays in the map marked destroyed, so a test can still inspect it afterwards.
    record(native).destroyed = true;
  }
  delete static_cast<Native *>(native);
}

void show(void *native, Shown state) {
  std::lock_guard<std::mutex> g(g_scripted->lock);
  record(native).state = state;
}

void raise(void *) {}

void set_title(void *native, const std::string &title) {
  std::lock_guard<std::mutex> g(g_scripted->lock);
  record(native).title = title;
}

void move(void *native, int32_t x, int32_t y) {
  std::lock_guard<std::mutex> g(g_scripted->lock);
  record(native).client.x = x;
  record(native).client.y = y;
}

void present(void *native, const std::vector<DrawOp> &ops, Rect) {
  {
    std::lock_guard<std::mutex> g(g_scripted->lock);
    record(native).ops = ops;
    record(native).presents++;
  }
  // Called outside the lock: the callback may call shown or texts, which take the same
  // non-recursive mutex.
  if (g_scripted->on_present) g_scripted->on_present(static_cast<Native *>(native)->window);
}

int message_box(OLMWindow *owner, void *, const BoxSpec &spec) {
  ScriptedBackend::Box box{spec.text, spec.caption, spec.buttons,
                           spec.buttons[spec.default_index], spec.icon, owner,
                           std::this_thread::get_id()};
  // Runs before the lock and before an answer is taken, so the callback can queue answer() for
  // this very box.
  if (g_scripted->on_box) g_scripted->on_box(box);
  std::lock_guard<std::mutex> g(g_scripted->lock);
  g_scripted->asked.push_back(box);
  if (g_scripted->answers.empty()) return box.default_answer;
  int a = g_scripted->answers.front();
  g_scripted->answers.pop_front();
  return a;
}

void pump() {
  std::deque<ScriptedBackend::Event> events;
  {
    std::lock_guard<std::mutex> g(g_scripted->lock);
    // Events are swapped out under the lock and handled without it; events queued meanwhile wait
    // for the next pump.
    events.swap(g_scripted->events);
  }
  for (const ScriptedBackend::Event &e : events) {
    switch (e.kind) {
      case ScriptedBackend::Event::Click: {
        OLMWindow *b = get_item(e.window, e.value);
        Rect r = window_rect(b);
        // A click presses and releases at the control's centre; a rectangle at x 10 and 80 wide is
        // hit at x 50.
        input_mouse(e.window, r.x + r.w / 2, r.y + r.h / 2, true);
        input_mouse(e.window, r.x + r.w / 2, r.y + r.h / 2, false);
        break;
      }
      case ScriptedBackend::Event::Key:
        input_key(e.window, e.value, true, e.shift, false);
        input_key(e.window, e.value, false, e.shift, false);
        break;
      case ScriptedBackend::Event::Command:
        input_sys_command(e.window, uint32_t(e.value));
        break;
    }
  }
}

}  // namespace

// wait and wake are null, so the layer does its own waiting while this backend is in force.
ScriptedBackend::ScriptedBackend()
    : ops{"scripted", true, screen, create, destroy, show, raise, set_title, move, present,
          message_box, pump, nullptr, nullptr} {}

ScriptedBackend::~ScriptedBackend() {
  // Only the installed instance uninstalls, and the next use chooses SDL or the console again.
  if (g_scripted == this) {
    set_backend(nullptr);
    g_scripted = nullptr;
  }
}

void ScriptedBackend::install() {
  // g_scripted is set before the table becomes reachable through set_backend.
  g_scripted = this;
  set_backend(&ops);
}

void ScriptedBackend::set_screen(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> g(lock);
  screen_w = width;
  screen_h = height;
}

void ScriptedBackend::click(OLMWindow *top, int32_t control_id) {
  {
    std::lock_guard<std::mutex> g(lock);
    events.push_back({Event::Click, top, control_id, false});
  }
  // Wakes the threads with windows so that one of them pumps the queued event.
  input_pending();
}

void ScriptedBackend::key(OLMWindow *top, int k, bool shift) {
  {
    std::lock_guard<std::mutex> g(lock);
    events.push_back({Event::Key, top, k, shift});
  }
  input_pending();
}

void ScriptedBackend::sys_command(OLMWindow *top, uint32_t command) {
  {
    std::lock_guard<std::mutex> g(lock);
    events.push_back({Event::Command, top, int32_t(command), false});
  }
  input_pending();
}

void ScriptedBackend::answer(int a) {
  std::lock_guard<std::mutex> g(lock);
  answers.push_back(a);
}

std::vector<ScriptedBackend::Box> ScriptedBackend::boxes() {
  std::lock_guard<std::mutex> g(lock);
  return asked;
}

ScriptedBackend::Shown ScriptedBackend::shown(OLMWindow *top) {
  std::lock_guard<std::mutex> g(lock);
  auto it = windows.find(top);
  // An unknown window gives a default record: hidden, with no operations.
  return it == windows.end() ? Shown{} : it->second;
}

std::vector<std::string> ScriptedBackend::texts(OLMWindow *top) {
  std::vector<std::string> out;
  // Label texts are included too, so the list matches the paint's full drawing order.
  for (const DrawOp &op : shown(top).ops)
    if (op.kind == DrawOp::Text) out.push_back(op.text);
  return out;
}

}  // namespace zwin
