// Push buttons and static texts: their drawing, the button's clicks, the keyboard handling of
// dialogs, and the input that backends hand in.
#include "platform/window/window_internal.h"

namespace zwin {

namespace {

// kWhite and kShadow are the light and dark edges of a button's bevel.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kShadow{128, 128, 128};

// The text without its '&' marks ("&&" stands for '&'), the index of the marked character and
// the marked letter in upper case (0 when there is none).
std::string strip_mark(const std::string &text, int *underline, char *letter) {
  // "&Yes" gives "Yes", underline 0 and letter 'Y'. "A && B" gives "A & B" with no mark. "&&&no"
  // gives "&no", underline 1 and letter 'N'. A trailing '&' is kept as it is.
  std::string out;
  *underline = -1;
  *letter = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      // Only the first mark counts; later '&' signs are simply dropped.
      if (text[i] != '&' && *underline < 0) {
        *underline = int(out.size());
        char c = text[i];
        *letter = c >= 'a' && c <= 'z' ? char(c - 32) : c;
      }
    }
    out += text[i];
  }
  return out;
}

// Shrinks r by `by` on every side, so a 10 by 8 rect inset by 1 becomes 8 by 6 at x+1, y+1.
Rect inset(Rect r, int32_t by) { return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

void fill(std::vector<DrawOp> &ops, Rect r, Rgb c) {
  DrawOp op;
  op.kind = DrawOp::Fill;
  op.rect = r;
  op.color = c;
  ops.push_back(op);
}

// Drawn back to front: a black frame if framed, then the bevel, then the label, then the dotted
// focus frame.
void draw_button(const Window &b, bool focused, bool framed, std::vector<DrawOp> &ops) {
  Rect r = b.rect;
  if (framed) {
    fill(ops, r, kBlack);
    r = inset(r, 1);
  }
  if (b.pressed) {
    fill(ops, r, kShadow);
    fill(ops, inset(r, 1), kLightGrey);
  } else {
    // Raised look: white fill, then grey from one pixel in, then the face two pixels smaller. This
    // leaves white top and left edges and grey bottom and right edges.
    fill(ops, r, kWhite);
    fill(ops, {r.x + 1, r.y + 1, r.w - 1, r.h - 1}, kShadow);
    fill(ops, {r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kLightGrey);
  }
  DrawOp text;
  text.kind = DrawOp::Text;
  // A pressed button's label moves one pixel right and down.
  text.rect = b.pressed ? Rect{r.x + 1, r.y + 1, r.w, r.h} : r;
  text.align = DrawOp::Centre;
  text.color = kBlack;
  text.background = kLightGrey;
  char letter;
  text.text = strip_mark(b.text, &text.underline, &letter);
  text.label = true;
  ops.push_back(text);
  if (focused) {
    DrawOp f;
    f.kind = DrawOp::FocusFrame;
    f.rect = inset(r, 3);
    f.color = kBlack;
    ops.push_back(f);
  }
}

// Gives 0 for a handle that is no longer a window.
int32_t control_id(OLMWindow *h) {
  std::lock_guard<std::mutex> g(state_lock());
  Window *w = find(h);
  return w ? w->id : 0;
}

void click(OLMWindow *button) {
  OLMWindow *parent = parent_of(button);
  // WM_COMMAND carries the low 16 bits of the id in wparam and the button in lparam. A button
  // without a parent sends nothing.
  if (parent)
    send_message(parent, OLM_WM_COMMAND, uint32_t(control_id(button)) & 0xFFFF,
                 reinterpret_cast<intptr_t>(button));
}

void command(OLMWindow *dialog, OLMWindow *button, int32_t id) {
  send_message(dialog, OLM_WM_COMMAND, uint32_t(id) & 0xFFFF, reinterpret_cast<intptr_t>(button));
}

// Moves the focus to the next (step 1) or previous (-1) button.
void move_focus(OLMWindow *dialog, int step) {
  std::vector<OLMWindow *> buttons;
  for (OLMWindow *c : children_of(dialog))
    if (is_button(c)) buttons.push_back(c);
  if (buttons.empty()) return;
  OLMWindow *f = focus_of(dialog);
  // With no focused button, at starts at n-1 for a forward step and at n for a backward one. With
  // n = 3, forward gives (2+3+1)%3 = 0 and backward gives (3+3-1)%3 = 2.
  size_t at = buttons.size() - (step > 0 ? 1 : 0);
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] == f) at = i;
  size_t n = buttons.size();
  // size_t(-1) wraps around and the sum wraps back, so the modulo still yields the right index.
  set_focus(buttons[(at + n + size_t(step)) % n]);
}

