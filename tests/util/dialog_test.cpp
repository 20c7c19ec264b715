// The worker dialog on the scripted backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/backend_scripted.h"
#include "util/olm_dialog.h"

namespace {

// A text and two buttons; only Cancel has its last field set, and Return pressing Cancel in the
// key cases shows it is the default.
const OLMControlDesc kControls[] = {
    {OLM_CONTROL_TEXT, 100, "Working", 10, 10, 280, 16, 0},
    {OLM_CONTROL_BUTTON, OLM_IDCANCEL, "&Cancel", 60, 60, 80, 24, 1},
    {OLM_CONTROL_BUTTON, 3, "&Pause", 160, 60, 80, 24, 0},
};
// One dialog, of class OLMClass and titled Converting; a description with any other class makes no
// dialog.
const OLMDialogDesc kDialogs[] = {{"OLMDialog", "OLMClass", "Converting", 300, 100, kControls, 3}};
const OLMModule kModule = {nullptr, kDialogs, 1};
// The dialog's outer size: the client area with its frame and caption.
constexpr int32_t kOuterW = 306, kOuterH = 125;

// Waits (bounded) until done() holds.
bool eventually(const std::function<bool()> &done) {
  // Polls each millisecond for at most 5000 tries, then checks done() once more, so a test fails
  // rather than hangs.
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// What a test's worker and command callback do; one test at a time.
struct Script {
  std::function<int32_t(OLMWindow *)> worker;
  // Returning 1 keeps the dialog open and 0 closes it, as the cases below show.
  std::function<int32_t(uint32_t)> command = [](uint32_t) { return 1; };
  std::mutex lock;
  // Kept in arrival order and guarded by lock, because the worker polls them through commands_seen
  // while they come in.
  std::vector<uint32_t> commands;
  std::vector<std::string> commands_seen() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    for (uint32_t c : commands) out.push_back(std::to_string(c));
    return out;
  }
};
// The callbacks are plain functions, so they reach the running test's Script through this pointer,
// which SetUp sets.
Script *g_script;

int32_t worker(void *user, OLMWindow *dialog) {
  EXPECT_EQ(user, g_script);
  return g_script->worker(dialog);
}
int32_t command(uint32_t id, OLMWindow *) {
  {
    std::lock_guard<std::mutex> g(g_script->lock);
    g_script->commands.push_back(id);
  }
  return g_script->command(id);
}

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    backend.install();
    g_script = &script;
  }
  void TearDown() override {
    // The filter and the timer are global settings of the dialog code, so each test clears them
    // for the next.
    OLMDialogSetFilter(nullptr);
    OLMDialogSetTimer(nullptr, 0);
  }
  int32_t run(int32_t auto_close = 0, OLMWindow *parent = nullptr,
              const OLMModule *module = &kModule) {
    // Returns the worker's result, or 0 when no dialog could be made.
    return OLMDialogInit(module, parent, &script, OLM_SW_SHOWNORMAL, auto_close, worker, command);
  }
  zwin::ScriptedBackend backend;
  Script script;
};

