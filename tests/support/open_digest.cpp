// open_digest: opens fuzz inputs through the generic input and the sound sources as the file fuzz
// targets do, and prints one hash per input of everything a caller can see: the records after
// the open and after every call, the messages, the output frames and palettes, and the samples.
// Run over the same inputs by two builds, equal lines mean the same behaviour.
//
//   open_digest gfile|sfile [-v] PATH...
//
// gfile: each input as fuzz_gfile_open takes it (the first byte picks the name and the flags),
// opened with GFileOpen, read, rewound and read again, then the same name with SFileOpen and
// read.  sfile: each input as fuzz_sfile takes it, opened with SFileOpen and read twice.  A
// PATH that is a folder stands for the files in it.  -v prints the described text instead of
// its hash.  Names are described relative to the working folder, so that two runs in
// different folders agree.  Not shipped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/input/gfile.h"
#include "media/sound/sfile.h"
#include "tests/support/rawb_writer.h"

namespace {

// Set once by make_folder to the temporary working folder, and replaced by "@" in every described
// name; relative must not run before it is set, since an empty value would match at every
// position.
std::string folder;  // the working folder, made at start
// Everything recorded for the current input; main clears it before each input, then prints it with
// -v or prints its hash.
std::string text;    // the description of the current input

// 64-bit FNV-1a over n bytes; the default h is the standard offset basis, so hashing zero bytes
// returns it unchanged.
uint64_t fnv(const void *p, size_t n, uint64_t h = 14695981039346656037ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  return h;
}

// Always 16 zero-padded lowercase hex digits, so hashes line up in the output.
std::string hex(uint64_t h) {
  char t[24];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(h));
  return t;
}

// The working folder's path replaced by "@".
std::string relative(const char *s) {
  // A null name is written as "(null)" so it still differs from an empty one; the search restarts
  // from the start after each replacement, so every occurrence of the folder is replaced.
  std::string out = s ? s : "(null)";
  for (size_t at; (at = out.find(folder)) != std::string::npos;) out.replace(at, folder.size(), "@");
  return out;
}

