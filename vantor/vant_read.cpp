/* Reading frame data: the aligned read ring, and making the current frame available. */
#include <algorithm>
#include <cstring>

#include "platform/files/files.h"
#include "vantor/vant_internal.h"

namespace vant {

uint64_t file_read(Vant *v, void *dest, uint64_t count) {
  if (v->file < 0 || count == 0) return 0;
  const int64_t got = zuvo_file_read(v->file, dest, size_t(count));
  return got > 0 ? uint64_t(got) : 0;
}

namespace {

/* Takes n held bytes off the front of the ring, copying them to dest unless it is null. */
void ring_take(VantReadRing &r, uint8_t *dest, uint32_t n) {
  while (n) {
    const uint32_t take = std::min(n, r.end - r.read);
    if (dest) {
      std::memcpy(dest, r.base + r.read, take);
      dest += take;
    }
    r.read += take;
    r.held -= take;
    r.file_offset += take;
    n -= take;
    if (r.read == r.end) { /* the data goes on at the base */
      r.read = 0;
      r.end = r.size;
    }
  }
}

void ring_empty(VantReadRing &r) {
  r.read = r.write = r.held = 0;
  r.end = r.size;
}

}  // namespace

uint32_t ring_read(Vant *v, uint8_t *dest, uint32_t count) {
  VantReadRing &r = v->ring;
  uint32_t done = 0;
  while (done < count) {
    if (r.held) {
      const uint32_t take = std::min(count - done, r.held);
      ring_take(r, dest + done, take);
      done += take;
      continue;
    }
    ring_empty(r);
    const uint32_t left = count - done;
    if (left > kPiece) { /* straight into the caller's buffer, whole pieces only */
      const uint32_t piece = std::min(kDirect, left / kPiece * kPiece);
      const uint32_t got = uint32_t(file_read(v, dest + done, piece));
      r.file_offset += got;
      done += got;
      if (got < piece) {
        v->read_failed = 1;
        break;
      }
      continue;
    }
    /* the last bytes through a whole piece in the ring; a file that ends inside that piece
     * is no failure as long as the bytes needed arrived */
    const uint32_t got = uint32_t(file_read(v, r.base, kPiece));
    r.write = got;
    r.held = got;
    const uint32_t take = std::min(left, got);
    ring_take(r, dest + done, take);
    done += take;
    if (got < left) {
      v->read_failed = 1;
      break;
    }
  }
  return done;
}

void ring_seek(Vant *v, uint64_t target) {
  VantReadRing &r = v->ring;
  if (target >= r.file_offset && target - r.file_offset <= r.held) {
    ring_take(r, nullptr, uint32_t(target - r.file_offset));
    return;
  }
  ring_empty(r);
  r.file_offset = target;
  if (zuvo_file_seek(v->file, int64_t(target), 0) != int64_t(target)) {
    v->read_failed = 1;
    return;
  }
  if (target % kPiece) { /* read up to the next boundary so that later reads stay aligned */
    const uint32_t got = uint32_t(file_read(v, r.base, kPiece - target % kPiece));
    r.write = got;
    r.held = got;
  }
}

uint32_t ring_read_ahead(Vant *v) {
  VantReadRing &r = v->ring;
  if (!r.base || v->current_frame + 1 >= v->stored_frames || r.size - r.held < kPiece) return 0;
  const uint32_t got = uint32_t(file_read(v, r.base + r.write, kPiece));
  r.write += got;
  r.held += got;
  if (r.write >= r.size) {
    r.end = r.write;
    r.write = 0;
  }
  return got;
}

void load_frame(Vant *v) {
  const uint32_t k = v->current_frame;
  const uint64_t offset = v->frame_offsets[k];
  const uint32_t size = uint32_t(v->frame_offsets[k + 1] - offset);
  v->current_frame_size = size;
  v->current_frame_data = v->frame_buffer;
  if (v->ring.base) {
    if (size > v->frame_buffer_size) { /* it passes the end of the file */
      v->read_failed = 1;
      v->frame_ok = 0;
      return;
    }
    const uint32_t failed_before = v->read_failed;
    v->read_failed = 0;
    ring_seek(v, v->frame_data_offset + offset);
    v->frame_ok = !v->read_failed && ring_read(v, v->frame_buffer, size) == size;
    v->read_failed |= failed_before;
  } else {
    v->frame_ok = offset + size <= v->valid_bytes;
    if (v->frame_ok) v->current_frame_data = v->frame_buffer + offset;
  }
}

}  // namespace vant
