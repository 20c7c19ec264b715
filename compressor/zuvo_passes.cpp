// The motion search, the block pass and the scaled pass of the planes, on the worker pool.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>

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

// The jobs of one run laid end to end: item i belongs to the last job whose first item is <= i;
// with a step after the blocks, item first[block_jobs] - 1 is that step instead.
struct Passes {
  ZuvoPassJob *job[kMaxJobs];
  uint32_t first[kMaxJobs + 1];
  uint32_t jobs, block_jobs;
  uint32_t announced;  // phases announced so far (calling thread only)
  void (*announce)(void *user, uint32_t phase);
  void *user;
  void (*after_blocks)(void *context);
  void *after_context;
  std::atomic<uint32_t> blocks_left{0};  // block items not yet done
};

void PassItem(void *context, uint32_t item) {
  Passes *p = static_cast<Passes *>(context);
  if (p->after_blocks && item == p->first[p->block_jobs] - 1) {
    // The items before this one are claimed; the few still at work end soon.
    while (p->blocks_left.load(std::memory_order_acquire)) std::this_thread::yield();
    p->after_blocks(p->after_context);
    return;
  }
  uint32_t j = 0;
  while (item >= p->first[j + 1]) j++;
  ZuvoPassJob *job = p->job[j];
  job->routine(job, item - p->first[j]);
  if (j < p->block_jobs) p->blocks_left.fetch_sub(1, std::memory_order_release);
}

// Every job whose first item is claimed has begun (a job without items with the next one).
void PassClaimed(void *context, uint32_t item) {
  Passes *p = static_cast<Passes *>(context);
  while (p->announced < p->jobs && p->first[p->announced] <= item) p->announce(p->user, p->announced++);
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

void ZuvoCandidatePasses(ZuvoWorkerPool *pool, uint32_t workers, ZuvoPassJob *blocks, uint32_t block_jobs,
                         ZuvoPassJob *areas, uint32_t area_jobs, void (*announce)(void *user, uint32_t phase),
                         void *user, void (*after_blocks)(void *context), void *after_context) {
  Passes p{};
  if (block_jobs + area_jobs > kMaxJobs) return;
  for (uint32_t i = 0; i < block_jobs; i++) p.job[p.jobs++] = &blocks[i];
  for (uint32_t i = 0; i < area_jobs; i++) p.job[p.jobs++] = &areas[i];
  p.block_jobs = block_jobs;
  p.first[0] = 0;
  for (uint32_t j = 0; j < p.jobs; j++)  // with the step after the blocks' last item
    p.first[j + 1] = p.first[j] + p.job[j]->items + (j + 1 == block_jobs && after_blocks);
  if (!block_jobs && after_blocks) {  // nothing to wait for
    after_blocks(after_context);
    after_blocks = nullptr;
  }
  uint32_t block_items = 0;
  for (uint32_t i = 0; i < block_jobs; i++) block_items += blocks[i].items;
  p.blocks_left.store(block_items, std::memory_order_relaxed);
  p.announce = announce;
  p.user = user;
  p.after_blocks = after_blocks;
  p.after_context = after_context;
  ZuvoWorkerRun run = {p.first[p.jobs], PassItem, &p, announce ? PassClaimed : nullptr};
  ZuvoWorkerPoolRun(pool, workers, &run);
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
