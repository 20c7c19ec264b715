// QTFile: the frames of a movie's first visual track that is drawn here, stepped through the
// movie's duration in frame count steps; each frame shows the sample on screen at its time.
#include <cstring>
#include <new>
#include <numeric>

#include "decoder/olm_alloc.h"
#include "platform/quicktime/quicktime.h"
#include "platform/quicktime/qt_reader.h"

using namespace zuvo_qt;

namespace {

constexpr uint32_t kMaxFrameSide = 16384;
constexpr uint64_t kMaxFramePixels = 1u << 26;  // a 256 MB pixel buffer
// Larger samples are not read; the frame is cleared instead.
constexpr uint32_t kMaxSampleBytes = 256u << 20;

// The first track that is not sound and whose samples are drawn here.
int visual_track(QTMovie *q) {
  for (size_t i = 0; i < q->movie.tracks.size(); i++) {
    const Track &t = q->movie.tracks[i];
    // parse_video overwrites q->video on every try, so after a match it holds the returned track's
    // format.
    if (t.handler != fourcc("soun") && t.table.sample_count && parse_video(t.description, &q->video))
      return int(i);
  }
  return -1;
}

bool has_video_track(const Movie &m) {
  for (const Track &t : m.tracks)
    if (t.handler == fourcc("vide")) return true;
  return false;
}

bool has_readable_sound(const Movie &m) {
  SoundFormat f;
  for (const Track &t : m.tracks)
    if (t.handler == fourcc("soun") && t.table.sample_count && parse_sound(t.description, &f)) return true;
  return false;
}

// Where the track's last sample ends, in movie time.
uint64_t track_end(const Movie &m, const Track &t) {
  // Media left after the edit's start, in movie time: media duration 1200 at scale 600, media_time
  // 0, movie scale 1000 gives 2000; then the edit duration caps it and the lead-in is added.
  uint64_t shown = muldiv(t.table.duration - std::min(t.table.duration, t.edit.media_time), m.time_scale,
                          t.media_scale);
  if (t.edit.duration && t.edit.duration < shown) shown = t.edit.duration;
  return t.edit.lead_in + shown;
}

// A visual track that is not a video track: one sample for the whole movie is stepped at the
// caller's rate, samples one movie time unit apart at the NTSC rate.
uint64_t stepped_frame_count(const Movie &m, const Track &t, uint64_t duration, uint32_t num, uint32_t den) {
  uint64_t second;
  // Fewer than two samples, or a second sample outside the edit: step at the caller's rate, 15/1
  // when it gives none. A duration of 6000 at scale 600 at 15/1 gives 6000 x 15 / 600 = 150
  // frames.
  if (t.table.sample_count < 2 || !movie_at(m, t, sample_time(t.table, 1), &second)) {
    if (num == 0 || den == 0) num = 15, den = 1;
    return muldiv(duration, num, uint64_t(m.time_scale) * den);
  }
  uint64_t first;
  // Duration 600 at scale 600 gives 600 x 30000 / (600 x 1001) = 29 frames.
  if (movie_at(m, t, sample_time(t.table, 0), &first) && second - first == 1)
    return muldiv(duration, 30000, uint64_t(m.time_scale) * 1001);
  return t.table.sample_count;
}

// Bytes of the samples that start in [from, from + span) of movie time, from sample s on.
uint32_t data_size(const Movie &m, const Track &t, uint32_t s, uint64_t from, uint64_t span) {
  uint64_t bytes = 0, at;
  // At most 1000 samples are scanned; the scan stops at the first sample that starts at or after
  // from + span or lies outside the edit.
  for (uint32_t n = 0; s < t.table.sample_count && n < 1000; s++, n++) {
    if (!movie_at(m, t, sample_time(t.table, s), &at) || at >= from + span) break;
    if (at >= from) bytes += sample_size(t.table, s);
  }
  return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

void draw(QTFile *qt, const Track &t, uint32_t s) {
  QTMovie *q = qt->movie;
  Frame frame{qt->pixels, qt->width, qt->height, qt->row_bytes, qt->has_alpha != 0};
  // drawn is set before the read, so a sample that fails is not tried again on the next call; the
  // frame stays cleared.
  if (q->drawn == int64_t(s)) return;
  uint64_t offset;
  uint32_t size;
  q->drawn = int64_t(s);
  if (!sample_location(t.table, s, &offset, &size) || size == 0 || size > kMaxSampleBytes) {
    clear_frame(frame);
    return;
  }
  q->sample.resize(size);
  if (!read_at(q->movie.fd, offset, q->sample.data(), size)) {
    clear_frame(frame);
    return;
  }
  // A failure is not reported; draw_sample clears the frame itself.
  draw_sample(q->video, q->sample.data(), size, frame, &q->scratch);
}

}  // namespace

namespace zuvo_qt {

uint64_t muldiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  unsigned __int128 r = (unsigned __int128)a * b / c;
  return r > UINT64_MAX ? UINT64_MAX : uint64_t(r);
}

void reduce_rate(uint64_t num, uint64_t den, uint32_t *out_num, uint32_t *out_den) {
  uint64_t g = std::gcd(num, den);
  // Halving after the gcd can lose precision but keeps the ratio close.
  if (g > 1) num /= g, den /= g;
  while (num > UINT32_MAX || den > UINT32_MAX) num >>= 1, den >>= 1;
  *out_num = uint32_t(num);
  *out_den = uint32_t(den);
}

}  // namespace zuvo_qt

