// The motion search, the block pass and the scaled pass of the planes, on the worker pool.
#include <string.h>

#include <algorithm>
#include <atomic>

#include <immintrin.h>

#include "compressor/zuvo_compress.h"
#include "compressor/zuvo_sad.h"
#include "compressor/zuvo_scaledcand.h"
#include "decoder/zuvo_cpu.h"

extern "C" {

void ZuvoMotionSearchItem(ZuvoPassJob *job, uint32_t item) {
  const uint32_t w = job->width, h = job->height, columns = w / 8;
  const int x = (int)(item % columns) * 8, y = (int)(item / columns) * 8;
  const int range = job->range;
  const ZuvoSadDsp *sad = ZuvoSadDspGet(ZuvoCpuFlags());
  uint8_t src[64];
  ZuvoLoadBlock(src, job->source + (size_t)y * w + x, w);
  const int dxmin = std::max(-range, -x), dxmax = std::min(range, (int)w - 8 - x);
  const int dymin = std::max(-range, -y), dymax = std::min(range, (int)h - 8 - y);
  int bx, by;
  sad->motion_search(src, job->reference + (size_t)y * w + x, w, x, dxmin, dxmax, dymin, dymax, &bx, &by);
  job->records[item].motion_x = (int8_t)bx;
  job->records[item].motion_y = (int8_t)by;
}

void ZuvoBlockWorkerItem(ZuvoPassJob *job, uint32_t item) {
  const uint32_t w = job->width, columns = w / 8;
  const uint32_t x = (item % columns) * 8, y = (item / columns) * 8;
  ZuvoBlockInfo *info = &job->records[item];
  uint8_t src[64], pred[64], colocated[64];
  int8_t residue[64];
  ZuvoLoadBlock(src, job->source + (size_t)y * w + x, w);
  if (!job->key_frame) {
    const uint8_t *p = job->reference + (size_t)((int)y + info->motion_y) * w + ((int)x + info->motion_x);
    ZuvoLoadBlock(pred, p, w);
    ZuvoBlockResidue(residue, pred, src);
    ZuvoLoadBlock(colocated, job->reference + (size_t)y * w + x, w);
  } else {
    memset(pred, 0, sizeof pred);
    memset(residue, 0, sizeof residue);
    memset(colocated, 0, sizeof colocated);
  }
  ZuvoStoreCandidates(info, src, residue, pred, job->model, job->key_frame, colocated);
}

void ZuvoBlockPassItem(ZuvoPassJob *job, uint32_t item) {
  if (job->key_frame) {
    job->records[item].motion_x = job->records[item].motion_y = 0;
  } else {
    ZuvoMotionSearchItem(job, item);
  }
  ZuvoBlockWorkerItem(job, item);
}

ZuvoPassJob ZuvoBlockPassJob(ZuvoBlockInfo *records, const uint8_t *source, int key_frame, const ZuvoCostModel *model,
                             uint32_t width, uint32_t height, const uint8_t *reference) {
  ZuvoPassJob job;
  memset(&job, 0, sizeof job);
  job.items = (width / 8) * (height / 8);
  job.source = source;
  job.reference = reference;
  job.width = width;
  job.height = height;
  job.records = records;
  job.key_frame = key_frame;
  job.model = model;
  job.range = 15;
  job.routine = ZuvoBlockPassItem;
  return job;
}

ZuvoPassJob ZuvoScaledPassJob(ZuvoBlockInfo *areas, const uint8_t *source, uint32_t width, uint32_t height,
                              int key_frame, const uint8_t *reference, const ZuvoCostModel *model) {
  ZuvoPassJob job;
  memset(&job, 0, sizeof job);
  job.items = (width / 16) * (height / 16);
  job.source = source;
  job.reference = reference;
  job.width = width;
  job.height = height;
  job.records = areas;
  job.key_frame = key_frame;
  job.model = model;
  job.routine = ZuvoScaledBlockWorkerItem;
  return job;
}

}  // extern "C"

