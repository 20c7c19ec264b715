/* The blit driver, the blitter-family table and every family's entry functions.
 *
 * A whole-rectangle entry takes: destination base, destination x, destination y, destination
 * pitch (bytes, positive), plane buffer (Y plane of plane-height rows of Y pitch bytes, then
 * the V plane and the U plane, each of plane-height / 2 rows of Y pitch / 2 bytes), source x,
 * source y, width, height, Y pitch, plane height, alpha plane (same pitch as Y; may be null
 * unless an alpha family or ZUVO_CONV_ALPHA_AS_GREY reads it), conversion flags.
 * A change-map entry takes the destination four, the change map (one byte per 16x16 block,
 * nonzero = changed) and its pitch, then the rest as above; its source x and y lie on block
 * boundaries.  YUV_init must have run for the destination type.
 *
 * Each thread converts with its own cursor, slots and temporary line pair.  The tables, the
 * chroma swap (which exchanges tables) and the timing words are process-wide: conversions may
 * run on several threads at once when YUV_init has made their destination type ready before
 * and they agree on the chroma swap; with and without ZUVO_CONV_NO_MMX they take their own
 * loops and timing words. */
#ifndef ZUVO_DISPLAY_YUV_BLIT_H
#define ZUVO_DISPLAY_YUV_BLIT_H

#include <stddef.h>
#include <stdint.h>

#include "decoder/zuvo_cpu.h"
#include "display/olm_yuv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the family routines read and write; advanced by every routine.  One per thread. */
typedef struct YUVBlitCursor {
  uint8_t *dst0, *dst1;
  const uint8_t *y0, *y1;
  const uint8_t *u, *v;
  const uint8_t *a0, *a1;
  uint32_t pitch; /* one destination row before any doubling */
} YUVBlitCursor;

/* Initial-exec: the routines reach it at a fixed offset from the thread pointer instead of
 * through a call per access (it is a few dozen bytes of the static TLS block). */
extern __thread YUVBlitCursor yuv_cursor __attribute__((tls_model("initial-exec")));

/* A main loop converts 4 x units pixels of both rows of the pair. */
typedef void (*YUVMainLoop)(uint32_t units);
/* One-row span kernel: (source x, count).  Two-row span kernel: (count, source x), returns
 * source x + count. */
typedef uint32_t (*YUVSpanKernel)(uint32_t a, uint32_t b);

/* Several row pairs in one call: dst, y, u and v are the first pair's destination, luma and
 * chroma rows (the second row a pitch below); each pair is two rows below the one before, its
 * chroma rows one chroma row below.  Every pair converts 4 x units pixels of both rows. */
typedef struct YUVRowPairs {
  uint8_t *dst;
  const uint8_t *y, *u, *v;
  size_t dst_pitch, y_pitch, c_pitch;
  uint32_t units, pairs;
} YUVRowPairs;
typedef void (*YUVRowsLoop)(const YUVRowPairs *r);

typedef struct YUVBlitLoop {
  uint32_t group_log2; /* log2 of the pixels the loop converts per step (2 or 3) */
  YUVMainLoop loop;
} YUVBlitLoop;

enum {
  YUV_LOOP_COLOUR_EVEN = 0,
  YUV_LOOP_COLOUR_ODD = 1,
  YUV_LOOP_GREY = 2,
  YUV_LOOP_WIDE_EVEN = 3,
  YUV_LOOP_WIDE_ODD = 4,
  YUV_LOOP_GREY_WIDE = 5
};

/* Span kernel index: 8 x double height + 4 x double width + 2 x grey + two rows. */
#define YUV_SPAN_INDEX(dh, dw, grey, two) (((dh) << 3) | ((dw) << 2) | ((grey) << 1) | (two))

typedef struct YUVBlitFamily {
  uint32_t bytes_per_pixel;
  /* The six main loops (YUV_LOOP_*) of each table level (ZUVO_CPU_LEVEL_*): the portable
   * loops, then the SIMD loops; a build without SIMD files has the portable loops on every
   * level.  A conversion takes the level of ZuvoCpuFlagsFor (its flags). */
  const YUVBlitLoop *loops[ZUVO_CPU_LEVELS];
  /* Run-time words: 0-7 doubled-line choice, 8-15 lead choice; 0 = undecided. */
  uint32_t strategy[16];
  YUVSpanKernel span[16];
  /* Per table level, null or the six main loops' forms that take several row pairs a call
   * (YUV_LOOP_* order), which the driver uses for the pairs it would hand the same run. */
  const YUVRowsLoop *rows[ZUVO_CPU_LEVELS];
  /* Nonzero when the SIMD main loops take the cursor's rows one word each (yuv_cursor.h): the
   * driver then writes them as words, which such loads are served from at once. */
  uint32_t cursor_words;
} YUVBlitFamily;

