/* Opens damaged inputs of every kind through GFileOpen, probing included, reads a few output
 * frames (with and without the median, 8-bit output through the palette analysis when the
 * flags ask for it), then rewinds and closes them.  The first byte picks the name: its
 * extension (or none, so that probes add theirs), and the flags; the rest is the file.  List
 * files name only files of the fuzz folder, which also holds two raw frame files and a
 * numbered sequence of them.
 * Seeds (fuzz/seeds/fuzz_gfile_open/): list files with repeats, ranges, comments and
 * sequences, raw frame files, a Zuvo movie, Vantor movies, FLIC files, AVI files, stills,
 * QuickTime movies, an RLA still (named .mov: a name with an extension reaches every probe), a
 * Windows program file and an ELF file each with a movie appended. */

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine_flags.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_memfile.h"
#include "media/input/gfile_internal.h"
#include "tests/support/rawb_writer.h"

namespace {

const char *const kExtensions[] = {".lst", ".raw", ".zuv", ".avi", ".bmp", ".pcx", ".tga", ".png",
                                   ".tif", ".jpg", ".gif", ".exe", ".wav", ".vrx", ".mov", ""};

// Pictures whose frames are read: at most 2^12 pixels at the source, scaled and in the window
// (the seeds' largest is 64 x 40).  Larger ones only run the same scaling, filtering and colour
// counting for longer, and the palette analysis reads up to 16 frames of them twice an input:
// with 2^14 a raw frame file whose analysis did so took 27 ms an input, a hundred inputs' worth.
constexpr uint64_t kMaxPixels = 1u << 12;

// Frames 2 to 17 at most: a few bytes can also claim a quarter of a million frames, which the
// palette analysis reads through its twin, 65,536 at a time (one such input took 1.5 s).  The
// seeds' longest movie has 12 frames.
constexpr int32_t kFirstFrame = 2, kLastFrame = 17;

// The folder with its fixed files and the input, made on the first input.  The input is a
// file in memory, moved to each input's name (where the last input left it when the names are
// the same), so that at an open the folder holds the fixed files and the input's name alone.
struct Work {
  FuzzFolder folder{"fuzz_gfile_"};
  FuzzMemFile input{folder, ".input"};
  std::vector<uint8_t> list;  // a list's bytes with its slashes replaced
  // The input's full names: in with each extension of kExtensions, then with .flc.
  std::string names[17];
  Work() {
    const std::string &dir = folder.path();
    for (int i = 0; i < 16; i++) names[i] = dir + "/in" + kExtensions[i];
    names[16] = dir + "/in.flc";
    WriteRawb(dir + "/a.raw", 3, 8, 8, 4000);
    WriteRawb(dir + "/b.raw", 2, 16, 4, -40);
    for (int i = 1; i <= 3; i++) WriteRawb(dir + "/s00" + std::to_string(i) + ".raw", 1, 4, 4, 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzPrependFlag(argc, argv, kFewRareFeatures);
  FuzzPrependFlag(argc, argv, kNoReload);
  FuzzPrependFlag(argc, argv, kFastInputsFirst);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static Work work;
  uint8_t pick = data[0];
  // The empty extension named without one (the same name either way) writes a FLIC instead,
  // which the FLIC probe finds by adding its own extension.
  const int kind = (pick & 31) == 31 ? 16 : pick & 15;
  const bool list = kind == 0;  // .lst
  const uint8_t *body = data + 1;
  // Every name the target gives is a full path; only a list's entries are relative, to the
  // fuzz folder, so only a list opened as a list (by its extension) enters it.
  std::optional<FuzzFolder::Inside> inside;
  if (list && !(pick & 16)) inside.emplace(work.folder);
  if (list) {
    work.list.assign(data + 1, data + size);
    for (uint8_t &c : work.list)
      if (c == '/') c = '_';  // entries stay inside the fuzz folder
    body = work.list.data();
  }
  if (!work.input.Replace(body, size - 1)) return 0;
  const std::string &file = work.names[kind];
  if (!work.input.MoveTo(file)) return 0;
  // Bit 4: name the file without its extension; bits 5-7: flags.
  const std::string &name = (pick & 16) ? work.names[15] : file;
  uint32_t flags = ((pick >> 5) & 1 ? 0x100u : 0) | ((pick >> 6) & 1 ? 2u : 0) | ((pick >> 7) ? 0x600u : 0);
  // Scaled to half the width and twice the height: the scaler both shrinks and enlarges, and
  // the output frames keep the source's number of pixels.  The probes refuse most files from
  // one look at their first bytes; one input in eight (by its size, the empty file among
  // them) opens without the looks, so that the readers' own refusals stay reached.
  GFileOpenArgs args{};
  args.name = name.c_str();
  args.flags = flags;
  args.width = -1500;
  args.height = -2;
  args.x_offset = -5;
  args.y_offset = 3;
  args.first_frame = kFirstFrame;
  args.last_frame = kLastFrame;
  args.colour_count = 256;
  args.without_looks = size % 8 == 1;
  GFile *g = GFileOpenWith(&args);
  // A few bytes can claim frames of thousands of lines on a side: opening them is tested, but
  // scaling and filtering such frames is plain work, not a parser's, and larger pictures only
  // run the same paths for longer.
  if (g && (uint64_t(g->source_width) * g->source_height > kMaxPixels ||
            uint64_t(g->scaled_width) * g->scaled_height > kMaxPixels ||
            uint64_t(g->window_width) * g->window_height > kMaxPixels)) {
    GFileClose(g);
    return 0;
  }
  for (int i = 0; g && i < 3 && !g->finished; ++i) GFileGet(g, uint32_t(i & 1), 0, 0, 100, 1.0f, 0);
  GFileReset(g);
  if (g) GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
  GFileClose(g);
  return 0;
}
