/* Opening and closing a movie, and fetching its frame records.
 *
 * Opening reads the header, the track arrays and the frame index, checks every header value
 * against the bytes really there before it sizes anything, allocates the record with its small
 * arrays (one block), the plane buffers (one block) and the read-ahead ring with the frame
 * buffer (one block) or the whole file, fetches frame 1 and fills the ring. */
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_timer.h"
#include "decoder/zuvo_video.h"

namespace {

constexpr uint32_t kMaxDimension = 32768;
constexpr uint32_t kMaxStatsLength = 10000;     /* frames per second */
constexpr uint64_t kPixelsPerFrameByte = 4096;  /* far beyond what any coded plane reaches */
constexpr uint64_t kMinPixelAllowance = 1u << 16;
constexpr uint64_t kMaxGroup = 0xFFFFFFFFull - 64;

const char kErrOpen[] = "Error opening file.";
const char kErrNotZuvo[] = "Not a Zuvo file.";
const char kErrNoFrames[] = "The file doesn't contain any compressed frames yet.";
const char kErrHeader[] = "Error reading Zuvo header.";
const char kErrMemory[] = "Out of memory.";

uint32_t round4(uint64_t v) { return uint32_t((v + 3) & ~uint64_t(3)); }
uint64_t round32(uint64_t v) { return (v + 31) & ~uint64_t(31); }

/* Makes the registered group with an extra part, zeroes all of it unless told not to, and adds
 * it to *total.  Null when the group is too large or the allocation fails. */
void *counted_make(uint64_t extra, uint32_t *total, bool zeroed = true) {
  uint64_t bytes = uint64_t(GroupAllocTotal()) + round32(extra);
  if (extra > kMaxGroup || bytes > kMaxGroup) {
    GroupAllocAdd(nullptr, 0xFFFFFFFFu); /* poisons the registry so that the make fails */
    GroupAllocMake(0);
    return nullptr;
  }
  void *block = zeroed ? GroupAllocMakeZeroed(uint32_t(extra)) : GroupAllocMake(uint32_t(extra));
  if (!block) return nullptr;
  if (total) *total += uint32_t(bytes);
  return block;
}

/* The plane decoder's nine work buffers for a luma pitch p, in bundle order. */
void work_sizes(uint32_t p, uint32_t size[ZUVO_WORK_BUFFERS]) {
  uint64_t b = p / 8;
  size[0] = round4(b + 512);            /* block types */
  size[1] = round4(p / 16 + 512);       /* scaled block types */
  size[2] = round4(64 * b + 512);       /* colours */
  size[3] = round4(8 * b + 512);        /* two-colour masks */
  size[4] = round4(b + 512);            /* motion x */
  size[5] = round4(b + 512);            /* motion y */
  size[6] = round4(2 * b + 1024);       /* intra DC */
  size[7] = round4(2 * b + 1024);       /* residue DC */
  size[8] = round4(48 * b + 512);       /* run lengths */
}

uint32_t entry_offset(const ZuvoVideo *v, uint32_t i) { return ZUVO_INDEX_OFFSET(ZuvoIndexEntry(v, i)); }

/* Shown size for a display option. */
void shown_size(uint32_t option, uint32_t w, uint32_t h, uint32_t *sw, uint32_t *sh) {
  *sw = w;
  *sh = h;
  if (option == 1 || option == 2 || option == 4 || option == 5) *sh = h * 2;
  if (option == 3 || option == 4 || option == 5) *sw = w * 2;
}

/* Checks the header against the bytes available: null when it fits, else the failure text.
 * A file shorter than its header, track arrays or index claim reads as a short read of them
 * (a file cut short behind its index is opened with the frames it holds, see whole_frames);
 * values no writer produces make it not a Zuvo file. */
const char *header_misfit(const ZuvoFileHeader &h, uint64_t available) {
  uint64_t file_size = uint64_t(h.size_minus_8) + 8;
  uint64_t index_end = ZuvoIndexOffset(h.track_count) + 4 * (uint64_t(h.index_size) + 1);
  if (h.frames_written > h.index_size) return kErrNotZuvo;
  if (h.width == 0 || h.height == 0 || h.width > kMaxDimension || h.height > kMaxDimension) return kErrNotZuvo;
  if (h.rate_den == 0) return kErrNotZuvo;
  uint64_t r = (uint64_t(h.rate_num) + h.rate_den / 2) / h.rate_den;
  if (r > kMaxStatsLength) return kErrNotZuvo;
  if (index_end > file_size || index_end > available) return kErrHeader;
  if (h.largest_frame > file_size) return kErrHeader;
  return nullptr;
}

/* Index entries 0..n must run forwards from the end of the index to within the size that the
 * header gives, and no record may exceed the largest-frame value.  Returns how many frames
 * have their records wholly inside the bytes available (all of them, unless the file was cut
 * short by an interrupted copy), or 0 when the index is damaged. */
uint32_t whole_frames(const ZuvoVideo *v, uint64_t index_end, uint64_t file_size, uint64_t available) {
  uint32_t prev = entry_offset(v, 0);
  if (prev < index_end) return 0;
  uint32_t whole = 0;
  for (uint32_t i = 1; i <= v->frame_count; i++) {
    uint32_t cur = entry_offset(v, i);
    if (cur < prev || cur - prev > v->largest_frame) return 0;
    if (cur <= available) whole = i;
    prev = cur;
  }
  return prev <= file_size ? whole : 0;
}

/* One open in progress: the call's arguments, the record image being filled, what the steps
 * hand on to each other, and what has been acquired so far (released by fail). */
struct Opening {
  Opening(const char *name_, int fd_, const uint8_t *mem_, uint64_t mem_size_, uint32_t flags_)
      : name(name_), fd(fd_), mem(mem_), mem_size(mem_size_), flags(flags_), set(*ZuvoSettings()) {
    memset(&image, 0, sizeof image);
    memset(&h, 0, sizeof h);
    memory = (flags & ZUVO_OPEN_MEMORY) != 0;
  }
  const char *name;
  int fd;
  const uint8_t *mem;
  uint64_t mem_size;
  uint32_t flags;
  ZuvoDecoderSettings &set;
  ZuvoVideo image;
  ZuvoVideo *video = nullptr;    /* the record group once made */
  bool reader_open = false;
  bool memory = false;
  uint8_t *plane_group = nullptr;
  uint8_t *ring_group = nullptr;
  uint8_t *preload = nullptr;
  ZuvoFileHeader h;
  char version = 0;
  uint64_t available = 0, file_size = 0, luma_bytes = 0;
  uint32_t index_bytes = 0, track_bytes = 0;
  uint8_t *index = nullptr, *largest = nullptr, *formats = nullptr, *ids = nullptr;
  uint32_t selected = 0;
  uint32_t all_key = 0;
  uint32_t frames_written = 0;   /* the header's frame count; more than open when cut short */
};

/* Releases what the open acquired; sets the failure text unless it is null (already set). */
ZuvoVideo *fail(Opening &o, const char *text) {
  if (text) ZuvoSetLastError(text);
  ZuvoReader *r = o.video ? &o.video->reader : &o.image.reader;
  if (o.reader_open && r->Close) r->Close(r);
  utilfree(o.preload);
  utilfree(o.ring_group);
  utilfree(o.plane_group);
  if (o.video) {
    memset(o.video, 0, sizeof *o.video);
    utilfree(o.video);
  }
  return nullptr;
}

/* The header bytes, from memory or through the reader (which it opens); false with the text
 * set when the source cannot be opened or is too short to be a movie. */
bool read_header(Opening &o) {
  uint8_t head[ZUVO_HEADER_BYTES];
  ZuvoVideo &image = o.image;
  if (o.memory) {
    if (!o.mem || o.mem_size < ZUVO_HEADER_BYTES) {
      ZuvoSetLastError(kErrNotZuvo);
      return false;
    }
    memcpy(head, o.mem, ZUVO_HEADER_BYTES);
    o.available = o.mem_size;
  } else {
    ZuvoReaderOpenFn fn = ZuvoFileReaderOpen;
    if ((o.flags & ZUVO_OPEN_READER_FN) && o.set.reader_open) fn = o.set.reader_open;
    o.set.reader_open = nullptr;
    image.reader.fd = -1;
    if (!fn(&image.reader, o.name, o.fd, o.flags)) {
      if (!ZuvoGetLastError()[0]) ZuvoSetLastError(kErrOpen);
      return false;
    }
    o.reader_open = true;
    /* The lock callbacks go in before anything can read, so a read-ahead task never runs
     * without them. */
    image.reader.Lock = ZuvoReaderLock;
    image.reader.TryLock = ZuvoReaderTryLock;
    image.reader.Unlock = ZuvoReaderUnlock;
    image.reader.Yield = ZuvoReaderYield;
    o.available = image.reader.file_size ? image.reader.file_size : UINT64_MAX;
    if (image.reader.ReadAt(&image.reader, 0, head, ZUVO_HEADER_BYTES) != ZUVO_HEADER_BYTES)
      image.reader.read_error = 1;
  }
  ZuvoHeaderLoad(&o.h, head);
  return true;
}

/* Null when the header describes a movie this file can hold, else the failure text. */
const char *check_header(Opening &o) {
  o.version = ZuvoSignatureVersion(o.h.signature);
  if (o.image.reader.read_error) return kErrNotZuvo;
  if (const char *refusal = ZuvoHeaderRefusal(&o.h, o.available)) return refusal;
  o.file_size = uint64_t(o.h.size_minus_8) + 8;
  return nullptr;
}

/* Plane and change-map sizes; false when the picture is too large for the file's frames. */
bool set_sizes(Opening &o) {
  ZuvoVideo &v = o.image;
  const ZuvoFileHeader &h = o.h;
  v.chroma_width = ((h.width + 1) / 2 + 7) & ~7u;
  v.chroma_height = ((h.height + 1) / 2 + 7) & ~7u;
  v.luma_pitch = 2 * v.chroma_width;
  v.luma_height = 2 * v.chroma_height;
  v.change_pitch = v.luma_pitch / 16;
  v.change_size = v.change_pitch * (v.luma_height / 16);
  v.unchanged_threshold = v.change_size / 4;
  o.luma_bytes = uint64_t(v.luma_pitch) * v.luma_height;
  uint64_t pixel_limit = uint64_t(h.largest_frame) * kPixelsPerFrameByte;
  if (pixel_limit < kMinPixelAllowance) pixel_limit = kMinPixelAllowance;
  return o.luma_bytes <= pixel_limit;
}

/* The record's flags, display option and shown size. */
void set_flags(Opening &o) {
  ZuvoVideo &v = o.image;
  const ZuvoFileHeader &h = o.h;
  uint32_t option = (o.flags & ZUVO_OPEN_DISPLAY_MASK) >> ZUVO_OPEN_DISPLAY_SHIFT;
  uint32_t file_option = (h.flags & ZUVO_HDR_DISPLAY_MASK) >> ZUVO_HDR_DISPLAY_SHIFT;
  if (option == 0) option = file_option <= 6 ? file_option : 0;
  else if (option == 7) option = 0;
  v.flags = (o.flags | (h.flags & ZUVO_HDR_GREY)) & ~(ZUVO_OPEN_DISPLAY_MASK | ZUVO_OPEN_NO_Y_LENGTH);
  if (!(h.flags & ZUVO_HDR_ALPHA)) v.flags &= ~ZUVO_OPEN_ALPHA;
  v.flags |= option << ZUVO_OPEN_DISPLAY_SHIFT;
  if (o.version == 'f' || o.version == 'g') v.flags |= ZUVO_OPEN_NO_Y_LENGTH | ZUVO_OPEN_CHROMA_SWAP;
  if (o.version == 'h') v.flags |= ZUVO_OPEN_NO_Y_LENGTH;
  v.coded_width = h.width;
  v.coded_height = h.height;
  shown_size(option, h.width, h.height, &v.width, &v.height);
  v.header_flags = h.flags;
  v.size_minus_8 = h.size_minus_8;
  v.file_bytes = o.available == UINT64_MAX ? o.file_size : o.available;
}

/* Frame, index and track counts, and the frame rate (the override setting is used once). */
void set_counts(Opening &o) {
  ZuvoVideo &v = o.image;
  const ZuvoFileHeader &h = o.h;
  v.frame_count = h.frames_written;
  v.index_size = h.index_size;
  v.track_count = h.track_count;
  v.largest_frame = h.largest_frame;
  v.rate_num = h.rate_num;
  v.rate_den = h.rate_den;
  if ((o.flags & ZUVO_OPEN_RATE_OVERRIDE) && o.set.rate_num != -1) {
    v.rate_num = uint32_t(o.set.rate_num);
    v.rate_den = uint32_t(o.set.rate_den);
    o.set.rate_num = -1;
  }
  v.file_rate_num = h.rate_num;
  v.file_rate_den = h.rate_den;
  uint32_t r = uint32_t((uint64_t(h.rate_num) + h.rate_den / 2) / h.rate_den);
  v.stats_length = r ? r : 1;
}

/* The record with its small arrays in one block; the image moves into it.  The change map, the
 * statistics rings, the sinks and the track list start at zero; the plane decoder's work
 * buffers, most of the block, are left as they come (a bundle hands out only values its chunk
 * has written), and so are the index and track arrays, which are read in whole. */
bool make_record(Opening &o) {
  ZuvoVideo &v = o.image;
  o.selected = o.set.track_count;
  uint32_t slots = o.selected ? o.selected : 1; /* the sink array has at least one element */
  v.selected_count = o.selected;
  GroupAllocAdd(reinterpret_cast<void **>(&v.change_map), v.change_size + 16);
  for (int i = 0; i < ZUVO_STAT_RINGS; i++)
    GroupAllocAdd(reinterpret_cast<void **>(&v.stats[i]), 4 * v.stats_length);
  GroupAllocAdd(reinterpret_cast<void **>(&v.sinks), slots * ZuvoSoundSinkBytes());
  GroupAllocAdd(reinterpret_cast<void **>(&v.open_tracks), 4 * slots);
  uint32_t work[ZUVO_WORK_BUFFERS];
  work_sizes(v.luma_pitch, work);
  for (int i = 0; i < ZUVO_WORK_BUFFERS; i++) GroupAllocAdd(reinterpret_cast<void **>(&v.work[i]), work[i]);
  o.index_bytes = uint32_t(4 * (uint64_t(o.h.index_size) + 1));
  o.track_bytes = 4 * o.h.track_count;
  if (!o.memory) {
    GroupAllocAdd(reinterpret_cast<void **>(&o.index), o.index_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&o.largest), o.track_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&o.formats), o.track_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&o.ids), o.track_bytes);
  }
  uint32_t memory_total = 0;
  ZuvoVideo *video = static_cast<ZuvoVideo *>(counted_make(sizeof(ZuvoVideo), &memory_total, false));
  if (!video) return false;
  memset(v.change_map, 0, v.change_size + 16);
  for (int i = 0; i < ZUVO_STAT_RINGS; i++) memset(v.stats[i], 0, 4 * v.stats_length);
  memset(static_cast<void *>(v.sinks), 0, slots * ZuvoSoundSinkBytes());
  memset(v.open_tracks, 0, 4 * slots);
  /* The slots of the image now point into the block: move the image in. */
  memcpy(video, &v, sizeof v);
  o.video = video;
  video->memory_total = memory_total;
  video->reader.owner = video;
  return true;
}

