// Message queues: posting, sending across threads, taking messages (with painting and timers)
// and the default processing.
#include <chrono>

#include "platform/clock/clock.h"
#include "platform/window/window_internal.h"

namespace zwin {

namespace {

// A thread's queue lives as long as the thread; calls still waiting for it when it ends are
// answered with 0.
void complete(const std::shared_ptr<Call> &c, intptr_t result) {
  {
    // The result is set under the waiter's lock, the same lock call_on checks done under, so the
    // waiter cannot miss it between its check and its wait.
    std::lock_guard<std::mutex> g(c->waiter->lock);
    c->result = result;
    c->done = true;
  }
  c->waiter->cv.notify_all();
}

// Dies with its thread. Marking the queue dead makes enqueue and call_on refuse it, and completing
// the pending calls with 0 lets their callers return.
struct Holder {
  std::shared_ptr<Queue> queue;
  ~Holder() {
    if (!queue) return;
    std::deque<std::shared_ptr<Call>> pending;
    {
      std::lock_guard<std::mutex> g(queue->lock);
      queue->alive = false;
      // The calls are taken out under the lock and completed after it, since complete locks each
      // waiter's own queue.
      pending.swap(queue->calls);
    }
    for (auto &c : pending) complete(c, 0);
  }
};
thread_local Holder t_holder;

std::mutex g_ui_lock;
// Kept weak so that ui_queue gives null once no one holds the first window's queue any more.
std::weak_ptr<Queue> g_ui;

// Notifying the condition variable cannot end a wait inside the backend, so the backend gets its
// own wake.
void backend_wake() {
  if (const Backend *b = current_backend(); b->wake) b->wake();
}

void run_calls(Queue &q) {
  for (;;) {
    std::shared_ptr<Call> c;
    {
      std::lock_guard<std::mutex> g(q.lock);
      // One call at a time, each run without the lock, so a call may itself post to this queue or
      // make calls.
      if (q.calls.empty()) return;
      c = q.calls.front();
      q.calls.pop_front();
    }
    complete(c, c->fn());
  }
}

}  // namespace

std::shared_ptr<Queue> this_queue() {
  // Each thread gets its queue the first time it asks.
  if (!t_holder.queue) t_holder.queue = std::make_shared<Queue>();
  return t_holder.queue;
}

std::shared_ptr<Queue> ui_queue() {
  std::lock_guard<std::mutex> g(g_ui_lock);
  std::shared_ptr<Queue> q = g_ui.lock();
  if (q) {
    std::lock_guard<std::mutex> g2(q->lock);
    // A queue whose thread has ended counts as no UI queue.
    if (!q->alive) return nullptr;
  }
  return q;
}

void set_ui_queue(const std::shared_ptr<Queue> &queue) {
  std::lock_guard<std::mutex> g(g_ui_lock);
  g_ui = queue;
}

void wake(Queue &q) {
  {
    std::lock_guard<std::mutex> g(q.lock);
    // signal counts wakes. A waiter compares it with the value it saw before waiting, so a wake
    // between its check and its wait is not lost.
    ++q.signal;
  }
  q.cv.notify_all();
  backend_wake();
}

intptr_t call_on(const std::shared_ptr<Queue> &q, std::function<intptr_t()> fn) {
  std::shared_ptr<Queue> me = this_queue();
  // With no target, or this thread as the target, fn runs at once. A dead target gives 0, the same
  // as fn returning 0.
  if (!q || q == me) return fn();
  auto c = std::make_shared<Call>();
  c->fn = std::move(fn);
  c->waiter = me;
  {
    std::lock_guard<std::mutex> g(q->lock);
    if (!q->alive) return 0;
    q->calls.push_back(c);
    ++q->signal;
  }
  q->cv.notify_all();
  backend_wake();
  // While waiting, carry out the calls that others make on this thread, so that two threads
  // calling each other do not wait for ever.
  for (;;) {
    run_calls(*me);
    std::unique_lock<std::mutex> lk(me->lock);
    if (c->done) return c->result;
    // The wait also ends when a call arrives for this thread, which the loop then runs.
    me->cv.wait_for(lk, std::chrono::milliseconds(100),
                    [&] { return c->done || !me->calls.empty(); });
    if (c->done) return c->result;
  }
}

void serve_calls(int wait_ms) {
  std::shared_ptr<Queue> me = this_queue();
  run_calls(*me);
  std::unique_lock<std::mutex> lk(me->lock);
  // Calls are run before and after the wait, which lasts at most wait_ms.
  uint64_t seen = me->signal;
  me->cv.wait_for(lk, std::chrono::milliseconds(wait_ms),
                  [&] { return me->signal != seen || !me->calls.empty(); });
  lk.unlock();
  run_calls(*me);
}

namespace {

// Adds a message to one of the queue's lists and wakes its thread.
bool enqueue(const std::shared_ptr<Queue> &q, std::deque<Msg> Queue::*list, const Msg &m) {
  // A null queue or an ended thread drops the message and gives false.
  if (!q) return false;
  {
    std::lock_guard<std::mutex> g(q->lock);
    if (!q->alive) return false;
    ((*q).*list).push_back(m);
    ++q->signal;
  }
  q->cv.notify_all();
  backend_wake();
  return true;
}

}  // namespace

bool post_message(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // A null window posts to the calling thread's own queue.
  return enqueue(h ? owner_queue(h) : this_queue(), &Queue::posted, {h, message, wparam, lparam});
}

bool post_input(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return enqueue(owner_queue(h), &Queue::input, {h, message, wparam, lparam});
}

void post_quit(int code) {
  std::shared_ptr<Queue> q = this_queue();
  std::lock_guard<std::mutex> g(q->lock);
  // Quit is a flag rather than a message. next_message hands it out only after posted messages and
  // input are gone, and a second call just replaces the code.
  q->quit = true;
  q->quit_code = code;
  ++q->signal;
}

intptr_t send_message(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Proc proc;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w) return 0;
    proc = w->proc;
    q = w->queue;
  }
  // Runs directly on the owner's thread, or for a window without a queue. Otherwise call_on runs
  // send_message again on the owner's thread, where it takes this direct path.
  if (!q || q == this_queue()) return proc(h, message, wparam, lparam);
  return call_on(q, [=] { return send_message(h, message, wparam, lparam); });
}

