// Message boxes, shown on the thread of the window they belong to, and log receivers.
#include "platform/window/window_internal.h"

namespace zwin {

const char *answer_label(int answer) {
  switch (answer) {
    case OLM_IDOK: return "OK";
    case OLM_IDCANCEL: return "Cancel";
    case OLM_IDYES: return "Yes";
    case OLM_IDNO: return "No";
    default: return "?";
  }
}

bool interactive() { return current_backend()->interactive; }

int message_box(OLMWindow *owner, const std::string &text, const std::string &caption,
                uint32_t flags) {
  BoxSpec box;
  box.text = text;
  box.caption = caption;
  box.icon = flags & kBoxIconMask;
  switch (flags & kBoxButtonsMask) {
    case kBoxOkCancel: box.buttons = {OLM_IDOK, OLM_IDCANCEL}; break;
    case kBoxYesNoCancel: box.buttons = {OLM_IDYES, OLM_IDNO, OLM_IDCANCEL}; break;
    case kBoxYesNo: box.buttons = {OLM_IDYES, OLM_IDNO}; break;
    default: box.buttons = {OLM_IDOK}; break;
  }
  // A default button that the box does not have falls back to the first.
  box.default_index = (flags & kBoxDefaultMask) >> 8;
  if (box.default_index >= box.buttons.size()) box.default_index = 0;
  box.close_answer = box.buttons.back() == OLM_IDCANCEL ? OLM_IDCANCEL
                     : box.buttons.size() == 1         ? OLM_IDOK
                                                       : OLM_IDNO;
  auto show = [owner, box] {
    void *native = nullptr;
    {
      std::lock_guard<std::mutex> g(state_lock());
      Window *w = top_of(find(owner));
      if (w && w->kind == Window::Top) native = w->native;
    }
    int answer = current_backend()->message_box(owner, native, box);
    return intptr_t(answer ? answer : box.close_answer);
  };
  // The owner's thread shows the box; a box without an owning window goes to the thread that
  // made the first window.  When that thread is gone the box is shown here.
  std::shared_ptr<Queue> q = owner_queue(owner);
  if (!q) q = ui_queue();
  intptr_t answer = call_on(q, show);
  return int(answer ? answer : show());
}

intptr_t receiver_proc(OLMWindow *h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const OLMLogWindow *r;
  {
    std::lock_guard<std::mutex> g(state_lock());
    Window *w = find(h);
    r = w ? w->receiver : nullptr;
  }
  if (!r || !r->receive) return 0;
  if (message == OLM_WM_COPYDATA) {
    const CopyData *cd = reinterpret_cast<const CopyData *>(lparam);
    if (!cd) return 0;
    r->receive(r->context, uint32_t(cd->word), cd->data, cd->size);
    return 1;
  }
  if (message == OLM_LOG_RESTORE) r->receive(r->context, OLM_LOG_RESTORE, nullptr, 0);
  (void)wparam;
  return 0;
}

}  // namespace zwin
