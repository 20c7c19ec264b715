/* What the stand-in frame compression was given, and how it should misbehave. */
#ifndef ZUVO_TESTS_COMPRESSOR_STANDIN_H
#define ZUVO_TESTS_COMPRESSOR_STANDIN_H

#include <stdint.h>

#include <mutex>
#include <vector>

#include "compressor/zuvo_compress.h"

struct StandinLog {
  std::mutex lock;
  std::vector<uint32_t> budgets;
  std::vector<int> keys;
  std::vector<uint32_t> workers;
  int fail_at = -1;         /* the call (0-based) that reports no working memory */
  int cancel_in_frame = -1; /* the call whose status text is answered by a cancel */
  void Reset() {
    budgets.clear();
    keys.clear();
    workers.clear();
    fail_at = cancel_in_frame = -1;
  }
};
extern StandinLog standin;

#endif
