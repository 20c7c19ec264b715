// Reading a sound source: source sample frames a block at a time from the kind's reader, the
// rate converted by averaging (down) or by linear interpolation in 1/1024 steps (up), then the
// channel count and the sample width of the output.
#include <cstring>

#include "decoder/olm_alloc.h"
#include "media/message.h"
#include "media/sound/sfile_internal.h"

namespace {

// The bytes of the block: the kind's block size, or less for a source that ends before it
// fills one (its cut, the skip before it and a frame of leftover), so that a short file does
// not take 16 KB.  Every read asks for the same room as from a whole block.
uint32_t block_length(const SFile *s) {
  if (s->open_end) return s->block_size;
  const uint64_t most = s->total + s->initial_skip + s->source_bytes_per_frame;
  return most < s->block_size ? uint32_t(most) : s->block_size;
}

// Tops up the block from the kind's reader while less than one source frame is left in it.
void refill(SFile *s) {
  const SFileReaderOps *ops = SFileReaderFor(s->kind);
  const uint32_t frame = s->source_bytes_per_frame;
  if (!s->block) {
    s->block = static_cast<uint8_t *>(utilmalloc(block_length(s)));
    if (!s->block) {
      s->source_done = 1;
      s->remaining = 0;
      return;
    }
    s->block_read = s->block_end = s->block;
  }
  while (uint32_t(s->block_end - s->block_read) < frame && !s->source_done) {
    uint32_t leftover = uint32_t(s->block_end - s->block_read);
    std::memmove(s->block, s->block_read, leftover);
    s->block_read = s->block;
    s->block_end = s->block + leftover;
    // A pending skip comes out of what the frame readers give, so it takes room too.
    uint64_t room = block_length(s) - leftover;
    if (!s->open_end && room > s->remaining + s->skip) room = s->remaining + s->skip;
    uint32_t got = room ? ops->read(s, s->block_end, uint32_t(room)) : 0;
    if (got > room) got = uint32_t(room);
    if (!s->open_end && got > s->remaining) got = uint32_t(s->remaining);
    s->block_end += got;
    s->remaining -= got < s->remaining ? got : s->remaining;
    // A reader that gives nothing has nothing more: the end of a movie, a file shorter than
    // its header claims, a failed read.
    if (got == 0 || (!s->open_end && s->remaining == 0)) {
      s->source_done = 1;
      if (got == 0) s->remaining = 0;
    }
  }
}

inline bool block_has_frame(const SFile *s) {
  return uint32_t(s->block_end - s->block_read) >= s->source_bytes_per_frame;
}

// No source frame is left: none in the block and none to come.
inline bool exhausted(const SFile *s) { return s->source_done && !block_has_frame(s); }

// The next source frame as signed 16-bit values (a mono frame gives right = left).  False when
// the source has none left.
inline bool fetch(SFile *s, int32_t *left, int32_t *right) {
  if (!s->block || !block_has_frame(s)) {
    refill(s);
    if (!block_has_frame(s)) return false;
  }
  const uint8_t *p = s->block_read;
  if (s->source_bits == 16) {
    *left = int16_t(uint16_t(p[0] | p[1] << 8));
    *right = s->source_channels == 2 ? int16_t(uint16_t(p[2] | p[3] << 8)) : *left;
  } else {
    *left = (int32_t(p[0]) - 128) * 256;
    *right = s->source_channels == 2 ? (int32_t(p[1]) - 128) * 256 : *left;
  }
  s->block_read += s->source_bytes_per_frame;
  s->source_frames++;
  return true;
}

// Where the output counter stands against the source: output rate x source counter / source
// rate, compared by multiplication so that no division runs per source frame.
inline bool source_reaches(const SFile *s, uint64_t output_count) {
  return (unsigned __int128)s->output_rate * s->source_frames >=
         (unsigned __int128)output_count * s->source_rate;
}

inline int64_t source_position(const SFile *s) {
  return int64_t((unsigned __int128)s->output_rate * s->source_frames / s->source_rate);
}

inline uint8_t *put(const SFile *s, uint8_t *out, int32_t left, int32_t right) {
  if (s->output_channels == 1 && left != right) left = (left + right) / 2;
  if (s->output_bits == 16) {
    out[0] = uint8_t(left);
    out[1] = uint8_t(uint32_t(left) >> 8);
    out += 2;
    if (s->output_channels == 2) {
      out[0] = uint8_t(right);
      out[1] = uint8_t(uint32_t(right) >> 8);
      out += 2;
    }
  } else {
    *out++ = uint8_t(left / 256 + 128);
    if (s->output_channels == 2) *out++ = uint8_t(right / 256 + 128);
  }
  return out;
}

// Equal rates: one source frame per output frame.
uint8_t *copy_frames(SFile *s, uint8_t *out, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t l, r;
    if (!fetch(s, &l, &r)) {
      s->ended = 1;
      break;
    }
    s->output_frames++;
    out = put(s, out, l, r);
    if (exhausted(s)) {
      s->ended = 1;
      break;
    }
  }
  return out;
}