/* The track arrays and the frame index, read or pointed into the memory image, and checked;
 * false when they cannot be read or do not fit the file. */
bool read_index(Opening &o) {
  ZuvoVideo *vp = o.video;
  if (o.memory) {
    vp->track_largest = o.mem + ZUVO_HEADER_BYTES;
    vp->track_formats = vp->track_largest + o.track_bytes;
    vp->track_ids = vp->track_formats + o.track_bytes;
    vp->index = vp->track_ids + o.track_bytes;
  } else {
    ZuvoReader *rd = &vp->reader;
    rd->ReadAt(rd, -1, o.largest, o.track_bytes);
    rd->ReadAt(rd, -1, o.formats, o.track_bytes);
    rd->ReadAt(rd, -1, o.ids, o.track_bytes);
    rd->ReadAt(rd, -1, o.index, o.index_bytes);
    if (rd->read_error) return false;
    vp->track_largest = o.largest;
    vp->track_formats = o.formats;
    vp->track_ids = o.ids;
    vp->index = o.index;
  }
  uint64_t index_end = ZuvoIndexOffset(o.h.track_count) + o.index_bytes;
  uint32_t whole = whole_frames(vp, index_end, o.file_size, o.available);
  if (whole == 0) return false;
  o.frames_written = vp->frame_count;
  vp->frame_count = whole;
  /* From here on the file ends where the bytes really end. */
  if (o.file_size > o.available) o.file_size = o.available;
  vp->peak_rate = ZuvoPeakDataRate(vp->index, vp->frame_count, vp->stats_length, &vp->peak_first, &o.all_key);
  return true;
}

