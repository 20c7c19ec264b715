// The looks that the probes take at files: what zuvo_file_peek and FilePeeks find, and the
// generic input and the sound sources opening every kind of file, whole and damaged, the same
// with the looks and without them (same result, record, messages, frames and samples).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "media/sound/sfile_internal.h"
#include "platform/files/files.h"
#include "tests/media/gfile_test_util.h"
#include "tests/support/rawb_writer.h"
#include "tests/support/temp_dir.h"

using namespace gfiletest;

namespace {

class FilePeekTest : public ::testing::Test {
 protected:
  zuvotest::TempDir dir{"file_peek"};
};

TEST_F(FilePeekTest, ReadsTheStartOfRegularFilesOnlyAndTellsMissingNamesApart) {
  std::vector<uint8_t> bytes(kFilePeekBytes + 100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  zuvotest::WriteFile(dir.file("long"), bytes);
  zuvotest::WriteFile(dir.file("short"), {1, 2, 3});
  zuvotest::WriteFile(dir.file("empty"), {});
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);  // opened for reading, it would block
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  struct Case {
    const char *leaf;
    int found;
    uint64_t size;
  } cases[] = {{"long", ZUVO_PEEK_READ, bytes.size()}, {"short", ZUVO_PEEK_READ, 3},
               {"empty", ZUVO_PEEK_READ, 0},           {"fifo", ZUVO_PEEK_OTHER, 0},
               {"folder", ZUVO_PEEK_OTHER, 0},         {"none", ZUVO_PEEK_MISSING, 0},
               {"none/inner", ZUVO_PEEK_MISSING, 0},   {"short/inner", ZUVO_PEEK_OTHER, 0}};
  for (const Case &c : cases) {
    std::vector<uint8_t> got(kFilePeekBytes, 0xEE);
    uint64_t size = 0;
    EXPECT_EQ(zuvo_file_peek(dir.file(c.leaf).c_str(), got.data(), got.size(), &size), c.found)
        << c.leaf;
    if (c.found != ZUVO_PEEK_READ) continue;
    EXPECT_EQ(size, c.size) << c.leaf;
    const size_t held = std::min<size_t>(c.size, kFilePeekBytes);
    const std::vector<uint8_t> file = zuvotest::ReadFile(dir.file(c.leaf));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(held), file.begin())) << c.leaf;
    if (held < got.size()) {
      EXPECT_EQ(got[held], 0xEE) << c.leaf << ": nothing past the file's end";
    }
  }
  uint64_t size = 0;
  EXPECT_EQ(zuvo_file_peek("", bytes.data(), 1, &size), ZUVO_PEEK_OTHER);
}

TEST_F(FilePeekTest, EachNameIsLookedAtOnce) {
  zuvotest::WriteFile(dir.file("a.wav"), {'R', 'I', 'F', 'F'});
  {
    FilePeeks peeks;
    const FilePeek &a = peeks.of(dir.file("a.wav").c_str());
    ASSERT_TRUE(a.whole());
    EXPECT_EQ(a.size, 4u);
    EXPECT_EQ(a.held, 4u);
    EXPECT_EQ(std::memcmp(a.bytes, "RIFF", 4), 0);
    EXPECT_TRUE(peeks.of(dir.file("b.wav").c_str()).missing());
    // Changed afterwards, the files are not looked at again during this open.
    zuvotest::WriteFile(dir.file("b.wav"), {1});
    std::remove(dir.file("a.wav").c_str());
    EXPECT_TRUE(peeks.of(dir.file("a.wav").c_str()).whole());
    EXPECT_TRUE(peeks.of(dir.file("b.wav").c_str()).missing());
  }
  // Without looks nothing is found, and no bytes are held.
  const FilePeek &b = FilePeekOf(nullptr, dir.file("b.wav").c_str());
  EXPECT_FALSE(b.read() || b.missing());
  EXPECT_EQ(b.held, 0u);
  EXPECT_EQ(b.bytes, nullptr);
}

// A list's opens share one record, so it keeps hundreds of names, each looked at once, and a
// look handed out stays valid while more are taken.  Past some hundreds nothing is found.
TEST_F(FilePeekTest, ManyNamesAreEachLookedAtOnce) {
  zuvotest::WriteFile(dir.file("there"), {7});
  FilePeeks peeks;
  const FilePeek &there = peeks.of(dir.file("there").c_str());
  ASSERT_TRUE(there.whole());
  const int kept = 200;
  for (int i = 0; i < kept; ++i)
    EXPECT_TRUE(peeks.of(dir.file("gone" + std::to_string(i)).c_str()).missing()) << i;
  for (int i = 0; i < kept; ++i) zuvotest::WriteFile(dir.file("gone" + std::to_string(i)), {1});
  for (int i = 0; i < kept; ++i)
    EXPECT_TRUE(peeks.of(dir.file("gone" + std::to_string(i)).c_str()).missing()) << i;
  EXPECT_EQ(&peeks.of(dir.file("there").c_str()), &there);
  EXPECT_EQ(there.bytes[0], 7);
  for (int i = 0; i < 1000; ++i) peeks.of(dir.file("more" + std::to_string(i)).c_str());
  const FilePeek &past = peeks.of(dir.file("gone_past").c_str());  // would be missing
  EXPECT_FALSE(past.read() || past.missing());
}

