#include "media/input/input_formats.h"

#include <cstring>

#include "decoder/zuvo_format.h"
#include "media/flic_layout.h"
#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "media/input/program_file.h"
#include "media/readers/rla.h"
#include "media/sound/sfile_internal.h"
#include "platform/avi/avi_riff.h"
#include "platform/quicktime/qt_movie.h"
#include "vantor/vant_format.h"
#include "vantor/vantor.h"

namespace {

// The readers' header checks over the first held bytes of a file of size bytes.

bool wave_fits(const uint8_t *first, uint32_t held, uint64_t) {
  return held >= 12 && SFileWaveForm(ZuvoLoad32(first), ZuvoLoad32(first + 8));
}

bool flic_fits(const uint8_t *first, uint32_t held, uint64_t) {
  uint32_t first_frame = 0;
  return held >= flic::kHeaderSize && flic::header_period(first, &first_frame) != 0;
}

bool vantor_fits(const uint8_t *first, uint32_t held, uint64_t size) {
  if (held < VANT_HEADER_SIZE) return false;
  VantHeader header;
  VantReadHeader(&header, first);
  return VantCheckHeader(&header, size) == VANT_OK;
}

bool zuvo_fits(const uint8_t *first, uint32_t held, uint64_t size) {
  if (held < ZUVO_HEADER_BYTES) return false;
  ZuvoFileHeader header;
  ZuvoHeaderLoad(&header, first);
  return ZuvoHeaderRefusal(&header, size) == nullptr;
}

bool program_fits(const uint8_t *first, uint32_t held, uint64_t) {
  return ProgramFileKnown(first, held) != 0;
}

bool rla_fits(const uint8_t *first, uint32_t held, uint64_t size) {
  uint32_t width, height;
  return held >= RLA_HEADER_BYTES && RLAHeaderFits(first, size, &width, &height);
}

// Only a file held whole shows whether it has a movie atom.
bool quicktime_fits(const uint8_t *first, uint32_t held, uint64_t size) {
  return held < size || zuvo_qt::holds_movie_atom(first, size);
}

bool avi_fits(const uint8_t *first, uint32_t held, uint64_t) {
  return zuvo_avi::starts_avi(first, held);
}

bool rawb_fits(const uint8_t *first, uint32_t held, uint64_t) {
  return held >= GFILE_RAWB_HEADER_BYTES && GFileRawbHeaderFits(first);
}

// A reader refuses a file that is not there, and one whose first bytes fail its check.
template <bool (*fits)(const uint8_t *, uint32_t, uint64_t)>
bool refuses(const FilePeek &look) {
  return look.missing() || (look.read() && !fits(look.bytes, look.held, look.size));
}

// VantOpen names every open and its failure in the library's debug texts while they are on.
bool vantor_refuses(const FilePeek &look) { return !VantDebugging() && refuses<vantor_fits>(look); }

}  // namespace

// The order is the generic input's probe order; the sound sources' is the same without the
// formats that have no sound.  The stills' information calls read the look themselves.
const InputFormat kInputFormats[] = {
    // Lists and numbered sequences, whose entries are other inputs.
    {nullptr, nullptr, GFileProbeList, &GFileListReader, SFileProbeList, nullptr},
    // Past the lists, a name with an extension must name a file (the generic input).
    {nullptr, nullptr, GFileProbeNamedFile, nullptr, nullptr, nullptr},
    // Headerless PCM in the format the caller gives (the sound sources), read as WAVE data.
    {".wav", nullptr, nullptr, nullptr, SFileProbeRaw, nullptr},
    // A WAVE file is a sound-only input of the generic input.
    {".wav", refuses<wave_fits>, GFileProbeWave, nullptr, SFileProbeWave, &SFileWaveReader},
    {".flc", refuses<flic_fits>, GFileProbeFlic, &GFileFlicReader, nullptr, nullptr},
    {".vrx", vantor_refuses, GFileProbeVantor, &GFileVantorReader, SFileProbeVantor,
     &SFileVantorReader},
    {".zuv", refuses<zuvo_fits>, GFileProbeZuvo, &GFileZuvoReader, SFileProbeZuvo,
     &SFileZuvoReader},
    // A Vantor or Zuvo movie appended to a player program, read by those formats' readers.
    {nullptr, refuses<program_fits>, GFileProbeAppended, nullptr, SFileProbeAppended, nullptr},
    {".rla", refuses<rla_fits>, GFileProbeRla, &GFileRlaReader, nullptr, nullptr},
    {".bmp", nullptr, GFileProbeBmp, &GFileStillReader, nullptr, nullptr},
    {".pcx", nullptr, GFileProbePcx, &GFileStillReader, nullptr, nullptr},
    {".tga", nullptr, GFileProbeTga, &GFileStillReader, nullptr, nullptr},
    // With alpha wanted, QuickTime movies come ahead of PNG stills.
    {".mov", refuses<quicktime_fits>, GFileProbeQuickTimeAlpha, nullptr, nullptr, nullptr},
    {".png", nullptr, GFileProbePng, &GFileStillReader, nullptr, nullptr},
    {".avi", refuses<avi_fits>, GFileProbeAvi, &GFileAviReader, SFileProbeAvi, &SFileAviReader},
    {".tif", nullptr, GFileProbeTiff, &GFileStillReader, nullptr, nullptr},
    {".jpg", nullptr, GFileProbeJpeg, &GFileStillReader, nullptr, nullptr},
    {".mov", refuses<quicktime_fits>, GFileProbeQuickTime, &GFileQuickTimeReader,
     SFileProbeQuickTime, &SFileQuickTimeReader},
    {".gif", nullptr, GFileProbeGif, &GFileStillReader, nullptr, nullptr},
    // Anything else that the sound sources open is a sound-only input of the generic input.
    {nullptr, nullptr, GFileProbeSound, &GFileSoundReader, nullptr, nullptr},
    // The generic input's last probe: whatever reaches it and is no RAWB file does not open.
    {".raw", refuses<rawb_fits>, GFileProbeRawb, &GFileRawbReader, nullptr, nullptr},
};
const size_t kInputFormatCount = sizeof kInputFormats / sizeof kInputFormats[0];

static_assert(kInputNameSize == GFILE_NAME_SIZE && kInputNameSize == SFILE_NAME_SIZE,
              "a probed name fills either record's name field");

bool InputProbeName(char (&out)[kInputNameSize], const InputProbeInput *in, const char *ext) {
  if (!ext) ext = in->format->extension;
  const size_t n = std::strlen(in->name);
  const size_t e = in->has_extension || !ext ? 0 : std::strlen(ext);
  if (n + e >= kInputNameSize) return false;
  std::memcpy(out, in->name, n);
  std::memcpy(out + n, ext, e);
  out[n + e] = 0;
  return true;
}

bool InputLookRefuses(const InputProbeInput *in, const char *name) {
  const auto refuses = in->format->refuses;
  return refuses && refuses(FilePeekOf(in->peeks, name));
}
