// A movie appended to a player program: the program file gives the movie's offset (see
// program_file.h); the movie is opened from a descriptor on the program file, as a Vantor
// file and then as a Zuvo file.  Windows program files are known by their extension, Linux
// programs have none, so every name whose file is a program is looked at.
#include <cstring>

#include "media/input/gfile_internal.h"
#include "media/input/probe_refusals.h"
#include "platform/files/files.h"
#include "util/olm_text.h"

GFileProbeResult GFileProbeAppended(GFile *g, const GFileProbeInput *in) {
  if (ProgramFileRefuses(FilePeekOf(in->peeks, in->name))) return GFILE_PROBE_NONE;
  uint64_t offset = 0;
  const int fd = ProgramFileOpenMovie(in->peeks, in->name, &offset);
  if (fd < 0) return GFILE_PROBE_NONE;
  g->program_file = fd;
  g->movie_offset = uint32_t(offset);
  bool opened = zuvo_file_seek(fd, int64_t(offset), 0) >= 0 && GFileOpenVantorAt(g, fd);
  if (!opened) opened = zuvo_file_seek(fd, int64_t(offset), 0) >= 0 && GFileOpenZuvoAt(g, fd);
  if (!opened) {
    zuvo_file_close(fd);
    g->program_file = -1;
    g->movie_offset = 0;
    return GFILE_PROBE_NONE;
  }
  // The record's name is the program's full path, or the name as given when that is too long.
  char path[OLM_PATH_SIZE];
  std::strcpy(path, in->name);
  GetFilePieces(path, 1, 1, 1, 1);
  if (!GFileCopyName(g->name, sizeof g->name, path)) std::strcpy(g->name, in->name);
  return GFILE_PROBE_OPENED;
}
