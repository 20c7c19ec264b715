// Worker passes: workers - 1 threads plus the caller claim items through one atomic counter.
#include <atomic>
#include <system_error>
#include <thread>

#include "compressor/zuvo_compress.h"

namespace {
void Run(ZuvoPassJob *job) {
  std::atomic_ref<uint32_t> next(job->next);
  for (;;) {
    uint32_t item = next.fetch_add(1, std::memory_order_relaxed);
    if (item >= job->items) break;
    job->routine(job, item);
  }
}
}  // namespace

extern "C" void ZuvoRunWorkers(ZuvoPassJob *job, uint32_t workers) {
  if (workers < 1) workers = 1;
  if (workers > ZUVO_MAX_WORKERS) workers = ZUVO_MAX_WORKERS;
  job->next = 0;
  std::thread threads[ZUVO_MAX_WORKERS - 1];
  uint32_t started = 0;
  for (uint32_t i = 0; i + 1 < workers; i++) {
    try {
      threads[started] = std::thread(Run, job);
      started++;
    } catch (const std::system_error &) {
      break;  // the threads that exist take the remaining items
    }
  }
  Run(job);
  for (uint32_t i = 0; i < started; i++) threads[i].join();
}
