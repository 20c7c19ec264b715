/* Sound track mixing: copies a Zuvo movie (possibly at an offset inside a larger file) to a new
 * file while keeping, replacing, removing or adding sound tracks by id.  The video part of
 * every frame record and the packets of kept tracks are copied byte for byte; replaced and
 * added tracks are encoded anew from the caller's read callbacks by the compressor's sound
 * packet writer.  The new file is written under "<output>.tmp" and moved into place. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "compressor/zuvo_make_state.h"
#include "compressor/zuvo_tempfile.h"
#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_format.h"
#include "util/olmfile.h"

namespace {

const char kOpenFailed[] = "Couldn't open input Zuvo file.";
const char kNotZuvo[] = "Input file isn't a Zuvo file.";
const char kReadFailed[] = "Couldn't read input Zuvo file.";
const char kCreateFailed[] =
    "Couldn't create temporary file.\n\nSome possible reasons for this error include:\n"
    "  1) mixing to a read-only drive (like a CD-ROM),\n"
    "  2) mixing to a drive that is full (out of disk space), or\n"
    "  3) mixing multiple files to the same Zuvo output filename.";
const char kWriteFailed[] = "Zuvo couldn't write the temporary file (the disk may be full).";
const char kTooLarge[] = "The new Zuvo file would reach 4 GB.";
const char kNoMemory[] = "Out of memory!";
const char kTooSlow[] = "The frame rate is too slow for the new sound (a frame may carry at most 64 MB of it).";
static_assert(ZUVO_PACKET_MAX_DECODED == 64 << 20, "the text names the most a packet yields");

constexpr uint32_t kBufferBytes = 0x40000;
/* The names live in 256-character fields of the design: the input name, and the output name
 * followed by ".tmp", each with its terminating zero. */
constexpr size_t kNameField = 256;

/* The fate of an input track. */
enum Fate : uint8_t { kCopied, kReplaced, kRemoved };

uint32_t Offset(uint32_t entry) { return ZUVO_INDEX_OFFSET(entry); }

/* The output's write buffer: the full size, or for a small movie the movie's own size in whole
 * pages, since the output is about as large (a larger one is written in more pieces). */
int32_t OutputBufferBytes(uint64_t movie_bytes) {
  const uint64_t pages = (std::max<uint64_t>(movie_bytes, 1) + 4095) / 4096 * 4096;
  return int32_t(std::min<uint64_t>(pages, kBufferBytes));
}

/* n little-endian words at the file's position; false on a short read. */
bool GetWords(OLMFile *f, uint32_t *words, uint64_t n) {
  uint8_t chunk[4096];
  while (n) {
    uint32_t k = uint32_t(std::min<uint64_t>(n, sizeof chunk / 4));
    if (OLMFileGetNB(f, chunk, 4 * k) != 4 * k) return false;
    for (uint32_t i = 0; i < k; i++) words[i] = ZuvoLoad32(chunk + 4 * i);
    words += k;
    n -= k;
  }
  return true;
}

void PutWords(OLMFile *f, const uint32_t *words, uint64_t n) {
  uint8_t chunk[4096];
  while (n) {
    uint32_t k = uint32_t(std::min<uint64_t>(n, sizeof chunk / 4));
    for (uint32_t i = 0; i < k; i++) ZuvoStore32(chunk + 4 * i, words[i]);
    OLMFilePutNB(f, chunk, 4 * k);
    words += k;
    n -= k;
  }
}

/* Silence in front of a new track: a delay d > 0 gives d - 1 frames, d < 0 gives -d ms; a
 * multiple of 4 bytes. */
uint32_t DelayBytes(int32_t delay, uint32_t byte_rate, uint32_t numerator, uint32_t denominator) {
  uint64_t bytes = 0;
  if (delay > 0) bytes = ZuvoSoundBytesOfFrames(byte_rate, uint64_t(delay - 1), numerator, denominator);
  if (delay < 0) bytes = uint64_t(-int64_t(delay)) * byte_rate / 1000;
  return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu) & ~uint64_t(3));
}

bool Usable(const ZuvoTrackDesc &d) {
  return d.rate != 0 && d.rate <= 0xFFFF && (d.bits == 8 || d.bits == 16) && (d.channels == 1 || d.channels == 2);
}

