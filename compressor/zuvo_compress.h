/* Frame compression: candidate passes on worker threads, bandwidth allocation, resolution
 * merge and the plane writer. */
#ifndef ZUVO_COMPRESSOR_COMPRESS_H
#define ZUVO_COMPRESSOR_COMPRESS_H

#include <stddef.h>
#include <stdint.h>

#include "compressor/zuvo_candidates.h"
#include "compressor/zuvo_costmodel.h"
#include "compressor/zuvo_workers.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUVO_FRAME_GREY 0x20000u
#define ZUVO_FRAME_ALPHA 0x100000u
#define ZUVO_MAX_WORKERS 32
/* The widest plane whose block rows' chunk counts can be coded: a row of raw blocks puts
 * 8 x width colours into one chunk, whose count field holds at most 32767. */
#define ZUVO_MAX_PLANE_WIDTH 4032u

/* Plane kinds, in the order of every per-plane array. */
enum { ZUVO_PLANE_Y = 0, ZUVO_PLANE_CR = 1, ZUVO_PLANE_CB = 2, ZUVO_PLANE_ALPHA = 3 };

/* Working memory that the frame compression keeps from frame to frame (the block and area
 * records, the plane writers' scratch), made once and grown only for a larger frame, so that a
 * frame touches no page of it for the first time. */
typedef struct ZuvoFrameWork ZuvoFrameWork;

/* What the frame compression reads and writes of the compressor's state. */
typedef struct ZuvoFrameState {
  uint32_t flags;                      /* ZUVO_FRAME_GREY, ZUVO_FRAME_ALPHA */
  uint32_t width, height;              /* padded luma size (multiples of 8); alpha the same */
  uint32_t chroma_width, chroma_height;/* padded chroma size (multiples of 8) */
  uint32_t workers;                    /* 1..32 */
  ZuvoWorkerPool *pool;                /* the workers' threads; null: a pool for each frame */
  ZuvoFrameWork *work;                 /* kept working memory; null: made for each frame */
  uint32_t current_reference;          /* 0 or 1 */
  uint8_t *references[4][2];           /* two reference planes per kind */
  uint8_t *encoded[4];                 /* coded plane buffers */
  size_t encoded_capacity[4];          /* their sizes (ZuvoEncodedPlaneCapacity) */
  ZuvoCostModel cost_models[4];
  /* Status texts; a nonzero answer sets cancelled (the frame is still finished). */
  int (*status)(void *user, const char *text);
  void *status_user;
  uint32_t cancelled;
} ZuvoFrameState;

/* 1 when the frame was compressed; 0 when working memory could not be had (nothing changed),
 * the luma width is wider than ZUVO_MAX_PLANE_WIDTH, or a coded plane would not fit its
 * buffer.  sizes: bytes of each coded plane; errors: sum of absolute differences between each
 * new reference and its source (0 for absent planes). */
int ZuvoCompressFrame(ZuvoFrameState *state, int key_frame, uint8_t *const planes[4], uint32_t budget,
                      uint32_t sizes[4], uint32_t errors[4]);

/* Kept working memory, empty until a frame or a reservation needs it; null when memory is
 * short.  Close frees it (null is allowed). */
ZuvoFrameWork *ZuvoFrameWorkOpen(void);
void ZuvoFrameWorkClose(ZuvoFrameWork *work);
/* Makes the state's kept working memory large enough for frames of at most budget bytes, its
 * pages touched now; 0 when it cannot be had (the memory kept before stays). */
int ZuvoFrameWorkReserve(ZuvoFrameState *state, uint32_t budget);

/* A buffer size that always holds a coded plane of this size. */
size_t ZuvoEncodedPlaneCapacity(uint32_t width, uint32_t height);
/* 1 when a plane of this width can be coded. */
int ZuvoPlaneWidthCodable(uint32_t width);