namespace {

constexpr uint32_t kMaxJobs = 8;
constexpr uint32_t kMaxPhases = kMaxJobs + 1 + ZUVO_MAX_TAIL_ITEMS;

// The items of one run, in this order: the blocks of every block job, one step item, the
// areas of every area job, then with a tail the merge items, one step item and the final
// items.  A step runs once, on the thread whose item brings its count of items left to 0 (the
// step item is one of them, so that a step after no items runs too).  An item waits only for
// items before it, which are claimed by threads at work, so no wait is for ever.
struct Passes {
  ZuvoPassJob *job[kMaxJobs];
  uint32_t first[kMaxJobs + 1];  // first item of each job; first[jobs]: the first merge item
  uint32_t jobs, block_jobs;
  uint32_t block_step;   // the step item after the blocks (total items when there is none)
  uint32_t merge_step;   // the step item after the merge items
  uint32_t final_first;  // the first final item
  uint32_t phase_first[kMaxPhases];
  uint32_t phases;
  uint32_t announced;  // phases announced so far (calling thread only)
  void (*announce)(void *user, uint32_t phase);
  void *user;
  void (*after_blocks)(void *context);
  void *after_context;
  const ZuvoPassTail *tail;
  std::atomic<uint32_t> blocks_left{0}, areas_left{0}, merges_left{0}, finals_done{0};
  std::atomic<uint32_t> blocks_stepped{0}, merged{0};
};

// Waits until the word holds the value: a short spin first, as most waits end within a few
// items, then asleep until the thread that sets it wakes the waiters (a thread that gave its
// core up with a yield could lose it for a whole time slice on a busy machine).
void Await(const std::atomic<uint32_t> &word, uint32_t value) {
  for (int i = 0; i < 4096; i++) {
    if (word.load(std::memory_order_acquire) == value) return;
    _mm_pause();
  }
  for (uint32_t now; (now = word.load(std::memory_order_acquire)) != value;) word.wait(now, std::memory_order_acquire);
}

void Set(std::atomic<uint32_t> &word, uint32_t value) {
  word.store(value, std::memory_order_release);
  word.notify_all();
}

void BlockDone(Passes *p) {
  if (p->blocks_left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (p->after_blocks) p->after_blocks(p->after_context);
  Set(p->blocks_stepped, 1);
}

void AreaDone(Passes *p) {
  if (p->areas_left.fetch_sub(1, std::memory_order_acq_rel) == 1) p->areas_left.notify_all();
}

void MergeDone(Passes *p) {
  if (p->merges_left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  p->tail->after_merge(p->tail->context);
  Set(p->merged, 1);
}

// Every block is allocated and every area has its candidates.
void AwaitAreas(const Passes *p) {
  Await(p->blocks_stepped, 1);
  Await(p->areas_left, 0);
}

void TailItem(Passes *p, uint32_t item) {
  const ZuvoPassTail &t = *p->tail;
  if (item < p->merge_step) {
    AwaitAreas(p);
    t.merge(t.context, item - p->first[p->jobs]);
    MergeDone(p);
  } else if (item == p->merge_step) {
    AwaitAreas(p);
    MergeDone(p);
  } else {
    const uint32_t i = item - p->final_first;
    Await(p->merged, 1);
    if (t.final_in_order) Await(p->finals_done, i);
    t.final(t.context, i);
    p->finals_done.fetch_add(1, std::memory_order_acq_rel);
    p->finals_done.notify_all();
  }
}

void PassItem(void *context, uint32_t item) {
  Passes *p = static_cast<Passes *>(context);
  if (item == p->block_step) return BlockDone(p);
  if (item >= p->first[p->jobs]) return TailItem(p, item);
  uint32_t j = 0;
  while (item >= p->first[j + 1]) j++;
  ZuvoPassJob *job = p->job[j];
  job->routine(job, item - p->first[j]);
  if (j < p->block_jobs)
    BlockDone(p);
  else
    AreaDone(p);
}

// Every phase whose first item is claimed has begun (a phase without items with the next one).
void PassClaimed(void *context, uint32_t item) {
  Passes *p = static_cast<Passes *>(context);
  while (p->announced < p->phases && p->phase_first[p->announced] <= item) p->announce(p->user, p->announced++);
}

void RunJob(void *context, uint32_t item) {
  ZuvoPassJob *job = static_cast<ZuvoPassJob *>(context);
  job->routine(job, item);
}

}  // namespace

extern "C" {

void ZuvoRunWorkers(ZuvoWorkerPool *pool, ZuvoPassJob *job, uint32_t workers) {
  ZuvoWorkerRun run = {job->items, RunJob, job, nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
}

void ZuvoFramePasses(ZuvoWorkerPool *pool, uint32_t workers, ZuvoPassJob *blocks, uint32_t block_jobs,
                     ZuvoPassJob *areas, uint32_t area_jobs, void (*announce)(void *user, uint32_t phase), void *user,
                     void (*after_blocks)(void *context), void *after_context, const ZuvoPassTail *tail) {
  Passes p{};
  if (block_jobs + area_jobs > kMaxJobs || (tail && tail->final_items > ZUVO_MAX_TAIL_ITEMS)) return;
  for (uint32_t i = 0; i < block_jobs; i++) p.job[p.jobs++] = &blocks[i];
  for (uint32_t i = 0; i < area_jobs; i++) p.job[p.jobs++] = &areas[i];
  p.block_jobs = block_jobs;
  const bool step = after_blocks || tail;
  uint32_t block_items = 0, area_items = 0;
  for (uint32_t i = 0; i < block_jobs; i++) block_items += blocks[i].items;
  for (uint32_t i = 0; i < area_jobs; i++) area_items += areas[i].items;
  p.first[0] = 0;
  for (uint32_t j = 0; j < p.jobs; j++)  // with the step item after the blocks' last item
    p.first[j + 1] = p.first[j] + p.job[j]->items + (j + 1 == block_jobs && step);
  p.block_step = step ? block_items : UINT32_MAX;
  uint32_t items = p.first[p.jobs];
  if (step && !block_jobs) {  // the step before the areas
    p.block_step = 0;
    for (uint32_t j = 0; j <= p.jobs; j++) p.first[j]++;
    items++;
  }
  for (uint32_t j = 0; j < p.jobs; j++) p.phase_first[p.phases++] = p.first[j];
  p.merge_step = p.final_first = UINT32_MAX;
  if (tail) {
    p.merge_step = items + tail->merge_items;
    p.final_first = p.merge_step + 1;
    p.phase_first[p.phases++] = items;
    for (uint32_t i = 0; i < tail->final_items; i++) p.phase_first[p.phases++] = p.final_first + i;
    items = p.final_first + tail->final_items;
    p.merges_left.store(tail->merge_items + 1, std::memory_order_relaxed);
  }
  p.blocks_left.store(block_items + step, std::memory_order_relaxed);
  p.areas_left.store(area_items, std::memory_order_relaxed);
  p.announce = announce;
  p.user = user;
  p.after_blocks = after_blocks;
  p.after_context = after_context;
  p.tail = tail;
  ZuvoWorkerRun run = {items, PassItem, &p, announce ? PassClaimed : nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
}

void ZuvoCandidatePasses(ZuvoWorkerPool *pool, uint32_t workers, ZuvoPassJob *blocks, uint32_t block_jobs,
                         ZuvoPassJob *areas, uint32_t area_jobs, void (*announce)(void *user, uint32_t phase),
                         void *user, void (*after_blocks)(void *context), void *after_context) {
  ZuvoFramePasses(pool, workers, blocks, block_jobs, areas, area_jobs, announce, user, after_blocks, after_context,
                  nullptr);
}

int ZuvoPlanePass(ZuvoBlockInfo *records, const uint8_t *source, int key_frame, const ZuvoCostModel *model,
                  uint32_t width, uint32_t height, const uint8_t *reference, ZuvoWorkerPool *pool, uint32_t workers) {
  ZuvoPassJob job = ZuvoBlockPassJob(records, source, key_frame, model, width, height, reference);
  ZuvoRunWorkers(pool, &job, workers);
  return 1;
}

int ZuvoScaledPlanePass(ZuvoBlockInfo *areas, const uint8_t *source, uint32_t width, uint32_t height,
                        int key_frame, const uint8_t *reference, const ZuvoCostModel *model, ZuvoWorkerPool *pool,
                        uint32_t workers) {
  ZuvoPassJob job = ZuvoScaledPassJob(areas, source, width, height, key_frame, reference, model);
  ZuvoRunWorkers(pool, &job, workers);
  return 1;
}

}  // extern "C"
