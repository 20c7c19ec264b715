/* The compressed sound track writer: turns a sound source into the sound chunks of a Vantor
 * track, one chunk per call, for a caller that writes the rest of the file.
 *
 * Depending on the source and the level, chunks are coded with the Zuvo sound codec (level 100
 * and above, 16-bit output at 16,000 Hz or more; 100-199 the DCT variant, 200 and above the
 * DFT variant), with DPCM over byte trees (quality = level mod 100: its tens digit sets how far
 * deltas may be rounded, 0 is lossless), or stored plain (a raw source of raw type 4 or more).
 * The sound may be preceded by silence (lead-in), looped or padded to a length, and repeated.
 *
 * The record is public: after each CSFilePut the caller reads the chunk's results and the
 * totals at its end.  Compiles as C and as C++. */
#ifndef ZUVO_MEDIA_CSFILE_CSFILE_H
#define ZUVO_MEDIA_CSFILE_CSFILE_H

#include <stdint.h>

#include "media/huff/huff.h"
#include "media/olm_message.h"
#include "platform/export.h"
#include "util/olmfile.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SFile;
struct ZuvoSoundEncoder;

typedef struct CSFile {
  struct SFile *source;
  struct ZuvoSoundEncoder *encoder; /* null for DPCM and plain chunks */
  uint32_t quality;                 /* level mod 100 */
  uint32_t plain;                   /* 1: plain chunks (a raw source) */
  uint32_t silence;                 /* 0 for 16-bit output, 0x80808080 for 8-bit */
  uint32_t lead_in_remaining, lead_in; /* bytes of silence before the sound: in this pass, per pass */
  uint32_t pass_remaining, pass_length; /* bytes of a pass (lead-in included): still to come, per pass */
  int32_t mask;                     /* DPCM delta mask */
  uint32_t error_limit;             /* DPCM error limit */
  uint32_t loop;                    /* restart the sound to fill a pass */
  uint32_t repeat;                  /* start a new pass when one ends */
  OLMFile *output;
  Huff *huffs[4];                   /* DPCM and plain only */
  /* results of the latest CSFilePut, and sums over all chunks */
  uint32_t chunk_decoded_bytes;     /* sample bytes the chunk stands for */
  uint32_t chunk_bytes;             /* the chunk's size */
  uint64_t total_decoded_bytes;
  uint64_t total_chunk_bytes;
} CSFile;

/* Opens the source (rate through callback go to SFileOpen, the skip's high half 0) and chooses
 * the coding.  raw_type nonzero: headerless PCM whose rate is raw_type >> 3, delivered in its
 * own format.  lead_in_ms of silence start each pass; length_ms is the pass (0: the sound's own
 * length).  Null when the source cannot be opened (the reason went to callback). */
ZUVO_EXPORT(OLM) CSFile *CSFileOpen(const char *name, uint32_t level, uint32_t loop, uint32_t repeat,
                                    uint32_t lead_in_ms, uint32_t length_ms, uint32_t rate, uint32_t bits,
                                    uint32_t channels, int32_t start, int32_t end, uint32_t track,
                                    uint32_t raw_type, uint32_t skip, MessageCallback callback);
/* Where the chunks go (the file stays the caller's). */
ZUVO_EXPORT(OLM) void CSFileSetOutput(CSFile *csfile, OLMFile *output);
/* Writes the chunk for the next bytes of output sound (rounded down to whole sample frames);
 * nothing when no sound is left.  The results are in the record. */
ZUVO_EXPORT(OLM) void CSFilePut(CSFile *csfile, uint32_t bytes);
/* Closes the source and frees the writer; null is ignored. */
ZUVO_EXPORT(OLM) void CSFileClose(CSFile *csfile);
/* Reads /L (the level, default 104) and /P (flag 1 when present, else 0), then the sound
 * switches of SFileCommandLine, out of the command line.  Every pointer may be null. */
ZUVO_EXPORT(OLM) void CSFileCommandline(char *command_line, uint32_t *level, uint32_t *flag, uint32_t *rate,
                                        uint32_t *bits, uint32_t *channels, int32_t *start, int32_t *end,
                                        uint32_t *track, uint32_t *raw_type, uint32_t *skip);

#ifdef __cplusplus
}
#endif

#endif