// A zero result without auto close leaves the dialog showing Done until the user closes it; a
// nonzero result or auto close ends it without that state.
TEST_F(DialogTest, TheWorkersResultDecidesHowItEnds) {
  struct Case {
    int32_t result, auto_close;
    bool stays; // shows "&Done" and " - Done!" until the user closes it
  } cases[] = {{0, 0, true}, {1, 0, false}, {5, 0, false}, {0, 1, false}};
  for (const Case &c : cases) {
    OLMWindow *dialog = nullptr;
    script.worker = [&](OLMWindow *d) {
      dialog = d;
      return c.result;
    };
    script.command = [](uint32_t) { return 0; }; // every command closes
    script.commands.clear();
    bool done_shown = false;
    // done_shown makes the Cancel click happen only once, and that click closes the case that
    // stays.
    backend.on_present = [&](OLMWindow *w) {
      std::vector<std::string> t = backend.texts(w);
      if (backend.shown(w).title == "Converting - Done!" && t.size() == 3 && t[1] == "Done" &&
          !done_shown) {
        done_shown = true;
        if (c.stays) backend.click(w, OLM_IDCANCEL);
      }
    };
    EXPECT_EQ(run(c.auto_close), c.result);
    backend.on_present = nullptr;
    if (c.stays) {
      EXPECT_TRUE(done_shown);
    }
    if (c.result) {
      EXPECT_FALSE(done_shown) << c.result;
    }
    // Only the case that stays sees a command: the click on Cancel, id 2.
    EXPECT_EQ(script.commands_seen(), c.stays ? std::vector<std::string>{"2"} : std::vector<std::string>{});
    EXPECT_FALSE(zwin::is_window(dialog));
    EXPECT_TRUE(backend.shown(dialog).destroyed);
  }
}

std::atomic<int> g_closes;
// Consumes WM_CLOSE and counts it; every other message returns 0.
intptr_t take_close(OLMWindow *, uint32_t message, uintptr_t, intptr_t) {
  if (message != OLM_WM_CLOSE) return 0;
  ++g_closes;
  return 1;
}

// A system close during the worker never destroys the dialog: without a filter the command sees
// Cancel's id 2, and a filter that takes WM_CLOSE keeps it from the command.
TEST_F(DialogTest, ClosingWhileTheWorkerRunsOnlyTellsTheCommand) {
  struct Case {
    bool filter; // a filter that takes WM_CLOSE itself
    std::vector<std::string> commands;
  } cases[] = {{false, {"2"}}, {true, {}}};
  for (const Case &c : cases) {
    g_closes = 0;
    OLMDialogSetFilter(c.filter ? take_close : nullptr);
    script.commands.clear();
    bool kept = false;
    script.worker = [&](OLMWindow *d) {
      backend.sys_command(d, OLM_SC_CLOSE);
      eventually([&] { return !script.commands_seen().empty() || g_closes > 0; });
      kept = zwin::is_window(d);
      return 1;
    };
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(kept);
    EXPECT_EQ(script.commands_seen(), c.commands);
    EXPECT_EQ(g_closes, c.filter ? 1 : 0);
  }
}