/* One mixing job: the files, the input's header and arrays, and the plan of the output. */
struct Mix {
  ZuvoStatusCallback status = nullptr;
  uint64_t offset = 0;          /* of the movie inside the input file */
  ZuvoMixProgress progress{};
  OLMFile *in = nullptr;
  OLMFile *out = nullptr;
  char temp_name[kNameField] = {};
  ZuvoFileHeader h{};           /* the input's, with the rate after the override */
  uint64_t available = 0;       /* bytes of the input from the movie's start on */
  void *block = nullptr;        /* the grouped allocation */
  uint8_t *record = nullptr;    /* one input frame record */
  uint32_t record_bytes = 0;
  uint32_t *in_index = nullptr, *out_index = nullptr;            /* index size + 1 entries each */
  uint32_t *largest = nullptr, *formats = nullptr, *ids = nullptr; /* the input's track arrays */
  ZuvoMakeTrack *records = nullptr; /* one per input track, then one per description */
  uint32_t record_count = 0;
  std::vector<Fate> fate;                /* per input track */
  std::vector<ZuvoMakeTrack *> outputs;  /* the output's tracks in order */
  std::vector<ZuvoMakeTrack *> added;    /* the added ones among them, in order */
  uint32_t largest_frame = 0;
};

void Error(Mix &m, const char *text) {
  if (m.status) m.status(ZUVO_STATUS_ERROR, reinterpret_cast<ZuvoMakeState *>(&m.progress), text);
}

/* Closes the files and frees everything; the temporary file stays only with keep. */
void Release(Mix &m, bool keep) {
  for (uint32_t i = 0; i < m.record_count; i++) {
    utilfree(m.records[i].encoder);
    m.records[i].encoder = nullptr;
  }
  m.record_count = 0;
  OLMFileClose(m.in);
  m.in = nullptr;
  if (m.out) {
    if (keep)
      OLMFileClose(m.out);
    else
      ZuvoTempFileDiscard(m.out, m.temp_name);
    m.out = nullptr;
  }
  utilfree(m.record);
  m.record = nullptr;
  utilfree(m.block);
  m.block = nullptr;
}

uint32_t Fail(Mix &m, const char *text) {
  Error(m, text);
  Release(m, false);
  return 0;
}

const char *ReadInput(Mix &m, const char *input_name, uint32_t numerator, uint32_t denominator) {
  m.in = OLMFileOpen(int32_t(kBufferBytes), input_name, OLMFILE_READ);
  if (!m.in) return kOpenFailed;
  uint64_t size = OLMFileSize(m.in);
  uint8_t head[ZUVO_HEADER_BYTES];
  if (m.offset > size || size - m.offset < ZUVO_HEADER_BYTES) return kNotZuvo;
  m.available = size - m.offset;
  OLMFileSetPos(m.in, m.offset);
  if (OLMFileGetNB(m.in, head, ZUVO_HEADER_BYTES) != ZUVO_HEADER_BYTES) return kNotZuvo;
  ZuvoHeaderLoad(&m.h, head);
  if (!ZuvoSignatureVersion(m.h.signature)) return kNotZuvo;
  /* the arrays and the index must lie inside the file before anything is sized from them */
  uint64_t index_end = ZuvoIndexOffset(m.h.track_count) + 4 * (uint64_t(m.h.index_size) + 1);
  if (m.h.frames_written > m.h.index_size || index_end > m.available) return kNotZuvo;
  if (numerator != 0 && denominator != 0) {
    m.h.rate_num = numerator;
    m.h.rate_den = denominator;
  }
  m.progress.input_size = uint32_t(size);
  m.progress.width = m.h.width;
  m.progress.height = m.h.height;
  m.progress.frames = m.h.frames_written;
  m.progress.rate_numerator = m.h.rate_num;
  m.progress.rate_denominator = m.h.rate_den;
  return nullptr;
}

/* Descriptions with a read callback become tracks: their format must be one the file can hold,
 * and their sound timing divides by the rate's numerator. */
const char *CheckDescriptions(const Mix &m, uint32_t count, const ZuvoTrackDesc *desc) {
  for (uint32_t i = 0; i < count; i++) {
    if (!desc[i].read) continue;
    if (!Usable(desc[i])) return "A sound track description is not valid.";
    if (m.h.rate_num == 0 || m.h.rate_den == 0) return "The frame rate is not valid.";
  }
  return nullptr;
}

