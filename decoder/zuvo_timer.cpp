#include "decoder/zuvo_timer.h"

#include <mutex>

#include "platform/clock/clock.h"

namespace {

struct TimerState {
  bool first = true;
  uint64_t frequency = 0;
  uint64_t start = 0;
  uint32_t correction = 0;
  uint32_t last_value = 0;
  uint32_t last_tick = 0;
};

/* The state is read and written by the main thread and the service threads; the lock keeps
 * one reading from interleaving with another, so the value never runs backwards. */
std::mutex timer_lock;
TimerState timer;

}  // namespace

uint32_t OLMTimerRead(void) {
  std::lock_guard<std::mutex> guard(timer_lock);
  const ZuvoClockOps *clock = zuvo_clock();
  if (timer.first) {
    timer.first = false;
    timer.frequency = clock->frequency(clock->ctx);
    if (timer.frequency == 0) return clock->time_get_time(clock->ctx);
    timer.start = clock->counter(clock->ctx);
    timer.last_value = 0;
    timer.last_tick = clock->tick_count(clock->ctx);
    return 0;
  }
  if (timer.frequency == 0) return clock->time_get_time(clock->ctx);

  uint64_t elapsed = clock->counter(clock->ctx) - timer.start;
  uint32_t tick = clock->tick_count(clock->ctx);
  /* elapsed x 1000 / frequency without overflowing 64 bits for long runs. */
  uint64_t ms = (elapsed / timer.frequency) * 1000u + (elapsed % timer.frequency) * 1000u / timer.frequency;
  uint32_t cur = uint32_t(ms) + timer.correction;

  int32_t drift = int32_t((tick - timer.last_tick) - (cur - timer.last_value));
  if (drift > 200 || drift < -200) {
    timer.correction += uint32_t(drift);
    cur += uint32_t(drift);
  }
  if (uint32_t(cur - timer.last_value) > 0xC0000000u) return timer.last_value;
  timer.last_value = cur;
  timer.last_tick = tick;
  return cur;
}

extern "C" void OLMTimerReset(void) {
  std::lock_guard<std::mutex> guard(timer_lock);
  timer = TimerState{};
}
