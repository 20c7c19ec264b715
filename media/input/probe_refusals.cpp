#include "media/input/probe_refusals.h"

#include <cstring>

#include "decoder/zuvo_format.h"
#include "media/input/program_file.h"
#include "platform/files/files.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_movie.h"
#include "vantor/vant_format.h"
#include "vantor/vantor.h"

namespace {
// Missing, or read and without the RIFF form type at 8.
bool riff_refuses(const FilePeek &peek, const char *form) {
  return peek.missing() || peek.lacks(0, "RIFF", 4) || peek.lacks(8, form, 4);
}

// The bytes of a look as a program file (ProgramFileMovieOffset bounds every read by the size).
int read_held(void *source, uint64_t pos, void *buffer, uint32_t count) {
  std::memcpy(buffer, static_cast<const FilePeek *>(source)->bytes + pos, count);
  return 1;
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

int ProgramFileOpenMovie(FilePeeks *peeks, const char *name, uint64_t *offset) {
  const FilePeek &peek = FilePeekOf(peeks, name);
  if (peek.whole()) {
    void *source = const_cast<FilePeek *>(&peek);
    if (!ProgramFileMovieOffset(read_held, source, peek.size, offset) || *offset >= peek.size)
      return -1;
  }
  const int fd = zuvo_file_open_read(name);
  if (fd < 0 || peek.whole()) return fd;  // a whole look gave the offset above
  const int64_t size = zuvo_file_size(fd);
  if (!ProgramFileMovieOffsetFd(fd, offset) || size < 0 || *offset >= uint64_t(size)) {
    zuvo_file_close(fd);
    return -1;
  }
  return fd;
}

bool AviRefuses(const FilePeek &peek) { return riff_refuses(peek, "AVI "); }

bool WaveRefuses(const FilePeek &peek) { return riff_refuses(peek, "WAVE"); }

bool QuickTimeRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  const zuvo_qt::Span file{peek.bytes, size_t(peek.size)};
  zuvo_qt::Span movie;
  return peek.whole() && !zuvo_qt::find_atom(file, zuvo_qt::fourcc("moov"), &movie);
}