/* The plane buffers, zeroed so that blocks that write nothing show black, not old memory; a
 * movie of key frames only needs one set. */
bool make_planes(Opening &o) {
  ZuvoVideo *vp = o.video;
  bool alpha = (vp->flags & ZUVO_OPEN_ALPHA) != 0;
  uint64_t set_bytes = o.luma_bytes + 2ull * vp->chroma_width * vp->chroma_height;
  if (o.luma_bytes > kMaxGroup || set_bytes > kMaxGroup) return false;
  const uint32_t luma = uint32_t(o.luma_bytes);
  if (alpha) GroupAllocAdd(reinterpret_cast<void **>(&vp->alpha[0]), luma);
  if (alpha && !o.all_key) GroupAllocAdd(reinterpret_cast<void **>(&vp->alpha[1]), luma);
  if (!o.all_key) GroupAllocAdd(reinterpret_cast<void **>(&vp->planes[1]), uint32_t(set_bytes));
  o.plane_group = static_cast<uint8_t *>(counted_make(set_bytes, &vp->memory_total));
  if (!o.plane_group) return false;
  vp->planes[0] = o.plane_group;
  if (o.all_key) {
    vp->planes[1] = vp->planes[0];
    vp->alpha[1] = vp->alpha[0];
  }
  return true;
}

