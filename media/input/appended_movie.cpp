#include "media/input/appended_movie.h"

#include <cstring>

#include "media/input/file_peek.h"
#include "media/input/program_file.h"
#include "platform/files/files.h"
#include "util/olm_text.h"

namespace {

// The bytes of a look as a program file (ProgramFileMovieOffset bounds every read by the size).
int read_held(void *source, uint64_t pos, void *buffer, uint32_t count) {
  std::memcpy(buffer, static_cast<const FilePeek *>(source)->bytes + pos, count);
  return 1;
}

// The program file opened, with *offset the movie's offset below its size; -1 when the file
// does not open or gives no such offset.
int open_program(FilePeeks *peeks, const char *name, uint64_t *offset) {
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

}  // namespace

int AppendedMovieOpen(const InputProbeInput *in, bool (*open)(void *record, int fd, bool zuvo),
                      void *record, uint64_t *offset) {
  if (InputLookRefuses(in, in->name)) return -1;
  const int fd = open_program(in->peeks, in->name, offset);
  if (fd < 0) return -1;
  for (bool zuvo : {false, true})
    if (zuvo_file_seek(fd, int64_t(*offset), 0) >= 0 && open(record, fd, zuvo)) return fd;
  zuvo_file_close(fd);
  return -1;
}

void AppendedMovieName(char *field, size_t size, const char *name) {
  char path[OLM_PATH_SIZE];
  std::strcpy(path, name);
  GetFilePieces(path, 1, 1, 1, 1);
  std::strcpy(field, std::strlen(path) < size ? path : name);
}