const char *Allocate(Mix &m, uint32_t count) {
  uint64_t tracks = uint64_t(m.h.track_count) + count;
  uint64_t index_bytes = 4 * (uint64_t(m.h.index_size) + 1);
  uint64_t total = 2 * index_bytes + 3 * 4 * tracks + tracks * sizeof(ZuvoMakeTrack);
  if (total > 0xF0000000ull) return kNoMemory;
  GroupAllocAdd(reinterpret_cast<void **>(&m.in_index), uint32_t(index_bytes));
  GroupAllocAdd(reinterpret_cast<void **>(&m.out_index), uint32_t(index_bytes));
  GroupAllocAdd(reinterpret_cast<void **>(&m.largest), uint32_t(4 * tracks));
  GroupAllocAdd(reinterpret_cast<void **>(&m.formats), uint32_t(4 * tracks));
  GroupAllocAdd(reinterpret_cast<void **>(&m.ids), uint32_t(4 * tracks));
  GroupAllocAdd(reinterpret_cast<void **>(&m.records), uint32_t(tracks * sizeof(ZuvoMakeTrack)));
  uint32_t made = GroupAllocTotal();
  m.block = GroupAllocMake(0);
  if (!m.block) return kNoMemory;
  memset(m.block, 0, made);
  return nullptr;
}

/* The three track arrays and the index, which must run forwards from behind itself to within
 * the file; the frame buffer is then sized from the index, so that a record beyond the header's
 * largest-frame value still fits. */
const char *ReadArrays(Mix &m) {
  uint32_t T = m.h.track_count;
  if (!GetWords(m.in, m.largest, T) || !GetWords(m.in, m.formats, T) || !GetWords(m.in, m.ids, T) ||
      !GetWords(m.in, m.in_index, uint64_t(m.h.index_size) + 1))
    return kNotZuvo;
  uint64_t index_end = ZuvoIndexOffset(T) + 4 * (uint64_t(m.h.index_size) + 1);
  uint32_t prev = Offset(m.in_index[0]);
  if (prev < index_end) return kNotZuvo;
  uint32_t most = 0;
  for (uint32_t k = 1; k <= m.h.frames_written; k++) {
    uint32_t cur = Offset(m.in_index[k]);
    if (cur < prev) return kNotZuvo;
    most = std::max(most, cur - prev);
    prev = cur;
  }
  if (prev > m.available) return kNotZuvo;
  m.record_bytes = most;
  m.record = static_cast<uint8_t *>(utilmalloc(most ? most : 1));
  return m.record ? nullptr : kNoMemory;
}

/* A replaced or added track: encoded anew, its sound read through ZuvoMixReadSound. */
const char *SetUp(Mix &m, const ZuvoTrackDesc &d, ZuvoMakeTrack *r, int32_t delay) {
  if (!ZuvoMakeSetupTrack(&d, r, m.h.frames_written, m.h.rate_num, m.h.rate_den)) return kNoMemory;
  if (!ZuvoMakeFrameSoundFits(r, m.h.rate_num, m.h.rate_den)) return kTooSlow;
  r->user_data2 = d.user_data;
  r->read2 = d.read;
  r->user_data = r;
  r->read = ZuvoMixReadSound;
  r->silence_left = DelayBytes(delay, r->byte_rate, m.h.rate_num, m.h.rate_den);
  if (!m.progress.first_track) m.progress.first_track = r;
  return nullptr;
}

/* Input tracks first, in input order, each with the first unused description of its id; then
 * the descriptions left over, in their order. */
const char *PlanTracks(Mix &m, int32_t delay, uint32_t count, ZuvoTrackDesc *desc) {
  uint32_t T = m.h.track_count;
  std::vector<uint8_t> used(count, 0);
  m.fate.assign(T, kCopied);
  m.record_count = T + count;
  for (uint32_t t = 0; t < T; t++) {
    ZuvoMakeTrack *r = &m.records[t];
    uint32_t i = 0;
    while (i < count && (used[i] || desc[i].id != m.ids[t])) i++;
    if (i == count) {
      r->id = m.ids[t];
      r->format = m.formats[t];
      r->largest_decoded = m.largest[t];
      m.outputs.push_back(r);
      continue;
    }
    used[i] = 1;
    if (!desc[i].read) {
      m.fate[t] = kRemoved;
      continue;
    }
    m.fate[t] = kReplaced;
    if (const char *fault = SetUp(m, desc[i], r, delay)) return fault;
    m.outputs.push_back(r);
  }
  for (uint32_t i = 0; i < count; i++) {
    if (used[i] || !desc[i].read) continue;
    ZuvoMakeTrack *r = &m.records[T + i];
    if (const char *fault = SetUp(m, desc[i], r, delay)) return fault;
    m.outputs.push_back(r);
    m.added.push_back(r);
  }
  for (uint32_t i = 0; i < count; i++) desc[i].rate = 0; /* every description used or passed over */
  return nullptr;
}

