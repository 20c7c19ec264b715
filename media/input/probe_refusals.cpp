#include "media/input/probe_refusals.h"

#include "decoder/zuvo_format.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_movie.h"
#include "vantor/vant_format.h"
#include "vantor/vantor.h"

namespace {
// Missing, or read and without the RIFF form type at 8.
bool riff_refuses(const FilePeek &peek, const char *form) {
  return peek.missing() || peek.lacks(0, "RIFF", 4) || peek.lacks(8, form, 4);
}
}  // namespace

bool VantorRefuses(const FilePeek &peek) {
  if (VantDebugging()) return false;
  if (peek.missing()) return true;
  return peek.read() &&
         (peek.size < VANT_HEADER_SIZE || (peek.lacks(0, "VRX2", 4) && peek.lacks(0, "VRX4", 4)));
}

bool ZuvoRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  return peek.read() &&
         (peek.size < ZUVO_HEADER_BYTES || !ZuvoSignatureVersion(ZuvoLoad32(peek.bytes)));
}

bool ProgramFileRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  return peek.read() && (peek.size < 16 || peek.lacks(0, "\x7f" "ELF", 4)) &&
         peek.lacks(0, "MZ", 2);
}

bool AviRefuses(const FilePeek &peek) { return riff_refuses(peek, "AVI "); }

bool WaveRefuses(const FilePeek &peek) { return riff_refuses(peek, "WAVE"); }

bool QuickTimeRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  const zuvo_qt::Span file{peek.bytes, size_t(peek.size)};
  zuvo_qt::Span movie;
  return peek.whole() && !zuvo_qt::find_atom(file, zuvo_qt::fourcc("moov"), &movie);
}
