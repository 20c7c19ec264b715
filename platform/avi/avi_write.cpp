// The writer: chunks go into the movi list in the order of the write calls, each indexed for
// idx1 (first RIFF list) and for the OpenDML standard index of its RIFF list.  A RIFF list that
// would reach the limit is closed and an AVIX list begun.  The header list, in room reserved
// in front of the first movi list, is written when the file is released.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/avi/avi_internal.h"
#include "platform/avi/avi_writer.h"
#include "platform/files/files.h"

namespace zuvo_avi {

namespace {

uint64_t riff_limit = 1ull << 30;


}  // namespace

uint32_t strl_room(uint32_t format_size) {
  return 12 + 8 + 56 + 8 + std::max(format_size, kFormatRoom) + 8 + 64 + 8 + 24 + 16 * kSuperEntries;
}

bool write_at(int fd, uint64_t offset, const void *buf, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(buf);
  while (size) {
    ssize_t n = pwrite(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
  return true;
}

uint32_t stream_id(uint32_t number, char a, char b) {
  const char *hex = "0123456789abcdef";
  return ZUVO_FOURCC(hex[(number >> 4) & 15], hex[number & 15], a, b);
}

void append(std::vector<uint8_t> &v, uint32_t x) {
  uint8_t b[4];
  put32(b, x);
  v.insert(v.end(), b, b + 4);
}

void append_chunk(std::vector<uint8_t> &v, uint32_t id, const std::vector<uint8_t> &body) {
  append(v, id);
  append(v, uint32_t(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}

uint32_t header_needed(const AVIFILE *file, uint32_t extra_streams) {
  // RIFF and hdrl headers, avih, the odml list with dmlh, and the JUNK header behind them.
  uint32_t room = 12 + 12 + 64 + 12 + 8 + 248 + 8;
  for (auto &s : file->streams) room += strl_room(uint32_t(s->writer->format.size()));
  return room + strl_room(0) * extra_streams;
}

void set_riff_limit(uint64_t bytes) { riff_limit = bytes; }

// Reserves the header room and opens the first movi list, at the first chunk or at the end.
bool start_movi(FileWriter *w, const AVIFILE *file) {
  if (w->started) return true;
  uint32_t n = uint32_t(file->streams.size());
  uint32_t room = header_needed(file, n < kReserveStreams ? kReserveStreams - n : 0);
  w->header_room = (room + 2047) / 2048 * 2048;
  w->started = true;
  return begin_riff(w, w->header_room, true);
}

bool begin_riff(FileWriter *w, uint64_t at, bool first) {
  w->riff_start = first ? 0 : at;
  w->first_riff = first;
  uint8_t h[24];
  uint64_t movi = first ? at : at + 12;
  if (!first) {
    memcpy(h, "RIFF\0\0\0\0AVIX", 12);
    if (!write_at(w->fd, at, h, 12)) return false;
  }
  memcpy(h, "LIST\0\0\0\0movi", 12);
  w->movi_start = movi;
  w->pos = movi + 12;
  return write_at(w->fd, movi, h, 12);
}

bool write_chunk(FileWriter *w, AVIFILE *file, AVISTREAM *s, uint32_t id, const void *data,
                 uint32_t size, uint32_t flags, bool counted) {
  if (!start_movi(w, file)) return false;
  // Closing this RIFF list first when the chunk, the indexes and idx1 would not fit below
  // the limit.
  uint64_t pending = 8 + uint64_t(size) + (size & 1) + 16;
  for (auto &o : file->streams) pending += 32 + 8 * uint64_t(o->writer->segment.size() + 1);
  if (w->first_riff) pending += 8 + w->idx1.size();
  if (w->pos + pending - w->riff_start > riff_limit && w->pos > w->movi_start + 12) {
    if (!end_riff(w, file, true) || !begin_riff(w, w->pos, false)) return false;
  }
  uint8_t h[8];
  put32(h, id);
  put32(h + 4, size);
  uint64_t at = w->pos;
  if (!write_at(w->fd, at, h, 8) || (size && !write_at(w->fd, at + 8, data, size))) return false;
  if ((size & 1) && !write_at(w->fd, at + 8 + size, "", 1)) return false;
  w->pos = at + 8 + size + (size & 1);
  if (w->first_riff) {
    append(w->idx1, id);
    append(w->idx1, flags);
    append(w->idx1, uint32_t(at - (w->movi_start + 8)));
    append(w->idx1, size);
  }
  StreamWriter *sw = s->writer.get();
  if (counted) {
    sw->segment.push_back(SegmentEntry{at + 8, size, (flags & AVIIF_KEYFRAME) != 0});
    sw->max_chunk = std::max(sw->max_chunk, size);
  }
  w->data_bytes += size;
  return true;
}

// Writes the standard indexes (with OpenDML), closes the movi list, writes idx1 into the first
// RIFF list and patches the RIFF size.
bool end_riff(FileWriter *w, AVIFILE *file, bool odml) {
  bool ok = true;
  if (odml) {
    w->odml = true;
    for (auto &s : file->streams) {
      StreamWriter *sw = s->writer.get();
      if (sw->segment.empty()) continue;
      if (sw->super.size() >= kSuperEntries) return false;
      std::vector<uint8_t> body;
      uint64_t base = w->movi_start;
      body.push_back(2);
      body.push_back(0);
      body.push_back(0);
      body.push_back(1);
      append(body, uint32_t(sw->segment.size()));
      append(body, sw->data_id);
      append(body, uint32_t(base));
      append(body, uint32_t(base >> 32));
      append(body, 0);
      uint64_t duration = 0;
      for (const SegmentEntry &e : sw->segment) {
        append(body, uint32_t(e.offset - base));
        append(body, e.size | (e.key ? 0 : 0x80000000u));
        duration += sw->sample_size ? e.size / sw->sample_size : 1;
      }
      std::vector<uint8_t> chunk;
      append_chunk(chunk, (stream_id(s->number, 0, 0) << 16) | ZUVO_FOURCC('i', 'x', 0, 0), body);
      sw->super.push_back(SuperEntry{w->pos, uint32_t(chunk.size()), uint32_t(duration)});
      ok &= write_at(w->fd, w->pos, chunk.data(), chunk.size());
      w->pos += chunk.size();
      sw->segment.clear();
    }
  } else {
    for (auto &s : file->streams) s->writer->segment.clear();
  }
  uint8_t size[4];
  put32(size, uint32_t(w->pos - (w->movi_start + 8)));
  ok &= write_at(w->fd, w->movi_start + 4, size, 4);
  if (w->first_riff) {
    std::vector<uint8_t> chunk;
    append_chunk(chunk, ZUVO_FOURCC('i', 'd', 'x', '1'), w->idx1);
    ok &= write_at(w->fd, w->pos, chunk.data(), chunk.size());
    w->pos += chunk.size();
    w->idx1.clear();
    w->idx1.shrink_to_fit();
    w->first_riff_frames = 0;
    for (auto &s : file->streams)
      if (s->info.fccType == streamtypeVIDEO) {
        w->first_riff_frames = s->writer->length;
        break;
      }
  }
  uint64_t riff_size = w->pos - (w->riff_start + 8);
  if (w->first_riff) w->first_riff_size = riff_size;
  put32(size, uint32_t(riff_size));
  ok &= write_at(w->fd, w->riff_start + 4, size, 4);
  return ok;
}

}  // namespace zuvo_avi