/* The SIMD loops of a family, defined in the family's own SIMD files (x86 builds only), and
 * the levels of a family table's loops. */
#if ZUVO_SIMD_X86
#define YUV_DECLARE_SIMD_LOOPS(name)                          \
  extern const YUVBlitLoop yuv_sse2_##name##_loops[6];        \
  extern const YUVBlitLoop yuv_avx2_##name##_loops[6];
#define YUV_SIMD_LEVELS(portable, name) portable, yuv_sse2_##name##_loops, yuv_avx2_##name##_loops
/* A family with several-pair forms of its AVX2 loops (yuv_avx2_<name>_rows). */
#define YUV_DECLARE_AVX2_ROWS(name) extern const YUVRowsLoop yuv_avx2_##name##_rows[6];
#define YUV_AVX2_ROWS_LEVELS(name) NULL, NULL, yuv_avx2_##name##_rows
#else
#define YUV_DECLARE_SIMD_LOOPS(name)
#define YUV_SIMD_LEVELS(portable, name) portable, portable, portable
#define YUV_DECLARE_AVX2_ROWS(name)
#define YUV_AVX2_ROWS_LEVELS(name) NULL, NULL, NULL
#endif

void YUV_blit_rect(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch, const uint8_t *planes,
                   uint32_t sx, uint32_t sy, uint32_t width, uint32_t height, uint32_t ypitch,
                   uint32_t plane_height, const uint8_t *alpha, uint32_t flags,
                   YUVBlitFamily *family);
void YUV_blit_rect_dirty(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                         const uint8_t *map, uint32_t map_pitch, const uint8_t *planes,
                         uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                         uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha,
                         uint32_t flags, YUVBlitFamily *family);
/* Fills the run-time slots; *pitch comes back doubled for the double-height modes.  Returns
 * the bytes from the end of one converted destination row to the start of the next. */
uint32_t YUV_blit_setup(YUVBlitFamily *family, uint32_t flags, uint32_t height, uint32_t width,
                        uint32_t *pitch);
/* Frees the calling thread's temporary line pair (a movie's close calls it; a thread's pair
 * also goes when the thread ends). */
void YUV_free_temp_lines(void);

#define YUV_BLIT_ENTRIES(name)                                                               \
  void YUV_blit_##name(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,              \
                       const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width,     \
                       uint32_t height, uint32_t ypitch, uint32_t plane_height,             \
                       const uint8_t *alpha, uint32_t flags);                               \
  void YUV_blit_##name##_dirty(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,      \
                               const uint8_t *map, uint32_t map_pitch,                      \
                               const uint8_t *planes, uint32_t sx, uint32_t sy,             \
                               uint32_t width, uint32_t height, uint32_t ypitch,            \
                               uint32_t plane_height, const uint8_t *alpha, uint32_t flags);

/* The two entries olmutil exports. */
void YUV_blit_32bpp_dirty(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                          const uint8_t *map, uint32_t map_pitch, const uint8_t *planes,
                          uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                          uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha,
                          uint32_t flags);
void YUV_blit_32abpp_dirty(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch,
                           const uint8_t *map, uint32_t map_pitch, const uint8_t *planes,
                           uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                           uint32_t ypitch, uint32_t plane_height, const uint8_t *alpha,
                           uint32_t flags);
YUV_BLIT_ENTRIES(32rbpp)
YUV_BLIT_ENTRIES(32rabpp)
YUV_BLIT_ENTRIES(24bpp)
YUV_BLIT_ENTRIES(24rbpp)
YUV_BLIT_ENTRIES(16bpp)
YUV_BLIT_ENTRIES(16a4bpp)
YUV_BLIT_ENTRIES(16a1bpp)
YUV_BLIT_ENTRIES(YUY2)
YUV_BLIT_ENTRIES(UYVY)

/* Planar YV12 copy: the destination's Y plane has dst_height rows of pitch bytes, then its V
 * and its U plane follow at half height and half pitch.  Refuses (writes nothing) a pitch
 * that is zero or does not fit a signed 32-bit value. */
void YUV_blit_YV12(uint8_t *dst, uint32_t dx, uint32_t dy, uint32_t pitch, uint32_t dst_height,
                   const uint8_t *planes, uint32_t sx, uint32_t sy, uint32_t width,
                   uint32_t height, uint32_t ypitch, uint32_t plane_height, uint32_t flags);

/* The family tables (their strategy words are readable for tests). */
extern YUVBlitFamily yuv_family_32, yuv_family_32r, yuv_family_32a, yuv_family_32ra;
extern YUVBlitFamily yuv_family_24, yuv_family_24r;
extern YUVBlitFamily yuv_family_16, yuv_family_4444, yuv_family_5551;
extern YUVBlitFamily yuv_family_yuy2, yuv_family_uyvy;

#ifdef __cplusplus
}
#endif

#endif
