/* Where the service threads, the sound outputs, playback and the blit driver join the open
 * and close paths of a movie.  None of them is built into the container yet: no sound output
 * is selected (so no track opens and the sink array stays empty), no service thread starts
 * (so the movie reads ahead only from the caller's thread) and there is nothing to pause or
 * free.  The parts that own these replace the bodies. */
#include "decoder/zuvo_video.h"

extern "C" uint32_t ZuvoSoundSinkBytes(void) { return 0; }

extern "C" void ZuvoOpenSoundTracks(ZuvoVideo *video) {
  /* No output selected: every listed track is skipped and the movie plays silently. */
  video->open_track_count = 0;
  video->sound_on = 0;
}

extern "C" void ZuvoCloseSoundTracks(ZuvoVideo *video) { (void)video; }
extern "C" void ZuvoStartServiceTasks(ZuvoVideo *video) { (void)video; }
extern "C" void ZuvoStopServiceTasks(ZuvoVideo *video) { (void)video; }
extern "C" void ZuvoVideoFeedSound(ZuvoVideo *video) { (void)video; }
extern "C" void ZuvoVideoPause(ZuvoVideo *video) { video->paused = 1; }
extern "C" void ZuvoFreeTempLines(void) {}
