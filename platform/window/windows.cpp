// Windows and classes: creation, destruction and the state that callers read and change.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/window/window_internal.h"

namespace zwin {

namespace {

// What a registered class gives to each window made from it. create_window copies these fields
// into the Window, so a live window never reads the class record again.
struct ClassRecord {
  Proc proc;
  bool has_background;
  Rgb background;
};

// Handles are the values of next_id, which only grows, so iterating the windows map by key visits
// windows in creation order. Classes are keyed by module and name together, so two modules may
// register the same name.
struct State {
  std::mutex lock;
  std::map<uintptr_t, std::unique_ptr<Window>> windows; // by handle: oldest first
  std::map<std::pair<const OLMModule *, std::string>, ClassRecord> classes;
  // Starts at 1, so no handle is ever the null pointer, and a destroyed window's handle is not
  // given out again.
  uintptr_t next_id = 1;
};

State &state() {
  static State *s = new State; // never destroyed: windows may outlive static destructors
  return *s;
}

// A handle is only the integer id cast to a pointer, so this gives back the id that the windows
// map is keyed by.
uintptr_t key(OLMWindow *h) { return reinterpret_cast<uintptr_t>(h); }

// Fixed sizes of the window decorations.
constexpr int32_t kCaptionButtonW = 18, kCaptionH = 19, kFrame = 3;

// Call with state_lock held. The map takes ownership of the window, and the handle it returns
// stays valid until destroy_window erases the entry.
OLMWindow *add_window(std::unique_ptr<Window> w) {
  State &s = state();
  OLMWindow *h = reinterpret_cast<OLMWindow *>(s.next_id++);
  w->handle = h;
  s.windows[key(h)] = std::move(w);
  return h;
}

// Runs fn on the window's own thread when called from another one.
template <typename F>
intptr_t on_owner(OLMWindow *h, bool *elsewhere, F fn) {
  // *elsewhere is set only when the window has an owning queue that is not this thread's; then fn
  // runs there and its result comes back. A receiver or destroyed window has no queue, so the
  // caller carries on locally and gets 0 here.
  std::shared_ptr<Queue> q = owner_queue(h);
  *elsewhere = q && q != this_queue();
  if (*elsewhere) return call_on(q, fn);
  return 0;
}

}  // namespace

// The mutex lives in State, so the lock and the data it guards are created together on first use.
std::mutex &state_lock() { return state().lock; }

// An unknown or destroyed handle gives null rather than a dangling pointer, so callers can check a
// stale handle by lookup alone.
Window *find(OLMWindow *h) {
  auto it = state().windows.find(key(h));
  return it == state().windows.end() ? nullptr : it->second.get();
}

// The pointers stay valid only while state_lock is held, since destroy_window erases entries under
// that lock.
std::vector<Window *> all_windows() {
  std::vector<Window *> all;
  for (auto &entry : state().windows) all.push_back(entry.second.get());
  return all;
}

// Follows parent handles up the chain. Each step goes through find, so a window whose parent has
// been destroyed gives null.
Window *top_of(Window *w) {
  while (w && w->parent) w = find(w->parent);
  return w;
}

// Takes state_lock itself, so it must not be called with the lock held. std::mutex is not
// recursive.
std::shared_ptr<Queue> owner_queue(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->queue : nullptr;
}

// Removes the frame on every side and the caption at the top. Example: outer {100, 50, 200, 150}
// gives {103, 72, 194, 125}. A small outer rectangle can give a negative width or height.
Rect client_on_screen(const Rect &outer) {
  return {outer.x + kFrame, outer.y + kFrame + kCaptionH, outer.w - 2 * kFrame,
          outer.h - 2 * kFrame - kCaptionH};
}

// Only the screen size comes from the backend. The decoration sizes are the fixed constants.
Metrics metrics() {
  Metrics m{0, 0, kCaptionButtonW, kCaptionH, kFrame};
  current_backend()->screen(&m.screen_w, &m.screen_h);
  return m;
}

// Fails on a null procedure or on a module and name pair that is already registered. A null
// background means the class has no background colour.
bool register_class(const OLMModule *module, const std::string &name, Proc proc,
                    const Rgb *background) {
  std::lock_guard<std::mutex> g(state_lock());
  auto k = std::make_pair(module, name);
  if (!proc || state().classes.count(k)) return false;
  state().classes[k] = {proc, background != nullptr, background ? *background : Rgb{}};
  return true;
}

// Only top-level windows are checked, because controls and receivers are created without a module
// or class name.
bool unregister_class(const OLMModule *module, const std::string &name) {
  std::lock_guard<std::mutex> g(state_lock());
  auto it = state().classes.find(std::make_pair(module, name));
  if (it == state().classes.end()) return false;
  for (auto &entry : state().windows)
    if (entry.second->kind == Window::Top && entry.second->module == module &&
        entry.second->class_name == name)
      return false;
  state().classes.erase(it);
  return true;
}

// The window is recorded under the lock, but the backend is called with the lock released. The
// native pointer is then stored in a second locked step, and OLM_WM_CREATE is sent last, so the
// window procedure sees a complete window.
OLMWindow *create_window(const OLMModule *module, const std::string &class_name,
                         const std::string &title, Rect outer, bool minimise_box) {
  std::shared_ptr<Queue> q = this_queue();
  OLMWindow *h;
  {
    std::lock_guard<std::mutex> g(state_lock());
    auto it = state().classes.find(std::make_pair(module, class_name));
    if (it == state().classes.end()) return nullptr;
    auto w = std::make_unique<Window>();
    w->kind = Window::Top;
    w->queue = q;
    w->module = module;
    w->class_name = class_name;
    w->proc = it->second.proc;
    w->has_background = it->second.has_background;
    w->background = it->second.background;
    w->text = title;
    w->rect = outer;
    w->minimise_box = minimise_box;
    h = add_window(std::move(w));
  }
  // The thread that creates the first top-level window becomes the one where message boxes without
  // an owner are shown.
  if (!ui_queue()) set_ui_queue(q);
  // The backend is given the client area's position on the screen, not the outer rectangle.
  void *native = current_backend()->create(h, title, client_on_screen(outer),
                                            module ? module->icon : nullptr);
  {
    std::lock_guard<std::mutex> g(state_lock());
    // The window is looked up again because the lock was released during the backend call.
    Window *w = find(h);
    if (w) w->native = native;
  }
  if (!native || send_message(h, OLM_WM_CREATE, 0, 0) == -1) {
    destroy_window(h);
    return nullptr;
  }
  // The window procedure may destroy the window while handling OLM_WM_CREATE, so that case also
  // gives null.
  return is_window(h) ? h : nullptr;
}

OLMWindow *create_control(OLMWindow *parent, Control kind, int32_t id, const std::string &text,
                          Rect rect, bool default_button) {
  bool elsewhere;
  // The lambda captures by value, so the text and rectangle are copied for the owning thread. The
  // call re-enters this function there, where it finds no other owner.
  intptr_t r = on_owner(parent, &elsewhere, [=] {
    return reinterpret_cast<intptr_t>(create_control(parent, kind, id, text, rect, default_button));
  });
  if (elsewhere) return reinterpret_cast<OLMWindow *>(r);
  std::lock_guard<std::mutex> g(state_lock());
  Window *p = find(parent);
  // Controls can only be placed in a top-level window, never inside another control. Unlike
  // create_window, no OLM_WM_CREATE is sent to a control.
  if (!p || p->kind != Window::Top) return nullptr;
  auto w = std::make_unique<Window>();
  w->kind = kind == Control::Button ? Window::Button : Window::Text;
  w->queue = p->queue;
  w->proc = kind == Control::Button ? button_proc : def_window_proc;
  w->text = text;
  w->rect = rect;
  w->id = id;
  w->default_button = kind == Control::Button && default_button;
  w->visible = true;
  w->parent = parent;
  OLMWindow *h = add_window(std::move(w));
  p->children.push_back(h);
  // The parent is marked for painting so the new control appears at the next paint.
  p->dirty = p->erase = true;
  return h;
}

// The first description with the given name is used. Controls of an unknown kind are skipped, and
// a control that fails to be created is ignored.
OLMWindow *create_dialog(const OLMModule *module, const std::string &name) {
  if (!module || !module->dialogs) return nullptr;
  const OLMDialogDesc *desc = nullptr;
  for (uint32_t i = 0; i < module->dialog_count && !desc; ++i)
    if (module->dialogs[i].name && name == module->dialogs[i].name) desc = &module->dialogs[i];
  if (!desc || !desc->class_name || desc->width <= 0 || desc->height <= 0) return nullptr;
  Metrics m = metrics();
  // The description gives the client size, which is grown by the decorations and then centred.
  // Example: 300 x 200 gives an outer 306 x 225, which on a 1024 x 768 screen is placed at (359,
  // 271).
  Rect outer{0, 0, desc->width + 2 * m.frame, desc->height + 2 * m.frame + m.caption_h};
  outer.x = (m.screen_w - outer.w) / 2;
  outer.y = (m.screen_h - outer.h) / 2;
  OLMWindow *h = create_window(module, desc->class_name, desc->title ? desc->title : "", outer,
                               false);
  if (!h) return nullptr;
  for (uint32_t i = 0; desc->controls && i < desc->control_count; ++i) {
    const OLMControlDesc &c = desc->controls[i];
    if (c.kind != OLM_CONTROL_TEXT && c.kind != OLM_CONTROL_BUTTON) continue;
    create_control(h, c.kind == OLM_CONTROL_BUTTON ? Control::Button : Control::Text, c.id,
                   c.text ? c.text : "", {c.x, c.y, c.width, c.height}, c.is_default != 0);
  }
  return h;
}

// A linear scan keeps one window per receiver record. A receiver window has no queue and no native
// part, and destroy_window refuses it, so it lasts as long as the process.
OLMWindow *receiver_window(const OLMLogWindow *receiver) {
  if (!receiver) return nullptr;
  std::lock_guard<std::mutex> g(state_lock());
  for (auto &entry : state().windows)
    if (entry.second->kind == Window::Receiver && entry.second->receiver == receiver)
      return entry.second->handle;
  auto w = std::make_unique<Window>();
  w->kind = Window::Receiver;
  w->proc = receiver_proc;
  w->receiver = receiver;
  return add_window(std::move(w));
}

// The destroying flag stops a second destroy of the same window, for example one made from its own
// OLM_WM_DESTROY handler. The window hears OLM_WM_DESTROY before its controls are destroyed.
bool destroy_window(OLMWindow *h) {
  bool elsewhere;
  intptr_t r = on_owner(h, &elsewhere, [=] { return intptr_t(destroy_window(h)); });
  if (elsewhere) return r != 0;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind == Window::Receiver || w->destroying) return false;
    w->destroying = true;
  }
  send_message(h, OLM_WM_DESTROY, 0, 0);
  // The children are copied first, because destroying each control erases it from the parent's
  // children vector.
  std::vector<OLMWindow *> children = children_of(h);
  for (OLMWindow *c : children) destroy_window(c);
  void *native = nullptr;
  OLMWindow *parent = nullptr;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w) return true; // destroyed meanwhile, by its own WM_DESTROY handling
    native = w->native;
    parent = w->parent;
    // A destroyed control must not stay recorded as its parent's focus or capture.
    if (Window *p = find(parent)) {
      p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
      if (p->focus == h) p->focus = nullptr;
      if (p->capture == h) p->capture = nullptr;
      p->dirty = p->erase = true;
    }
    state().windows.erase(key(h));
  }
  // The native part is released outside the lock, after the record is gone.
  if (native) current_backend()->destroy(native);
  return true;
}

