// The image resampler.  Weights are built per destination pixel around its centre in the
// source, with the first and last pixels of both aligned; shrinking widens the kernel, every
// pixel's weights are normalised to a sum of 1 and positions beyond the edges mirror about
// the edge pixel.
#include "media/image/scaler.h"

#include <cmath>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_cpu.h"
#include "media/image/scaler_dsp.h"

namespace {

// Reflects an index outside 0..m-1 about the edge pixel without repeating it: with m = 5, j = -2
// gives 2, j = 5 gives 3 and j = 6 gives 2.
uint32_t mirror(int64_t j, int32_t m) {
  if (j < 0) return uint32_t((-j) % m);
  if (j < m) return uint32_t(j);
  return uint32_t(m - 1 - (j - m + 1) % m);
}

// Also frees a scaler whose open failed partway; the zeroed fields stand for the parts that were
// never allocated.
void free_scaler(Scaler *scaler) {
  if (!scaler) return;
  ScalerFreeAxis(&scaler->horizontal);
  ScalerFreeAxis(&scaler->vertical);
  utilfree(scaler->work);
  utilfree(scaler->pixels);
  utilfree(scaler);
}

// utilmalloc takes a 32-bit size, so a request above that gives null, which callers treat as
// running out of memory.
void *allocate(size_t bytes) {
  if (bytes > 0xFFFFFFFFu) return nullptr;
  return utilmalloc(uint32_t(bytes));
}

// For each destination column the horizontal pass over every row of the held picture into the
// work column, then the vertical pass down that column.
void portable_apply_held(Scaler *s, uint8_t *dst, ptrdiff_t dst_pitch, const uint32_t *pixels) {
  // Holds one column's sums here: four doubles per source row, row r starting at work + 4r.
  double *work = s->work;
  for (int32_t x = 0; x < s->dst_width; ++x) {
    const ScalerEntry *he = s->horizontal.entries + size_t(x) * size_t(s->horizontal.stride);
    int32_t hcount = s->horizontal.counts[x];
    const uint32_t *row = pixels;
    for (int32_t r = 0; r < s->src_height; ++r, row += s->src_width) {
      double b = 0.0, g = 0.0, red = 0.0, a = 0.0;
      for (int32_t k = 0; k < hcount; ++k) {
        uint32_t p = row[he[k].index];
        double w = he[k].weight;
        b += w * double(p & 0xFF);
        g += w * double((p >> 8) & 0xFF);
        red += w * double((p >> 16) & 0xFF);
        a += w * double(p >> 24);
      }
      double *sum = work + 4 * size_t(r);
      sum[0] = b, sum[1] = g, sum[2] = red, sum[3] = a;
    }
    uint8_t *out = dst + 4 * size_t(x);
    for (int32_t y = 0; y < s->dst_height; ++y, out += dst_pitch) {
      const ScalerEntry *ve = s->vertical.entries + size_t(y) * size_t(s->vertical.stride);
      int32_t vcount = s->vertical.counts[y];
      uint32_t pixel = 0;
      if (vcount > 0) {
        double b = 0.0, g = 0.0, red = 0.0, a = 0.0;
        for (int32_t k = 0; k < vcount; ++k) {
          const double *sum = work + 4 * size_t(ve[k].index);
          double w = ve[k].weight;
          b += w * sum[0];
          g += w * sum[1];
          red += w * sum[2];
          a += w * sum[3];
        }
        // Packs blue, green, red and alpha into bits 0, 8, 16 and 24, matching how the pixel was
        // split.
        pixel = ScalerToByte(b) | (ScalerToByte(g) << 8) | (ScalerToByte(red) << 16) | (ScalerToByte(a) << 24);
      }
      // A destination pixel with no taps is written as 0; memcpy allows a destination that is not
      // 4-byte aligned.
      std::memcpy(out, &pixel, 4);
    }
  }
}

}  // namespace

extern "C" void ScalerDspInit(ScalerDsp *dsp, uint32_t cpu_flags) {
  // The portable kernel goes in first, so the table is complete whatever the flags; SSE2 then
  // replaces it when the CPU has it.
  dsp->apply_held = portable_apply_held;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ScalerDspInitSse2(dsp);
#else
  (void)cpu_flags;
#endif
}

extern "C" const ScalerDsp *ScalerDspGet(uint32_t cpu_flags) {
  // The function-local static is built once, on the first call.
  static const ZuvoCpuTables<ScalerDsp> tables(ScalerDspInit);
  return tables.get(cpu_flags);
}

double FilterCubic(double x) {
  double a = std::fabs(x);
  if (a < 1.0) return 1.1666666666666667 * a * a * a - 2.0 * x * x + 0.8888888888888888;
  if (a < 2.0)
    return -0.3888888888888889 * a * a * a + 2.0 * x * x - 3.3333333333333335 * a + 1.7777777777777777;
  return 0.0;
}

