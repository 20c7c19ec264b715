// The worker pool: threads that sleep on a condition variable between runs and claim the
// items of a run through one atomic counter.
#include "compressor/zuvo_workers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "compressor/zuvo_compress.h"

struct ZuvoWorkerPool {
  std::mutex lock;
  std::condition_variable wake;  // a run was posted, or the pool closes
  std::condition_variable done;  // the last helper of a run has finished
  std::thread threads[ZUVO_MAX_WORKERS - 1];
  uint32_t started = 0;
  uint64_t posted = 0;   // runs posted so far
  uint32_t helpers = 0;  // threads 0..helpers - 1 take part in the latest run
  uint32_t running = 0;  // of those, the ones still at work
  bool closing = false;
  // The latest run; written by the caller before it is posted, read-only until it is done.
  ZuvoWorkerRun run = {};
  std::atomic<uint32_t> next{0};
};

namespace {

void Claim(ZuvoWorkerPool *pool, bool caller) {
  const ZuvoWorkerRun &run = pool->run;
  for (;;) {
    uint32_t item = pool->next.fetch_add(1, std::memory_order_relaxed);
    if (item >= run.items) break;
    if (caller && run.claimed) run.claimed(run.context, item);
    run.routine(run.context, item);
  }
  if (caller && run.claimed) run.claimed(run.context, run.items);
}

void Helper(ZuvoWorkerPool *pool, uint32_t index, uint64_t seen) {
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    pool->wake.wait(hold, [&] { return pool->closing || pool->posted != seen; });
    if (pool->closing) return;
    seen = pool->posted;
    if (index >= pool->helpers) continue;
    hold.unlock();
    Claim(pool, false);
    hold.lock();
    if (--pool->running == 0) pool->done.notify_one();
  }
}

constexpr uint32_t kBands = 8;          // most bands of one plane
constexpr size_t kBandBytes = 65536;    // fewest bytes of a band

struct Histograms {
  ZuvoBandCount count;
  void *context;
  size_t bytes[4], band_bytes[4];
  uint32_t bands[4];
  uint32_t histogram[4][kBands][257];
};

void CountBand(void *context, uint32_t item) {
  Histograms &h = *static_cast<Histograms *>(context);
  uint32_t k = 0;
  while (item >= h.bands[k]) item -= h.bands[k++];
  const size_t begin = item * h.band_bytes[k];
  h.count(h.context, k, begin, std::min(begin + h.band_bytes[k], h.bytes[k]), h.histogram[k][item]);
}

}  // namespace

extern "C" {

ZuvoWorkerPool *ZuvoWorkerPoolOpen(void) { return new (std::nothrow) ZuvoWorkerPool(); }

void ZuvoWorkerPoolClose(ZuvoWorkerPool *pool) {
  if (!pool) return;
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->closing = true;
  }
  pool->wake.notify_all();
  for (uint32_t i = 0; i < pool->started; i++) pool->threads[i].join();
  delete pool;
}

void ZuvoWorkerPoolRun(ZuvoWorkerPool *pool, uint32_t workers, const ZuvoWorkerRun *run) {
  workers = std::clamp<uint32_t>(workers, 1, ZUVO_MAX_WORKERS);
  const uint32_t wanted = std::min(workers - 1, run->items ? run->items - 1 : 0);
  if (!pool || wanted == 0) {
    for (uint32_t i = 0; i < run->items; i++) {
      if (run->claimed) run->claimed(run->context, i);
      run->routine(run->context, i);
    }
    if (run->claimed) run->claimed(run->context, run->items);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    while (pool->started < wanted) {
      try {
        pool->threads[pool->started] = std::thread(Helper, pool, pool->started, pool->posted);
      } catch (const std::system_error &) {
        break;  // the threads there are take the items
      }
      pool->started++;
    }
    pool->run = *run;
    pool->next.store(0, std::memory_order_relaxed);
    pool->helpers = std::min(wanted, pool->started);
    pool->running = pool->helpers;
    pool->posted++;
  }
  pool->wake.notify_all();
  Claim(pool, true);
  std::unique_lock<std::mutex> hold(pool->lock);
  pool->done.wait(hold, [&] { return pool->running == 0; });
}

void ZuvoPlaneHistograms(ZuvoWorkerPool *pool, uint32_t workers, uint32_t planes, const size_t bytes[],
                         ZuvoBandCount count, void *context, uint32_t out[][257]) {
  planes = std::min<uint32_t>(planes, 4);
  for (uint32_t k = 0; k < planes; k++) std::fill(out[k], out[k] + 257, 0u);
  std::unique_ptr<Histograms> h(new (std::nothrow) Histograms());
  if (!h) {  // one band a plane, on the caller
    for (uint32_t k = 0; k < planes; k++)
      if (bytes[k]) count(context, k, 0, bytes[k], out[k]);
    return;
  }
  h->count = count;
  h->context = context;
  uint32_t items = 0;
  for (uint32_t k = 0; k < planes; k++) {
    h->bytes[k] = bytes[k];
    h->band_bytes[k] = std::max(kBandBytes, (bytes[k] + kBands - 1) / kBands);
    h->bands[k] = (uint32_t)((bytes[k] + h->band_bytes[k] - 1) / h->band_bytes[k]);
    items += h->bands[k];
  }
  ZuvoWorkerRun run = {items, CountBand, h.get(), nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
  for (uint32_t k = 0; k < planes; k++)
    for (uint32_t b = 0; b < h->bands[k]; b++)
      for (int i = 0; i < 257; i++) out[k][i] += h->histogram[k][b][i];
}

}  // extern "C"
