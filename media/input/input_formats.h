// The input formats that the generic input and the sound sources read, in one table in the order
// in which an open probes them.  Each entry has the extension added to a name without one, the
// reader's own header check on the look at a file, and the format's picture opener and reader
// (the generic input's) and sound opener and reader (the sound sources').  An open walks the
// entries that have an opener of its family, in order, and the first opener that decides,
// decides.  A new format is one entry, its reader and its openers.
#ifndef ZUVO_MEDIA_INPUT_INPUT_FORMATS_H
#define ZUVO_MEDIA_INPUT_INPUT_FORMATS_H

#include <cstddef>
#include <cstdint>

class FilePeeks;
struct FilePeek;
struct InputFormat;

// What the opener of one format found.
enum InputProbeResult {
  INPUT_PROBE_NONE = 0,     // not this format: probing goes on
  INPUT_PROBE_OPENED,       // opened: the reader and its fields are in the record
  INPUT_PROBE_FAILED,       // the open fails; the opener has told the callback why
  INPUT_PROBE_TO_SOUND,     // the generic input: go on with the sound-only input
  INPUT_PROBE_TO_QUICKTIME  // the generic input: go on with the QuickTime movie
};

// What every opener of both families sees.
struct InputProbeInput {
  const char *name;  // as given
  bool has_extension;
  FilePeeks *peeks;  // the looks at the files that the openers try; null: no looks
  uint32_t depth;    // the lists opened or gathered around this open
  const InputFormat *format;  // the entry being probed
};

struct GFile;
struct GFileProbeInput;
struct GFileReaderOps;
struct SFile;
struct SFileProbeInput;
struct SFileProbeOutput;
struct SFileReaderOps;
using GFileProbeFn = InputProbeResult (*)(GFile *g, const GFileProbeInput *in);
using SFileProbeFn = InputProbeResult (*)(SFile *s, const SFileProbeInput *in,
                                          SFileProbeOutput *out);

struct InputFormat {
  const char *extension;  // added to a name without one (null: none)
  // The reader's own header check on the look at a file: true when the reader refuses it (no
  // such file, or first bytes that fail the check), false when it may open it or the look
  // tells too little (null: the opener reads the look itself, or none).
  bool (*refuses)(const FilePeek &look);
  GFileProbeFn picture;  // null: the generic input passes the format over
  const GFileReaderOps *picture_reader;
  SFileProbeFn sound;  // null: the sound sources pass it over
  const SFileReaderOps *sound_reader;
};

extern const InputFormat kInputFormats[];
extern const size_t kInputFormatCount;

// The name as the opener of in's format tries it: the name as given when it has an extension,
// else the name with ext (the format's own by default) into out; false when that does not fit.
// out is a buffer the size of both records' name fields, which the openers copy it into.
constexpr size_t kInputNameSize = 128;
bool InputProbeName(char (&out)[kInputNameSize], const InputProbeInput *in,
                    const char *ext = nullptr);
// True when the look at name shows that the reader of in's format refuses the file (its
// header check).
bool InputLookRefuses(const InputProbeInput *in, const char *name);

#endif
