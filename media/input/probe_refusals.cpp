/*
 * Answers, from a look already taken at a file, whether a reader would refuse it, and opens a
 * program file at its appended movie. The refusal checks follow one order: a missing file refuses,
 * a look that did not read refuses nothing, and only then are the held bytes checked.
 * ProgramFileOpenMovie searches a look that holds the whole file through read_held before opening
 * it, so such a file is opened only once its bytes give an offset; any other file is opened and
 * searched through the descriptor.
 */
#include "media/input/probe_refusals.h"

#include <cstring>

#include "decoder/zuvo_format.h"
#include "media/input/program_file.h"
#include "platform/avi/avi_riff.h"
#include "platform/files/files.h"
#include "platform/quicktime/qt_movie.h"
#include "vantor/vant_format.h"
#include "vantor/vantor.h"

namespace {
// The bytes of a look as a program file (ProgramFileMovieOffset bounds every read by the size).
int read_held(void *source, uint64_t pos, void *buffer, uint32_t count) {
  std::memcpy(buffer, static_cast<const FilePeek *>(source)->bytes + pos, count);
  return 1;
}
}  // namespace

bool VantorRefuses(const FilePeek &peek) {
  if (VantDebugging()) return false;
  if (peek.missing()) return true;
  if (!peek.read()) return false;
  if (peek.size < VANT_HEADER_SIZE) return true;
  VantHeader header;
  VantReadHeader(&header, peek.bytes);
  return VantCheckHeader(&header, peek.size) != VANT_OK;
}

bool ZuvoRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  if (!peek.read()) return false;
  if (peek.size < ZUVO_HEADER_BYTES) return true;
  ZuvoFileHeader header;
  ZuvoHeaderLoad(&header, peek.bytes);
  return ZuvoHeaderRefusal(&header, peek.size) != nullptr;
}

bool ProgramFileRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  // Only the held bytes are checked, since ProgramFileKnown needs at most the first 16 of them.
  return peek.read() && !ProgramFileKnown(peek.bytes, peek.held);
}

int ProgramFileOpenMovie(FilePeeks *peeks, const char *name, uint64_t *offset) {
  const FilePeek &peek = FilePeekOf(peeks, name);
  if (peek.whole()) {
    void *source = const_cast<FilePeek *>(&peek);
    if (!ProgramFileMovieOffset(read_held, source, peek.size, offset) || *offset >= peek.size)
      return -1;
  }
  const int fd = zuvo_file_open_read(name);
  // A failed open passes its negative descriptor through unchanged.
  if (fd < 0 || peek.whole()) return fd;  // a whole look gave the offset above
  const int64_t size = zuvo_file_size(fd);
  // A negative size means the size query failed; the offset must lie inside the file, so a
  // 1000-byte file with offset 1000 fails and its descriptor is closed.
  if (!ProgramFileMovieOffsetFd(fd, offset) || size < 0 || *offset >= uint64_t(size)) {
    zuvo_file_close(fd);
    return -1;
  }
  return fd;
}

bool AviRefuses(const FilePeek &peek) {
  return peek.missing() || (peek.read() && !zuvo_avi::starts_avi(peek.bytes, peek.held));
}

bool QuickTimeRefuses(const FilePeek &peek) {
  if (peek.missing()) return true;
  // The movie atom is checked only in a look that holds the whole file, since it may lie anywhere
  // among the top-level atoms.
  return peek.whole() && !zuvo_qt::holds_movie_atom(peek.bytes, peek.size);
}
