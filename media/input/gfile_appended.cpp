// A movie appended to a player program (appended_movie.h), opened by the Vantor and Zuvo
// readers from the program file's descriptor.
#include "media/input/appended_movie.h"
#include "media/input/gfile_internal.h"

namespace {
bool open_movie(void *record, int fd, bool zuvo) {
  GFile *g = static_cast<GFile *>(record);
  return zuvo ? GFileOpenZuvoAt(g, fd) : GFileOpenVantorAt(g, fd);
}
}  // namespace

InputProbeResult GFileProbeAppended(GFile *g, const GFileProbeInput *in) {
  uint64_t offset = 0;
  const int fd = AppendedMovieOpen(in, open_movie, g, &offset);
  if (fd < 0) return INPUT_PROBE_NONE;
  g->program_file = fd;
  g->movie_offset = uint32_t(offset);
  AppendedMovieName(g->name, sizeof g->name, in->name);
  return INPUT_PROBE_OPENED;
}