/* Worker passes.  The routine processes one item (a block or an area) of the job's plane. */
typedef struct ZuvoPassJob ZuvoPassJob;
typedef void (*ZuvoPassRoutine)(ZuvoPassJob *job, uint32_t item);
struct ZuvoPassJob {
  uint32_t items;
  const uint8_t *source;
  const uint8_t *reference;
  uint32_t width, height;
  ZuvoBlockInfo *records;
  int key_frame;
  const ZuvoCostModel *model;
  int range;
  ZuvoPassRoutine routine;
};
/* Runs the job's routine over its items on the caller and workers - 1 threads of the pool. */
void ZuvoRunWorkers(ZuvoWorkerPool *pool, ZuvoPassJob *job, uint32_t workers);

void ZuvoMotionSearchItem(ZuvoPassJob *job, uint32_t item);
void ZuvoBlockWorkerItem(ZuvoPassJob *job, uint32_t item);
/* The motion search (inter frames; motion 0 on key frames) and then the candidates of one block. */
void ZuvoBlockPassItem(ZuvoPassJob *job, uint32_t item);

/* The candidate passes of several planes as one run on the workers, so that no plane waits for
 * the one before: first the blocks of every job in blocks (motion search and candidates), then
 * the areas of every job in areas (scaled candidates).  When announce is given, the calling
 * thread calls it as the items of each job begin, in order: phase i < block_jobs for blocks[i],
 * block_jobs + i for areas[i].  When after_blocks is given, one thread calls it once every
 * block is done, while the others go on with the areas (so it must not touch those): the
 * thread that finished the last block. */
void ZuvoCandidatePasses(ZuvoWorkerPool *pool, uint32_t workers, ZuvoPassJob *blocks, uint32_t block_jobs,
                         ZuvoPassJob *areas, uint32_t area_jobs, void (*announce)(void *user, uint32_t phase),
                         void *user, void (*after_blocks)(void *context), void *after_context);
/* What may follow the candidate passes in the same run: the merge items, each once the step
 * after the blocks has run and every area is done; after_merge once every merge item is done;
 * then the final items, each once after_merge has run (with final_in_order, each also once
 * the one before it is done).  The announced phases go on with block_jobs + area_jobs for the
 * merge and one more for each final item. */
#define ZUVO_MAX_TAIL_ITEMS 4
typedef struct ZuvoPassTail {
  uint32_t merge_items;
  void (*merge)(void *context, uint32_t item);
  void (*after_merge)(void *context);
  uint32_t final_items; /* at most ZUVO_MAX_TAIL_ITEMS */
  int final_in_order;
  void (*final)(void *context, uint32_t item);
  void *context;
} ZuvoPassTail;
void ZuvoFramePasses(ZuvoWorkerPool *pool, uint32_t workers, ZuvoPassJob *blocks, uint32_t block_jobs,
                     ZuvoPassJob *areas, uint32_t area_jobs, void (*announce)(void *user, uint32_t phase), void *user,
                     void (*after_blocks)(void *context), void *after_context, const ZuvoPassTail *tail);
/* The block job and the area job of one plane. */
ZuvoPassJob ZuvoBlockPassJob(ZuvoBlockInfo *records, const uint8_t *source, int key_frame, const ZuvoCostModel *model,
                             uint32_t width, uint32_t height, const uint8_t *reference);
ZuvoPassJob ZuvoScaledPassJob(ZuvoBlockInfo *areas, const uint8_t *source, uint32_t width, uint32_t height,
                              int key_frame, const uint8_t *reference, const ZuvoCostModel *model);
int ZuvoPlanePass(ZuvoBlockInfo *records, const uint8_t *source, int key_frame, const ZuvoCostModel *model,
                  uint32_t width, uint32_t height, const uint8_t *reference, ZuvoWorkerPool *pool, uint32_t workers);
/* Scaled 16x16 candidates: every area record gets its list (zuvo_scaledcand.h). */
int ZuvoScaledPlanePass(ZuvoBlockInfo *areas, const uint8_t *source, uint32_t width, uint32_t height,
                        int key_frame, const uint8_t *reference, const ZuvoCostModel *model, ZuvoWorkerPool *pool,
                        uint32_t workers);