// The format attribute has GCC and Clang check each call's arguments against its printf format.
void add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void add(const char *format, ...) {
  // Each call adds at most 4095 characters; vsnprintf cuts longer text without reporting it.
  char t[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(t, sizeof t, format, args);
  va_end(args);
  text += t;
}

// Records the label, the length and the hash of the bytes; a null pointer records "null" instead,
// so it stays distinct from a valid pointer with zero bytes, which records the offset basis
// cbf29ce484222325.
void add_bytes(const char *label, const void *p, size_t n) {
  add(" %s %zu:%s", label, n, p ? hex(fnv(p, n)).c_str() : "null");
}

// Passed as the message callback to both GFileOpen and SFileOpen, so messages enter the
// description in the order they are reported.
int record_message(const char *t, int kind) {
  add("\n  msg %d %s", kind, relative(t).c_str());
  return 0;
}

void describe(const GFile *g) {
  if (!g) {
    add("\n  gfile none");
    return;
  }
  add("\n  gfile %s|%s|%s", relative(g->name).c_str(), g->type_name, relative(g->palette_file).c_str());
  // Hashes the struct's raw bytes from true_colour up to scalers as a single block, so this part
  // of the digest follows the struct's memory layout.
  add_bytes("head", &g->true_colour, offsetof(GFile, scalers) - offsetof(GFile, true_colour));
  add(" k%u bpp %u/%u/%u pitch %u fb %u size %llu inf %u fin %u crop %u,%u off %d,%d vis %ux%u "
      "marg %u,%u,%d,%d an %u held %u until %u first %u spitch %d fi %u cc %u pm %u dm %u ai %u "
      "sm %u st %s fixed %u frd %u pat %s %u-%u rev %u avi %d/%u field %u twinpal %u res %u tog %u "
      "fc %u cca %u prog %d at %u rep %d ent %s %u-%u rates %d,%d,%d,%d",
      g->kernel, g->bits_per_pixel, g->line_depth, g->source_depth, g->output_pitch, g->frame_bytes,
      static_cast<unsigned long long>(g->file_size), g->frames_in_file, g->finished, g->crop_x,
      g->crop_y, g->x_offset, g->y_offset, g->visible_width, g->visible_height, g->right_margin,
      g->bottom_margin, g->left_margin, g->top_margin, g->palette_analysed, g->frame_held,
      g->frames_until_analysis, g->first_frame_index, g->source_pitch, g->first_index,
      g->colour_count, g->palette_mode, g->dither_mode, g->analysis_interval,
      g->static_colour_mode, g->status_text, g->fixed_palette_analysis, g->first_read_done,
      relative(g->number_pattern).c_str(), g->next_number, g->end_number, g->reverse_sum,
      g->avi_start, g->avi_sound_bytes_per_frame, g->field_mode, g->twin_reads_palette_file,
      g->reserved_colours, g->reserve_toggle, g->first_colour, g->colour_count_argument,
      g->program_file >= 0, g->movie_offset, g->repeat_count,
      relative(g->remembered_entry).c_str(), g->remembered_first, g->remembered_last,
      g->rate_arguments[0], g->rate_arguments[1], g->rate_arguments[2], g->rate_arguments[3]);
  // Readers are recorded only as present (1) or absent (0), because their addresses change from
  // run to run.
  add(" readers %d%d%d%d%d%d%d%d%d%d%d%d", g->flic != nullptr, g->vant != nullptr,
      g->zuvo != nullptr, g->rla != nullptr, g->quicktime != nullptr, g->avi_stream != nullptr,
      g->raw_file != nullptr, g->list_file != nullptr, g->member != nullptr, g->twin != nullptr,
      g->still_loader != nullptr, g->alpha_loader != nullptr);
  add_bytes("tracks", g->track_formats, sizeof g->track_formats);
  add_bytes("ids", g->track_ids, sizeof g->track_ids);
  add_bytes("opal", g->output_palette, sizeof g->output_palette);
  add_bytes("spal", g->source_palette, sizeof g->source_palette);
  add(" image %u,%u,%u,%u/%u %d", g->image.left, g->image.top, g->image.right, g->image.bottom,
      g->image.rowbytes, g->image.colours);
}

// The frame is hashed as output_pitch times window_height bytes; nothing is recorded when there is
// no output buffer.
void describe_output(const GFile *g) {
  if (g->output) add_bytes("frame", g->output, size_t(g->output_pitch) * g->window_height);
}

void describe(const SFile *s) {
  if (!s) {
    add("\n  sfile none");
    return;
  }
  add("\n  sfile %s|%s| end %u out %u/%u/%u/%u %llu src %u/%u/%u/%u %llu bs %u vt %x kind %u "
      "next %d,%d acc %d,%d step %d,%d rem %llu tot %llu ds %llu prog %d skip %llu/%llu pat %s "
      "%u-%u avi %d/%d/%d qt %u rep %d ent %s %d-%d done %u held %u open %u",
      relative(s->name).c_str(), s->type_name, s->ended, s->output_rate, s->output_bits,
      s->output_channels, s->output_bytes_per_frame,
      static_cast<unsigned long long>(s->output_frames), s->source_rate, s->source_bits,
      s->source_channels, s->source_bytes_per_frame,
      static_cast<unsigned long long>(s->source_frames), s->block_size, s->vantor_track_bit,
      s->kind, s->next_left, s->next_right, s->accum_left, s->accum_right, s->step_left,
      s->step_right, static_cast<unsigned long long>(s->remaining),
      static_cast<unsigned long long>(s->total), static_cast<unsigned long long>(s->data_start),
      s->program_file >= 0, static_cast<unsigned long long>(s->skip),
      static_cast<unsigned long long>(s->initial_skip), relative(s->number_pattern).c_str(),
      s->next_number, s->end_number, s->avi_start, s->avi_position, s->avi_first_position,
      s->quicktime_start, s->repeat_count, relative(s->remembered_entry).c_str(),
      s->remembered_start, s->remembered_end, s->source_done, s->held, s->open_end);
  // As for GFile, only whether each reader is present enters the digest.
  add(" readers %d%d%d%d%d%d%d", s->file != nullptr, s->vantor != nullptr, s->zuvo != nullptr,
      s->avi_stream != nullptr, s->quicktime != nullptr, s->list_file != nullptr,
      s->member != nullptr);
}

// Reads the sound as fuzz_sfile does: two passes of at most 64 and 8 calls, a rewind after each.
void read_sound(SFile *s) {
  // Requests run from 4 to 4099 bytes, so they always fit this buffer; for example, guard 5 asks
  // for 4 + 4885 % 4096 = 793 bytes.
  static uint8_t buf[4099];
  for (int pass = 0; pass < 2; ++pass) {
    for (int guard = 0; guard < (pass ? 8 : 64); ++guard) {
      const uint32_t got = SFileGet(s, buf, uint32_t(4 + (guard * 977) % (sizeof buf - 3)));
      // Only the bytes the call returned are hashed, so stale buffer contents never enter the
      // digest.
      add_bytes("get", buf, got);
      if (!got) break;
    }
    describe(s);
    SFileReset(s);
  }
  describe(s);
}

// Writes a PCM WAVE file: a 16-byte fmt chunk with format 1 and a data chunk of bytes i*37. For
// example, 8000 Hz, 8 bits, 1 channel and 500 frames give data 500, RIFF size 536, byte rate 8000
// and block align 1.
void write_wave(const std::string &name, uint32_t rate, uint32_t bits, uint32_t channels,
                uint32_t frames) {
  std::vector<uint8_t> f;
  const auto put = [&](uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(uint8_t(x >> (8 * i)));
  };
  const auto tag = [&](const char *t) { f.insert(f.end(), t, t + 4); };
  const uint32_t data = frames * channels * bits / 8;
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  put(channels * bits / 8, 2);
  put(bits, 2);
  tag("data");
  put(data, 4);
  for (uint32_t i = 0; i < data; ++i) f.push_back(uint8_t(i * 37));
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(f.data()),
                                              std::streamsize(f.size()));
}

