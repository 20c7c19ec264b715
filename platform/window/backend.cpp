// The choice of backend.
#include <atomic>
#include <mutex>

#include "platform/window/backend.h"

namespace zwin {

namespace {
std::mutex g_choose;
std::atomic<const Backend *> g_backend{nullptr};
}  // namespace

const Backend *current_backend() {
  // Once a backend is chosen, readers take it without the lock.
  if (const Backend *b = g_backend.load(std::memory_order_acquire)) return b;
  std::lock_guard<std::mutex> g(g_choose);
  // Loaded again under the lock, so that two threads racing here probe SDL only once and both get
  // the same backend.
  const Backend *b = g_backend.load(std::memory_order_acquire);
  if (!b) {
    b = sdl_backend();
    if (!b) b = console_backend();
    g_backend.store(b, std::memory_order_release);
  }
  return b;
}

// Storing null makes the next current_backend choose afresh.
void set_backend(const Backend *backend) {
  std::lock_guard<std::mutex> g(g_choose);
  g_backend.store(backend, std::memory_order_release);
}

}  // namespace zwin
