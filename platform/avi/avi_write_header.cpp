// The header list of a finished file: main header, one stream list per stream (with its
// OpenDML super index once the file has AVIX lists) and the OpenDML header, then JUNK up to the
// first movi list.
#include <algorithm>
#include <cstring>

#include "platform/avi/avi_writer.h"

namespace zuvo_avi {

namespace {

constexpr uint32_t kList = ZUVO_FOURCC('L', 'I', 'S', 'T');
// Flags set in avih for every file written.
constexpr uint32_t kAvifHasIndex = 0x10, kAvifIsInterleaved = 0x100;

// Appends the low 16 bits of x, little-endian.
void append16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// The size counts the type plus the body, and no pad is added, so the body must be of even size,
// as bodies built by append_chunk are.
std::vector<uint8_t> list(uint32_t type, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> v;
  append(v, kList);
  append(v, uint32_t(body.size() + 4));
  append(v, type);
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

// An empty rcFrame on video is taken from the format's width at offset 4 and its height at offset
// 8, made positive: width 320 and height -240 give {0, 0, 320, 240}.
ZuvoWinRect frame_rect(const AVISTREAM *s) {
  ZuvoWinRect r = s->info.rcFrame;
  const std::vector<uint8_t> &f = s->writer->format;
  if ((r.right <= r.left || r.bottom <= r.top) && s->info.fccType == streamtypeVIDEO && f.size() >= 12) {
    int32_t h = int32_t(get32(f.data() + 8));
    r = ZuvoWinRect{0, 0, int32_t(get32(f.data() + 4)), h < 0 ? -h : h};
  }
  return r;
}

std::vector<uint8_t> stream_list(const AVISTREAM *s, bool odml) {
  const StreamWriter *sw = s->writer.get();
  const AVISTREAMINFOA &i = s->info;
  std::vector<uint8_t> h;
  append(h, i.fccType);
  append(h, sw->handler);
  append(h, i.dwFlags | (sw->palette_changes ? AVISF_VIDEO_PALCHANGES : 0));
  append16(h, i.wPriority);
  append16(h, i.wLanguage);
  append(h, i.dwInitialFrames);
  append(h, i.dwScale);
  append(h, i.dwRate);
  append(h, i.dwStart);
  // The length and the suggested buffer come from what was written; the buffer is the larger of
  // the biggest chunk and the caller's value.
  append(h, uint32_t(std::min<uint64_t>(sw->length, 0xFFFFFFFFu)));
  append(h, std::max(sw->max_chunk, i.dwSuggestedBufferSize));
  append(h, i.dwQuality);
  append(h, sw->sample_size);
  ZuvoWinRect r = frame_rect(s);
  append16(h, uint32_t(r.left));
  append16(h, uint32_t(r.top));
  append16(h, uint32_t(r.right));
  append16(h, uint32_t(r.bottom));
  std::vector<uint8_t> body;
  append_chunk(body, ZUVO_FOURCC('s', 't', 'r', 'h'), h);
  append_chunk(body, ZUVO_FOURCC('s', 't', 'r', 'f'), sw->format);
  // The name is cut at sizeof szName - 1 bytes and written, with a NUL, only when it is not empty.
  size_t name = strnlen(i.szName, sizeof i.szName - 1);
  if (name) {
    std::vector<uint8_t> n(i.szName, i.szName + name);
    n.push_back(0);
    append_chunk(body, ZUVO_FOURCC('s', 't', 'r', 'n'), n);
  }
  // Each super index entry names one RIFF list's ix chunk: offset low, offset high, size and
  // duration. end_riff stops at kSuperEntries, the count strl_room reserved room for.
  if (odml) {
    std::vector<uint8_t> x = {4, 0, 0, 0};
    append(x, uint32_t(sw->super.size()));
    append(x, sw->data_id);
    for (int k = 0; k < 3; k++) append(x, 0);
    for (const SuperEntry &e : sw->super) {
      append(x, uint32_t(e.offset));
      append(x, uint32_t(e.offset >> 32));
      append(x, e.size);
      append(x, e.duration);
    }
    append_chunk(body, ZUVO_FOURCC('i', 'n', 'd', 'x'), x);
  }
  return list(ZUVO_FOURCC('s', 't', 'r', 'l'), body);
}

}  // namespace

// Must run after end_riff, which sets first_riff_size and first_riff_frames.
bool write_headers(FileWriter *w, AVIFILE *file) {
  const AVISTREAM *video = nullptr;
  uint32_t buffer = 0;
  for (auto &s : file->streams) {
    // The first video stream drives the timing and frame size; the buffer is the largest chunk
    // plus its 8-byte header.
    if (!video && s->info.fccType == streamtypeVIDEO) video = s.get();
    buffer = std::max(buffer, s->writer->max_chunk + 8);
  }
  uint64_t frames = video ? video->writer->length : 0;
  std::vector<uint8_t> m;
  uint64_t usec = 0, bytes_per_sec = 0;
  if (video && video->info.dwRate) {
    // Scale 1 and rate 30 give (1000000 + 15) / 30 = 33333 microseconds; 3000000 data bytes over
    // 300 such frames give 300000 bytes per second.
    usec = (uint64_t(video->info.dwScale) * 1000000 + video->info.dwRate / 2) / video->info.dwRate;
    if (frames && video->info.dwScale)
      bytes_per_sec = w->data_bytes * video->info.dwRate / (uint64_t(video->info.dwScale) * frames);
  }
  ZuvoWinRect r = video ? frame_rect(video) : ZuvoWinRect{};
  append(m, uint32_t(std::min<uint64_t>(usec, 0xFFFFFFFFu)));
  append(m, uint32_t(std::min<uint64_t>(bytes_per_sec, 0xFFFFFFFFu)));
  append(m, 0);
  append(m, kAvifHasIndex | kAvifIsInterleaved);
  // With AVIX lists this holds only the first RIFF list's frames, while the odml header below
  // carries the total.
  append(m, uint32_t(std::min<uint64_t>(w->odml ? w->first_riff_frames : frames, 0xFFFFFFFFu)));
  append(m, 0);
  append(m, uint32_t(file->streams.size()));
  append(m, buffer);
  append(m, uint32_t(r.right - r.left));
  append(m, uint32_t(r.bottom - r.top));
  for (int k = 0; k < 4; k++) append(m, 0);
  std::vector<uint8_t> body;
  append_chunk(body, ZUVO_FOURCC('a', 'v', 'i', 'h'), m);
  for (auto &s : file->streams) {
    std::vector<uint8_t> l = stream_list(s.get(), w->odml);
    body.insert(body.end(), l.begin(), l.end());
  }
  if (w->odml) {
    std::vector<uint8_t> d;
    append(d, uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu)));
    d.resize(248, 0);
    std::vector<uint8_t> dl;
    append_chunk(dl, ZUVO_FOURCC('d', 'm', 'l', 'h'), d);
    std::vector<uint8_t> l = list(ZUVO_FOURCC('o', 'd', 'm', 'l'), dl);
    body.insert(body.end(), l.begin(), l.end());
  }
  std::vector<uint8_t> head;
  append(head, ZUVO_FOURCC('R', 'I', 'F', 'F'));
  append(head, uint32_t(w->first_riff_size));
  append(head, ZUVO_FOURCC('A', 'V', 'I', ' '));
  std::vector<uint8_t> hdrl = list(ZUVO_FOURCC('h', 'd', 'r', 'l'), body);
  head.insert(head.end(), hdrl.begin(), hdrl.end());
  // At least the 8 bytes of the JUNK header must still fit.
  if (head.size() + 8 > w->header_room) return false;
  append(head, ZUVO_FOURCC('J', 'U', 'N', 'K'));
  // The JUNK size is what is left after its size field: a 1000-byte head in 2048 bytes of room
  // gives 1040, which fills the room up to the first movi list.
  append(head, uint32_t(w->header_room - head.size() - 4));
  head.resize(w->header_room, 0);
  return write_at(w->fd, 0, head.data(), head.size());
}

}  // namespace zuvo_avi