// Return and Escape press Cancel; Tab or Shift+Tab moves focus to Pause for Return, two Tabs come
// back to Cancel for Space, and P and C act as the mnemonics of &Pause and &Cancel.
TEST_F(DialogTest, KeysPressButtons) {
  struct Case {
    std::vector<std::pair<int, bool>> keys; // key, shift
    std::vector<std::string> commands;
  } cases[] = {
      {{{OLM_VK_RETURN, false}}, {"2"}}, // the default button
      {{{OLM_VK_ESCAPE, false}}, {"2"}},
      {{{OLM_VK_TAB, false}, {OLM_VK_RETURN, false}}, {"3"}},
      {{{OLM_VK_TAB, false}, {OLM_VK_TAB, false}, {OLM_VK_SPACE, false}}, {"2"}},
      {{{OLM_VK_TAB, true}, {OLM_VK_RETURN, false}}, {"3"}},
      {{{'P', false}, {'C', false}}, {"3", "2"}},
  };
  for (const Case &c : cases) {
    script.commands.clear();
    script.worker = [&](OLMWindow *d) {
      for (auto k : c.keys) backend.key(d, k.first, k.second);
      // Waits for the expected commands before returning, since a nonzero result ends the dialog.
      eventually([&] { return script.commands_seen().size() >= c.commands.size(); });
      return 1;
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(script.commands_seen(), c.commands);
  }
}

// Ask answers Yes with 1, No with 0 and Cancel with 2; Message answers OK with 0 and Cancel with
// 2. Flag 32 adds Cancel and the low two bits pick the default; with no Cancel, 2 falls back to
// the first button.
TEST_F(DialogTest, QuestionAndMessageButtons) {
  using V = std::vector<int>;
  const V yn{OLM_IDYES, OLM_IDNO}, ync{OLM_IDYES, OLM_IDNO, OLM_IDCANCEL};
  struct Case {
    bool ask;
    uint32_t flags;
    V buttons;
    int default_answer;
    int answer;
    int32_t want;
  } cases[] = {
      {true, 0, yn, OLM_IDNO, OLM_IDYES, 1},
      {true, 32, ync, OLM_IDNO, OLM_IDNO, 0},
      {true, 33, ync, OLM_IDYES, OLM_IDCANCEL, 2},
      {true, 34, ync, OLM_IDCANCEL, OLM_IDYES, 1},
      {true, 2, yn, OLM_IDYES, OLM_IDNO, 0}, // no Cancel to be the default: the first button
      {true, 64 + 1, yn, OLM_IDYES, OLM_IDYES, 1},
      {false, 0, {OLM_IDOK}, OLM_IDOK, OLM_IDOK, 0},
      {false, 32, {OLM_IDOK, OLM_IDCANCEL}, OLM_IDOK, OLM_IDCANCEL, 2},
      {false, 34, {OLM_IDOK, OLM_IDCANCEL}, OLM_IDCANCEL, OLM_IDOK, 0},
  };
  for (const Case &c : cases) {
    // Queues the answer the next box returns; queued answers are used in order.
    backend.answer(c.answer);
    int32_t got = c.ask ? OLMDialogAsk("Replace it?", c.flags) : OLMDialogMessage("Saved.", c.flags);
    EXPECT_EQ(got, c.want) << c.ask << " " << c.flags;
    zwin::ScriptedBackend::Box box = backend.boxes().back();
    EXPECT_EQ(box.buttons, c.buttons) << c.flags;
    EXPECT_EQ(box.default_answer, c.default_answer) << c.flags;
    EXPECT_EQ(box.icon, c.ask ? zwin::kBoxIconQuestion : zwin::kBoxIconInformation);
  }
}

// The worker asks, tells and runs a timer while the dialog's thread runs the dialog: every box
// and every tick is on the dialog's thread.
TEST_F(DialogTest, TheWorkersBoxesAndTimerRunOnTheDialogsThread) {
  // Static because the timer callback is a lambda without captures, which can reach only static or
  // global state.
  static std::atomic<int> ticks;
  static std::thread::id tick_thread;
  ticks = 0;
  // Used in order: No for the Ask (0), then Cancel for the Message (2).
  backend.answer(OLM_IDNO);
  backend.answer(OLM_IDCANCEL);
  std::vector<int32_t> answers;
  OLMWindow *dialog = nullptr;
  script.worker = [&](OLMWindow *d) {
    dialog = d;
    answers.push_back(OLMDialogAsk("Replace a.zuv?", 32));
    answers.push_back(OLMDialogMessage("Half way.", 32));
    EXPECT_EQ(OLMDialogSetTimer([](OLMWindow *) {
                tick_thread = std::this_thread::get_id();
                ++ticks;
              }, 10), 1u);
    EXPECT_TRUE(eventually([] { return ticks >= 2; }));
    return 1;
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 2}));
  auto boxes = backend.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto &b : boxes) {
    // run is called on this thread, so matching ids show the boxes were shown on the dialog's
    // thread, not the worker's.
    EXPECT_EQ(b.thread, std::this_thread::get_id());
    EXPECT_EQ(b.owner, dialog);
    EXPECT_EQ(b.caption, "Converting");
  }
  EXPECT_EQ(boxes[0].text, "Replace a.zuv?");
  EXPECT_EQ(tick_thread, std::this_thread::get_id());
}

