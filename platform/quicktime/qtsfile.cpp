// QTSFile: a movie's sound track as PCM along the movie's time line (silence for a lead-in,
// then the media that the edit shows), converted one second at a time.
#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/olm_alloc.h"
#include "platform/quicktime/quicktime.h"
#include "platform/quicktime/qt_reader.h"

using namespace zuvo_qt;

namespace {

constexpr uint32_t kMaxRate = 768000;
constexpr uint64_t kReadFrames = 16384;  // sample frames read from a chunk at once

// The track-th sound track (from 1) that is read here, or -1.
int sound_track(QTMovie *q, uint32_t track) {
  uint32_t seen = 0;
  for (size_t i = 0; i < q->movie.tracks.size(); i++) {
    const Track &t = q->movie.tracks[i];
    if (t.handler == fourcc("soun") && t.table.sample_count && parse_sound(t.description, &q->sound) &&
        ++seen == track)
      return int(i);
  }
  return -1;
}

// Sample frames of the chunks, and where the edit places the media, in sample frames.
void place_sound(QTMovie *q, const Track &t) {
  const Movie &m = q->movie;
  const uint32_t rate = q->sound.rate, frame = q->sound.stored_frame_bytes;
  uint64_t at = 0;
  q->chunk_frames.clear();
  q->chunk_frames.reserve(t.table.chunks.size());
  for (const Chunk &c : t.table.chunks) {
    q->chunk_frames.push_back(at);
    at += c.bytes / frame;
  }
  q->media_frames = at;
  q->lead_in = muldiv(t.edit.lead_in, rate, m.time_scale);
  q->media_start = muldiv(t.edit.media_time, rate, t.media_scale);
}

// The sample frames from the movie's start to the sound's end.
uint64_t sound_end(const QTMovie *q, const Track &t) {
  const Movie &m = q->movie;
  if (t.no_edit) return 0;
  uint64_t shown = q->media_frames - std::min(q->media_frames, q->media_start);
  if (t.edit.duration) shown = std::min(shown, muldiv(t.edit.duration, q->sound.rate, m.time_scale));
  uint64_t end = q->lead_in + shown;
  if (m.duration) end = std::min(end, muldiv(m.duration, q->sound.rate, m.time_scale));
  return end;
}

// Converts count media sample frames from frame on into out; false when the file fails.
bool read_media(QTMovie *q, const Track &t, uint64_t frame, uint64_t count, uint8_t *out) {
  const SoundFormat &f = q->sound;
  while (count) {
    auto it = std::upper_bound(q->chunk_frames.begin(), q->chunk_frames.end(), frame);
    if (it == q->chunk_frames.begin()) return false;
    size_t c = size_t(it - q->chunk_frames.begin()) - 1;
    const Chunk &chunk = t.table.chunks[c];
    uint64_t within = frame - q->chunk_frames[c], held = chunk.bytes / f.stored_frame_bytes;
    if (within >= held) return false;  // past the last chunk
    uint64_t n = std::min({count, held - within, kReadFrames});
    q->sample.resize(size_t(n) * f.stored_frame_bytes);
    if (!read_at(q->movie.fd, chunk.offset + within * f.stored_frame_bytes, q->sample.data(), q->sample.size()))
      return false;
    convert_sound(f, q->sample.data(), n, out);
    out += n * f.out_frame_bytes;
    frame += n;
    count -= n;
  }
  return true;
}

// Fills the piece from the next sample on: up to one second, silence in the lead-in.
bool export_piece(QTSFile *s) {
  QTMovie *q = s->movie;
  const Track &t = q->movie.tracks[s->sound_track];
  uint64_t frames = std::min<uint64_t>(s->remaining, s->time_scale);
  if (frames == 0) return false;
  uint8_t *out = s->data;
  uint64_t at = s->next_sample, left = frames;
  if (at < q->lead_in) {
    uint64_t n = std::min(left, q->lead_in - at);
    std::memset(out, s->sample_bits == 8 ? 0x80 : 0, size_t(n) * s->bytes_per_frame);
    out += n * s->bytes_per_frame;
    at += n;
    left -= n;
  }
  if (left && !read_media(q, t, q->media_start + (at - q->lead_in), left, out)) return false;
  s->next_sample += frames;
  s->remaining -= frames;
  s->pending_data = s->data;
  s->pending_bytes = uint32_t(frames * s->bytes_per_frame);
  return true;
}

}  // namespace

QTSFile *QTSFileOpen(const char *name, uint32_t track) {
  auto *q = new (std::nothrow) QTMovie;
  if (!q) return nullptr;
  std::string why;
  int index = open_movie(name, &q->movie, &why) ? sound_track(q, track ? track : 1) : -1;
  auto *s = index < 0 || q->sound.rate > kMaxRate ? nullptr : static_cast<QTSFile *>(utilmalloc(sizeof(QTSFile)));
  if (!s) {
    delete q;
    return nullptr;
  }
  std::memset(s, 0, sizeof *s);
  const Movie &m = q->movie;
  const Track &t = m.tracks[size_t(index)];
  s->movie = q;
  s->sound_track = uint32_t(index);
  for (const Track &v : m.tracks)
    if (v.handler == fourcc("vide") && (v.flags & 1)) {
      // Both parts in the movie's time scale: frames per second of that track.
      reduce_rate(uint64_t(v.table.sample_count) * m.time_scale, m.duration ? m.duration : 1, &s->rate_numerator,
                  &s->rate_denominator);
      break;
    }
  s->sample_rate = q->sound.rate;
  s->sample_bits = q->sound.out_bits;
  s->channels = q->sound.channels;
  s->bytes_per_frame = q->sound.out_frame_bytes;
  s->time_scale = q->sound.rate;
  place_sound(q, t);
  s->duration = sound_end(q, t);
  s->remaining = s->duration;
  s->total_bytes = s->duration * s->bytes_per_frame;
  s->data_size = s->time_scale * s->bytes_per_frame;
  s->data = static_cast<uint8_t *>(utilmalloc(s->data_size));
  // The first piece must come out, or the sound is not there.
  if (!s->data || !export_piece(s)) {
    QTSFileClose(s);
    return nullptr;
  }
  return s;
}

uint32_t QTSFileGet(QTSFile *s, void *buffer, uint32_t bytes) {
  if (!s || !buffer) return 0;
  auto *out = static_cast<uint8_t *>(buffer);
  uint32_t delivered = 0;
  while (delivered < bytes) {
    if (s->pending_bytes) {
      uint32_t n = std::min(s->pending_bytes, bytes - delivered);
      std::memcpy(out + delivered, s->pending_data, n);
      s->pending_data += n;
      s->pending_bytes -= n;
      delivered += n;
      continue;
    }
    if (!export_piece(s)) {
      if (delivered == 0) std::memset(out, s->sample_bits == 8 ? 0x80 : 0, std::min<uint32_t>(16, bytes));
      break;
    }
  }
  return delivered;
}

void QTSFileGoto(QTSFile *s, uint32_t milliseconds) {
  if (!s) return;
  s->next_sample = uint64_t(milliseconds) * s->time_scale / 1000;
  s->pending_bytes = 0;
  s->remaining = s->duration - std::min(s->duration, s->next_sample);
}

void QTSFileClose(QTSFile *s) {
  if (!s) return;
  delete s->movie;
  utilfree(s->data);
  utilfree(s);
}
