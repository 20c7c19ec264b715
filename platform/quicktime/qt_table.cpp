// Sample tables: the chunks and time runs built from the raw tables, and the queries of the
// readers (where a sample lies, when it starts, which one shows at a time, edits).
#include <algorithm>

#include "platform/quicktime/qt_movie.h"

namespace zuvo_qt {

namespace {

// a x b / c without overflow; false when the result does not fit 64 bits.
bool scale(uint64_t a, uint64_t b, uint64_t c, uint64_t *out) {
  if (c == 0) return false;
  unsigned __int128 r = (unsigned __int128)a * b / c;
  if (r > UINT64_MAX) return false;
  *out = uint64_t(r);
  return true;
}

}  // namespace

void build_table(SampleTable *t, const std::vector<uint32_t> &first_chunk,
                 const std::vector<uint32_t> &per_chunk, const std::vector<uint64_t> &offsets,
                 uint32_t size_count, uint64_t file_size) {
  uint64_t timed = 0;
  for (const TimeRun &r : t->times) timed += r.count;
  uint64_t limit = std::min<uint64_t>(timed, size_count);
  // Chunks, run by run of stsc, while they lie inside the file and samples are left.
  uint64_t next_sample = 0;
  for (size_t run = 0; run < first_chunk.size() && next_sample < limit; run++) {
    uint64_t from = first_chunk[run];
    uint64_t to = run + 1 < first_chunk.size() ? first_chunk[run + 1] : uint64_t(offsets.size()) + 1;
    if (from == 0 || to <= from) break;  // first chunks must grow
    for (uint64_t c = from; c < to && c <= offsets.size() && next_sample < limit; c++) {
      uint64_t samples = std::min<uint64_t>(per_chunk[run], limit - next_sample);
      unsigned __int128 bytes = 0;
      if (t->constant_size) {
        bytes = (unsigned __int128)samples * t->constant_size;
      } else {
        for (uint64_t s = next_sample; s < next_sample + samples; s++) bytes += t->sizes[s];
      }
      uint64_t offset = offsets[c - 1];
      if (offset > file_size || bytes > file_size - offset) {
        limit = next_sample;  // the movie ends before this chunk
        break;
      }
      if (samples) t->chunks.push_back(Chunk{offset, uint64_t(bytes), uint32_t(next_sample), uint32_t(samples)});
      next_sample += samples;
    }
  }
  t->sample_count = uint32_t(std::min(limit, next_sample));
  // Time runs up to the samples kept.
  uint64_t sample = 0, time = 0;
  size_t kept = 0;
  for (TimeRun &r : t->times) {
    if (sample >= t->sample_count) break;
    r.count = uint32_t(std::min<uint64_t>(r.count, t->sample_count - sample));
    if (r.count == 0) continue;
    uint64_t span = uint64_t(r.count) * r.delta;
    if (span > UINT64_MAX - time) break;
    r.first_sample = uint32_t(sample);
    r.start_time = time;
    t->times[kept++] = r;
    sample += r.count;
    time += span;
  }
  t->times.resize(kept);
  t->sample_count = uint32_t(sample);
  t->duration = time;
}

uint32_t sample_size(const SampleTable &t, uint32_t sample) {
  return t.constant_size ? t.constant_size : t.sizes[sample];
}

bool sample_location(const SampleTable &t, uint32_t sample, uint64_t *offset, uint32_t *size) {
  if (sample >= t.sample_count) return false;
  auto it = std::upper_bound(t.chunks.begin(), t.chunks.end(), sample,
                             [](uint32_t s, const Chunk &c) { return s < c.first_sample; });
  if (it == t.chunks.begin()) return false;
  const Chunk &c = *(it - 1);
  if (sample - c.first_sample >= c.samples) return false;
  uint64_t at = c.offset;
  if (t.constant_size)
    at += uint64_t(sample - c.first_sample) * t.constant_size;
  else
    for (uint32_t s = c.first_sample; s < sample; s++) at += t.sizes[s];
  *offset = at;
  *size = sample_size(t, sample);
  return true;
}

uint64_t sample_time(const SampleTable &t, uint32_t sample) {
  auto it = std::upper_bound(t.times.begin(), t.times.end(), sample,
                             [](uint32_t s, const TimeRun &r) { return s < r.first_sample; });
  if (it == t.times.begin()) return 0;
  const TimeRun &r = *(it - 1);
  return r.start_time + uint64_t(sample - r.first_sample) * r.delta;
}

bool sample_at(const SampleTable &t, uint64_t media_time, uint32_t *sample) {
  if (media_time >= t.duration) return false;
  auto it = std::upper_bound(t.times.begin(), t.times.end(), media_time,
                             [](uint64_t m, const TimeRun &r) { return m < r.start_time; });
  if (it == t.times.begin()) return false;
  // Runs of zero duration start where the next run starts: the last such run wins.
  const TimeRun &r = *(it - 1);
  uint64_t within = r.delta ? (media_time - r.start_time) / r.delta : r.count - 1;
  *sample = r.first_sample + uint32_t(std::min<uint64_t>(within, r.count - 1));
  return true;
}

bool media_at(const Movie &m, const Track &t, uint64_t movie_time, uint64_t *media_time) {
  if (t.no_edit || movie_time < t.edit.lead_in) return false;
  uint64_t shown = movie_time - t.edit.lead_in;
  if (t.edit.duration && shown >= t.edit.duration) return false;
  uint64_t media;
  if (!scale(shown, t.media_scale, m.time_scale, &media) || media > UINT64_MAX - t.edit.media_time)
    return false;
  media += t.edit.media_time;
  if (media >= t.table.duration) return false;
  *media_time = media;
  return true;
}

bool movie_at(const Movie &m, const Track &t, uint64_t media_time, uint64_t *movie_time) {
  if (t.no_edit || media_time < t.edit.media_time) return false;
  // Rounded up, so that the movie time maps back to this media time or the one after.
  unsigned __int128 r = ((unsigned __int128)(media_time - t.edit.media_time) * m.time_scale + t.media_scale - 1) /
                        t.media_scale;
  if (r > UINT64_MAX) return false;
  uint64_t shown = uint64_t(r);
  if (t.edit.duration && shown >= t.edit.duration) return false;
  if (shown > UINT64_MAX - t.edit.lead_in) return false;
  *movie_time = t.edit.lead_in + shown;
  return true;
}

}  // namespace zuvo_qt
