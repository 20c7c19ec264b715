// A movie appended to a player program (media/input/appended_movie.h), whose sound is read by
// the Vantor and Zuvo sources from the program file's descriptor.
#include "decoder/zuvo_video.h"
#include "media/input/appended_movie.h"
#include "media/sound/sfile_internal.h"
#include "vantor/vantor.h"

namespace {

// From a program file: read from the descriptor's position, without filling the ring first.
constexpr uint32_t kZuvoFlags =
    ZUVO_OPEN_NO_IO_THREAD | ZUVO_OPEN_SELECT_TRACKS | ZUVO_OPEN_HANDLE | ZUVO_OPEN_NO_FILL;

struct Movie {
  Vant *vantor = nullptr;
  ZuvoVideo *zuvo = nullptr;
};

bool open_movie(void *record, int fd, bool zuvo) {
  Movie *m = static_cast<Movie *>(record);
  if (!zuvo) return (m->vantor = VantOpenHandle(fd, 0, 0)) != nullptr;
  ZuvoSelectSoundTracks(0, nullptr);
  return (m->zuvo = ZuvoOpenHandle(fd, kZuvoFlags)) != nullptr;
}

}  // namespace

InputProbeResult SFileProbeAppended(SFile *s, const SFileProbeInput *in, SFileProbeOutput *out) {
  Movie m;
  uint64_t offset = 0;
  const int fd = AppendedMovieOpen(in, open_movie, &m, &offset);
  if (fd < 0) return INPUT_PROBE_NONE;
  // The descriptor stays open with the movie and is closed with the source.
  s->program_file = fd;
  AppendedMovieName(s->name, sizeof s->name, in->name);
  return m.vantor ? SFileTakeVantor(s, m.vantor, in, out) : SFileTakeZuvo(s, m.zuvo, in, out);
}
