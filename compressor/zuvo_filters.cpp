// Candidate list filters: staircase, lower convex hull, even thinning.
#include <algorithm>

#include "compressor/zuvo_candidates.h"
#include "decoder/zuvo_cpu.h"

namespace {
bool Cheaper(const ZuvoCandidate &a, const ZuvoCandidate &b) {
  return a.rate != b.rate ? a.rate < b.rate : a.distortion < b.distortion;
}

int prune(ZuvoCandidate *list, int count) {
  if (count <= 1) return count;
  int first = 0;
  uint32_t m = list[0].distortion;
  for (int i = 1; i < count; i++) {
    if (Cheaper(list[i], list[first])) first = i;
    if (list[i].distortion < m) m = list[i].distortion;
  }
  std::swap(list[0], list[first]);
  int kept = 1;
  while (list[kept - 1].distortion != m) {
    const ZuvoCandidate p = list[kept - 1];
    int best = -1;
    double best_slope = 0;
    for (int i = kept; i < count; i++) {
      const ZuvoCandidate &c = list[i];
      if (c.rate <= p.rate || c.distortion >= p.distortion) continue;
      double slope = (double)(p.distortion - c.distortion) / (double)((int64_t)c.rate - p.rate);
      if (best < 0 || slope > best_slope || (slope == best_slope && c.rate < list[best].rate)) {
        best = i;
        best_slope = slope;
      }
    }
    if (best < 0) break; /* cannot happen: the smallest distortion is still ahead */
    std::swap(list[kept], list[best]);
    kept++;
  }
  return kept;
}

}  // namespace

extern "C" {

int ZuvoKeepStaircase(ZuvoCandidate *list, int count) {
  if (count <= 1) return count;
  // A stable sort by insertion, taking the candidates from the last: the generators give the
  // dearer ones first (finer settings first), so that most go in at the end.  Each goes in front
  // of the ones that are not cheaper, which came after it in the list.
  ZuvoCandidate sorted[ZUVO_MAX_CANDIDATES];
  const int n = count < ZUVO_MAX_CANDIDATES ? count : ZUVO_MAX_CANDIDATES;
  for (int i = n - 1, m = 0; i >= 0; i--, m++) {
    const ZuvoCandidate c = list[i];
    int j = m;
    for (; j > 0 && !Cheaper(sorted[j - 1], c); j--) sorted[j] = sorted[j - 1];
    sorted[j] = c;
  }
  list[0] = sorted[0];
  int kept = 1;
  for (int i = 1; i < n && list[kept - 1].distortion != 0; i++) {
    const ZuvoCandidate &last = list[kept - 1];
    if (sorted[i].rate > last.rate && sorted[i].distortion < last.distortion) list[kept++] = sorted[i];
  }
  return kept;
}

int ZuvoPruneCandidates(ZuvoCandidate *list, int count) { return ZuvoPruneDspGet(ZuvoCpuFlags())->prune(list, count); }

void ZuvoPruneDspInit(ZuvoPruneDsp *dsp, uint32_t cpu_flags) {
  dsp->prune = prune;
#if ZUVO_SIMD_X86
  if (cpu_flags & ZUVO_CPU_SSE2) ZuvoPruneDspInitSse2(dsp);
  if (cpu_flags & ZUVO_CPU_AVX2) ZuvoPruneDspInitAvx2(dsp);
#else
  (void)cpu_flags;
#endif
}

const ZuvoPruneDsp *ZuvoPruneDspGet(uint32_t cpu_flags) {
  static const ZuvoCpuTables<ZuvoPruneDsp> tables(ZuvoPruneDspInit);
  return tables.get(cpu_flags);
}

int ZuvoThinCandidates(ZuvoCandidate *list, int count, int maximum) {
  if (count <= maximum) return count;
  if (maximum <= 1) return maximum < 1 ? 0 : 1;
  for (int k = 1; k < maximum; k++) list[k] = list[(int64_t)k * (count - 1) / (maximum - 1)];
  return maximum;
}

}  // extern "C"
