// The status window on the scripted backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/backend_scripted.h"
#include "util/olm_status.h"
#include "util/text_shared.h"
#include "util/status_internal.h"

namespace {

struct LogEntry {
  uint32_t word;
  std::string bytes;
};
std::vector<LogEntry> g_log;
void receive(void *, uint32_t word, const void *data, uint32_t size) {
  g_log.push_back({word, data ? std::string(static_cast<const char *>(data), size) : ""});
}
const OLMLogWindow kLog = {receive, nullptr};
const OLMModule kModule = {nullptr, nullptr, 0};

int g_cancels;
void on_cancel() { ++g_cancels; }

class StatusTest : public testing::Test {
 protected:
  void SetUp() override {
    backend.install();
    g_log.clear();
    g_cancels = 0;
    StatusInit(&kModule, &kLog, 0);
  }
  void TearDown() override {
    StatusClose(0);
    OLMTextSetUi(nullptr);
  }
  // Opens and shows the window; its handle.
  OLMWindow *open(const char *status = "Frame 1") {
    EXPECT_EQ(StatusOpen("Compressing", "a.avi", on_cancel), 1);
    StatusSet(status);
    OLMWindow *w = StatusGetHWND();
    EXPECT_NE(w, zwin::receiver_window(&kLog));
    return w;
  }
  std::vector<std::string> shown_texts(OLMWindow *w) { return backend.texts(w); }
  zwin::ScriptedBackend backend;
};

TEST_F(StatusTest, ClassNameFromTheInstance) {
  struct Case {
    uintptr_t instance;
    const char *name;
  } cases[] = {{0x1234, "OLMSTATUSBCDE"}, {0xFFFF, "OLMSTATUSPPPP"}, {0x7ABCD0000, "OLMSTATUSAAAA"}};
  for (const Case &c : cases) EXPECT_EQ(status_class_name(c.instance), c.name) << c.instance;
}

TEST_F(StatusTest, WithoutAWindowNothingShows) {
  StatusSet("Frame 1");
  EXPECT_TRUE(backend.windows.empty());
  EXPECT_EQ(StatusGetHWND(), zwin::receiver_window(&kLog));
  // Boxes then belong to the log window and have no caption.
  backend.answer(OLM_IDYES);
  EXPECT_EQ(StatusAsk("Go on?", 0), 1);
  StatusMessage("Note", 0);
  auto boxes = backend.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, zwin::receiver_window(&kLog));
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(StatusClose(1), 0); // no class to free
  EXPECT_TRUE(g_log.empty());
}

TEST_F(StatusTest, OpensHiddenAndShowsAtTheFirstStatus) {
  ASSERT_EQ(StatusOpen("Compressing", "a.avi", on_cancel), 1);
  EXPECT_EQ(StatusGetHWND(), zwin::receiver_window(&kLog));
  EXPECT_EQ(StatusOpen("Again", "b.avi", nullptr), 0); // one status window at a time
  StatusSet("Frame 1");
  OLMWindow *w = StatusGetHWND();
  zwin::ScriptedBackend::Shown s = backend.shown(w);
  EXPECT_EQ(s.state, zwin::Shown::Normal);
  EXPECT_EQ(s.title, "Compressing");
  EXPECT_EQ(shown_texts(w), (std::vector<std::string>{"Frame 1", "a.avi", "Cancel"}));
  // 32 caption buttons wide and 7 captions high, centred on the screen, with its button at
  // 7/16 of the width and 8/21 of the height.
  EXPECT_EQ(zwin::window_rect(w).w, 576);
  EXPECT_EQ(zwin::window_rect(w).h, 133);
  EXPECT_EQ(zwin::window_rect(w).x, (1024 - 576) / 2);
  zwin::Rect b = zwin::window_rect(zwin::get_item(w, OLM_IDCANCEL));
  EXPECT_EQ(b.x, 252);
  EXPECT_EQ(b.y, 50);
  EXPECT_EQ(b.w, 72);
  EXPECT_EQ(b.h, 26);
  EXPECT_EQ(zwin::focus_of(w), zwin::get_item(w, OLM_IDCANCEL));
}

