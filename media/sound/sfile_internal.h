// Inside the sound sources: one reader table per kind, one probe per kind of input, and the
// helpers that the probes, the cut and the reading share.
#ifndef ZUVO_MEDIA_SOUND_SFILE_INTERNAL_H
#define ZUVO_MEDIA_SOUND_SFILE_INTERNAL_H

#include <cstdint>

#include "media/input/input_formats.h"
#include "media/sound/sfile.h"

// What each kind's reader does.  read fills at most room bytes of the block and returns how
// many it wrote; a frame reader that reaches the movie's last frame sets source_done.  rewind
// goes back to the first byte of the cut; close frees what the kind holds.
struct SFileReaderOps {
  uint32_t kind;
  uint32_t (*read)(SFile *s, uint8_t *dst, uint32_t room);
  void (*rewind)(SFile *s);
  void (*close)(SFile *s);
};

// The reader table of a kind, found in the table of input formats (input_formats.h), or null
// (lists read through their members).
const SFileReaderOps *SFileReaderFor(uint32_t kind);

extern const SFileReaderOps SFileWaveReader;
extern const SFileReaderOps SFileVantorReader;
extern const SFileReaderOps SFileZuvoReader;
extern const SFileReaderOps SFileAviReader;
extern const SFileReaderOps SFileQuickTimeReader;

// How an open runs besides SFileOpen's arguments: the looks at the files that its probes try
// (file_peek.h), which the caller may share with probes of its own; whether the caller reads
// nothing from the source but its length and formats (a probe may then leave its reader
// unopened); and for a list's member, the list and the lists opened or read around the open.
struct SFileOpenContext {
  FilePeeks *peeks = nullptr;
  bool length_only = false;
  const SFile *outer = nullptr;
  uint32_t depth = 0;
};

SFile *SFileOpenIn(const SFileOpenContext &context, const char *name, uint32_t rate, uint32_t bits,
                   uint32_t channels, int32_t start, int32_t end, uint32_t track, uint32_t raw_type,
                   uint32_t skip_low, uint32_t skip_high, MessageCallback callback);

// The arguments that the sound sources' openers see.
struct SFileProbeInput : InputProbeInput {
  uint32_t rate, bits, channels; // the caller's output format (0: the source's)
  uint32_t track;
  uint32_t raw_type;
  uint64_t raw_skip;
  MessageCallback callback;
  bool length_only;
};

// What a successful probe leaves besides the record's fields, and what a failed one learnt.
struct SFileProbeOutput {
  uint32_t frame_period = 0; // 1/100000 s per frame; 0 for sources without frames
  // The name, which has an extension, does not open: every later probe would try the same name.
  bool no_file = false;
};

// The sound sources' openers, in the table's order.
InputProbeResult SFileProbeList(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeRaw(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeWave(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeVantor(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeZuvo(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeAppended(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeAvi(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);
InputProbeResult SFileProbeQuickTime(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out);

// The Vantor and Zuvo set-up shared by their own probes and the appended-movie probe.
InputProbeResult SFileTakeVantor(SFile *s, struct Vant *v, const SFileProbeInput *in,
                                 SFileProbeOutput *out);
InputProbeResult SFileTakeZuvo(SFile *s, struct ZuvoVideo *v, const SFileProbeInput *in,
                               SFileProbeOutput *out);

// The WAVE reader's first check, on the first and third words of a file (little-endian):
// "RIFF", then "WAVE" after the size.
bool SFileWaveForm(uint32_t riff, uint32_t form);

// Sets the source format and its bytes per sample frame.  False, with a message, for a format
// the conversion cannot read (channels other than 1 and 2, bits other than 8 and 16, rate 0).
bool SFileSetSourceFormat(SFile *s, uint32_t rate, uint32_t bits, uint32_t channels,
                          MessageCallback callback);

// Sets the type name.
void SFileSetTypeName(SFile *s, const char *text);

// Lists: the next entry name (empty at the end of a pass) with its /S and /E; returns 1 when
// the name came from a number pattern or a repeat.
int SFileNextListEntry(char *entry, SFile *s, int32_t *start, int32_t *end);
// The reading of a movie's sound, frame by frame: frame puts the current frame's sound at dst (at
// most room bytes), returns how many, and moves the movie on to the next frame, or sets *last
// at the movie's last frame.  Frames whose sound the pending skip takes whole are passed over;
// the last frame ends the source.  Returns the bytes left at dst.
uint32_t SFileReadFrames(SFile *s, uint8_t *dst, uint32_t room,
                         uint32_t (*frame)(SFile *s, uint8_t *dst, uint32_t room, bool *last));
// The bytes a source delivers in its output format (its total converted).
uint64_t SFileOutputLength(const SFile *s);
// A long number range: the numbers from first to end - 1 that can name a file under the pattern,
// or null when each has to be tried (a '?' in the folder part, a folder that cannot be listed).
struct SFileNumbers *SFileFindNumbers(const char *pattern, uint32_t first, uint32_t end);
// The least of them at from or after it, or end.
uint32_t SFileNextNumber(const struct SFileNumbers *numbers, uint32_t from, uint32_t end);
// Frees the record's numbers.
void SFileDropNumbers(SFile *s);
// Reading and rewinding a list.
uint32_t SFileListGet(SFile *s, uint8_t *buffer, uint32_t bytes);
void SFileListRewind(SFile *s);

#endif
