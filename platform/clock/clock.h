/* The one clock interface through which every module reads time.
 *
 * The system source maps the Windows clocks onto Linux: the performance counter is
 * CLOCK_MONOTONIC in nanoseconds, the tick count is CLOCK_BOOTTIME in milliseconds (it runs
 * through suspend), timeGetTime is CLOCK_MONOTONIC in milliseconds and the time-stamp counter
 * is the processor's own; the local date comes from localtime_r.  Tests install a
 * ZuvoManualClock instead and move it by hand. */
#ifndef ZUVO_PLATFORM_CLOCK_H
#define ZUVO_PLATFORM_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A calendar date in the local time zone (the date part of GetLocalTime). */
typedef struct ZuvoLocalDate {
  int32_t year, month, day; /* month 1..12, day 1..31 */
} ZuvoLocalDate;

typedef struct ZuvoClockOps {
  /* Performance counter value; 0 frequency means there is no performance counter. */
  uint64_t (*counter)(void *ctx);
  uint64_t (*frequency)(void *ctx);
  uint32_t (*tick_count)(void *ctx);    /* GetTickCount */
  uint32_t (*time_get_time)(void *ctx); /* timeGetTime */
  uint64_t (*tsc)(void *ctx);           /* time-stamp counter */
  void (*sleep_ms)(void *ctx, uint32_t ms);
  void (*local_date)(void *ctx, ZuvoLocalDate *date);
  void *ctx;
} ZuvoClockOps;

/* The clock in force; never null. */
const ZuvoClockOps *zuvo_clock(void);
/* Installs ops (kept by pointer, not copied); null restores the system clock. */
void zuvo_clock_set(const ZuvoClockOps *ops);

static inline uint64_t zuvo_counter(void) { const ZuvoClockOps *c = zuvo_clock(); return c->counter(c->ctx); }
static inline uint64_t zuvo_counter_frequency(void) { const ZuvoClockOps *c = zuvo_clock(); return c->frequency(c->ctx); }
static inline uint32_t zuvo_tick_count(void) { const ZuvoClockOps *c = zuvo_clock(); return c->tick_count(c->ctx); }
static inline uint32_t zuvo_time_get_time(void) { const ZuvoClockOps *c = zuvo_clock(); return c->time_get_time(c->ctx); }
static inline uint64_t zuvo_tsc(void) { const ZuvoClockOps *c = zuvo_clock(); return c->tsc(c->ctx); }
static inline void zuvo_sleep_ms(uint32_t ms) { const ZuvoClockOps *c = zuvo_clock(); c->sleep_ms(c->ctx, ms); }
static inline void zuvo_local_date(ZuvoLocalDate *date) { const ZuvoClockOps *c = zuvo_clock(); c->local_date(c->ctx, date); }

#ifdef __cplusplus
}
#include <atomic>

/* A clock that moves only when told to.  Sleeping advances every reading by the time slept,
 * so loops that sleep make progress under test.  Fields may be set directly; they are atomic,
 * since service threads read the clock while the test moves it. */
struct ZuvoManualClock {
  std::atomic<uint64_t> counter{0};
  std::atomic<uint64_t> frequency{1000000}; /* counts per second; 0 = no performance counter */
  std::atomic<uint32_t> ticks{0};
  std::atomic<uint32_t> mm_time{0};         /* timeGetTime */
  std::atomic<uint64_t> tsc{0};
  std::atomic<uint64_t> tsc_per_ms{1000};   /* time-stamp counts per millisecond slept */
  std::atomic<uint64_t> slept_ms{0};        /* total of all sleeps */
  ZuvoLocalDate date{2004, 9, 1}; /* today; sleeping does not move it */
  ZuvoClockOps ops{};

  ZuvoManualClock();
  /* Moves every clock by ms milliseconds. */
  void advance_ms(uint32_t ms);
  void install() { zuvo_clock_set(&ops); }
  static void uninstall() { zuvo_clock_set(nullptr); }
};
#endif

#endif
