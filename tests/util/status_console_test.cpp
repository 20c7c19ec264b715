// The status window and the worker dialog without a display: the console backend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/window/backend.h"
#include "util/olm_dialog.h"
#include "util/olm_status.h"

namespace {

const OLMModule kModule = {nullptr, nullptr, 0};
const OLMControlDesc kControls[] = {
    {OLM_CONTROL_TEXT, 100, "Working", 10, 10, 280, 16, 0},
    {OLM_CONTROL_BUTTON, OLM_IDCANCEL, "&Cancel", 110, 60, 80, 24, 1},
};
const OLMDialogDesc kDialogs[] = {{"OLMDialog", "OLMClass", "Converting", 300, 100, kControls, 2}};
const OLMModule kDialogModule = {nullptr, kDialogs, 1};

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    zwin::set_backend(zwin::console_backend());
    saved_in_ = dup(STDIN_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
    clearerr(stdin);
    StatusInit(&kModule, nullptr, 0);
  }
  void TearDown() override {
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_in_);
    close(saved_err_);
    clearerr(stdin);
    zwin::set_backend(nullptr);
  }
  int saved_in_, saved_err_;
};

int32_t asking_worker(void *, OLMWindow *) { return OLMDialogAsk("Replace b.zuv?", 0) == 0 ? 0 : 9; }

TEST_F(ConsoleTest, ReportsProgressAndTakesTheDefaultsWithoutATerminal) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(StatusOpen("Compressing", "a.avi", nullptr), 1);
  StatusSet("Frame 1");
  StatusSet("Frame 1"); // unchanged: no new line
  StatusSet("Frame 2\x1b[2J");
  EXPECT_EQ(StatusAsk("Go on?", 0), 1);
  EXPECT_EQ(StatusAsk("Stop?", 1), 0);
  EXPECT_EQ(StatusClose(1), 1); // nobody could press "Done": closes at once
  // A worker that returns 0 leaves its dialog for the user to close; here it closes itself.
  EXPECT_EQ(OLMDialogInit(&kDialogModule, nullptr, nullptr, OLM_SW_SHOWNORMAL, 0, asking_worker,
                          nullptr),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Compressing: Loading... - a.avi\n" // shown before its first status is stored
            "Compressing: Frame 1 - a.avi\n"
            "Compressing: Frame 2?[2J - a.avi\n"
            "Compressing: Go on? [Yes/No] Yes\n"
            "Compressing: Go on? Yes. - a.avi\n"
            "Compressing: Stop? [Yes/No] No\n"
            "Compressing: Stop? No. - a.avi\n"
            "Converting: Working\n"
            "Converting: Replace b.zuv? [Yes/No] No\n"
            "Converting - Done!: Working\n");
}

TEST_F(ConsoleTest, OnATerminalTheLineIsRewrittenAndQuestionsAreRead) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  winsize ws{};
  ws.ws_col = 24;
  ioctl(slave, TIOCSWINSZ, &ws);
  dup2(slave, STDERR_FILENO);
  dup2(slave, STDIN_FILENO);
  clearerr(stdin);
  ASSERT_EQ(StatusOpen("Compressing", "a.avi", nullptr), 1);
  StatusSet("Frame 1");
  StatusSet("Frame 22");
  ASSERT_EQ(write(master, "x\n y\n", 5), 5); // an unknown answer asks again
  EXPECT_EQ(StatusAsk("Keep?", 1), 1);
  StatusClose(0);
  dup2(saved_err_, STDERR_FILENO);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(master);
  close(slave);
  // Lines are cut to the terminal's width less one.
  EXPECT_EQ(out,
            "\rCompressing: Loading...\x1b[K"
            "\rCompressing: Frame 1 - \x1b[K"
            "\rCompressing: Frame 22 -\x1b[K\n"
            "Compressing: Keep? [Yes/No] (No) "
            "Compressing: Keep? [Yes/No] (No) "
            "\rCompressing: Keep? Yes.\x1b[K\n");
}

}  // namespace