/* Where frame records come from: the memory image, the whole file read in (asked for, or when
 * the ring would hold nearly all of it), or the read-ahead ring with the frame buffer.  False
 * when memory runs out. */
bool make_frame_source(Opening &o) {
  ZuvoVideo *vp = o.video;
  uint32_t ring_size = vp->peak_rate;
  if ((o.flags & ZUVO_OPEN_BUFFER_SIZE) && o.set.buffer_size != -1) {
    ring_size = uint32_t(o.set.buffer_size);
    o.set.buffer_size = -1;
  }
  uint32_t speed = 0;
  if ((o.flags & ZUVO_OPEN_READ_SPEED) && o.set.read_speed != -1) {
    speed = uint32_t(o.set.read_speed);
    o.set.read_speed = -1;
  }
  uint32_t first_offset = entry_offset(vp, 0);
  if (o.memory) {
    vp->preloaded = const_cast<uint8_t *>(o.mem) + first_offset;
    return true;
  }
  ZuvoReader *rd = &vp->reader;
  ring_size = rd->RoundRingSize(rd, ring_size);
  if (uint64_t(ring_size) * 10 >= (o.file_size - 8) * 9) vp->flags |= ZUVO_OPEN_PRELOAD;
  if (vp->flags & ZUVO_OPEN_PRELOAD) {
    uint64_t rest = o.file_size - first_offset;
    if (rest + ZUVO_FRAME_PAD > kMaxGroup) return false;
    o.preload = static_cast<uint8_t *>(counted_make(rest + ZUVO_FRAME_PAD, &vp->memory_total));
    if (!o.preload) return false;
    rd->SetRing(rd, nullptr, 0, o.file_size, speed);
    uint32_t got = rd->ReadFrame(rd, 0, first_offset, o.preload, uint32_t(rest));
    if (got < rest) rd->read_error = 1;
    rd->Close(rd);
    o.reader_open = false;
    rd->read_frame_ms = 0;
    vp->preloaded = o.preload;
    return true;
  }
  uint8_t *frame = nullptr;
  GroupAllocAdd(reinterpret_cast<void **>(&frame), vp->largest_frame + ZUVO_FRAME_PAD);
  o.ring_group = static_cast<uint8_t *>(counted_make(ring_size, &vp->memory_total));
  if (!o.ring_group) return false;
  vp->ring = ring_size ? o.ring_group : nullptr;
  vp->ring_size = ring_size;
  vp->frame_data = frame;
  rd->SetRing(rd, vp->ring, ring_size, o.file_size, speed);
  return true;
}