double FilterTriangle(double x) {
  double a = std::fabs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

// Closed on only one side, so a source pixel exactly half a pixel from the centre counts on one
// side and not both.
double FilterBox(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

int ScalerBuildAxis(int32_t n, int32_t m, double (*kernel)(double), double support, ScalerAxis *axis) {
  std::memset(axis, 0, sizeof(*axis));
  // With more than one pixel on each side, the first and last pixels line up: n = 3 from m = 5
  // gives scale 0.5 and centres 0, 2 and 4.
  double scale = n > 1 && m > 1 ? double(n - 1) / double(m - 1) : double(n) / double(m);
  double inverse = 1.0 / scale;
  bool shrinking = scale < 1.0;
  // Shrinking stretches the kernel over support / scale source pixels: cubic at scale 0.5 reaches
  // 4 pixels each way, so stride = ceil(9) = 9.
  double width = shrinking ? support / scale : support;
  // Enlarging keeps the kernel's own reach: cubic gives lround(5) = 5 taps, enough for an integer
  // centre that touches both ends.
  int32_t stride = shrinking ? int32_t(std::ceil(2.0 * width + 1.0)) : int32_t(std::lround(2.0 * support + 1.0));
  axis->stride = stride;
  axis->counts = static_cast<int32_t *>(allocate(sizeof(int32_t) * size_t(n)));
  axis->entries = static_cast<ScalerEntry *>(allocate(sizeof(ScalerEntry) * size_t(n) * size_t(stride)));
  if (!axis->counts || !axis->entries) {
    ScalerFreeAxis(axis);
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    double centre = double(i) * inverse;
    int64_t first = int64_t(std::ceil(centre - width));
    int64_t last = int64_t(std::floor(centre + width));
    ScalerEntry *e = axis->entries + size_t(i) * size_t(stride);
    int32_t count = 0;
    double sum = 0.0;
    // The count < stride test keeps the taps within the row of entries set aside for this pixel.
    for (int64_t j = first; j <= last && count < stride; ++j, ++count) {
      // When shrinking, the kernel is read at the squeezed distance and scaled down; normalising
      // below makes the weights sum to 1 anyway.
      double w = shrinking ? kernel((centre - double(j)) * scale) * scale : kernel(centre - double(j));
      e[count].weight = w;
      e[count].index = mirror(j, m);
      sum += w;
    }
    // A zero sum leaves the weights as they are rather than dividing by zero.
    if (sum != 0.0) {
      double normal = 1.0 / sum;
      for (int32_t k = 0; k < count; ++k) e[k].weight *= normal;
    }
    axis->counts[i] = count;
  }
  return 0;
}

void ScalerFreeAxis(ScalerAxis *axis) {
  utilfree(axis->counts);
  utilfree(axis->entries);
  // Clearing the axis leaves no freed pointers behind in it.
  std::memset(axis, 0, sizeof(*axis));
}

Scaler *ScalerOpen(int32_t kernel, int32_t dst_width, int32_t dst_height, int32_t src_width, int32_t src_height) {
  if (dst_width < 1 || dst_height < 1 || src_width < 1 || src_height < 1) return nullptr;
  // Any kernel index other than triangle or box gives the cubic.
  double (*filter)(double) = kernel == SCALER_TRIANGLE ? FilterTriangle : kernel == SCALER_BOX ? FilterBox : FilterCubic;
  double support = kernel == SCALER_TRIANGLE ? 1.0 : kernel == SCALER_BOX ? 0.5 : 2.0;
  auto *s = static_cast<Scaler *>(allocate(sizeof(Scaler)));
  if (!s) return nullptr;
  // Zeroed before anything is allocated, so that the free_scaler call below meets null in every
  // field not yet filled.
  std::memset(s, 0, sizeof(*s));
  s->kernel = kernel;
  s->dst_width = dst_width;
  s->dst_height = dst_height;
  s->src_width = src_width;
  s->src_height = src_height;
  s->work = static_cast<double *>(
      allocate(sizeof(double) * 4 * size_t(ScalerWorkColumns(dst_width)) * size_t(src_height)));
  s->pixels = static_cast<uint32_t *>(allocate(4 * size_t(src_width) * size_t(src_height)));
  // The horizontal axis maps destination columns to source columns, and the vertical axis maps
  // rows to rows.
  if (!s->work || !s->pixels || ScalerBuildAxis(dst_width, src_width, filter, support, &s->horizontal) != 0 ||
      ScalerBuildAxis(dst_height, src_height, filter, support, &s->vertical) != 0) {
    free_scaler(s);
    return nullptr;
  }
  return s;
}

void ScalerClose(Scaler *scaler) { free_scaler(scaler); }

void ScalerApply(Scaler *s, uint8_t *dst, ptrdiff_t dst_pitch, const uint8_t *src, ptrdiff_t src_pitch,
                 ScalerFetch fetch) {
  // Every source pixel fetched once, instead of at every tap of every destination column.
  const size_t w = size_t(s->src_width);
  const uint8_t *row = src;
  for (int32_t r = 0; r < s->src_height; ++r, row += src_pitch)
    for (int32_t x = 0; x < s->src_width; ++x) s->pixels[size_t(r) * w + size_t(x)] = fetch(row, x);
  // The kernel is looked up on every call, from the current CPU flags.
  ScalerDspGet(ZuvoCpuFlags())->apply_held(s, dst, dst_pitch, s->pixels);
}