QTFile *QTFileOpen(const char *name, uint32_t rate_numerator, uint32_t rate_denominator) {
  auto *q = new (std::nothrow) QTMovie;
  if (!q) return nullptr;
  std::string why;
  int index = open_movie(name, &q->movie, &why) ? visual_track(q) : -1;
  if (index < 0) {
    delete q;
    return nullptr;
  }
  const Movie &m = q->movie;
  const Track &t = m.tracks[size_t(index)];
  uint64_t duration = m.duration ? m.duration : track_end(m, t);
  uint64_t frames = t.table.sample_count;
  // Only with no 'vide' track at all is the count stepped; otherwise each sample is one frame.
  if (!has_video_track(m)) frames = stepped_frame_count(m, t, duration, rate_numerator, rate_denominator);
  // The track header's size wins when nonzero and at most kMaxFrameSide; otherwise the coded
  // picture's.
  uint32_t width = t.width && t.width <= kMaxFrameSide ? t.width : q->video.width;
  uint32_t height = t.height && t.height <= kMaxFrameSide ? t.height : q->video.height;
  auto *qt = static_cast<QTFile *>(utilmalloc(sizeof(QTFile)));
  if (!qt || duration == 0 || frames == 0 || frames > UINT32_MAX || uint64_t(width) * height > kMaxFramePixels) {
    utilfree(qt);
    delete q;
    return nullptr;
  }
  std::memset(qt, 0, sizeof *qt);
  qt->width = width;
  qt->height = height;
  qt->row_bytes = width * 4;
  qt->bits = 32;
  qt->frame_count = uint32_t(frames);
  // Frames per second: scale 600, 300 frames over 6000 gives 180000/6000, reduced to 30/1.
  reduce_rate(uint64_t(m.time_scale) * frames, duration, &qt->rate_numerator, &qt->rate_denominator);
  qt->has_alpha = q->video.depth == 32;
  qt->has_sound = has_readable_sound(m);
  qt->movie = q;
  qt->track = uint32_t(index);
  qt->duration = duration;
  // At most 2^26 pixels x 4 bytes, so the product fits 32 bits.
  qt->pixel_buffer = static_cast<uint8_t *>(utilmalloc(height * qt->row_bytes));
  if (!qt->pixel_buffer) {
    QTFileClose(qt);
    return nullptr;
  }
  qt->pixels = qt->pixel_buffer;
  clear_frame(Frame{qt->pixels, width, height, qt->row_bytes, qt->has_alpha != 0});
  // -2 marks the cleared frame, so QTFileGet need not clear it again.
  q->drawn = -2;
  return qt;
}

int32_t QTFileGet(QTFile *qt) {
  if (!qt) return 0;
  QTMovie *q = qt->movie;
  const Movie &m = q->movie;
  const Track &t = m.tracks[qt->track];
  uint64_t span = qt->duration / qt->frame_count;
  // Frame 3 of 300 over duration 6000 aims at movie time 60.
  uint64_t target = muldiv(qt->next_frame, qt->duration, qt->frame_count);
  uint64_t media, start;
  uint32_t s;
  if (media_at(m, t, target, &media) && sample_at(t.table, media, &s)) {
    draw(qt, t, s);
    // current_time moves only to a start at or before the target; otherwise it keeps its earlier
    // value.
    if (movie_at(m, t, sample_time(t.table, s), &start) && start <= target) qt->current_time = start;
    qt->frame_data_size = data_size(m, t, s, qt->current_time, span ? span : 1);
  } else {
    // Outside the edit or the media: a black frame, cleared only once.
    if (q->drawn != -2) clear_frame(Frame{qt->pixels, qt->width, qt->height, qt->row_bytes, qt->has_alpha != 0});
    q->drawn = -2;
    qt->frame_data_size = 0;
  }
  qt->next_frame++;
  return 0;
}

void QTFileGoto(QTFile *qt, uint32_t frame) {
  if (!qt) return;
  qt->next_frame = frame;
  // QTFileGet sets current_time again once a sample start maps at or before its target.
  qt->current_time = 0;
}

void QTFileClose(QTFile *qt) {
  if (!qt) return;
  // Deleting the QTMovie runs its destructor, which closes the movie.
  delete qt->movie;
  utilfree(qt->pixel_buffer);
  utilfree(qt);
}

void OLMQTShutdown(void) {}