void ZuvoEstimateColourCost(const uint8_t *plane, ZuvoCostModel *model, const uint8_t *reference,
                            uint32_t width, uint32_t height);
/* The same in two steps for up to four planes at once: the colour histograms (bytes 0 for an
 * absent plane), counted in bands on the caller and workers - 1 threads, then cost 2 of a
 * plane's model from its histogram. */
void ZuvoColourHistograms(ZuvoWorkerPool *pool, uint32_t workers, const uint8_t *const planes[4],
                          const uint8_t *const references[4], const size_t bytes[4], uint32_t out[4][257]);
void ZuvoFinishColourCost(const uint32_t histogram[257], ZuvoCostModel *model);
uint32_t ZuvoHistogramBytes(const uint32_t histogram[257]);
uint32_t ZuvoPlaneError(uint32_t height, const uint8_t *reference, const uint8_t *source, uint32_t width);

/* Bandwidth allocation and resolution merge (its areas on the caller and workers - 1 threads of the pool). */
void ZuvoAllocateBandwidth(ZuvoBlockInfo *records, uint32_t count, uint32_t budget);
/* The same with the working memory given: tree_memory holds ZuvoAllocationTreeBytes(count)
 * bytes, 16-byte aligned (null: memory made for the call; the bytes are 0 for a count too large). */
size_t ZuvoAllocationTreeBytes(uint32_t count);
void ZuvoAllocateBandwidthIn(ZuvoBlockInfo *records, uint32_t count, uint32_t budget, void *tree_memory);
int ZuvoPruneArea(ZuvoBlockInfo *record);
void ZuvoMergeResolutions(uint32_t width, uint32_t height, ZuvoBlockInfo *blocks, ZuvoBlockInfo *areas,
                          uint32_t chroma_width, uint32_t chroma_height, uint32_t luma_areas,
                          uint32_t chroma_areas, uint32_t flags, uint32_t budget, ZuvoWorkerPool *pool,
                          uint32_t workers);
/* The merge in three steps, so that its areas can be items among others: the plan (no record
 * is read), each row of areas once every block is allocated and every area has its
 * candidates (item = row of areas of the merged planes Y, Cr, Cb in order), then the finish
 * once every area is merged: the areas' allocation and their choices written into the blocks. */
typedef struct ZuvoMergePlane {
  ZuvoBlockInfo *blocks, *areas;
  uint32_t width, height;
  uint32_t first; /* the plane's first item */
} ZuvoMergePlane;
typedef struct ZuvoMergePlan {
  ZuvoMergePlane plane[4]; /* every present plane; the merged ones first */
  uint32_t planes, merged;
  uint32_t items; /* rows of areas of the merged planes */
  uint32_t areas; /* their areas */
  uint32_t budget;
} ZuvoMergePlan;
void ZuvoMergePlanMake(ZuvoMergePlan *plan, uint32_t width, uint32_t height, ZuvoBlockInfo *blocks,
                       ZuvoBlockInfo *areas, uint32_t chroma_width, uint32_t chroma_height, uint32_t flags,
                       uint32_t budget);
void ZuvoMergeAreaRow(const ZuvoMergePlan *plan, uint32_t item);
void ZuvoMergeFinish(const ZuvoMergePlan *plan);

/* Plane writer.  Returns the coded size in bytes (a multiple of 4), 0 when the output or the
 * scratch memory was too small (nothing valid was written then). */
size_t ZuvoEncodePlaneScratch(uint32_t width, uint32_t height);
size_t ZuvoEncodePlane(uint8_t *out, size_t out_capacity, uint8_t *scratch, size_t scratch_size,
                       ZuvoBlockInfo *records, const uint8_t *old_reference, uint32_t width, uint32_t height,
                       ZuvoCostModel *model, const uint8_t *source, uint8_t *new_reference);

#ifdef __cplusplus
}
#endif

#endif