intptr_t dispatch_message(const Msg &m) {
  return m.window ? send_message(m.window, m.message, m.wparam, m.lparam) : 0;
}

namespace {

// WM_PAINT for the oldest visible window of this thread that needs painting.
bool take_paint(const std::shared_ptr<Queue> &q, Msg *msg) {
  std::lock_guard<std::mutex> g(state_lock());
  for (Window *w : all_windows())
    if (w->kind == Window::Top && w->queue == q && w->dirty && w->visible && !w->minimised) {
      *msg = {w->handle, OLM_WM_PAINT, 0, 0};
      return true;
    }
  return false;
}

// WM_TIMER for the first timer due; otherwise the time until the next one (at most *wait_ms).
bool take_timer(const std::shared_ptr<Queue> &q, Msg *msg, uint32_t *wait_ms) {
  std::lock_guard<std::mutex> g(state_lock());
  uint32_t now = zuvo_tick_count();
  for (Window *w : all_windows()) {
    if (w->queue != q) continue;
    for (Timer &t : w->timers) {
      // The signed difference keeps the comparison right across the wrap of the tick count: due 5
      // against now 0xFFFFFFF0 gives left 21.
      int32_t left = int32_t(t.due - now);
      if (left <= 0) {
        // The next due time counts from now, so a late timer fires once instead of catching up.
        t.due = now + t.period;
        *msg = {w->handle, OLM_WM_TIMER, t.id, 0};
        return true;
      }
      if (uint32_t(left) < *wait_ms) *wait_ms = uint32_t(left);
    }
  }
  return false;
}

// Each round runs cross-thread calls, then posted messages, the backend pump, input, quit, paint
// and timers, and only then waits.
bool next_message(Msg *msg, bool wait) {
  std::shared_ptr<Queue> q = this_queue();
  const Backend *backend = current_backend();
  for (;;) {
    run_calls(*q);
    uint64_t seen;
    bool have = false;
    {
      std::lock_guard<std::mutex> g(q->lock);
      // A call that arrived after run_calls restarts the round, so calls always go before
      // messages.
      if (!q->calls.empty()) continue;
      if (!q->posted.empty()) {
        *msg = q->posted.front();
        q->posted.pop_front();
        have = true;
      }
      seen = q->signal;
    }
    if (have) {
      // Messages for windows destroyed since they were posted are dropped.
      if (msg->window && !is_window(msg->window)) continue;
      return true;
    }
    backend->pump();
    {
      std::lock_guard<std::mutex> g(q->lock);
      // If the pump produced posted messages or calls, the round starts over to keep that order.
      if (!q->posted.empty() || !q->calls.empty()) continue;
      if (!q->input.empty()) {
        *msg = q->input.front();
        q->input.pop_front();
        have = true;
      }
    }
    if (have) {
      // Keys go to the window that has the focus when they are taken.
      std::lock_guard<std::mutex> g(state_lock());
      Window *w = find(msg->window);
      if (!w) continue;
      if ((msg->message == OLM_WM_KEYDOWN || msg->message == OLM_WM_KEYUP) && w->focus &&
          find(w->focus))
        msg->window = w->focus;
      return true;
    }
    {
      std::lock_guard<std::mutex> g(q->lock);
      if (q->quit) {
        q->quit = false;
        *msg = {nullptr, OLM_WM_QUIT, uintptr_t(q->quit_code), 0};
        return true;
      }
    }
    if (take_paint(q, msg)) return true;
    uint32_t wait_ms = 100;
    if (take_timer(q, msg, &wait_ms)) return true;
    if (!wait) return false;
    // A backend that can wait is waited in, so its own events wake the thread. The signal check
    // first keeps a wake that came since seen from being slept through.
    if (backend->wait) {
      {
        std::lock_guard<std::mutex> g(q->lock);
        if (q->signal != seen) continue;
      }
      backend->wait(int(wait_ms));
    } else {
      std::unique_lock<std::mutex> lk(q->lock);
      q->cv.wait_for(lk, std::chrono::milliseconds(wait_ms), [&] { return q->signal != seen; });
    }
  }
}

}  // namespace

