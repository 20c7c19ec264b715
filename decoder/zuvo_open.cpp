/* Opening and closing a movie, and fetching its frame records.
 *
 * Opening reads the header, the track arrays and the frame index, checks every header value
 * against the bytes really there before it sizes anything, allocates the record with its small
 * arrays (one block), the plane buffers (one block) and the read-ahead ring with the frame
 * buffer (one block) or the whole file, fetches frame 1 and fills the ring. */
#include <cstddef>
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

/* Makes the registered group with an extra part, zeroes all of it and adds it to *total.
 * Null when the group is too large or the allocation fails. */
void *counted_make(uint64_t extra, uint32_t *total) {
  uint64_t bytes = uint64_t(GroupAllocTotal()) + round32(extra);
  if (extra > kMaxGroup || bytes > kMaxGroup) {
    GroupAllocAdd(nullptr, 0xFFFFFFFFu); /* poisons the registry so that the make fails */
    GroupAllocMake(0);
    return nullptr;
  }
  void *block = GroupAllocMake(uint32_t(extra));
  if (!block) return nullptr;
  memset(block, 0, bytes);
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
 * A file shorter than its header, track arrays or index claim reads as a short read of them;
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
  if (file_size > available) return kErrHeader;
  if (h.largest_frame > file_size) return kErrHeader;
  return nullptr;
}

/* Index entries 0..n must run forwards from the end of the index to within the file, and no
 * record may exceed the largest-frame value. */
bool index_fits(const ZuvoVideo *v, uint64_t index_end, uint64_t file_size) {
  uint32_t prev = entry_offset(v, 0);
  if (prev < index_end) return false;
  for (uint32_t i = 1; i <= v->frame_count; i++) {
    uint32_t cur = entry_offset(v, i);
    if (cur < prev || cur - prev > v->largest_frame) return false;
    prev = cur;
  }
  return prev <= file_size;
}

struct OpenState {
  ZuvoVideo *video = nullptr;    /* the record group once made */
  bool reader_open = false;
  bool memory = false;
  uint8_t *plane_group = nullptr;
  uint8_t *ring_group = nullptr;
  uint8_t *preload = nullptr;
};

ZuvoVideo *fail(OpenState &s, ZuvoVideo &image, const char *text) {
  if (text) ZuvoSetLastError(text);
  ZuvoReader *r = s.video ? &s.video->reader : &image.reader;
  if (s.reader_open && r->Close) r->Close(r);
  utilfree(s.preload);
  utilfree(s.ring_group);
  utilfree(s.plane_group);
  if (s.video) {
    memset(s.video, 0, sizeof *s.video);
    utilfree(s.video);
  }
  return nullptr;
}