// The button whose marked letter is key.
OLMWindow *button_for_letter(OLMWindow *dialog, int key) {
  // If two buttons share a letter, the first child wins. The key is compared with the upper-cased
  // letter.
  for (OLMWindow *c : children_of(dialog)) {
    if (!is_button(c)) continue;
    int underline;
    char letter;
    strip_mark(get_text(c), &underline, &letter);
    if (letter && letter == key) return c;
  }
  return nullptr;
}

intptr_t make_point(int32_t x, int32_t y) {
  // x goes in the low 16 bits and y in the high 16 bits, two's complement. So (3, -1) packs to
  // 0xFFFF0003, and button_proc reads it back with int16_t.
  return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
}

}  // namespace

void draw_controls(Window *top, std::vector<DrawOp> &ops) {
  Window *focus = find(top->focus);
  bool focus_on_button = focus && focus->kind == Window::Button;
  Rgb bg = top->has_background ? top->background : kLightGrey;
  for (OLMWindow *h : top->children) {
    Window *c = find(h);
    if (!c || !c->visible) continue;
    if (c->kind == Window::Button) {
      bool focused = c == focus;
      // A button is framed when it has the focus, or when it is the default and the focus is on no
      // button, so the frame marks what Enter will press.
      draw_button(*c, focused, focused || (c->default_button && !focus_on_button), ops);
    } else {
      // Static texts are left-aligned on the window's background colour.
      DrawOp t;
      t.kind = DrawOp::Text;
      t.rect = c->rect;
      t.align = DrawOp::Left;
      t.color = kBlack;
      t.background = bg;
      char letter;
      t.text = strip_mark(c->text, &t.underline, &letter);
      ops.push_back(t);
    }
  }
}

intptr_t button_proc(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Returns the button's previous pressed state. It also sets or clears the top window's mouse
  // capture and marks that window for an erased repaint.
  auto set_pressed = [h](bool pressed, bool capture) {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    if (!w) return false;
    bool was = w->pressed;
    w->pressed = pressed;
    if (Window *t = top_of(w)) {
      t->capture = capture ? h : nullptr;
      t->dirty = t->erase = true;
    }
    return was;
  };
  switch (message) {
    case OLM_WM_LBUTTONDOWN:
      set_pressed(true, true);
      set_focus(h);
      return 0;
    case OLM_WM_LBUTTONUP: {
      // A release clicks only if the button was pressed, and only inside it. The coordinates are
      // relative to the button, so letting go off the button cancels the click.
      if (!set_pressed(false, false)) return 0;
      int32_t x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
      Rect r = window_rect(h);
      if (x >= 0 && y >= 0 && x < r.w && y < r.h) click(h);
      return 0;
    }
    case OLM_WM_KEYDOWN:
      // Space presses without capturing the mouse; letting Space go clicks only if the press is
      // still standing.
      if (wparam == OLM_VK_SPACE) set_pressed(true, false);
      return 0;
    case OLM_WM_KEYUP:
      if (wparam == OLM_VK_SPACE && set_pressed(false, false)) click(h);
      return 0;
    case OLM_WM_SETFOCUS:
      // Repaints so that the focus frame follows the focus.
      invalidate(h);
      return 0;
    default:
      return def_window_proc(h, message, wparam, lparam);
  }
}

