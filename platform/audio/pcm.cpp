/*
 * Chooses the PCM backend in force, keeps the text of the last failed open, and implements the
 * fake device. The fake's ops table points at the static functions below, with ctx set to the fake
 * itself. Streams pull only inside advance_ms, under the fake's mutex. Each stream accumulates
 * captured source bytes and a count of filler bytes for tests to inspect.
 */
#include "platform/audio/pcm.h"

#include <atomic>
#include <cstdio>

namespace {
// Null means no backend is installed, so zuvo_pcm_backend falls back to SDL2.
std::atomic<const ZuvoPcmBackend *> installed{nullptr};

/* Written and read on the thread that opens movies. */
char open_failure[256];

void *fake_open(void *backend_ctx, uint32_t rate, uint32_t bits, uint32_t channels,
                ZuvoPcmPullFn pull, void *pull_ctx) {
  ZuvoFakePcm *fake = static_cast<ZuvoFakePcm *>(backend_ctx);
  std::lock_guard<std::mutex> guard(fake->lock);
  if (fake->fail_open) {
    zuvo_pcm_note_open("the fake device refuses to open");
    return nullptr;
  }
  zuvo_pcm_note_open(nullptr);
  ZuvoFakePcm::Stream *s = new ZuvoFakePcm::Stream;
  s->rate = rate;
  s->bits = bits;
  s->channels = channels;
  s->pull = pull;
  s->ctx = pull_ctx;
  fake->streams.push_back(s);
  return s;
}

/* The fake pulls only inside advance_ms, which holds the fake's lock: taking it here orders
 * run and close after any pull in progress. */
ZuvoFakePcm *fake_of_stream = nullptr;

void fake_run(void *stream, int run) {
  std::lock_guard<std::mutex> guard(fake_of_stream->lock);
  static_cast<ZuvoFakePcm::Stream *>(stream)->running = run != 0;
}

/* Everything the fake pulls counts as heard at once. */
uint32_t fake_held_bytes(void *) { return 0; }

void fake_close(void *stream) {
  std::lock_guard<std::mutex> guard(fake_of_stream->lock);
  auto *s = static_cast<ZuvoFakePcm::Stream *>(stream);
  s->running = false;
  s->closed = true;
}
}  // namespace

extern "C" const ZuvoPcmBackend *zuvo_pcm_backend(void) {
  const ZuvoPcmBackend *b = installed.load();
  return b ? b : zuvo_pcm_sdl_backend();
}

extern "C" void zuvo_pcm_backend_set(const ZuvoPcmBackend *backend) { installed.store(backend); }

extern "C" const char *zuvo_pcm_open_failure(void) { return open_failure; }

extern "C" void zuvo_pcm_note_open(const char *failure) {
  // The "%s" format copies the text, truncated to 255 characters plus the terminator; a null
  // failure stores "".
  std::snprintf(open_failure, sizeof open_failure, "%s", failure ? failure : "");
}

ZuvoFakePcm::ZuvoFakePcm() {
  ops.open = fake_open;
  ops.run = fake_run;
  ops.close = fake_close;
  ops.held_bytes = fake_held_bytes;
  ops.ctx = this;
  // run and close receive only the stream pointer, so they reach this fake's mutex through this
  // global; the most recently constructed fake is the one they use.
  fake_of_stream = this;
}

ZuvoFakePcm::~ZuvoFakePcm() {
  // Uninstalls only when this fake is the one in force, so zuvo_pcm_backend never hands out ops
  // that are about to be destroyed.
  if (installed.load() == &ops) uninstall();
  for (Stream *s : streams) delete s;
  if (fake_of_stream == this) fake_of_stream = nullptr;
}

void ZuvoFakePcm::advance_ms(uint32_t ms) {
  std::lock_guard<std::mutex> guard(lock);
  for (Stream *s : streams) {
    if (!s->running || s->closed) continue;
    // Adds the leftover thousandths of a frame so no fraction is lost between calls; for example,
    // rate 22050 and ms 1 gives 22 frames with a carry of 50, and twenty such calls add one extra
    // frame.
    uint64_t milli_frames = uint64_t(s->rate) * ms + s->frame_carry;
    uint64_t frames = milli_frames / 1000;
    s->frame_carry = milli_frames % 1000;
    uint32_t bytes = uint32_t(frames * (s->bits / 8) * s->channels);
    if (!bytes) continue;
    std::vector<uint8_t> out(bytes);
    uint32_t real = s->pull(s->ctx, out.data(), bytes);
    // Clamps a source that claims more than it was asked for, so the copy stays inside out.
    if (real > bytes) real = bytes;
    s->captured.insert(s->captured.end(), out.begin(), out.begin() + real);
    s->filler_bytes += bytes - real;
  }
}