/* The tracks the selection names, in its order (ids no track has are dropped), opened. */
void open_selected_tracks(Opening &o) {
  ZuvoVideo *vp = o.video;
  if (vp->track_count) {
    for (uint32_t i = 0; i < o.selected; i++) {
      for (uint32_t t = 0; t < vp->track_count; t++) {
        if (ZuvoTrackId(vp, t) == o.set.track_ids[i]) {
          vp->open_tracks[vp->listed_tracks++] = t;
          break;
        }
      }
    }
  }
  ZuvoSelectDefaultTrack();
  if (vp->listed_tracks) ZuvoOpenSoundTracks(vp);
}

ZuvoVideo *open_movie(const char *name, int fd, const uint8_t *mem, uint64_t mem_size, uint32_t flags) {
  if (!(flags & ZUVO_OPEN_SELECT_TRACKS)) ZuvoSelectDefaultTrack();
  Opening o(name, fd, mem, mem_size, flags);
  uint32_t open_start = OLMTimerRead();
  ZuvoSetLastError("");

  if (!read_header(o)) return fail(o, nullptr);
  if (const char *misfit = check_header(o)) return fail(o, misfit);
  if (!set_sizes(o)) return fail(o, kErrNotZuvo);
  set_flags(o);
  set_counts(o);
  if (!make_record(o)) return fail(o, kErrMemory);
  if (!read_index(o)) return fail(o, kErrHeader);
  if (!make_planes(o) || !make_frame_source(o)) return fail(o, kErrMemory);

  ZuvoVideo *vp = o.video;
  vp->change_map[vp->change_size] = 0;
  vp->current_frame = 0xFFFFFFFFu;
  vp->late_tolerance = vp->rate_num ? uint32_t(2000ull * vp->rate_den / vp->rate_num) : 2000;
  vp->decode_pictures = 1;
  vp->rect_count = -1;
  ZuvoFetchFrameData(vp, 1);
  vp->open_ms = OLMTimerRead() - open_start;

  open_selected_tracks(o);
  ZuvoStartServiceTasks(vp);
  if (!vp->preloaded && !(flags & ZUVO_OPEN_NO_FILL)) {
    ZuvoReader *rd = &vp->reader;
    while (rd->IdleFill(rd) != 0) {
    }
  }
  if (vp->frame_count < o.frames_written) {
    char text[ZUVO_LAST_ERROR_BYTES];
    snprintf(text, sizeof text, "The file is cut short: it holds only the first %u of its %u frames.",
             vp->frame_count, o.frames_written);
    ZuvoSetLastError(text);
  }
  return vp;
}