bool get_message(Msg *msg) {
  next_message(msg, true);
  // False only for quit; the quit code is then in msg->wparam.
  return msg->message != OLM_WM_QUIT;
}

// Never waits; gives false when nothing is pending.
bool peek_message(Msg *msg) { return next_message(msg, false); }

uintptr_t set_timer(OLMWindow *h, uintptr_t id, uint32_t period_ms) {
  // Periods under 10 ms become 10. Setting an existing id again replaces its period and restarts
  // it. Only top windows take timers.
  if (period_ms < 10) period_ms = 10;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind != Window::Top) return 0;
    uint32_t due = zuvo_tick_count() + period_ms;
    bool replaced = false;
    for (Timer &t : w->timers)
      if (t.id == id) {
        t.period = period_ms;
        t.due = due;
        replaced = true;
      }
    if (!replaced) w->timers.push_back({id, period_ms, due});
    q = w->queue;
  }
  // Wakes the owner so that a longer wait is measured again against the new due time.
  wake(*q);
  return id;
}

bool kill_timer(OLMWindow *h, uintptr_t id) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  if (!w) return false;
  for (auto it = w->timers.begin(); it != w->timers.end(); ++it)
    if (it->id == id) {
      w->timers.erase(it);
      return true;
    }
  return false;
}

intptr_t def_window_proc(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case OLM_WM_CLOSE:
      destroy_window(h);
      return 0;
    case OLM_WM_SYSCOMMAND:
      // Compared with the low 4 bits cleared, as the header says.
      switch (wparam & 0xFFF0) {
        case OLM_SC_CLOSE: send_message(h, OLM_WM_CLOSE, 0, 0); break;
        case OLM_SC_MINIMIZE: show_window(h, OLM_SW_MINIMIZE); break;
        case OLM_SC_RESTORE: show_window(h, OLM_SW_RESTORE); break;
        default: break;
      }
      return 0;
    case OLM_WM_PAINT: {
      Canvas c = begin_paint(h);
      end_paint(c);
      return 0;
    }
    case OLM_WM_ERASEBKGND: {
      Rgb bg;
      {
        std::lock_guard<std::mutex> g(state_lock());
        Window *w = find(h);
        if (!w || !w->has_background) return 0;
        bg = w->background;
      }
      // wparam carries the Canvas. The answer is 1 whenever a background exists, even when no
      // canvas comes with it.
      if (Canvas *c = reinterpret_cast<Canvas *>(wparam)) c->fill(client_rect(h), bg);
      return 1;
    }
    case OLM_WM_QUERYENDSESSION:
      return 1;
    default:
      (void)lparam;
      return 0;
  }
}

}  // namespace zwin
