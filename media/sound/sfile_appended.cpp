// A movie appended to a player program: the program file gives the movie's offset (see
// media/input/program_file.h), and the movie is opened from a descriptor on the program file,
// as a Vantor movie and then as a Zuvo movie.  Windows program files are known by their
// extension, Linux programs have none, so every name whose file is a program is looked at.
#include <cstring>

#include "decoder/zuvo_video.h"
#include "media/input/probe_refusals.h"
#include "media/sound/sfile_internal.h"
#include "platform/files/files.h"
#include "util/olm_text.h"
#include "vantor/vantor.h"

namespace {

// From a program file: read from the descriptor's position, without filling the ring first.
constexpr uint32_t kZuvoFlags =
    ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS | ZUVO_OPEN_HANDLE | ZUVO_OPEN_NO_FILL;

bool seek(int fd, uint64_t offset) { return zuvo_file_seek(fd, int64_t(offset), 0) >= 0; }

}  // namespace

SFileProbeResult SFileProbeAppended(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  if (ProgramFileRefuses(FilePeekOf(in->peeks, in->name))) return SFILE_PROBE_NONE;
  uint64_t offset = 0;
  const int fd = ProgramFileOpenMovie(in->peeks, in->name, &offset);
  if (fd < 0) return SFILE_PROBE_NONE;
  Vant *v = nullptr;
  ZuvoVideo *z = nullptr;
  if (seek(fd, offset)) v = VantOpenHandle(fd, 0, 0);
  if (!v && seek(fd, offset)) {
    ZuvoSelectSoundTracks(0, nullptr);
    z = ZuvoOpenHandle(fd, kZuvoFlags);
  }
  if (!v && !z) {
    zuvo_file_close(fd);
    return SFILE_PROBE_NONE;
  }
  // The descriptor stays open with the movie and is closed with the source.
  s->program_file = fd;
  // The source's name is the program's full path, or the name as given when that is too long.
  char path[OLM_PATH_SIZE];
  std::strcpy(path, in->name);
  GetFilePieces(path, 1, 1, 1, 1);
  std::strcpy(s->name, std::strlen(path) < sizeof s->name ? path : in->name);
  return v ? SFileTakeVantor(s, v, in, out) : SFileTakeZuvo(s, z, in, out);
}