bool is_dialog_message(OLMWindow *dialog, const Msg &m) {
  // Only the dialog and its own children are handled. Every message that no key case uses is
  // dispatched, and the result is true for all of them.
  if (!dialog || !m.window || (m.window != dialog && parent_of(m.window) != dialog)) return false;
  if (m.message == OLM_WM_KEYDOWN) {
    int key = int(m.wparam);
    if (key == OLM_VK_TAB) {
      // Bit 0 of lparam is Shift, as input_key sets it, and it makes Tab go backwards.
      move_focus(dialog, (m.lparam & 1) ? -1 : 1);
      return true;
    }
    if (key == OLM_VK_RETURN) {
      OLMWindow *b = focus_of(dialog);
      if (!is_button(b)) {
        b = nullptr;
        for (OLMWindow *c : children_of(dialog))
          if (is_default_button(c)) {
            b = c;
            break;
          }
      }
      // With no focused button and no default button, IDOK is sent with a null button.
      command(dialog, b, b ? control_id(b) : OLM_IDOK);
      return true;
    }
    if (key == OLM_VK_ESCAPE) {
      // Escape always sends IDCANCEL, with the dialog's IDCANCEL item when one exists.
      command(dialog, get_item(dialog, OLM_IDCANCEL), OLM_IDCANCEL);
      return true;
    }
    // A marked letter presses its button at once; no Alt is needed.
    if (OLMWindow *b = button_for_letter(dialog, key)) {
      set_focus(b);
      command(dialog, b, control_id(b));
      return true;
    }
  }
  dispatch_message(m);
  return true;
}

void input_mouse(OLMWindow *top, int32_t x, int32_t y, bool down) {
  OLMWindow *target = top;
  int32_t lx = x, ly = y;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *t = find(top);
    if (!t || t->kind != Window::Top) return;
    // A pressed button keeps the mouse until the button is let go.
    Window *hit = down ? nullptr : find(t->capture);
    for (size_t i = 0; !hit && i < t->children.size(); ++i) {
      Window *c = find(t->children[i]);
      if (c && c->kind == Window::Button && c->visible && c->rect.contains(x, y)) hit = c;
    }
    if (hit) {
      target = hit->handle;
      lx = x - hit->rect.x;
      ly = y - hit->rect.y;
    }
  }
  // Posted after the state lock is released, with coordinates relative to the target.
  post_input(target, down ? OLM_WM_LBUTTONDOWN : OLM_WM_LBUTTONUP, 0, make_point(lx, ly));
}

void input_key(OLMWindow *top, int key, bool down, bool shift, bool alt) {
  // Shift sets bit 0 and Alt sets bit 29, the layout the header gives.
  intptr_t flags = (shift ? 1 : 0) | (alt ? intptr_t(1) << 29 : 0);
  post_input(top, down ? OLM_WM_KEYDOWN : OLM_WM_KEYUP, uintptr_t(key), flags);
}

void input_sys_command(OLMWindow *top, uint32_t command) {
  post_input(top, OLM_WM_SYSCOMMAND, command, 0);
}

void input_expose(OLMWindow *top) { invalidate(top); }

void input_pending() {
  std::vector<std::shared_ptr<Queue>> queues;
  {
    std::lock_guard<std::mutex> g(state_lock());
    for (Window *w : all_windows())
      if (w->queue) queues.push_back(w->queue);
  }
  // A queue shared by several windows is woken once for each of them.
  for (auto &q : queues) wake(*q);
}

void input_moved(OLMWindow *top, int32_t client_x, int32_t client_y) {
  Rect probe = client_on_screen({0, 0, 0, 0}); // where the client area starts in a window
  std::lock_guard<std::mutex> g(state_lock());
  Window *t = find(top);
  if (!t || t->kind != Window::Top) return;
  // SDL reports where the client area is; taking away the probe's offset gives the value kept in
  // rect.
  t->rect.x = client_x - probe.x;
  t->rect.y = client_y - probe.y;
}

}  // namespace zwin