// The fuzz target's seeds: the first byte picks the name as fuzz_gfile_open does, the rest is
// the file.
const char *const kExtensions[] = {".lst", ".raw", ".zuv", ".avi", ".bmp", ".pcx", ".tga", ".png",
                                   ".tif", ".jpg", ".gif", ".exe", ".wav", ".vrx", ".mov", ""};

struct Seed {
  std::string leaf;
  std::string ext;
  bool named_without_ext;
  std::vector<uint8_t> body;
};

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  for (const auto &entry : std::filesystem::directory_iterator(ZUVO_GFILE_SEEDS)) {
    std::vector<uint8_t> bytes = zuvotest::ReadFile(entry.path().string());
    if (bytes.empty()) continue;
    const uint8_t pick = bytes[0];
    Seed s{entry.path().filename().string(), (pick & 31) == 31 ? ".flc" : kExtensions[pick & 15],
           (pick & 16) != 0, std::vector<uint8_t>(bytes.begin() + 1, bytes.end())};
    if (s.ext == ".lst")
      for (uint8_t &c : s.body)
        if (c == '/') c = '_';
    seeds.push_back(s);
  }
  return seeds;
}

// The file whole, cut at every length that a reader's header check turns on, with bytes of the
// headers and a few later ones changed, and with the other values that the header checks take
// (the other RLA revision, Vantor and Zuvo signatures, a RAWB picture one pixel wide or high,
// sides, depths, frame counts and channel counts of nothing or out of range).
std::vector<std::vector<uint8_t>> Damaged(const std::vector<uint8_t> &body) {
  std::vector<std::vector<uint8_t>> out{body};
  const struct {
    size_t at;
    std::vector<uint8_t> bytes;
  } patches[] = {{26, {0xFF, 0xFD}}, {0, {'V', 'R', 'X', '4'}}, {3, {'f'}}, {3, {'h'}},
                 {8, {1, 0, 0, 0}},   {12, {1, 0, 0, 0}},      {4, {0, 0}}, {12, {0, 0, 0, 0}},
                 {20, {0xFF, 0xFF}}};
  for (const auto &p : patches) {
    if (p.at + p.bytes.size() > body.size()) continue;
    std::vector<uint8_t> patched = body;
    std::copy(p.bytes.begin(), p.bytes.end(), patched.begin() + long(p.at));
    if (patched != body) out.push_back(patched);
  }
  for (size_t cut : {0, 1, 2, 3, 4, 8, 11, 12, 16, 19, 20, 43, 44, 103, 104, 127, 128, 739, 740})
    if (cut < body.size()) out.emplace_back(body.begin(), body.begin() + long(cut));
  if (body.size() > 1) out.emplace_back(body.begin(), body.end() - 1);
  uint32_t lcg = 12345;
  for (size_t at : {0, 1, 3, 4, 5, 8, 11, 20, 26, 1000, 1001, 1002}) {
    lcg = lcg * 1103515245u + 12345u;
    const size_t p = at < 1000 ? at : 32 + lcg % 4096;
    if (p >= body.size()) continue;
    std::vector<uint8_t> changed = body;
    changed[p] ^= uint8_t(1u << (lcg >> 16 & 7));
    out.push_back(changed);
  }
  return out;
}

