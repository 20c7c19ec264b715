// A bound on a call that might block or hang: the call runs in a child process, which is
// killed once the time is up, so that one fault fails one check instead of stopping the whole
// test program.
#ifndef ZUVO_TESTS_SUPPORT_WATCHDOG_H
#define ZUVO_TESTS_SUPPORT_WATCHDOG_H

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace zuvotest {

// True when body returned true within limit.  body runs in a forked child: what it changes
// stays there, and it reports through its result alone (and standard error).
template <typename Body>
bool ReturnsWithin(std::chrono::milliseconds limit, Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(body() ? 0 : 1);
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 || std::chrono::steady_clock::now() >= end) break;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  std::fprintf(stderr, "still running after %lld ms: killed\n", (long long)limit.count());
  return false;
}

}  // namespace zuvotest

#endif