// The fixed files of both fuzz targets' folders.
void make_folder() {
  // Each run gets its own folder under /dev/shm; failure exits with 2, the same code as a usage
  // error.
  char t[] = "/dev/shm/open_digest_XXXXXX";
  if (!mkdtemp(t)) std::exit(2);
  folder = t;
  // The working folder changes here, so the bare names used by write_wave and run_sfile are
  // created inside it.
  if (chdir(t) != 0) std::exit(2);
  WriteRawb(folder + "/a.raw", 3, 8, 8, 4000);
  WriteRawb(folder + "/b.raw", 2, 16, 4, -40);
  // Creates s001.raw, s002.raw and s003.raw. All of these files are made once and shared by every
  // input.
  for (int i = 1; i <= 3; i++) WriteRawb(folder + "/s00" + std::to_string(i) + ".raw", 1, 4, 4, 0);
  write_wave("a.wav", 8000, 8, 1, 500);
  write_wave("b.wav", 22050, 16, 2, 700);
  write_wave("take01.wav", 11025, 16, 1, 300);
  write_wave("take02.wav", 44100, 8, 2, 300);
  write_wave("take03.wav", 48000, 16, 2, 100);
}

void put_file(const std::string &name, const uint8_t *p, size_t n) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(p), std::streamsize(n));
}

// Indexed by kind 0 to 15; the empty last entry gives a name with no extension.
const char *const kExtensions[] = {".lst", ".raw", ".zuv", ".avi", ".bmp", ".pcx", ".tga", ".png",
                                   ".tif", ".jpg", ".gif", ".exe", ".wav", ".vrx", ".mov", ""};

// As fuzz_gfile_open.
void run_gfile(const std::vector<uint8_t> &data) {
  if (data.empty()) return;
  const uint8_t pick = data[0];
  // When the low five bits are all set, kind is 16 (.flc); otherwise kind is the low four bits.
  // For example, pick 0x12 gives kind 2 (.zuv), and because bit 4 is set, the open uses the bare
  // name "in".
  const int kind = (pick & 31) == 31 ? 16 : pick & 15;
  std::vector<uint8_t> body(data.begin() + 1, data.end());
  // For a list file, every '/' becomes '_', so no line can hold a folder separator.
  if (kind == 0)
    for (uint8_t &c : body)
      if (c == '/') c = '_';
  const std::string file = folder + "/in" + (kind == 16 ? ".flc" : kExtensions[kind]);
  put_file(file, body.data(), body.size());
  const std::string name = (pick & 16) ? folder + "/in" : file;
  // Bit 5 adds 0x100, bit 6 adds 2 and bit 7 adds 0x600; for example, pick 0xE0 gives 0x702.
  const uint32_t flags =
      ((pick >> 5) & 1 ? 0x100u : 0) | ((pick >> 6) & 1 ? 2u : 0) | ((pick >> 7) ? 0x600u : 0);
  GFile *g = GFileOpen(name.c_str(), flags, 0, 0, 0, 0, -1500, -2, -5, 3, 0, 0, 2, 17, 0, 0, 256,
                       0, 0, 0, nullptr, nullptr, record_message);
  describe(g);
  // Pictures larger than 4096 pixels in their source, scaled or window size are only described,
  // never read.
  constexpr uint64_t kMaxPixels = 1u << 12;
  if (g && uint64_t(g->source_width) * g->source_height <= kMaxPixels &&
      uint64_t(g->scaled_width) * g->scaled_height <= kMaxPixels &&
      uint64_t(g->window_width) * g->window_height <= kMaxPixels) {
    // Up to three reads, stopping once finished is set; the second argument alternates 0, 1, 0.
    for (int i = 0; i < 3 && !g->finished; ++i) {
      add("\n  get %u", GFileGet(g, uint32_t(i & 1), 0, 0, 100, 1.0f, 0));
      describe_output(g);
      describe(g);
    }
    // After a rewind, one more read is done, so its record can be compared with the first read's.
    GFileReset(g);
    describe(g);
    add("\n  get %u", GFileGet(g, 0, 0, 0, 100, 1.0f, 0));
    describe_output(g);
    describe(g);
  }
  GFileClose(g);
  // The same name is then opened as sound, as the fuzz target does.
  SFile *s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, record_message);
  describe(s);
  if (s) read_sound(s);
  SFileClose(s);
  unlink(file.c_str());
}