// Lowering the rate: each output frame is the mean of the source frames that fall in it.
uint8_t *average_frames(SFile *s, uint8_t *out, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    uint64_t target = s->output_frames + 1;
    int64_t sum_l = 0, sum_r = 0;
    int64_t count = 0;
    int32_t l, r;
    do {
      if (!fetch(s, &l, &r)) break;
      sum_l += l;
      sum_r += r;
      ++count;
    } while (!exhausted(s) && !source_reaches(s, target));
    if (!count) {
      s->ended = 1;
      break;
    }
    s->output_frames = target;
    out = put(s, out, int32_t(sum_l / count), int32_t(sum_r / count));
    if (exhausted(s)) {
      s->ended = 1;
      break;
    }
  }
  return out;
}

// Raising the rate: the output runs from one source frame to the next in 1/1024 steps.  The
// last source frame is held until the output has reached its end as well, so the output lasts
// as long as the source.
uint8_t *interpolate_frames(SFile *s, uint8_t *out, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    uint64_t count = ++s->output_frames;
    int32_t l, r;
    bool last = false;
    if (source_reaches(s, count + 1)) {
      s->accum_left += s->step_left;
      s->accum_right += s->step_right;
      l = s->accum_left / 1024;
      r = s->accum_right / 1024;
    } else {
      l = s->next_left;
      r = s->next_right;
      s->accum_left = l * 1024;
      s->accum_right = r * 1024;
      if (!fetch(s, &s->next_left, &s->next_right)) {
        if (s->held) {
          last = true;
        } else {
          // The last frame stands for one more source frame's time.
          s->held = 1;
          s->source_frames++;
        }
      }
      int64_t d = source_position(s) - int64_t(count);
      if (d > 0) {
        s->step_left = int32_t((int64_t(s->next_left) - l) * 1024 / d);
        s->step_right = int32_t((int64_t(s->next_right) - r) * 1024 / d);
      }
    }
    out = put(s, out, l, r);
    if (last) {
      s->ended = 1;
      break;
    }
  }
  return out;
}

}  // namespace

uint32_t SFileReadFrames(SFile *s, uint8_t *dst, uint32_t room,
                         uint32_t (*frame)(SFile *s, uint8_t *dst, uint32_t room, bool *last)) {
  for (;;) {
    bool last = false;
    uint32_t got = frame(s, dst, room, &last);
    if (last) s->source_done = 1;
    if (s->skip >= got) {
      s->skip -= got;
      got = 0;
    } else if (s->skip) {
      got -= uint32_t(s->skip);
      std::memmove(dst, dst + s->skip, got);
      s->skip = 0;
    }
    if (got || s->source_done) return got;
  }
}

uint32_t SFileGet(SFile *s, void *buffer, uint32_t bytes) {
  if (!s || !buffer) return 0;
  if (s->callback) {
    uint64_t percent = s->total ? (s->total - s->remaining) * 100 / s->total : 100;
    OLMMessage(s->callback, s->block ? OLM_MESSAGE_NOTICE : OLM_MESSAGE_FIRST,
                 "Processing sound data (%i%%)...", int(percent));
  }
  if (!s->output_bytes_per_frame) return 0;
  bytes -= bytes % s->output_bytes_per_frame;
  if (s->kind == SFILE_KIND_LIST) return SFileListGet(s, static_cast<uint8_t *>(buffer), bytes);
  const bool raising = s->output_rate > s->source_rate;
  if (raising && bytes && !s->ended && s->output_frames == 0 && s->source_frames == 0) {
    if (fetch(s, &s->next_left, &s->next_right)) {
      s->source_frames--;
    } else {
      s->ended = 1;
    }
  }
  if (s->ended) return 0;
  uint8_t *start = static_cast<uint8_t *>(buffer);
  uint32_t frames = bytes / s->output_bytes_per_frame;
  uint8_t *end;
  if (raising) {
    end = interpolate_frames(s, start, frames);
  } else if (s->output_rate < s->source_rate) {
    end = average_frames(s, start, frames);
  } else {
    end = copy_frames(s, start, frames);
  }
  return uint32_t(end - start);
}

void SFileReset(SFile *s) {
  if (!s) return;
  s->block_read = s->block_end = s->block;
  s->remaining = s->total;
  s->skip = s->initial_skip;
  s->ended = s->total == 0;
  // Every pass converts from a fresh start, so it delivers the same frames as the first.
  s->output_frames = s->source_frames = 0;
  s->accum_left = s->accum_right = s->step_left = s->step_right = 0;
  s->source_done = 0;
  s->held = 0;
  SFileClose(s->member);
  s->member = nullptr;
  if (const SFileReaderOps *ops = SFileReaderFor(s->kind)) ops->rewind(s);
  if (s->kind == SFILE_KIND_LIST) SFileListRewind(s);
}