/* The header, the output's track arrays and the index: placeholders first (signature and
 * largest frame 0, so that a file cut short is no movie), the real values at the end. */
void WriteLayout(Mix &m, bool final) {
  ZuvoFileHeader o = m.h;
  uint64_t size = OLMFileGetPos(m.out);
  uint32_t n = uint32_t(m.outputs.size());
  o.track_count = n;
  o.signature = final ? m.h.signature : 0;
  o.largest_frame = final ? m.largest_frame : 0;
  o.size_minus_8 = final ? uint32_t(size - 8) : 0;
  uint8_t head[ZUVO_HEADER_BYTES];
  ZuvoHeaderStore(&o, head);
  OLMFileSetPos(m.out, 0);
  OLMFilePutNB(m.out, head, sizeof head);
  std::vector<uint32_t> arrays(3ull * n);
  for (uint32_t j = 0; j < n; j++) {
    arrays[j] = m.outputs[j]->largest_decoded;
    arrays[n + j] = m.outputs[j]->format;
    arrays[2 * n + j] = m.outputs[j]->id;
  }
  PutWords(m.out, arrays.data(), arrays.size());
  PutWords(m.out, m.out_index, uint64_t(m.h.index_size) + 1);
  if (final) OLMFileSetPos(m.out, size); /* the placeholders are followed by the records */
}

/* Frame record k with its packets kept, replaced or dropped, the added tracks' packets, and
 * the rest of the record unchanged. */
const char *CopyFrame(Mix &m, uint32_t k) {
  uint32_t start = Offset(m.in_index[k]);
  uint32_t size = Offset(m.in_index[k + 1]) - start;
  if (size > m.record_bytes) return kNotZuvo;
  OLMFileSetPos(m.in, m.offset + start);
  if (OLMFileGetNB(m.in, m.record, size) != size) return kReadFailed;
  uint64_t out_start = OLMFileGetPos(m.out);
  m.out_index[k] = uint32_t(out_start) | (m.in_index[k] & ZUVO_INDEX_KEY);
  uint64_t pos = 0;
  for (uint32_t t = 0; t < m.h.track_count; t++) {
    if (pos + 4 > size) return kNotZuvo;
    uint32_t p = ZuvoLoad32(m.record + pos);
    if (pos + 4 + uint64_t(p) > size) return kNotZuvo;
    if (m.fate[t] == kCopied) OLMFilePutNB(m.out, m.record + pos, 4 + p);
    if (m.fate[t] == kReplaced) ZuvoMakeSoundPacket(m.out, &m.records[t], k, m.h.rate_num, m.h.rate_den, &m.progress);
    pos += 4 + uint64_t(p);
  }
  for (ZuvoMakeTrack *r : m.added) ZuvoMakeSoundPacket(m.out, r, k, m.h.rate_num, m.h.rate_den, &m.progress);
  /* the alpha section, the Y length word and the planes, whatever the version */
  OLMFilePutNB(m.out, m.record + pos, uint32_t(size - pos));
  uint64_t end = OLMFileGetPos(m.out);
  if (end > 0xFFFFFFFFull) return kTooLarge;
  m.out_index[k + 1] = uint32_t(end) | (m.in_index[k + 1] & ZUVO_INDEX_KEY);
  m.largest_frame = std::max(m.largest_frame, uint32_t(end - out_start));
  return m.out->write_error ? kWriteFailed : nullptr;
}

/* As the compressor does at its close: the new file replaces the output in one step; when an
 * output that cannot be replaced is in the way, the new file keeps its temporary name. */