// As fuzz_sfile.
void run_sfile(const std::vector<uint8_t> &data) {
  if (data.size() < 2) return;
  static const uint32_t kRates[] = {0, 8000, 11025, 22050, 44100, 48000, 7, 96000};
  static const int32_t kCuts[] = {0, 5, 40, -3, 1000};
  const uint8_t mode = data[0], cut = data[1];
  const bool list = (mode & 3) == 1;
  size_t n = data.size() - 2;
  // The list is cut just after its fourth newline; for example, "a\nb\nc\nd\ne" keeps
  // "a\nb\nc\nd\n".
  if (list) {  // the first 4 lines
    int lines = 0;
    for (size_t i = 0; i < n; ++i)
      if (data[2 + i] == '\n' && ++lines == 4) {
        n = i + 1;
        break;
      }
  }
  const char *name = list ? "in.lst" : "in.wav";
  put_file(name, data.data() + 2, n);
  // Set only when the low two bits of mode are 2. For example, mode 0x0A selects rate index 2
  // (11025), and with cut 0xC0 this gives 11025 << 3 | 3 = 88203.
  const uint32_t raw =
      (mode & 3) == 2 ? (uint32_t(kRates[(mode >> 2) & 7]) << 3 | (cut >> 6)) : 0;
  // Bits 2 to 4 of mode pick the rate, bit 5 picks 8 or 16 bits and bit 6 picks 1 or 2 channels;
  // the two cut values come from cut % 5 and (cut / 5) % 5.
  SFile *s = SFileOpen(name, kRates[(mode >> 2) & 7], (mode & 0x20) ? 8 : 16, (mode & 0x40) ? 1 : 2,
                       kCuts[cut % 5], kCuts[(cut / 5) % 5], 0, raw, cut & 7, 0, record_message);
  describe(s);
  if (s) read_sound(s);
  SFileClose(s);
  unlink(name);
}

// An unreadable path yields no bytes, and the input is then handled as empty.
std::vector<uint8_t> read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char **argv) {
  // "-v" counts toward argc, so "gfile -v" passes this check yet has no inputs.
  if (argc < 3 || (std::strcmp(argv[1], "gfile") != 0 && std::strcmp(argv[1], "sfile") != 0)) {
    std::fprintf(stderr, "usage: open_digest gfile|sfile [-v] PATH...\n");
    return 2;
  }
  const bool gfile = std::strcmp(argv[1], "gfile") == 0;
  bool verbose = false;
  std::vector<std::string> inputs;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
      continue;
    }
    // PATHs are made absolute before make_folder changes the working folder, so relative arguments
    // still find their files.
    const std::filesystem::path p = std::filesystem::absolute(argv[i]);
    // A folder is expanded one level deep to its regular files, sorted so that two runs list them
    // in the same order.
    if (std::filesystem::is_directory(p)) {
      std::vector<std::string> found;
      for (const auto &e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) found.push_back(e.path().string());
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else {
      inputs.push_back(p.string());
    }
  }
  make_folder();
  for (const std::string &input : inputs) {
    text.clear();
    const std::vector<uint8_t> data = read_all(input);
    if (gfile) run_gfile(data);
    else run_sfile(data);
    // Only the file name is printed, so runs over copies of the inputs in different folders still
    // give equal lines.
    const std::string leaf = std::filesystem::path(input).filename().string();
    if (verbose) std::printf("%s%s\n", leaf.c_str(), text.c_str());
    else std::printf("%s %s\n", leaf.c_str(), hex(fnv(text.data(), text.size())).c_str());
    // Flushing after each line keeps the lines already printed if a later input crashes the
    // program.
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