// Pause returns 0 and so closes the dialog while the worker still runs; run still returns the
// worker's 7, so it waits for the worker to finish.
TEST_F(DialogTest, WaitsForAWorkerThatOutlivesItsDialog) {
  std::atomic<bool> gone{false};
  int32_t late_answer = -1;
  script.command = [](uint32_t id) { return id == 3 ? 0 : 1; };
  script.worker = [&](OLMWindow *d) {
    backend.click(d, 3);
    gone = eventually([&] { return !zwin::is_window(d); });
    // Asked with the dialog gone: the box has no owner and still gets its answer.
    late_answer = OLMDialogAsk("Keep the part made?", 1);
    return 7;
  };
  EXPECT_EQ(run(), 7);
  EXPECT_TRUE(gone);
  EXPECT_EQ(late_answer, 1);
  EXPECT_EQ(backend.boxes().back().owner, nullptr);
}

TEST_F(DialogTest, WithoutItsDescriptionNoDialogAndNoWorker) {
  const OLMModule bare = {nullptr, nullptr, 0};
  const OLMDialogDesc wrong_class[] = {{"OLMDialog", "Other", "X", 100, 50, nullptr, 0}};
  const OLMModule other = {nullptr, wrong_class, 1};
  // Both modules fail the same way: run returns 0, the worker never starts, and an information box
  // with an empty caption reports it.
  for (const OLMModule *m : {&bare, &other}) {
    bool ran = false;
    script.worker = [&](OLMWindow *) {
      ran = true;
      return 1;
    };
    EXPECT_EQ(run(0, nullptr, m), 0);
    EXPECT_FALSE(ran);
    zwin::ScriptedBackend::Box box = backend.boxes().back();
    EXPECT_EQ(box.text, "Couldn't create window.");
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.icon, zwin::kBoxIconInformation);
  }
}

intptr_t parent_proc(OLMWindow *w, uint32_t m, uintptr_t wp, intptr_t lp) {
  return zwin::def_window_proc(w, m, wp, lp);
}

TEST_F(DialogTest, PlacedBesideItsParentAndOnTheScreen) {
  static const OLMModule parents = {nullptr, nullptr, 0};
  zwin::register_class(&parents, "Parent", parent_proc, nullptr);
  // For a 306 by 125 dialog, a wide parent centres it, x = (800 - 306) / 2 = 247; a narrow one
  // puts it 20 pixels inside the parent's right edge, x = 100 + 459 - 20 = 539, centred
  // vertically; then it is kept on a 1024 by 768 screen, so y = (50 - 125) / 2 becomes 0.
  struct Case {
    zwin::Rect parent;
    int32_t x, y;
  } cases[] = {
      {{0, 0, 800, 600}, (800 - kOuterW) / 2, (600 - kOuterH) / 2}, // wide: centred over it
      {{100, 100, 459, 300}, 100 + 459 - 20, 100 + (300 - kOuterH) / 2}, // narrow: beside it
      {{800, 700, 200, 150}, 1024 - kOuterW, 768 - kOuterH}, // moved back onto the screen
      {{0, 0, 200, 50}, 180, 0}, // nor above the screen's top
  };
  for (const Case &c : cases) {
    OLMWindow *parent = zwin::create_window(&parents, "Parent", "P", c.parent, false);
    ASSERT_NE(parent, nullptr);
    zwin::Rect placed;
    script.worker = [&](OLMWindow *d) {
      placed = zwin::window_rect(d);
      return 1;
    };
    EXPECT_EQ(run(0, parent), 1);
    EXPECT_EQ(placed.x, c.x) << c.parent.x << "," << c.parent.w;
    EXPECT_EQ(placed.y, c.y) << c.parent.y << "," << c.parent.h;
    EXPECT_EQ(placed.w, kOuterW);
    zwin::destroy_window(parent);
    zwin::Msg m;
    // Drains the messages left by destroying the parent, so they don't reach the next case.
    while (zwin::peek_message(&m)) {
    }
  }
}

}  // namespace