ZuvoVideo *open_movie(const char *name, int fd, const uint8_t *mem, uint64_t mem_size, uint32_t flags) {
  ZuvoDecoderSettings &set = *ZuvoSettings();
  /* 1 */
  if (!(flags & ZUVO_OPEN_SELECT_TRACKS)) ZuvoSelectDefaultTrack();
  ZuvoVideo image;
  memset(&image, 0, sizeof image);
  OpenState s;
  s.memory = (flags & ZUVO_OPEN_MEMORY) != 0;
  uint32_t open_start = OLMTimerRead();
  ZuvoSetLastError("");

  /* 2: the header */
  uint8_t head[ZUVO_HEADER_BYTES];
  uint64_t available;
  if (s.memory) {
    if (!mem || mem_size < ZUVO_HEADER_BYTES) return fail(s, image, kErrNotZuvo);
    memcpy(head, mem, ZUVO_HEADER_BYTES);
    available = mem_size;
  } else {
    ZuvoReaderOpenFn fn = ZuvoFileReaderOpen;
    if ((flags & ZUVO_OPEN_READER_FN) && set.reader_open) fn = set.reader_open;
    set.reader_open = nullptr;
    image.reader.fd = -1;
    if (!fn(&image.reader, name, fd, flags)) {
      if (!ZuvoGetLastError()[0]) ZuvoSetLastError(kErrOpen);
      return nullptr;
    }
    s.reader_open = true;
    /* The lock callbacks go in before anything can read, so a read-ahead task never runs
     * without them. */
    image.reader.Lock = ZuvoReaderLock;
    image.reader.TryLock = ZuvoReaderTryLock;
    image.reader.Unlock = ZuvoReaderUnlock;
    image.reader.Yield = ZuvoReaderYield;
    available = image.reader.file_size ? image.reader.file_size : UINT64_MAX;
    if (image.reader.ReadAt(&image.reader, 0, head, ZUVO_HEADER_BYTES) != ZUVO_HEADER_BYTES)
      image.reader.read_error = 1;
  }
  ZuvoFileHeader h;
  ZuvoHeaderLoad(&h, head);

  /* 3 */
  char version = ZuvoSignatureVersion(h.signature);
  if (!version || image.reader.read_error) return fail(s, image, kErrNotZuvo);
  if (h.frames_written == 0) return fail(s, image, kErrNoFrames);
  if (const char *misfit = header_misfit(h, available)) return fail(s, image, misfit);
  uint64_t file_size = uint64_t(h.size_minus_8) + 8;

  ZuvoVideo &v = image;
  /* 4: sizes */
  v.chroma_width = ((h.width + 1) / 2 + 7) & ~7u;
  v.chroma_height = ((h.height + 1) / 2 + 7) & ~7u;
  v.luma_pitch = 2 * v.chroma_width;
  v.luma_height = 2 * v.chroma_height;
  v.change_pitch = v.luma_pitch / 16;
  v.change_size = v.change_pitch * (v.luma_height / 16);
  v.unchanged_threshold = v.change_size / 4;
  uint64_t luma_bytes = uint64_t(v.luma_pitch) * v.luma_height;
  uint64_t pixel_limit = uint64_t(h.largest_frame) * kPixelsPerFrameByte;
  if (pixel_limit < kMinPixelAllowance) pixel_limit = kMinPixelAllowance;
  if (luma_bytes > pixel_limit) return fail(s, image, kErrNotZuvo);

  /* 5: flags */
  uint32_t option = (flags & ZUVO_OPEN_DISPLAY_MASK) >> ZUVO_OPEN_DISPLAY_SHIFT;
  uint32_t file_option = (h.flags & ZUVO_HDR_DISPLAY_MASK) >> ZUVO_HDR_DISPLAY_SHIFT;
  if (option == 0) option = file_option <= 6 ? file_option : 0;
  else if (option == 7) option = 0;
  v.flags = (flags | (h.flags & ZUVO_HDR_GREY)) & ~(ZUVO_OPEN_DISPLAY_MASK | ZUVO_OPEN_NO_Y_LENGTH);
  if (!(h.flags & ZUVO_HDR_ALPHA)) v.flags &= ~ZUVO_OPEN_ALPHA;
  v.flags |= option << ZUVO_OPEN_DISPLAY_SHIFT;
  if (version == 'f' || version == 'g') v.flags |= ZUVO_OPEN_NO_Y_LENGTH | ZUVO_OPEN_CHROMA_SWAP;
  if (version == 'h') v.flags |= ZUVO_OPEN_NO_Y_LENGTH;
  v.coded_width = h.width;
  v.coded_height = h.height;
  shown_size(option, h.width, h.height, &v.width, &v.height);
  v.header_flags = h.flags;
  v.size_minus_8 = h.size_minus_8;
  v.file_bytes = available == UINT64_MAX ? file_size : available;

  /* 6: counts and rates */
  v.frame_count = h.frames_written;
  v.index_size = h.index_size;
  v.track_count = h.track_count;
  v.largest_frame = h.largest_frame;
  v.rate_num = h.rate_num;
  v.rate_den = h.rate_den;
  if ((flags & ZUVO_OPEN_RATE_OVERRIDE) && set.rate_num != -1) {
    v.rate_num = uint32_t(set.rate_num);
    v.rate_den = uint32_t(set.rate_den);
    set.rate_num = -1;
  }
  v.file_rate_num = h.rate_num;
  v.file_rate_den = h.rate_den;
  uint32_t r = uint32_t((uint64_t(h.rate_num) + h.rate_den / 2) / h.rate_den);
  v.stats_length = r ? r : 1;

  /* 7: the record with its small arrays */
  uint32_t selected = set.track_count;
  uint32_t slots = selected ? selected : 1; /* the sink array has at least one element */
  v.selected_count = selected;
  GroupAllocAdd(reinterpret_cast<void **>(&v.change_map), v.change_size + 16);
  for (int i = 0; i < ZUVO_STAT_RINGS; i++)
    GroupAllocAdd(reinterpret_cast<void **>(&v.stats[i]), 4 * v.stats_length);
  GroupAllocAdd(reinterpret_cast<void **>(&v.sinks), slots * ZuvoSoundSinkBytes());
  GroupAllocAdd(reinterpret_cast<void **>(&v.open_tracks), 4 * slots);
  uint32_t work[ZUVO_WORK_BUFFERS];
  work_sizes(v.luma_pitch, work);
  for (int i = 0; i < ZUVO_WORK_BUFFERS; i++) GroupAllocAdd(reinterpret_cast<void **>(&v.work[i]), work[i]);
  uint8_t *index = nullptr, *largest = nullptr, *formats = nullptr, *ids = nullptr;
  uint32_t index_bytes = uint32_t(4 * (uint64_t(h.index_size) + 1));
  uint32_t track_bytes = 4 * h.track_count;
  if (!s.memory) {
    GroupAllocAdd(reinterpret_cast<void **>(&index), index_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&largest), track_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&formats), track_bytes);
    GroupAllocAdd(reinterpret_cast<void **>(&ids), track_bytes);
  }
  uint32_t memory_total = 0;
  ZuvoVideo *video = static_cast<ZuvoVideo *>(counted_make(sizeof(ZuvoVideo), &memory_total));
  if (!video) return fail(s, image, kErrMemory);
  /* The slots of the image now point into the block: move the image in. */
  memcpy(video, &image, sizeof image);
  s.video = video;
  ZuvoVideo *vp = video;
  vp->memory_total = memory_total;
  vp->reader.owner = vp;

  /* 8: track arrays and index */
  if (s.memory) {
    vp->track_largest = mem + ZUVO_HEADER_BYTES;
    vp->track_formats = vp->track_largest + track_bytes;
    vp->track_ids = vp->track_formats + track_bytes;
    vp->index = vp->track_ids + track_bytes;
  } else {
    ZuvoReader *rd = &vp->reader;
    rd->ReadAt(rd, -1, largest, track_bytes);
    rd->ReadAt(rd, -1, formats, track_bytes);
    rd->ReadAt(rd, -1, ids, track_bytes);
    rd->ReadAt(rd, -1, index, index_bytes);
    if (rd->read_error) return fail(s, image, kErrHeader);
    vp->track_largest = largest;
    vp->track_formats = formats;
    vp->track_ids = ids;
    vp->index = index;
  }
  uint64_t index_end = ZuvoIndexOffset(h.track_count) + index_bytes;
  if (!index_fits(vp, index_end, file_size)) return fail(s, image, kErrHeader);

  /* 9 */
  uint32_t all_key = 0;
  vp->peak_rate = ZuvoPeakDataRate(vp->index, vp->frame_count, vp->stats_length, &vp->peak_first, &all_key);

  /* 10: plane buffers, zeroed so that blocks that write nothing show black, not old memory */
  bool alpha = (vp->flags & ZUVO_OPEN_ALPHA) != 0;
  uint64_t set_bytes = luma_bytes + 2ull * v.chroma_width * v.chroma_height;
  if (luma_bytes > kMaxGroup || set_bytes > kMaxGroup) return fail(s, image, kErrMemory);
  if (alpha) GroupAllocAdd(reinterpret_cast<void **>(&vp->alpha[0]), uint32_t(luma_bytes));
  if (alpha && !all_key) GroupAllocAdd(reinterpret_cast<void **>(&vp->alpha[1]), uint32_t(luma_bytes));
  if (!all_key) GroupAllocAdd(reinterpret_cast<void **>(&vp->planes[1]), uint32_t(set_bytes));
  s.plane_group = static_cast<uint8_t *>(counted_make(set_bytes, &vp->memory_total));
  if (!s.plane_group) return fail(s, image, kErrMemory);
  vp->planes[0] = s.plane_group;
  if (all_key) {
    vp->planes[1] = vp->planes[0];
    vp->alpha[1] = vp->alpha[0];
  }

  /* 11 */
  uint32_t ring_size = vp->peak_rate;
  if ((flags & ZUVO_OPEN_BUFFER_SIZE) && set.buffer_size != -1) {
    ring_size = uint32_t(set.buffer_size);
    set.buffer_size = -1;
  }
  uint32_t speed = 0;
  if ((flags & ZUVO_OPEN_READ_SPEED) && set.read_speed != -1) {
    speed = uint32_t(set.read_speed);
    set.read_speed = -1;
  }

  uint32_t first_offset = entry_offset(vp, 0);
  if (s.memory) {
    /* 12 */
    vp->preloaded = const_cast<uint8_t *>(mem) + first_offset;
  } else {
    ZuvoReader *rd = &vp->reader;
    /* 13 */
    ring_size = rd->RoundRingSize(rd, ring_size);
    if (uint64_t(ring_size) * 10 >= uint64_t(h.size_minus_8) * 9) vp->flags |= ZUVO_OPEN_PRELOAD;
    /* 14 */
    if (vp->flags & ZUVO_OPEN_PRELOAD) {
      uint64_t rest = file_size - first_offset;
      if (rest + ZUVO_FRAME_PAD > kMaxGroup) return fail(s, image, kErrMemory);
      s.preload = static_cast<uint8_t *>(counted_make(rest + ZUVO_FRAME_PAD, &vp->memory_total));
      if (!s.preload) return fail(s, image, kErrMemory);
      rd->SetRing(rd, nullptr, 0, file_size, speed);
      uint32_t got = rd->ReadFrame(rd, 0, first_offset, s.preload, uint32_t(rest));
      if (got < rest) rd->read_error = 1;
      rd->Close(rd);
      s.reader_open = false;
      rd->read_frame_ms = 0;
      vp->preloaded = s.preload;
    } else {
      uint8_t *frame = nullptr;
      GroupAllocAdd(reinterpret_cast<void **>(&frame), vp->largest_frame + ZUVO_FRAME_PAD);
      s.ring_group = static_cast<uint8_t *>(counted_make(ring_size, &vp->memory_total));
      if (!s.ring_group) return fail(s, image, kErrMemory);
      vp->ring = ring_size ? s.ring_group : nullptr;
      vp->ring_size = ring_size;
      vp->frame_data = frame;
      rd->SetRing(rd, vp->ring, ring_size, file_size, speed);
    }
  }

  /* 15 */
  vp->change_map[vp->change_size] = 0;
  vp->current_frame = 0xFFFFFFFFu;
  vp->late_tolerance = vp->rate_num ? uint32_t(2000ull * vp->rate_den / vp->rate_num) : 2000;
  vp->decode_pictures = 1;
  vp->rect_count = -1;
  ZuvoFetchFrameData(vp, 1);
  vp->open_ms = OLMTimerRead() - open_start;

  /* 16: the tracks the selection names, in its order (ids no track has are dropped) */
  if (vp->track_count) {
    for (uint32_t i = 0; i < selected; i++) {
      for (uint32_t t = 0; t < vp->track_count; t++) {
        if (ZuvoTrackId(vp, t) == set.track_ids[i]) {
          vp->open_tracks[vp->listed_tracks++] = t;
          break;
        }
      }
    }
  }
  ZuvoSelectDefaultTrack();
  if (vp->listed_tracks) ZuvoOpenSoundTracks(vp);

  /* 17, 18: the sound task and the read-ahead task */
  ZuvoStartServiceTasks(vp);

  /* 20: fill the ring */
  if (!vp->preloaded && !(flags & ZUVO_OPEN_NO_FILL)) {
    ZuvoReader *rd = &vp->reader;
    while (rd->IdleFill(rd) != 0) {
    }
  }
  return vp;
}

template <class T, class M>
T *owner_of(M *member, size_t offset) {
  return reinterpret_cast<T *>(reinterpret_cast<char *>(member) - offset);
}

}  // namespace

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
    } else if (now - v->loop_mark > 300000) {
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
