// A status window for the screen test: "Compressing", "a.avi" and the status "Frame 12 of 100",
// shown through the backend in force.  Prints "cancelled" once the cancel callback runs and then
// closes; gives up after 60 seconds.
#include <chrono>
#include <cstdio>
#include <thread>

#include "util/olm_status.h"

namespace {

bool g_cancelled = false;

void on_cancel() {
  g_cancelled = true;
  std::printf("cancelled\n");
  std::fflush(stdout);
}

}  // namespace

int main() {
  static const OLMModule module{nullptr, nullptr, 0};
  StatusInit(&module, nullptr, 1);
  if (!StatusOpen("Compressing", "a.avi", on_cancel)) return 2;
  StatusSet("Frame 12 of 100");
  std::printf("shown\n");
  std::fflush(stdout);
  for (int i = 0; i < 6000 && !g_cancelled; ++i) {
    if (StatusCheck()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StatusClose(0);
  return g_cancelled ? 0 : 1;
}
