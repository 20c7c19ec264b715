/* The SDL2 audio backend: one SDL audio device per stream, its callback calls the pull
 * function.  SDL's audio subsystem is initialised on first use (SDL_AUDIODRIVER chooses the
 * driver, "disk" for headless tests). */
#include <SDL.h>
#include <dlfcn.h>

#include <mutex>
#include <new>

#include "platform/audio/pcm.h"

namespace {

struct SdlStream {
  SDL_AudioDeviceID device;
  ZuvoPcmPullFn pull;
  void *ctx;
  uint32_t held; /* SDL's buffer and one more for the driver behind it */
};

std::mutex init_lock;
bool audio_ready = false;

/* ALSA reports every failed probe of a missing device on standard error; its messages are
 * dropped (the player says itself, once, when it plays without sound).  The library stays
 * loaded so that the handler stays in place while SDL uses it. */
void quiet_alsa_error(const char *, int, const char *, int, const char *, ...) {}

void quiet_alsa() {
  void *lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
  auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(quiet_alsa_error);
}

void SDLCALL callback(void *userdata, Uint8 *stream, int len) {
  SdlStream *s = static_cast<SdlStream *>(userdata);
  if (len > 0) s->pull(s->ctx, stream, uint32_t(len));
}

void *sdl_open(void *, uint32_t rate, uint32_t bits, uint32_t channels, ZuvoPcmPullFn pull,
               void *pull_ctx) {
  {
    std::lock_guard<std::mutex> guard(init_lock);
    if (!audio_ready) {
      quiet_alsa();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        zuvo_pcm_note_open(SDL_GetError());
        return nullptr;
      }
      audio_ready = true;
    }
  }
  if (rate == 0 || rate > 0x7FFFFFFFu || (bits != 8 && bits != 16) || channels < 1 || channels > 2)
    return nullptr;
  SdlStream *s = new (std::nothrow) SdlStream{0, pull, pull_ctx, 0};
  if (!s) return nullptr;
  SDL_AudioSpec want{}, have{};
  want.freq = int(rate);
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = Uint8(channels);
  want.samples = 1024;
  want.callback = callback;
  want.userdata = s;
  /* SDL converts to whatever the hardware takes, so the stream's format is exactly ours */
  s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (s->device == 0) {
    zuvo_pcm_note_open(SDL_GetError());
    delete s;
    return nullptr;
  }
  zuvo_pcm_note_open(nullptr);
  s->held = 2 * have.size;
  return s;
}

void sdl_run(void *stream, int run) {
  SDL_PauseAudioDevice(static_cast<SdlStream *>(stream)->device, run ? 0 : 1);
}

void sdl_close(void *stream) {
  SdlStream *s = static_cast<SdlStream *>(stream);
  SDL_CloseAudioDevice(s->device); /* waits for a running callback */
  delete s;
}

uint32_t sdl_held_bytes(void *stream) { return static_cast<SdlStream *>(stream)->held; }

const ZuvoPcmBackend sdl_backend = {sdl_open, sdl_run, sdl_close, sdl_held_bytes, nullptr};

}  // namespace

extern "C" const ZuvoPcmBackend *zuvo_pcm_sdl_backend(void) { return &sdl_backend; }
