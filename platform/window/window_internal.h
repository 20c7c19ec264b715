// The window layer's own records, shared by its sources.
#ifndef ZUVO_PLATFORM_WINDOW_WINDOW_INTERNAL_H
#define ZUVO_PLATFORM_WINDOW_WINDOW_INTERNAL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/window.h"

namespace zwin {

// A call that another thread asked this thread to carry out; done and result are guarded by
// the waiting thread's queue lock.
struct Queue;
struct Call {
  std::function<intptr_t()> fn;
  std::shared_ptr<Queue> waiter;
  bool done = false;
  intptr_t result = 0;
};

// A thread's messages.
struct Queue {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<Msg> posted;
  std::deque<Msg> input; // from the backend: taken after the posted messages
  std::deque<std::shared_ptr<Call>> calls;
  uint64_t signal = 0; // goes up at every post, call and wake
  bool quit = false;
  int quit_code = 0;
  bool alive = true;
};

struct Timer {
  uintptr_t id;
  uint32_t period;
  uint32_t due; // tick count
};

struct Window {
  enum Kind { Top, Button, Text, Receiver } kind = Top;
  OLMWindow *handle = nullptr;
  std::shared_ptr<Queue> queue; // the owning thread's (none for receivers)
  const OLMModule *module = nullptr;
  std::string class_name;
  Proc proc = nullptr;
  bool has_background = false;
  Rgb background;
  std::string text;
  Rect rect; // tops: outer rectangle on the screen; controls: in the parent's client area
  bool visible = false, minimised = false, minimise_box = false;
  bool dirty = false, erase = false;
  bool destroying = false; // inside destroy_window
  OLMWindow *parent = nullptr;
  std::vector<OLMWindow *> children;
  OLMWindow *focus = nullptr, *capture = nullptr;
  int32_t id = 0;
  bool default_button = false, pressed = false;
  bool menu[5] = {true, true, true, true, true};
  std::vector<Timer> timers;
  const OLMLogWindow *receiver = nullptr;
  void *native = nullptr; // the backend's, touched on the owning thread only
};

// Every window and class is guarded by this one lock, held briefly and never across a window
// procedure or a backend call.
std::mutex &state_lock();
// The live window of a handle (null when destroyed); call with state_lock held.
Window *find(OLMWindow *handle);
// Every window, oldest first; call with state_lock held.
std::vector<Window *> all_windows();
// The top-level window of a window (itself for tops); call with state_lock held.
Window *top_of(Window *w);
// This thread's queue, made at first use.
std::shared_ptr<Queue> this_queue();
// The queue of the thread that made the first window (where unowned boxes are shown).
std::shared_ptr<Queue> ui_queue();
void set_ui_queue(const std::shared_ptr<Queue> &queue);
// Runs fn on the thread of queue (at once when that is this thread) and gives its result;
// 0 when that thread has ended.
intptr_t call_on(const std::shared_ptr<Queue> &queue, std::function<intptr_t()> fn);
// The queue that owns a window (null for receivers and destroyed windows).
std::shared_ptr<Queue> owner_queue(OLMWindow *handle);
// Queues input from the backend for a window (keys: for its top-level window).
bool post_input(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Wakes the thread of queue.
void wake(Queue &queue);

// Built-in window procedures.
intptr_t button_proc(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t receiver_proc(OLMWindow *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The drawing operations of a window's controls; call with state_lock held.
void draw_controls(Window *top, std::vector<DrawOp> &ops);

// The client area's position on the screen.
Rect client_on_screen(const Rect &outer);

}  // namespace zwin

#endif