// FNV-1a of n bytes, in hexadecimal.
std::string Hash(const void *p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// The record after the open, and the first two output frames.
std::string Describe(GFile *g) {
  if (!g) return "none";
  char text[1024];
  std::snprintf(text, sizeof text,
                "%s|%s|type %u tc %u window %ux%u source %ux%u sound %u alpha %u flags %x "
                "period %d out %u/%u play %u/%u src %u/%u frames %u/%u scaled %ux%u bits %u/%u "
                "size %llu in file %u first %u pitch %d program %d at %u loaders %d%d "
                "readers %d%d%d%d%d%d%d%d",
                g->name, g->type_name, g->type, g->true_colour, g->window_width, g->window_height,
                g->source_width, g->source_height, g->has_sound, g->has_alpha, g->open_flags,
                g->frame_period, g->output_rate_num, g->output_rate_den, g->playback_rate_num,
                g->playback_rate_den, g->source_rate_num, g->source_rate_den, g->frame_count,
                g->output_frame_count, g->scaled_width, g->scaled_height, g->bits_per_pixel,
                g->source_depth, static_cast<unsigned long long>(g->file_size), g->frames_in_file,
                g->first_frame_index, g->source_pitch, g->program_file >= 0, g->movie_offset,
                g->still_loader != nullptr, g->alpha_loader != nullptr, g->flic != nullptr,
                g->vant != nullptr, g->zuvo != nullptr, g->rla != nullptr, g->quicktime != nullptr,
                g->avi_stream != nullptr, g->raw_file != nullptr, g->list_file != nullptr);
  std::string s = text;
  s += " tracks " + Hash(g->track_formats, sizeof g->track_formats) +
       Hash(g->track_ids, sizeof g->track_ids);
  // Frames of pictures of a size that the seeds have (damage can claim far larger ones).
  const uint64_t most = 1u << 16;
  if (uint64_t(g->source_width) * g->source_height <= most &&
      uint64_t(g->window_width) * g->window_height <= most &&
      uint64_t(g->scaled_width) * g->scaled_height <= most)
    for (int i = 0; i < 2 && !g->finished; ++i) {
      GFileGet(g, uint32_t(i), 0, 0, 100, 1.0f, 0);
      if (g->output) s += " frame " + Hash(g->output, size_t(g->output_pitch) * g->window_height);
      if (!g->true_colour) s += " palette " + Hash(g->output_palette, sizeof g->output_palette);
    }
  GFileClose(g);
  return s;
}

// The messages but the readers' warnings, which each come once per process only.
std::string DescribeMessages() {
  std::string s;
  for (const Message &m : Log())
    if (m.kind != OLM_MESSAGE_WARNING) s += std::to_string(m.kind) + ":" + m.text + "\n";
  return s;
}

std::string Describe(SFile *s) {
  if (!s) return "none";
  char text[512];
  std::snprintf(text, sizeof text,
                "%s|%s|kind %u source %u/%u/%u out %u/%u/%u total %llu start %llu skip %llu "
                "block %u",
                s->name, s->type_name, s->kind, s->source_rate, s->source_bits, s->source_channels,
                s->output_rate, s->output_bits, s->output_channels,
                static_cast<unsigned long long>(s->total),
                static_cast<unsigned long long>(s->data_start),
                static_cast<unsigned long long>(s->skip), s->block_size);
  std::string d = text;
  uint8_t samples[2048];
  d += " samples " + Hash(samples, SFileGet(s, samples, sizeof samples));
  SFileClose(s);
  return d;
}

std::string OpenBoth(const std::string &name, uint32_t flags, bool looks) {
  GFileOpenArgs a{};
  a.name = name.c_str();
  a.flags = flags;
  a.width = -1500;
  a.height = -2;
  a.first_frame = 2;
  a.last_frame = 17;
  a.colour_count = 256;
  a.callback = Record;
  a.without_looks = !looks;
  Log().clear();
  std::string g = Describe(GFileOpenWith(&a));
  g += "\n" + DescribeMessages();
  Log().clear();
  FilePeeks peeks;
  SFileOpenContext context;
  context.peeks = looks ? &peeks : nullptr;
  return g + "\n" +
         Describe(SFileOpenIn(context, name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, Record)) + "\n" +
         DescribeMessages();
}

TEST_F(FilePeekTest, ProbesOpenEveryKindOfFileWholeOrDamagedAsWithoutTheLooks) {
  const std::vector<Seed> seeds = Seeds();
  ASSERT_GE(seeds.size(), 20u) << ZUVO_GFILE_SEEDS;
  // The files that the seeds' lists name.
  ASSERT_TRUE(WriteRawb(dir.file("a.raw"), 3, 8, 8, 4000));
  ASSERT_TRUE(WriteRawb(dir.file("b.raw"), 2, 16, 4, -40));
  for (int i = 1; i <= 3; i++)
    ASSERT_TRUE(WriteRawb(dir.file("s00" + std::to_string(i) + ".raw"), 1, 4, 4, 0));
  // Lists name their entries from the folder they are opened in.
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  size_t opened = 0, compared = 0;
  for (const Seed &seed : seeds) {
    for (const std::vector<uint8_t> &body : Damaged(seed.body)) {
      // As the fuzz target names it, named .mov (every probe runs), and without the extension.
      const std::string file = dir.file("in" + seed.ext);
      zuvotest::WriteFile(file, body);
      const std::string as_seed = seed.named_without_ext ? dir.file("in") : file;
      for (const std::string &name : {as_seed, dir.file("in.mov"), dir.file("in")}) {
        const bool renamed = name == dir.file("in.mov") && file != name;
        if (renamed) std::filesystem::rename(file, name);
        // With alpha wanted the movie probe also runs ahead of PNG; 8-bit output (the palette
        // analysis opens the input again) for the whole files only.
        const std::vector<uint32_t> flag_sets = body == seed.body
                                                    ? std::vector<uint32_t>{GFILE_ALPHA, 2u}
                                                    : std::vector<uint32_t>{GFILE_ALPHA};
        for (uint32_t flags : flag_sets) {
          const std::string without = OpenBoth(name, flags, false);
          const std::string with = OpenBoth(name, flags, true);
          ASSERT_EQ(with, without)
              << seed.leaf << " as " << name << ", " << body.size() << " bytes, flags " << flags;
          opened += without.compare(0, 4, "none") != 0;
          ++compared;
        }
        if (renamed) std::filesystem::rename(name, file);
      }
      std::remove(file.c_str());
    }
  }
  std::filesystem::current_path(back);
  EXPECT_GT(opened, compared / 10);
}

}  // namespace
