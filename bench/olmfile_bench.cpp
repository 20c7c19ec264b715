// Byte and bit I/O through the OLMFile buffer.  Each iteration moves 16 MB (or 16 M values)
// through a 64 KB buffer over a file that stays in the page cache.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "util/olmfile.h"

namespace {

// Bytes moved per iteration (16 MiB) and the buffer size handed to OLMFileCreate (64 KiB).
constexpr uint32_t kBytes = 16u << 20;
constexpr int32_t kBuffer = 65536;

// The process id keeps runs started at the same time from sharing one file.
std::string bench_path() { return "/tmp/bench_olmfile_" + std::to_string(getpid()); }

// Writes 64 KiB blocks while fewer than kBytes + 8 bytes are done, which is 257 blocks or 16 842
// 752 bytes, then flushes and rewinds to 0 so the readers start at the file's first byte.
OLMFile *filled_file() {
  OLMFile *f = OLMFileCreate(kBuffer, bench_path().c_str());
  std::vector<uint8_t> block(65536);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  for (uint32_t done = 0; done < kBytes + 8; done += uint32_t(block.size()))
    OLMFilePutNB(f, block.data(), uint32_t(block.size()));
  OLMFileFlush(f, 0);
  OLMFileSetPos(f, 0);
  return f;
}

// Reports iterations × bytes_per_iteration, then closes and deletes the file, so it must come
// after the timed loop.
void finish(benchmark::State &state, OLMFile *f, uint64_t bytes_per_iteration) {
  state.SetBytesProcessed(int64_t(state.iterations() * bytes_per_iteration));
  OLMFileClose(f);
  unlink(bench_path().c_str());
}

void BM_Put8(benchmark::State &state) {
  OLMFile *f = OLMFileCreate(kBuffer, bench_path().c_str());
  for (auto _ : state) {
    // Rewinding on each iteration makes every pass cover the same first kBytes.
    OLMFileSetPos(f, 0);
    for (uint32_t i = 0; i < kBytes; ++i) OLMFilePut8(f, uint8_t(i));
  }
  finish(state, f, kBytes);
}

void BM_Get8(benchmark::State &state) {
  OLMFile *f = filled_file();
  uint32_t sum = 0;
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    for (uint32_t i = 0; i < kBytes; ++i) sum += OLMFileGet8(f);
  }
  // Using the sum keeps the compiler from dropping the reads.
  benchmark::DoNotOptimize(sum);
  finish(state, f, kBytes);
}

void BM_Put32(benchmark::State &state) {
  OLMFile *f = OLMFileCreate(kBuffer, bench_path().c_str());
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    // kBytes / 4 values of four bytes each, so the same 16 MiB as BM_Put8.
    for (uint32_t i = 0; i < kBytes / 4; ++i) OLMFilePut32(f, i);
  }
  finish(state, f, kBytes);
}

void BM_Get32(benchmark::State &state) {
  OLMFile *f = filled_file();
  uint32_t sum = 0;
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    for (uint32_t i = 0; i < kBytes / 4; ++i) sum += OLMFileGet32(f);
  }
  benchmark::DoNotOptimize(sum);
  finish(state, f, kBytes);
}

// Runs of state.range(0) bytes, smaller than the buffer, so every byte passes through it.
void BM_PutRuns(benchmark::State &state) {
  const uint32_t run = uint32_t(state.range(0));
  std::vector<uint8_t> src(run, 0x5A);
  OLMFile *f = OLMFileCreate(kBuffer, bench_path().c_str());
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    // Only whole runs are moved; 16 MiB divides by 16, 256 and 4096, so the reported kBytes / run
    // × run equals kBytes for the registered sizes.
    for (uint32_t done = 0; done + run <= kBytes; done += run) OLMFilePut(f, src.data(), run);
  }
  finish(state, f, kBytes / run * run);
}

void BM_GetRuns(benchmark::State &state) {
  const uint32_t run = uint32_t(state.range(0));
  std::vector<uint8_t> dest(run);
  OLMFile *f = filled_file();
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    for (uint32_t done = 0; done + run <= kBytes; done += run) OLMFileGet(f, dest.data(), run);
    benchmark::DoNotOptimize(dest.data());
  }
  finish(state, f, kBytes / run * run);
}

void BM_PutBits(benchmark::State &state) {
  const uint32_t n = uint32_t(state.range(0));
  // Values of n bits that fit in kBytes: n = 1 gives 134 217 728, n = 32 gives 4 194 304, and n =
  // 13 gives 10 324 440, which is 8 bits short of 16 MiB.
  const uint32_t count = kBytes * 8 / n;
  OLMFile *f = OLMFileCreate(kBuffer, bench_path().c_str());
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    // Multiplying by 2654435761, wrapping modulo 2^32, gives each call a different bit pattern.
    for (uint32_t i = 0; i < count; ++i) OLMFilePutBits(f, i * 2654435761u, n);
  }
  // Items are values, so values per second are reported beside bytes per second.
  state.SetItemsProcessed(int64_t(state.iterations() * count));
  finish(state, f, kBytes);
}

void BM_GetBits(benchmark::State &state) {
  const uint32_t n = uint32_t(state.range(0));
  const uint32_t count = kBytes * 8 / n;
  OLMFile *f = filled_file();
  uint32_t sum = 0;
  for (auto _ : state) {
    OLMFileSetPos(f, 0);
    for (uint32_t i = 0; i < count; ++i) sum += OLMFileGetBits(f, n);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations() * count));
  finish(state, f, kBytes);
}

BENCHMARK(BM_Put8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Put32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get32)->Unit(benchmark::kMillisecond);
// Every run length is below kBuffer.
BENCHMARK(BM_PutRuns)->Arg(16)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRuns)->Arg(16)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutBits)->Arg(1)->Arg(13)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBits)->Arg(1)->Arg(13)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