bool is_window(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  return find(h) != nullptr;
}

bool is_visible(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  // A control counts as visible only while its own flag and its top-level window's flag are both
  // set.
  return w && w->kind != Window::Receiver && w->visible && (!w->parent || top_of(w)->visible);
}

bool is_minimised(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && w->minimised;
}

bool is_receiver(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && w->kind == Window::Receiver;
}

bool show_window(OLMWindow *h, int command) {
  bool elsewhere;
  intptr_t r = on_owner(h, &elsewhere, [=] { return intptr_t(show_window(h, command)); });
  if (elsewhere) return r != 0;
  bool was;
  void *native;
  Shown state;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind == Window::Receiver) return false;
    was = w->visible;
    // The three minimise commands set both visible and minimised. OLM_SW_SHOW and OLM_SW_SHOWNA
    // leave minimised as it was. Every other command shows the window and clears minimised.
    switch (command) {
      case OLM_SW_HIDE: w->visible = false; break;
      case OLM_SW_SHOWMINIMIZED:
      case OLM_SW_MINIMIZE:
      case OLM_SW_SHOWMINNOACTIVE: w->visible = w->minimised = true; break;
      case OLM_SW_SHOW:
      case OLM_SW_SHOWNA: w->visible = true; break;
      default: w->visible = true; w->minimised = false; break;
    }
    if (w->visible) w->dirty = w->erase = true;
    // For a control only the flags change and its top-level window is repainted; the backend sees
    // only top-level windows.
    if (w->kind != Window::Top) {
      if (Window *t = top_of(w)) t->dirty = t->erase = true;
      return was;
    }
    native = w->native;
    state = !w->visible ? Shown::Hidden : w->minimised ? Shown::Minimised : Shown::Normal;
  }
  if (native) current_backend()->show(native, state);
  return was;
}