template <class T, class M>
T *owner_of(M *member, size_t offset) {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(member) - offset);
}

}  // namespace

extern "C" const char *ZuvoHeaderRefusal(const ZuvoFileHeader *h, uint64_t available) {
  if (!ZuvoSignatureVersion(h->signature)) return kErrNotZuvo;
  if (h->frames_written == 0) return kErrNoFrames;
  return header_misfit(*h, available);
}

extern "C" ZuvoVideo *ZuvoOpen(const char *name, uint32_t flags) {
  return open_movie(name, -1, nullptr, 0, flags & ~(ZUVO_OPEN_HANDLE | ZUVO_OPEN_MEMORY));
}

extern "C" ZuvoVideo *ZuvoOpenHandle(int fd, uint32_t flags) {
  return open_movie(nullptr, fd, nullptr, 0, (flags & ~ZUVO_OPEN_MEMORY) | ZUVO_OPEN_HANDLE);
}

extern "C" ZuvoVideo *ZuvoOpenMemory(const void *image, uint64_t size, uint32_t flags) {
  return open_movie(nullptr, -1, static_cast<const uint8_t *>(image), size,
                    (flags & ~ZUVO_OPEN_HANDLE) | ZUVO_OPEN_MEMORY);
}

extern "C" void ZuvoClose(ZuvoVideo *video) {
  if (!video) return;
  ZuvoVideoPause(video);
  ZuvoStopServiceTasks(video);
  if (video->open_track_count) ZuvoCloseSoundTracks(video);
  ZuvoFreeTempLines();
  if (video->preloaded) {
    if (!(video->flags & ZUVO_OPEN_MEMORY)) utilfree(video->preloaded);
  } else {
    ZuvoReader *rd = &video->reader;
    if (rd->Close) rd->Close(rd);
    /* the ring group starts with the ring, or with the frame buffer when there is no ring */
    utilfree(video->ring ? video->ring : video->frame_data);
  }
  utilfree(video->planes[0]);
  memset(video, 0, sizeof *video);
  utilfree(video);
}