TEST_F(StatusTest, TextsAreCutToTheirFields) {
  std::string x200(200, 'x'), x95(95, 'x');
  std::string accent = std::string(94, 'x') + "\xC3\xA9"; // 96 bytes, the last character two
  struct Case {
    std::string set, ask;
    std::string want;
  } cases[] = {
      {x200, "", x95},
      {accent, "", std::string(94, 'x')}, // never half a character
      {"", x200, x95},                     // the answer appended to a full field stays cut
      {"", "Go on?", "Go on? No."},
  };
  OLMWindow *w = open();
  for (const Case &c : cases) {
    if (!c.set.empty()) StatusSet(c.set.c_str());
    if (!c.ask.empty()) StatusAsk(c.ask.c_str(), 1);
    StatusCheck();
    EXPECT_EQ(shown_texts(w)[0], c.want);
  }
  StatusClose(0);
  ASSERT_EQ(StatusOpen("Compressing", x200.c_str(), nullptr), 1);
  StatusSet("s");
  EXPECT_EQ(shown_texts(StatusGetHWND())[1], x95);
}

TEST_F(StatusTest, QuestionsAndMessages) {
  struct Case {
    uint8_t no_default;
    int answer;
    int want_default;
    uint8_t want;
    const char *shows;
  } cases[] = {
      {0, OLM_IDYES, OLM_IDYES, 1, "Keep it? Yes."},
      {1, OLM_IDYES, OLM_IDNO, 1, "Keep it? Yes."},
      {1, OLM_IDNO, OLM_IDNO, 0, "Keep it? No."},
  };
  OLMWindow *w = open();
  for (const Case &c : cases) {
    size_t before = backend.boxes().size();
    backend.answer(c.answer);
    EXPECT_EQ(StatusAsk("Keep it?", c.no_default), c.want);
    zwin::ScriptedBackend::Box box = backend.boxes().at(before);
    EXPECT_EQ(box.text, "Keep it?");
    EXPECT_EQ(box.caption, "Compressing");
    EXPECT_EQ(box.owner, w);
    EXPECT_EQ(box.icon, zwin::kBoxIconQuestion);
    EXPECT_EQ(box.buttons, (std::vector<int>{OLM_IDYES, OLM_IDNO}));
    EXPECT_EQ(box.default_answer, c.want_default);
    EXPECT_EQ(shown_texts(w)[0], c.shows);
  }
  StatusMessage("Disk full", 1);
  StatusMessageTitle("Saved", "Report", 0);
  auto boxes = backend.boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[3].icon, zwin::kBoxIconError);
  EXPECT_EQ(boxes[3].caption, "Compressing");
  EXPECT_EQ(boxes[3].buttons, (std::vector<int>{OLM_IDOK}));
  EXPECT_EQ(boxes[4].icon, zwin::kBoxIconInformation);
  EXPECT_EQ(boxes[4].caption, "Report");
}

TEST_F(StatusTest, EveryWayToCancelAsksFirst) {
  enum Way { Button, CloseBox, Enter, Escape, Tab };
  struct Case {
    Way way;
    int answer;
    bool gone; // the window closes
  } cases[] = {
      {Button, OLM_IDNO, false}, {Enter, OLM_IDNO, false},   {Escape, OLM_IDNO, false},
      {CloseBox, OLM_IDNO, false}, {CloseBox, OLM_IDYES, true}, {Tab, OLM_IDNO, false},
  };
  for (const Case &c : cases) {
    g_cancels = 0;
    OLMWindow *w = open();
    size_t before = backend.boxes().size();
    backend.answer(c.answer);
    switch (c.way) {
      case Button: backend.click(w, OLM_IDCANCEL); break;
      case CloseBox: backend.sys_command(w, OLM_SC_CLOSE); break;
      case Enter: backend.key(w, OLM_VK_RETURN); break;
      case Escape: backend.key(w, OLM_VK_ESCAPE); break;
      case Tab: // the focus stays on the only button
        backend.key(w, OLM_VK_TAB);
        backend.key(w, OLM_VK_SPACE);
        break;
    }
    EXPECT_EQ(StatusCheck() != 0, c.gone) << c.way;
    ASSERT_EQ(backend.boxes().size(), before + 1) << c.way;
    EXPECT_EQ(backend.boxes().back().text, "Do you want to cancel?");
    EXPECT_EQ(backend.boxes().back().default_answer, OLM_IDNO);
    EXPECT_EQ(g_cancels, c.answer == OLM_IDYES ? 1 : 0);
    EXPECT_EQ(zwin::is_window(w), !c.gone);
    StatusClose(0);
  }
}