// Any window of a dialog may be given; the top-level window is raised and then focused itself.
void activate(OLMWindow *h) {
  bool elsewhere;
  on_owner(h, &elsewhere, [=] { activate(h); return intptr_t(0); });
  if (elsewhere) return;
  void *native;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = top_of(find(h));
    if (!w || w->kind != Window::Top) return;
    native = w->native;
    h = w->handle;
  }
  if (native) current_backend()->raise(native);
  set_focus(h);
}

void set_focus(OLMWindow *h) {
  bool elsewhere;
  on_owner(h, &elsewhere, [=] { set_focus(h); return intptr_t(0); });
  if (elsewhere) return;
  OLMWindow *old = nullptr;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind == Window::Receiver) return;
    Window *t = top_of(w);
    if (!t) return;
    old = t->focus;
    // Focusing the top-level window itself records no focused control.
    t->focus = w == t ? nullptr : h;
    t->dirty = t->erase = true;
  }
  // Sent outside the lock, with the previously focused control in wparam.
  send_message(h, OLM_WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
}

OLMWindow *focus_of(OLMWindow *top) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(top);
  return w ? w->focus : nullptr;
}

std::string get_text(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->text : std::string();
}

// For a top-level window the text is also the backend's title; for a control it only changes what
// is painted.
bool set_text(OLMWindow *h, const std::string &text) {
  bool elsewhere;
  intptr_t r = on_owner(h, &elsewhere, [=] { return intptr_t(set_text(h, text)); });
  if (elsewhere) return r != 0;
  void *native = nullptr;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind == Window::Receiver) return false;
    w->text = text;
    Window *t = top_of(w);
    if (t) t->dirty = t->erase = true;
    if (w->kind == Window::Top) native = w->native;
  }
  if (native) current_backend()->set_title(native, text);
  return true;
}

OLMWindow *get_item(OLMWindow *dialog, int32_t id) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(dialog);
  if (!w) return nullptr;
  // Children are searched in creation order, so with duplicate ids the earliest control is found.
  for (OLMWindow *c : w->children) {
    Window *cw = find(c);
    if (cw && cw->id == id) return c;
  }
  return nullptr;
}

OLMWindow *parent_of(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->parent : nullptr;
}

std::vector<OLMWindow *> children_of(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->children : std::vector<OLMWindow *>();
}

bool is_button(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && w->kind == Window::Button;
}

bool is_default_button(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && w->kind == Window::Button && w->default_button;
}

std::string class_name_of(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->class_name : std::string();
}

Rect window_rect(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && w->kind != Window::Receiver ? w->rect : Rect{};
}

Rect client_rect(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  if (!w || w->kind == Window::Receiver) return {};
  // A control's client area is its whole rectangle. A top-level window's client area is clamped so
  // it is never negative.
  if (w->kind != Window::Top) return {0, 0, w->rect.w, w->rect.h};
  Rect c = client_on_screen(w->rect);
  return {0, 0, std::max(c.w, 0), std::max(c.h, 0)};
}

bool move_window(OLMWindow *h, int32_t x, int32_t y) {
  bool elsewhere;
  intptr_t r = on_owner(h, &elsewhere, [=] { return intptr_t(move_window(h, x, y)); });
  if (elsewhere) return r != 0;
  void *native;
  Rect client;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w || w->kind == Window::Receiver) return false;
    w->rect.x = x;
    w->rect.y = y;
    // A control's position is in the parent's client area, so only a repaint follows. A top-level
    // window's native part is moved to its new client position.
    if (w->kind != Window::Top) {
      if (Window *t = top_of(w)) t->dirty = t->erase = true;
      return true;
    }
    native = w->native;
    client = client_on_screen(w->rect);
  }
  if (native) current_backend()->move(native, client.x, client.y);
  return true;
}

void enable_menu_item(OLMWindow *h, int index, bool enabled) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  // Indexes outside 0 to 4 are ignored here, and menu_item_enabled gives false for them.
  if (w && index >= 0 && index < 5) w->menu[index] = enabled;
}

bool menu_item_enabled(OLMWindow *h, int index) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w && index >= 0 && index < 5 && w->menu[index];
}

void invalidate(OLMWindow *h) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> g(state_lock());
    // Painting is always done for the whole top-level window. Waking its thread lets the message
    // loop see the dirty flag and paint.
    Window *t = top_of(find(h));
    if (!t || t->kind != Window::Top) return;
    t->dirty = t->erase = true;
    q = t->queue;
  }
  if (q) wake(*q);
}

void update_window(OLMWindow *h) {
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = top_of(find(h));
    // Paints at once, through send_message, only when there is something to paint and it can be
    // seen.
    if (!w || w->kind != Window::Top || !w->dirty || !w->visible || w->minimised) return;
    h = w->handle;
  }
  send_message(h, OLM_WM_PAINT, 0, 0);
}

void Canvas::fill(Rect r, Rgb c) {
  DrawOp op;
  op.kind = DrawOp::Fill;
  op.rect = r;
  op.color = c;
  ops.push_back(op);
}

void Canvas::text(Rect r, DrawOp::Align align, const std::string &t, Rgb fg, Rgb bg,
                  int underline) {
  DrawOp op;
  op.kind = DrawOp::Text;
  op.rect = r;
  op.align = align;
  op.text = t;
  op.color = fg;
  op.background = bg;
  op.underline = underline;
  ops.push_back(op);
}

Canvas begin_paint(OLMWindow *h) {
  Canvas c;
  c.window = h;
  bool erase;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w) return c;
    erase = w->erase;
    // The flags are cleared before erasing, so a change made while the window paints marks it
    // dirty again.
    w->dirty = w->erase = false;
  }
  // The canvas address goes in wparam so the erase handler can add fill operations before the
  // window's own.
  if (erase) send_message(h, OLM_WM_ERASEBKGND, reinterpret_cast<uintptr_t>(&c), 0);
  return c;
}

void end_paint(Canvas &c) {
  void *native;
  Rect client;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(c.window);
    // A hidden or minimised window draws nothing, and the collected operations are dropped.
    if (!w || w->kind != Window::Top || !w->visible || w->minimised) return;
    // Control operations are appended after the window's own, so controls are drawn on top of
    // them.
    draw_controls(w, c.ops);
    native = w->native;
    Rect s = client_on_screen(w->rect);
    client = {0, 0, s.w, s.h};
  }
  if (native) current_backend()->present(native, c.ops, client);
}

}  // namespace zwin
