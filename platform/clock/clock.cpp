/*
 * Supplies the system clock and the atomic pointer to the clock in force. Readers fetch the
 * ZuvoClockOps table and call through it with its ctx. ZuvoManualClock fills its own table with
 * lambdas that read its atomic fields through ctx.
 */
#include "platform/clock/clock.h"

#include <atomic>
#include <ctime>
#include <x86intrin.h>

namespace {

uint64_t read_ns(clockid_t id) {
  timespec ts;
  clock_gettime(id, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t sys_counter(void *) { return read_ns(CLOCK_MONOTONIC); }
uint64_t sys_frequency(void *) { return 1000000000u; }
// The millisecond values are cut to 32 bits, so they wrap about every 49.7 days.
uint32_t sys_ticks(void *) { return uint32_t(read_ns(CLOCK_BOOTTIME) / 1000000u); }
uint32_t sys_time_get_time(void *) { return uint32_t(read_ns(CLOCK_MONOTONIC) / 1000000u); }
uint64_t sys_tsc(void *) { return __rdtsc(); }
void sys_sleep(void *, uint32_t ms) {
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // An interrupted nanosleep leaves the time still to sleep in ts, so the loop sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void sys_local_date(void *, ZuvoLocalDate *date) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  *date = ZuvoLocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

const ZuvoClockOps system_clock = {sys_counter, sys_frequency, sys_ticks, sys_time_get_time,
                                   sys_tsc, sys_sleep, sys_local_date, nullptr};
// Release on store and acquire on load let a reader see a table that was filled in full before it
// was installed.
std::atomic<const ZuvoClockOps *> current{&system_clock};

ZuvoManualClock *self(void *ctx) { return static_cast<ZuvoManualClock *>(ctx); }

}  // namespace

extern "C" const ZuvoClockOps *zuvo_clock(void) { return current.load(std::memory_order_acquire); }

extern "C" void zuvo_clock_set(const ZuvoClockOps *ops) {
  current.store(ops ? ops : &system_clock, std::memory_order_release);
}

ZuvoManualClock::ZuvoManualClock() {
  ops.counter = [](void *c) { return self(c)->counter.load(); };
  ops.frequency = [](void *c) { return self(c)->frequency.load(); };
  ops.tick_count = [](void *c) { return self(c)->ticks.load(); };
  ops.time_get_time = [](void *c) { return self(c)->mm_time.load(); };
  ops.tsc = [](void *c) { return self(c)->tsc.load(); };
  ops.sleep_ms = [](void *c, uint32_t ms) {
    self(c)->slept_ms += ms;
    self(c)->advance_ms(ms);
  };
  ops.local_date = [](void *c, ZuvoLocalDate *date) { *date = self(c)->date; };
  ops.ctx = this;
}

void ZuvoManualClock::advance_ms(uint32_t ms) {
  // Frequency 1000000 and 5 ms add 5000 counts; the product comes before the division, so 1 ms
  // still moves a 1000-per-second counter by 1.
  counter += frequency * ms / 1000;
  ticks += ms;
  mm_time += ms;
  tsc += tsc_per_ms * ms;
}
