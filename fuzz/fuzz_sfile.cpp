/* Opens arbitrary bytes as a sound source and reads it to the end, as the conversion layer
 * does: the first byte picks a WAVE file, a list file (of at most 4 lines) or a headerless
 * file and the output format, the second a cut; the rest is the file.  Lists name the small
 * WAVE files that the target writes into its working folder at start (a.wav, b.wav,
 * take01.wav .. take03.wav).
 * Seeds (fuzz/seeds/fuzz_sfile/): WAVE files of every format, one with chunks before the
 * format, lists with repeats, comments, cuts and patterns, and a Windows program file and an
 * ELF file each with a movie appended. */
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine_flags.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_memfile.h"
#include "media/sound/sfile.h"

namespace {

void put(std::vector<uint8_t> &v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

void write_wave(const char *name, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t frames) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
  uint32_t data = frames * channels * bits / 8;
  put(f, 36 + data, 4);
  for (char c : std::string("WAVEfmt ")) f.push_back(uint8_t(c));
  put(f, 16, 4);
  put(f, 1, 2);
  put(f, channels, 2);
  put(f, rate, 4);
  put(f, rate * channels * bits / 8, 4);
  put(f, channels * bits / 8, 2);
  put(f, bits, 2);
  for (char c : std::string("data")) f.push_back(uint8_t(c));
  put(f, data, 4);
  for (uint32_t i = 0; i < data; ++i) f.push_back(uint8_t(i * 37));
  FILE *out = fopen(name, "wb");
  if (!out) return;
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
}

// The folder with the WAVE files that lists name, made on the first input, and the input: a
// file in memory under the name of a WAVE file or of a list.
struct Work {
  FuzzFolder folder{"fuzz_sfile_"};
  FuzzMemFile wave{folder, "in.wav"};
  FuzzMemFile list{folder, "in.lst"};
  Work() {
    const FuzzFolder::Inside inside(folder);
    write_wave("a.wav", 8000, 8, 1, 500);
    write_wave("b.wav", 22050, 16, 2, 700);
    write_wave("take01.wav", 11025, 16, 1, 300);
    write_wave("take02.wav", 44100, 8, 2, 300);
    write_wave("take03.wav", 48000, 16, 2, 100);
  }
};

const uint32_t kRates[] = {0, 8000, 11025, 22050, 44100, 48000, 7, 96000};
const int32_t kCuts[] = {0, 5, 40, -3, 1000};

/* A list keeps its first 4 lines: every entry opens its member at the open and again at each
 * pass, most of them under six names that are all missing, so each line costs time and the
 * lines past a few reach nothing more (repeats, comments, patterns, cuts across members,
 * missing entries and the list itself each take a line or two).  Over 45-second runs 4 and 8
 * lines reached the same library edges, 16 a few fewer in the time. */
constexpr int kListLines = 4;

size_t list_length(const uint8_t *text, size_t size) {
  int lines = 0;
  for (size_t i = 0; i < size; ++i)
    if (text[i] == '\n' && ++lines == kListLines) return i + 1;
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  FuzzPrependFlag(argc, argv, kNoReload);
  FuzzPrependFlag(argc, argv, kFastInputsFirst);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static Work work;
  const FuzzFolder::Inside inside(work.folder);
  const uint8_t mode = data[0], cut = data[1];
  const bool list = (mode & 3) == 1;
  FuzzMemFile &input = list ? work.list : work.wave;
  if (!input.Replace(data + 2, list ? list_length(data + 2, size - 2) : size - 2)) return 0;
  const char *name = list ? "in.lst" : "in.wav";
  uint32_t raw = (mode & 3) == 2 ? (uint32_t(kRates[(mode >> 2) & 7]) << 3 | (cut >> 6)) : 0;
  SFile *s = SFileOpen(name, kRates[(mode >> 2) & 7], (mode & 0x20) ? 8 : 16, (mode & 0x40) ? 1 : 2,
                       kCuts[cut % 5], kCuts[(cut / 5) % 5], 0, raw, cut & 7, 0, nullptr);
  if (!s) return 0;
  static uint8_t buf[4099];  // only written
  /* 4 to 4099 bytes a call: never less than one sample frame of any output format, which would
   * give 0 and end the pass before any sound was read; at most 64 calls (256 KB, 128 KB on
   * average): the members of a list of a few lines play out within them, and a damaged rate
   * or repeat, whose conversion runs the same loop over and over, does not make one input
   * take milliseconds (a list repeating a.wav 420 times took 5 ms to read through 4096
   * calls, 0.7 ms through 64).  After the reset, the start
   * again: the reading past it takes the paths the first pass took. */
  for (int pass = 0; pass < 2; ++pass) {
    for (int guard = 0; guard < (pass ? 8 : 64); ++guard) {
      if (!SFileGet(s, buf, uint32_t(4 + (guard * 977) % (sizeof buf - 3)))) break;
    }
    SFileReset(s);
  }
  SFileClose(s);
  return 0;
}
