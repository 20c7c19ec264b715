/* A pool of worker threads owned by one compressor.  The threads start when a run first needs
 * them and wait between runs; a run hands items to the caller and up to workers - 1 of them
 * and returns when every item is done. */
#ifndef ZUVO_COMPRESSOR_WORKERS_H
#define ZUVO_COMPRESSOR_WORKERS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZuvoWorkerPool ZuvoWorkerPool;

/* One run: routine(context, item) for every item 0..items - 1, each exactly once, on whichever
 * thread claims it (items are claimed in increasing order).  When claimed is given, the
 * calling thread calls it before each item it claims, with that item (every item below it is
 * claimed by then), and once more with items before the run returns. */
typedef struct ZuvoWorkerRun {
  uint32_t items;
  void (*routine)(void *context, uint32_t item);
  void *context;
  void (*claimed)(void *context, uint32_t item);
} ZuvoWorkerRun;

/* A pool without threads yet; null when memory is short. */
ZuvoWorkerPool *ZuvoWorkerPoolOpen(void);
/* Ends and joins the threads and frees the pool (null is allowed). */
void ZuvoWorkerPoolClose(ZuvoWorkerPool *pool);
/* Runs the items on the caller and workers - 1 pool threads (1..32 workers; a null pool, or
 * threads that cannot be started, leave the items to the threads there are). */
void ZuvoWorkerPoolRun(ZuvoWorkerPool *pool, uint32_t workers, const ZuvoWorkerRun *run);

/* Histograms of up to four planes, counted in bands on the caller and workers - 1 threads:
 * count(context, plane, begin, end, histogram) adds bytes begin..end - 1 of the plane into the
 * band's histogram (257 counters, zeroed before); out[plane] receives the sum over the plane's
 * bands.  Planes of 0 bytes give zeros. */
typedef void (*ZuvoBandCount)(void *context, uint32_t plane, size_t begin, size_t end, uint32_t histogram[257]);
void ZuvoPlaneHistograms(ZuvoWorkerPool *pool, uint32_t workers, uint32_t planes, const size_t bytes[],
                         ZuvoBandCount count, void *context, uint32_t out[][257]);

#ifdef __cplusplus
}
#endif

#endif