TEST_F(StatusTest, ASecondCancelAfterYesDoesNotAskAgain) {
  OLMWindow *w = open();
  backend.answer(OLM_IDYES);
  EXPECT_EQ(StatusDoCancel(), 1);
  EXPECT_EQ(shown_texts(w)[0], "Do you want to cancel? Yes.");
  EXPECT_EQ(StatusDoCancel(), 1);
  backend.click(w, OLM_IDCANCEL);
  StatusCheck();
  EXPECT_EQ(backend.boxes().size(), 1u);
  EXPECT_EQ(g_cancels, 1);
}

TEST_F(StatusTest, CloseWaitsForDoneOnlyWithoutAutoClose) {
  struct Case {
    uint8_t auto_close;
    int32_t wait;
    bool shown;
    bool waits;
  } cases[] = {
      {1, 1, true, false}, {0, 1, true, true}, {0, 0, true, false}, {0, 1, false, false},
  };
  for (const Case &c : cases) {
    StatusInit(&kModule, &kLog, c.auto_close);
    ASSERT_EQ(StatusOpen("Compressing", "a.avi", on_cancel), 1);
    if (c.shown) StatusSet("Done");
    bool showed_done = false;
    // The user presses the button once it reads "Done".
    backend.on_present = [&](OLMWindow *w) {
      std::vector<std::string> t = backend.texts(w);
      if (!t.empty() && t.back() == "Done" && !showed_done) {
        showed_done = true;
        backend.click(w, OLM_IDCANCEL);
      }
    };
    EXPECT_EQ(StatusClose(c.wait), 1);
    backend.on_present = nullptr;
    EXPECT_EQ(showed_done, c.waits) << int(c.auto_close) << c.wait << c.shown;
    EXPECT_EQ(StatusGetHWND(), zwin::receiver_window(&kLog));
    EXPECT_TRUE(backend.boxes().empty()); // "Done" asks nothing
  }
  // A new window after "Done": its Cancel asks again.
  OLMWindow *w = open();
  backend.click(w, OLM_IDCANCEL);
  StatusCheck();
  EXPECT_EQ(backend.boxes().size(), 1u);
}

TEST_F(StatusTest, FinalStatusGoesToTheLogWindow) {
  open("Done");
  EXPECT_EQ(StatusClose(0), 1);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].word, uint32_t(OLM_LOG_STATUS));
  EXPECT_EQ(g_log[0].bytes, std::string("Compressing - a.avi\r\n  Done", 28)); // with its zero
  // Without a log window nothing is sent.
  StatusInit(&kModule, nullptr, 0);
  open("Done");
  StatusClose(0);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(StatusTest, MinimiseAndRestore) {
  OLMWindow *w = open();
  auto menu = [&] {
    std::string m;
    for (int i = 0; i < 5; ++i) m += zwin::menu_item_enabled(w, i) ? '1' : '0';
    return m;
  };
  EXPECT_EQ(menu(), "01010");
  backend.sys_command(w, OLM_SC_MINIMIZE);
  StatusCheck();
  EXPECT_TRUE(zwin::is_minimised(w));
  EXPECT_EQ(menu(), "11000");
  StatusSet("Frame 2"); // a minimised window stays minimised
  EXPECT_EQ(backend.shown(w).state, zwin::Shown::Minimised);
  EXPECT_TRUE(g_log.empty());
  backend.sys_command(w, OLM_SC_RESTORE | 2); // the low 4 bits do not count
  StatusCheck();
  EXPECT_FALSE(zwin::is_minimised(w));
  EXPECT_EQ(menu(), "01010");
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].word, uint32_t(OLM_LOG_RESTORE));
  EXPECT_EQ(g_log[0].bytes, "");
  EXPECT_EQ(shown_texts(w)[0], "Frame 2");
}

TEST_F(StatusTest, FileQuestionsAskThroughTheWindows) {
  char dir[] = "/tmp/status_testXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/out.zuv";
  std::ofstream(file) << "x";
  open();
  backend.answer(OLM_IDYES);
  EXPECT_EQ(overwrite(file.c_str(), 0), 1);
  EXPECT_EQ(overwrite(file.c_str(), 1), 0); // the dialog's question, answered by its default
  EXPECT_EQ(CheckForDup(file.c_str(), file.c_str()), 0);
  auto boxes = backend.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "File " + file + " exists, overwrite?");
  EXPECT_EQ(boxes[0].default_answer, OLM_IDNO);
  EXPECT_EQ(boxes[0].caption, "Compressing");
  EXPECT_EQ(boxes[1].default_answer, OLM_IDNO);
  EXPECT_EQ(boxes[2].text, "Output filename must be different than the input filename.");
  EXPECT_EQ(boxes[2].icon, zwin::kBoxIconError);
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace
