// The worker pool: every item of a run is done exactly once with any worker count, runs follow
// each other on the same threads, and the calling thread sees the claims in order.  The
// candidate passes' step after the blocks comes once, when every block is done, and the merge
// and final items that may follow them in the same run once what they read is done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// What the passes' routines saw; one run at a time.
struct PassCounts {
  std::atomic<uint32_t> blocks{0}, areas{0};
  uint32_t steps = 0, blocks_at_step = 0, areas_at_step = 0;
  std::vector<uint32_t> phases;
} g_pass;

void BlockItem(ZuvoPassJob *job, uint32_t item) {
  // The last blocks take a while, so that the step is claimed before they are done.
  if (item + 2 >= job->items) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  g_pass.blocks++;
}
void AreaItem(ZuvoPassJob *, uint32_t) { g_pass.areas++; }
void AfterBlocks(void *) {
  g_pass.steps++;
  g_pass.blocks_at_step = g_pass.blocks.load();
  g_pass.areas_at_step = g_pass.areas.load();
}
void Phase(void *, uint32_t phase) { g_pass.phases.push_back(phase); }

TEST(CandidatePasses, TheStepAfterTheBlocksComesOnceWhenEveryBlockIsDone) {
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  ASSERT_NE(pool, nullptr);
  struct Case {
    std::vector<uint32_t> blocks, areas;  // items of each job
  } cases[] = {{{40, 10, 10}, {30, 5, 5}}, {{3}, {200}}, {{20, 0}, {0, 7}}, {{}, {9}}, {{6}, {}}};
  for (uint32_t workers : {1u, 3u, 8u})
    for (const Case &c : cases) {
      std::vector<ZuvoPassJob> blocks(c.blocks.size()), areas(c.areas.size());
      uint32_t total_blocks = 0, total_areas = 0;
      for (size_t i = 0; i < blocks.size(); i++) {
        blocks[i] = ZuvoPassJob{};
        blocks[i].items = c.blocks[i];
        blocks[i].routine = BlockItem;
        total_blocks += c.blocks[i];
      }
      for (size_t i = 0; i < areas.size(); i++) {
        areas[i] = ZuvoPassJob{};
        areas[i].items = c.areas[i];
        areas[i].routine = AreaItem;
        total_areas += c.areas[i];
      }
      for (bool step : {true, false}) {
        g_pass.blocks = g_pass.areas = 0;
        g_pass.steps = 0;
        g_pass.phases.clear();
        ZuvoCandidatePasses(pool, workers, blocks.data(), (uint32_t)blocks.size(), areas.data(),
                            (uint32_t)areas.size(), Phase, nullptr, step ? AfterBlocks : nullptr, nullptr);
        const std::string where = std::to_string(workers) + " workers, " + std::to_string(blocks.size()) + " block jobs";
        EXPECT_EQ(g_pass.blocks.load(), total_blocks) << where;
        EXPECT_EQ(g_pass.areas.load(), total_areas) << where;
        EXPECT_EQ(g_pass.steps, step ? 1u : 0u) << where;
        if (step) {
          EXPECT_EQ(g_pass.blocks_at_step, total_blocks) << where;
          if (workers == 1) {
            EXPECT_EQ(g_pass.areas_at_step, 0u) << where;  // in item order
          }
        }
        std::vector<uint32_t> phases(blocks.size() + areas.size());
        for (size_t i = 0; i < phases.size(); i++) phases[i] = (uint32_t)i;
        EXPECT_EQ(g_pass.phases, phases) << where;
      }
    }
  ZuvoWorkerPoolClose(pool);
}

// What the tail's items saw; one run at a time.
struct TailCounts {
  uint32_t blocks = 0, areas = 0, merges = 0;
  std::atomic<uint32_t> merged{0}, finals{0}, faults{0};
  std::atomic<uint32_t> after_merge{0};
  bool in_order = false;
} g_tail;

void MergeItem(void *, uint32_t) {
  // Every block and area is done and the step after the blocks has run.
  if (g_pass.blocks.load() != g_tail.blocks || g_pass.areas.load() != g_tail.areas || g_pass.steps != 1)
    g_tail.faults++;
  if (g_tail.merged.load() + 2 >= g_tail.merges) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  g_tail.merged++;
}
void AfterMerge(void *) {
  if (g_tail.merged.load() != g_tail.merges) g_tail.faults++;
  g_tail.after_merge++;
}
void FinalItem(void *, uint32_t item) {
  if (g_tail.after_merge.load() != 1) g_tail.faults++;
  if (g_tail.in_order && g_tail.finals.load() != item) g_tail.faults++;
  if (item == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  g_tail.finals++;
}

TEST(CandidatePasses, TheMergeAndTheFinalItemsComeOnceWhatTheyReadIsDone) {
  ZuvoWorkerPool *pool = ZuvoWorkerPoolOpen();
  ASSERT_NE(pool, nullptr);
  struct Case {
    std::vector<uint32_t> blocks, areas;
    uint32_t merges, finals;
  } cases[] = {{{40, 10, 10}, {30, 5, 5}, 40, 3}, {{5}, {0}, 0, 1}, {{0}, {12}, 12, 4}, {{}, {}, 0, 2}};
  for (uint32_t workers : {1u, 3u, 8u})
    for (const Case &c : cases)
      for (bool in_order : {false, true}) {
        std::vector<ZuvoPassJob> blocks(c.blocks.size()), areas(c.areas.size());
        g_tail.blocks = g_tail.areas = 0;
        for (size_t i = 0; i < blocks.size(); i++) {
          blocks[i] = ZuvoPassJob{};
          blocks[i].items = c.blocks[i];
          blocks[i].routine = BlockItem;
          g_tail.blocks += c.blocks[i];
        }
        for (size_t i = 0; i < areas.size(); i++) {
          areas[i] = ZuvoPassJob{};
          areas[i].items = c.areas[i];
          areas[i].routine = AreaItem;
          g_tail.areas += c.areas[i];
        }
        g_pass.blocks = g_pass.areas = 0;
        g_pass.steps = 0;
        g_pass.phases.clear();
        g_tail.merges = c.merges;
        g_tail.merged = g_tail.finals = g_tail.faults = g_tail.after_merge = 0;
        g_tail.in_order = in_order;
        const ZuvoPassTail tail = {c.merges, MergeItem, AfterMerge, c.finals, in_order, FinalItem, nullptr};
        ZuvoFramePasses(pool, workers, blocks.data(), (uint32_t)blocks.size(), areas.data(), (uint32_t)areas.size(),
                        Phase, nullptr, AfterBlocks, nullptr, &tail);
        const std::string where = std::to_string(workers) + " workers, " + std::to_string(c.merges) + " merges, " +
                                  std::to_string(c.finals) + (in_order ? " finals in order" : " finals");
        EXPECT_EQ(g_pass.steps, 1u) << where;
        EXPECT_EQ(g_tail.merged.load(), c.merges) << where;
        EXPECT_EQ(g_tail.after_merge.load(), 1u) << where;
        EXPECT_EQ(g_tail.finals.load(), c.finals) << where;
        EXPECT_EQ(g_tail.faults.load(), 0u) << where;
        std::vector<uint32_t> phases(blocks.size() + areas.size() + 1 + c.finals);
        for (size_t i = 0; i < phases.size(); i++) phases[i] = (uint32_t)i;
        EXPECT_EQ(g_pass.phases, phases) << where;
      }
  ZuvoWorkerPoolClose(pool);
}

}  // namespace
