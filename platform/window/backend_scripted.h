// The scripted backend for tests: records what windows show and the boxes asked, answers
// boxes from a script (else with their default button), and hands in clicks, keys and window
// commands at the next pump of any thread.
#ifndef ZUVO_PLATFORM_WINDOW_BACKEND_SCRIPTED_H
#define ZUVO_PLATFORM_WINDOW_BACKEND_SCRIPTED_H

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/window/backend.h"

namespace zwin {

struct ScriptedBackend {
  struct Box {
    std::string text, caption;
    std::vector<int> buttons;
    int default_answer;
    uint32_t icon;
    OLMWindow *owner;
    std::thread::id thread;
  };
  struct Shown {
    std::string title;
    zwin::Shown state = zwin::Shown::Hidden;
    std::vector<DrawOp> ops; // of the last paint
    int presents = 0;
    Rect client;             // on the screen
    bool destroyed = false;
  };

  ScriptedBackend();
  ~ScriptedBackend();
  // Makes this the backend in force (until the destructor).
  void install();
  void set_screen(int32_t width, int32_t height);

  // Input.
  void click(OLMWindow *top, int32_t control_id);
  void key(OLMWindow *top, int key, bool shift = false);
  void sys_command(OLMWindow *top, uint32_t command);
  // Boxes are answered in this order, then with their default button.
  void answer(int answer);
  // Called on the box's thread before it is answered.
  std::function<void(const Box &)> on_box;
  // Called after a window was painted, on its thread.
  std::function<void(OLMWindow *)> on_present;

  std::vector<Box> boxes();
  Shown shown(OLMWindow *top);
  // The texts of the window's last paint, in drawing order.
  std::vector<std::string> texts(OLMWindow *top);

  // Backend operations.
  struct Event {
    enum Kind { Click, Key, Command } kind;
    OLMWindow *window;
    int32_t value;
    bool shift;
  };
  std::mutex lock;
  int32_t screen_w = 1024, screen_h = 768;
  std::deque<Event> events;
  std::deque<int> answers;
  std::vector<Box> asked;
  std::map<OLMWindow *, Shown> windows;
  Backend ops;
};

}  // namespace zwin

#endif
