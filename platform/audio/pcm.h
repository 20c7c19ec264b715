/* The PCM device layer under the sound outputs.
 *
 * A device stream plays interleaved little-endian PCM (8-bit unsigned or 16-bit signed) at a
 * fixed rate and asks for its bytes through a pull function, called on the device's own
 * thread.  The default backend is an SDL2 audio device; tests install a fake one that pulls
 * only when its virtual time is moved.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_AUDIO_PCM_H
#define ZUVO_PLATFORM_AUDIO_PCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills all `bytes` bytes of out; returns how many of the first bytes came from the source
 * (the rest is filler silence because nothing was queued). */
typedef uint32_t (*ZuvoPcmPullFn)(void *ctx, uint8_t *out, uint32_t bytes);

typedef struct ZuvoPcmBackend {
  /* A stream, not yet pulling; null when the device cannot be opened. */
  void *(*open)(void *backend_ctx, uint32_t rate, uint32_t bits, uint32_t channels,
                ZuvoPcmPullFn pull, void *pull_ctx);
  /* Starts (1) or stops (0) pulling. */
  void (*run)(void *stream, int run);
  /* Stops the stream for good; returns after the last pull has finished. */
  void (*close)(void *stream);
  /* Bytes that the device still holds after a pull before they are heard (its own buffers). */
  uint32_t (*held_bytes)(void *stream);
  void *ctx;
} ZuvoPcmBackend;

/* The backend in force (SDL2 unless one was installed); never null. */
const ZuvoPcmBackend *zuvo_pcm_backend(void);
/* Installs a backend (kept by pointer); null restores SDL2. */
void zuvo_pcm_backend_set(const ZuvoPcmBackend *backend);
/* The SDL2 backend. */
const ZuvoPcmBackend *zuvo_pcm_sdl_backend(void);

/* Why the last stream open failed ("" when it succeeded or none was tried); backends report
 * each open with zuvo_pcm_note_open (null text for success). */
const char *zuvo_pcm_open_failure(void);
void zuvo_pcm_note_open(const char *failure);

#ifdef __cplusplus
}

#include <mutex>
#include <vector>

/* A device with virtual time: streams pull only in advance_ms().  Everything a stream pulls
 * from its source is kept in order in `captured`; filler silence is only counted. */
struct ZuvoFakePcm {
  struct Stream {
    uint32_t rate = 0, bits = 0, channels = 0;
    ZuvoPcmPullFn pull = nullptr;
    void *ctx = nullptr;
    bool running = false;
    bool closed = false;
    uint64_t frame_carry = 0; /* rate x ms remainder, in thousandths of a frame */
    uint64_t filler_bytes = 0;
    std::vector<uint8_t> captured;
  };
  std::mutex lock;
  std::vector<Stream *> streams; /* every stream ever opened, oldest first */
  bool fail_open = false;        /* the next opens fail */
  ZuvoPcmBackend ops{};

  ZuvoFakePcm();
  ~ZuvoFakePcm();
  void install() { zuvo_pcm_backend_set(&ops); }
  static void uninstall() { zuvo_pcm_backend_set(nullptr); }
  /* Lets every running stream pull ms milliseconds of sound. */
  void advance_ms(uint32_t ms);
};
#endif

#endif