void ReportMove(Mix &m, ZuvoTempFinish moved, const char *output_name) {
  if (moved == ZUVO_TEMP_NOT_MOVED) Error(m, "Zuvo couldn't rename the temporary file.");
  if (moved != ZUVO_TEMP_NOT_REPLACED || !m.status) return;
  char text[2 * kNameField + 80];
  snprintf(text, sizeof text, kZuvoTempNotReplacedFormat, output_name, m.temp_name);
  Error(m, text);
}

uint32_t Run(Mix &m, const char *input_name, const char *output_name, uint32_t numerator, uint32_t denominator,
             int32_t delay, uint32_t count, ZuvoTrackDesc *desc) {
  if (!desc) return Fail(m, "The sound tracks are not valid.");
  if (!input_name || !input_name[0] || strlen(input_name) >= kNameField)
    return Fail(m, "The input file name is not valid or too long.");
  if (!output_name || !output_name[0] || strlen(output_name) + 4 >= kNameField)
    return Fail(m, "The output file name is not valid or too long.");
  snprintf(m.temp_name, sizeof m.temp_name, "%s.tmp", output_name);

  if (const char *fault = ReadInput(m, input_name, numerator, denominator)) return Fail(m, fault);
  if (const char *fault = CheckDescriptions(m, count, desc)) return Fail(m, fault);
  if (const char *fault = Allocate(m, count)) return Fail(m, fault);
  if (const char *fault = ReadArrays(m)) return Fail(m, fault);

  ZuvoTempCreate why;
  m.out = ZuvoTempFileCreate(m.temp_name, OutputBufferBytes(m.available), &why);
  if (!m.out) return Fail(m, why == ZUVO_TEMP_HELD ? kZuvoTempHeldText : kCreateFailed);
  if (const char *fault = PlanTracks(m, delay, count, desc)) return Fail(m, fault);
  WriteLayout(m, false);

  bool cancelled = false;
  for (uint32_t k = 0; k < m.h.frames_written && !cancelled; k++) {
    m.progress.frame = k;
    m.progress.bytes_written = uint32_t(OLMFileGetPos(m.out));
    if (m.status && m.status(ZUVO_STATUS_PROGRESS, reinterpret_cast<ZuvoMakeState *>(&m.progress), "") != 0)
      cancelled = true; /* this frame is still copied */
    if (const char *fault = CopyFrame(m, k)) return Fail(m, fault);
  }
  OLMFileClose(m.in);
  m.in = nullptr;

  WriteLayout(m, true);
  uint64_t size = OLMFileGetPos(m.out);
  OLMFile *out = m.out;
  m.out = nullptr;
  if (cancelled) {
    ZuvoTempFileDiscard(out, m.temp_name);
  } else {
    /* the flush before the move also fails when any earlier write failed */
    ZuvoTempFinish moved = ZuvoTempFileFinish(out, m.temp_name, output_name, 0);
    if (moved == ZUVO_TEMP_WRITE_FAILED) return Fail(m, kWriteFailed);
    ReportMove(m, moved, output_name);
  }
  Release(m, true);
  return uint32_t(size);
}

}  // namespace

uint32_t ZuvoMixReadSound(void *who, void *track, void *buffer, uint32_t bytes_wanted) {
  ZuvoMakeTrack *t = static_cast<ZuvoMakeTrack *>(track);
  uint8_t *out = static_cast<uint8_t *>(buffer);
  uint32_t silence = std::min(t->silence_left, bytes_wanted);
  memset(out, 0, silence);
  t->silence_left -= silence;
  uint32_t got = 0;
  if (bytes_wanted > silence && t->read2) {
    got = t->read2(who, t->user_data2, out + silence, bytes_wanted - silence);
    got = std::min(got, bytes_wanted - silence);
  }
  return silence + got;
}

uint32_t ZuvoMix(const char *input_name, const char *output_name, uint64_t movie_offset, uint32_t rate_numerator,
                 uint32_t rate_denominator, int32_t delay, uint32_t track_count, ZuvoTrackDesc *tracks,
                 ZuvoStatusCallback status) {
  if (track_count == 0) return 0;
  ZuvoMakeWorkers(); /* the library's first use reads the processor count */
  Mix m;
  m.status = status;
  m.offset = movie_offset;
  return Run(m, input_name, output_name, rate_numerator, rate_denominator, delay, track_count, tracks);
}