extern "C" void *ZuvoCountedAlloc(ZuvoVideo *video, uint32_t extra) {
  uint32_t total = 0;
  void *block = counted_make(extra, &total);
  if (block && video) video->memory_total += total;
  return block;
}

extern "C" void ZuvoFetchFrameData(ZuvoVideo *v, uint32_t k) {
  v->frame_skipped = 0;
  if (v->open_track_count) ZuvoVideoFeedSound(v);
  v->last_fetched = v->current_frame;
  if (k == 0) k = 1;
  if (k > v->frame_count) k = v->frame_count;
  if (k == 1) {
    uint32_t now = OLMTimerRead();
    if (v->loop_mark == 0) {
      v->loop_mark = now ? now : 1;
    } else if (ZuvoLoopResyncDue(v)) {
      v->loop_mark = now ? now : 1;
      v->resync = 1;
    }
  }
  uint32_t start = entry_offset(v, k - 1);
  uint32_t size = entry_offset(v, k) - start;
  if (v->preloaded) {
    v->frame_data = v->preloaded + (start - entry_offset(v, 0));
  } else {
    ZuvoReader *rd = &v->reader;
    uint32_t got = rd->ReadFrame(rd, k - 1, start, v->frame_data, size);
    if (got > size) got = size;
    /* the rest of a short read and the pad behind the record are zeroes, so a bit reader's
     * look-ahead stays inside known bytes (the preloaded buffer carries its pad at its end) */
    memset(v->frame_data + got, 0, size - got + ZUVO_FRAME_PAD);
  }
  v->frame_bytes = size;
  if (v->open_track_count) ZuvoVideoFeedSound(v);
  __atomic_store_n(&v->current_frame, k, __ATOMIC_RELAXED); /* the sound thread's feed reads it */
}

extern "C" int ZuvoLoopResyncDue(const ZuvoVideo *v) {
  return v->loop_mark != 0 && OLMTimerRead() - v->loop_mark > 300000;
}

extern "C" void ZuvoFetchNextFrame(ZuvoVideo *v) {
  ZuvoFetchFrameData(v, v->current_frame >= v->frame_count ? 1 : v->current_frame + 1);
}

extern "C" uint32_t ZuvoReadAheadPriority(ServiceTask *task, uint32_t pass) {
  ZuvoReader *r = owner_of<ZuvoReader>(task, offsetof(ZuvoReader, task));
  ZuvoVideo *v = r->owner;
  /* nothing more will be read after an error: never keep a pass busy */
  if (__atomic_load_n(&r->read_error, __ATOMIC_RELAXED)) return 0;
  uint64_t fill = (uint64_t(__atomic_load_n(&r->buffered, __ATOMIC_ACQUIRE)) + 1) * 100 /
                  (uint64_t(__atomic_load_n(&r->fill_target, __ATOMIC_RELAXED)) + 1);
  if (fill < 50) return 0xFFFFFFFFu - uint32_t(fill);
  if (v->read_task_pass == pass) return 0;
  return 0x80000000u - v->read_task_pass;
}

extern "C" void ZuvoReadAheadWork(ServiceTask *task, uint32_t pass) {
  ZuvoReader *r = owner_of<ZuvoReader>(task, offsetof(ZuvoReader, task));
  r->IdleFill(r);
  r->owner->read_task_pass = pass;
}

extern "C" uint32_t ZuvoSoundTaskPriority(ServiceTask *task, uint32_t pass) {
  ZuvoVideo *v = owner_of<ZuvoVideo>(task, offsetof(ZuvoVideo, sound_task));
  if (v->sound_task_pass == pass) return 0;
  return 0xFFFFFFFFu - v->sound_task_pass;
}

extern "C" void ZuvoSoundTaskWork(ServiceTask *task, uint32_t pass) {
  ZuvoVideo *v = owner_of<ZuvoVideo>(task, offsetof(ZuvoVideo, sound_task));
  if (v->open_track_count) ZuvoVideoFeedSound(v);
  v->sound_task_pass = pass;
}
