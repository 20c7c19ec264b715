// The worker pool: every item of a run is done exactly once with any worker count, runs follow
// each other on the same threads, and the calling thread sees the claims in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_workers.h"

namespace {

struct Counts {
  std::vector<std::atomic<uint32_t>> done;
  std::vector<uint32_t> claims;  // what the calling thread was told, in order
  std::thread::id caller;
  std::atomic<bool> claimed_elsewhere{false};
  explicit Counts(uint32_t n) : done(n) {}
};

void Count(void *context, uint32_t item) { static_cast<Counts *>(context)->done[item]++; }

void Claimed(void *context, uint32_t item) {
  Counts *c = static_cast<Counts *>(context);
  if (std::this_thread::get_id() != c->caller) c->claimed_elsewhere = true;
  c->claims.push_back(item);
}

void ExpectRun(ZuvoWorkerPool *pool, uint32_t workers, uint32_t items) {
  Counts c(items);
  c.caller = std::this_thread::get_id();
  ZuvoWorkerRun run = {items, Count, &c, Claimed};
  ZuvoWorkerPoolRun(pool, workers, &run);
  for (uint32_t i = 0; i < items; i++) ASSERT_EQ(c.done[i].load(), 1u) << i << " of " << items << ", " << workers;
  EXPECT_FALSE(c.claimed_elsewhere);
  ASSERT_FALSE(c.claims.empty());
  EXPECT_EQ(c.claims.back(), items);  // the last call comes when every item is done
  for (size_t i = 1; i < c.claims.size(); i++) EXPECT_LT(c.claims[i - 1], c.claims[i]);
}

TEST(WorkerPool, EveryItemOnceWithAnyWorkerCount) {
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  ASSERT_NE(pool, nullptr);
  // Growing, shrinking and growing again on the same threads; runs smaller than the workers.
  for (uint32_t workers : {1u, 3u, 8u, 2u, 32u, 40u, 5u})
    for (uint32_t items : {0u, 1u, 2u, 7u, 1000u}) ExpectRun(pool, workers, items);
  for (int i = 0; i < 200; i++) ExpectRun(pool, 4, 50);  // many short runs back to back
  ZuvoWorkerPoolClose(pool);
}

TEST(WorkerPool, WithoutPoolTheCallerDoesEverything) {
  ExpectRun(nullptr, 8, 100);
  Counts c(10);
  c.caller = std::this_thread::get_id();
  ZuvoWorkerRun run = {10, Count, &c, Claimed};
  ZuvoWorkerPoolRun(nullptr, 8, &run);
  EXPECT_EQ(c.claims, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ZuvoWorkerPoolClose(nullptr);
  ZuvoWorkerPoolClose(ZuvoWorkerPoolOpen());  // closing a pool that never ran
}

}  // namespace
