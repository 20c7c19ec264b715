// Allocator, grouped allocation, processor check and millisecond timer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "decoder/zuvo_alloc.h"
#include "decoder/zuvo_mmx.h"
#include "decoder/zuvo_timer.h"
#include "platform/clock/clock.h"
#include "tests/support/cpu_mask.h"

TEST(Alloc, RefusesZeroAndHugeSizes) {
  for (uint32_t size : {0u, 0xFFFFFFFFu, 0xFFFFFFC1u, 0xFFFFFFFFu - 63u}) EXPECT_EQ(utilmalloc(size), nullptr) << size;
  utilfree(nullptr);
}

TEST(Alloc, BlocksAreAlignedWithHeader) {
  for (uint32_t size : {1u, 31u, 32u, 33u, 1000u, 1u << 20}) {
    auto *p = static_cast<unsigned char *>(utilmalloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_GE(p[-1], 33);
    EXPECT_LE(p[-1], 64);
    EXPECT_EQ(p[-2], 0);
    std::memset(p, 0xAB, size);  // the whole size is usable
    utilfree(p);
  }
}

TEST(Alloc, PlacementDistance) {
  struct { uintptr_t raw; unsigned distance; } cases[] = {{0x1000, 64}, {0x101F, 33}, {0x1010, 48}, {0x1001, 63}};
  for (auto c : cases) {
    uintptr_t p = UtilAlignedPlace(c.raw);
    EXPECT_EQ(p - c.raw, c.distance);
    EXPECT_EQ(p % 32, 0u);
  }
}

TEST(GroupAlloc, StaggerExample) {
  void *a = nullptr, *b = nullptr;
  GroupAllocAdd(&a, 64);
  EXPECT_EQ(GroupAllocTotal(), 1056u);
  GroupAllocAdd(&b, 64);
  EXPECT_EQ(GroupAllocTotal(), 1120u);
  auto *block = static_cast<unsigned char *>(GroupAllocMake(100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(a, block + 128);
  EXPECT_EQ(b, block + 128 + 1056);
  EXPECT_EQ(GroupAllocTotal(), 0u);
  std::memset(block, 0, 128 + 1120);
  utilfree(block);
}

TEST(GroupAlloc, ZeroedGroupHasTheSameLayoutAndNoOldBytes) {
  for (uint32_t size : {64u, 3000u, 600000u}) {  // heap blocks and a block of its own mapping
    for (int round = 0; round < 4; round++) {     // heap memory left dirty by the round before
      void *a = nullptr, *b = nullptr;
      GroupAllocAdd(&a, 64);
      GroupAllocAdd(&b, size);
      uint32_t total = GroupAllocTotal();
      auto *block = static_cast<unsigned char *>(GroupAllocMakeZeroed(100));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(a, block + 128);
      EXPECT_EQ(b, block + 128 + 1056);
      EXPECT_EQ(std::count(block, block + 128 + total, 0), std::ptrdiff_t(128 + total)) << size;
      std::memset(block, 0xA5, 128 + total);
      utilfree(block);
    }
  }
  EXPECT_EQ(GroupAllocMakeZeroed(0), nullptr);
}

TEST(GroupAlloc, EmptyGroupIsNull) { EXPECT_EQ(GroupAllocMake(0), nullptr); }

TEST(GroupAlloc, FailedMakeEmptiesRegistry) {
  void *slot = reinterpret_cast<void *>(0x1234);
  GroupAllocAdd(&slot, 0x80000000u);
  GroupAllocAdd(&slot, 0x80000000u);  // total wraps: refused
  EXPECT_EQ(GroupAllocMake(0), nullptr);
  EXPECT_EQ(slot, reinterpret_cast<void *>(0x1234));
  void *ok = nullptr;
  GroupAllocAdd(&ok, 32);
  void *block = GroupAllocMake(0);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(ok, nullptr);
  utilfree(block);
}

TEST(GroupAlloc, RegistryGrowsAt33rdAnd65th) {
  std::thread([] {  // a fresh thread has a fresh registry
    std::vector<void *> slots(100, nullptr);
    for (int i = 0; i < 100; i++) {
      GroupAllocAdd(&slots[i], 40);
      uint32_t want = i < 32 ? 32 : i < 64 ? 64 : 128;
      EXPECT_EQ(GroupAllocCapacity(), want) << "after registration " << i + 1;
    }
    auto *block = static_cast<unsigned char *>(GroupAllocMake(0));
    ASSERT_NE(block, nullptr);
    for (int i = 1; i < 100; i++) EXPECT_GE(static_cast<unsigned char *>(slots[i]) - static_cast<unsigned char *>(slots[i - 1]), 64);
    utilfree(block);
  }).join();
}

TEST(GroupAlloc, ThreadsKeepSeparateRegistries) {
  auto worker = [](int seed) {
    for (int round = 0; round < 200; round++) {
      std::vector<void *> slots(40 + seed % 7);
      for (auto &s : slots) GroupAllocAdd(&s, 16 + seed);
      auto *block = static_cast<unsigned char *>(GroupAllocMake(8));
      ASSERT_NE(block, nullptr);
      for (auto *s : slots) std::memset(s, seed, 16 + seed);
      utilfree(block);
    }
  };
  std::thread t1(worker, 1), t2(worker, 2), t3(worker, 3);
  t1.join(); t2.join(); t3.join();
}

TEST(Mmx, FlagAndMaskTurnSimdOff) {
  int has = DetectMMX(0);
#if ZUVO_SIMD_X86
  EXPECT_EQ(has, 1);  // every x86_64 processor has SSE2
#else
  EXPECT_EQ(has, 0);  // a build without SIMD files has no SIMD paths
#endif
  EXPECT_EQ(UseMMX, has);
  EXPECT_EQ(DetectMMX(ZUVO_CONV_NO_MMX), has);
  EXPECT_EQ(UseMMX, 0);
  DetectMMX(0);
  EXPECT_EQ(UseMMX, has);
  {
    CpuMask portable(0);
    EXPECT_EQ(DetectMMX(0), 0);
    EXPECT_EQ(UseMMX, 0);
  }
  EXPECT_EQ(DetectMMX(0), has);
}

class Timer : public ::testing::Test {
 protected:
  ZuvoManualClock clock;
  void SetUp() override {
    clock.frequency = 1000000;
    clock.counter = 5000000;
    clock.ticks = 777;
    clock.mm_time = 4242;
    clock.install();
    OLMTimerReset();
  }
  void TearDown() override {
    ZuvoManualClock::uninstall();
    OLMTimerReset();
  }
  void step(uint64_t counter_ms, uint32_t tick_ms) {
    clock.counter += counter_ms * 1000;
    clock.ticks += tick_ms;
  }
};

TEST_F(Timer, FollowsCounterAndCorrectsDrift) {
  struct { uint64_t counter_ms; uint32_t tick_ms; uint32_t want; } steps[] = {
      {0, 0, 0},        // first call
      {10, 16, 10},     // small drift: counter wins
      {100, 300, 110},  // drift 200 exactly: still the counter
      {5000, 0, 110 + 5000 - 5000},  // counter 5 s ahead: pulled back to the tick count
      {50, 50, 160},
      {1000, 1201, 1160 + 201},      // drift 201: corrected to the ticks
  };
  bool first = true;
  for (auto s : steps) {
    if (!first) step(s.counter_ms, s.tick_ms);
    first = false;
    EXPECT_EQ(OLMTimerRead(), s.want);
  }
}

TEST_F(Timer, NeverRunsBackwards) {
  EXPECT_EQ(OLMTimerRead(), 0u);
  step(1000, 1000);
  EXPECT_EQ(OLMTimerRead(), 1000u);
  // The tick count jumps ahead, the counter does not: the correction moves the value forward.
  step(0, 500);
  EXPECT_EQ(OLMTimerRead(), 1500u);
  // Now the counter catches up within tolerance while ticks stand still: drift -150, no move back.
  step(150, 0);
  EXPECT_EQ(OLMTimerRead(), 1650u);
  // The tick count runs backwards relative to the counter by more than 200: corrected backwards,
  // which would fall behind the last value, so the last value is returned again.
  clock.ticks -= 1000;
  EXPECT_EQ(OLMTimerRead(), 1650u);
}

TEST_F(Timer, WithoutCounterUsesTimeGetTime) {
  clock.frequency = 0;
  EXPECT_EQ(OLMTimerRead(), 4242u);
  clock.mm_time = 5000;
  EXPECT_EQ(OLMTimerRead(), 5000u);
}

TEST(TimerThreads, MonotonicAcrossThreads) {
  OLMTimerReset();
  auto reader = [] {
    uint32_t last = OLMTimerRead();
    for (int i = 0; i < 20000; i++) {
      uint32_t now = OLMTimerRead();
      ASSERT_GE(now, last);
      last = now;
    }
  };
  std::thread a(reader), b(reader), c(reader);
  a.join(); b.join(); c.join();
}
