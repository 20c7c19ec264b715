// Sound sources over WAVE and raw files: opening and refusals, the cut, the command line, the
// rate, channel and width conversion, rewinding and progress; files by our own writer and by
// sox in every supported format.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "tests/media/sfile_test_util.h"
#include "util/olm_text.h"

using namespace sfiletest;

namespace {

struct Message {
  std::string text;
  int kind;
};
// Filled by Record; SetUp clears it for each test, and loops clear it for each case.
std::vector<Message> messages;
// Callback for SFileOpen: keeps each message with its kind, a null text as an empty string; the
// tests expect kind 2 for refusals, 1 for the first progress message of a first read and 0 after a
// reset.
int Record(const char *text, int kind) {
  messages.push_back({text ? text : "", kind});
  return 0;
}

class SFileWave : public testing::Test {
 protected:
  void SetUp() override { messages.clear(); }
  std::string Write(const std::string &leaf, const std::vector<uint8_t> &bytes) {
    std::string path = dir_.file(leaf);
    // A failed write is reported, yet the path is still returned.
    EXPECT_TRUE(zuvotest::WriteFile(path, bytes));
    return path;
  }
  // A 16-bit WAVE of the samples.
  std::string Wave16(const std::string &leaf, const std::vector<int16_t> &samples, uint32_t rate,
                     uint32_t channels) {
    return Write(leaf, Wave(Bytes16(samples), rate, 16, channels));
  }
  std::vector<int16_t> Read16(const std::string &path, uint32_t rate, uint32_t channels,
                              uint32_t chunk = 4096) {
    // 16-bit output at the asked rate and channel count; a null source fails the expectation and
    // yields no samples.
    SFile *s = Open(path, rate, 16, channels);
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    std::vector<int16_t> out = Samples16(ReadAll(s, chunk));
    SFileClose(s);
    return out;
  }
  zuvotest::TempDir dir_{"sfile"};
};

TEST_F(SFileWave, OpensWithTheFormatAndTheName) {
  std::string path = Wave16("a.wav", std::vector<int16_t>(2000, 5), 22050, 2);
  // The name has no extension; the open finds a.wav, and s->name holds that full path.
  SFile *s = Open(dir_.file("a"), 0, 0, 0);  // ".wav" appended
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, path.c_str());
  EXPECT_STREQ(s->type_name, "Wave");
  EXPECT_EQ(s->kind, uint32_t(SFILE_KIND_WAVE));
  EXPECT_EQ(s->source_rate, 22050u);
  EXPECT_EQ(s->source_bits, 16u);
  EXPECT_EQ(s->source_channels, 2u);
  EXPECT_EQ(s->output_rate, 22050u);
  EXPECT_EQ(s->output_bytes_per_frame, 4u);
  // total counts source bytes: 2000 samples of 16 bits make 4000, that is 1000 stereo frames of 4
  // bytes.
  EXPECT_EQ(s->total, 4000u);
  EXPECT_EQ(s->ended, 0u);
  SFileClose(s);
  s = Open(path, 11025, 8, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->output_rate, 11025u);
  EXPECT_EQ(s->output_bits, 8u);
  EXPECT_EQ(s->output_channels, 1u);
  // One 8-bit mono sample is one byte per frame.
  EXPECT_EQ(s->output_bytes_per_frame, 1u);
  SFileClose(s);
  // Widths and counts that are not 8/16 and 1/2 mean the source's.
  s = Open(path, 0, 12, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->output_bits, 16u);
  EXPECT_EQ(s->output_channels, 2u);
  SFileClose(s);
}

TEST_F(SFileWave, ChunksBeforeTheFormatAndOddSizedChunksAreWalked) {
  std::vector<uint8_t> f = Wave(Bytes16({1, 2, 3}), 8000, 16, 1);
  // Insert a 3-byte chunk (padded to 4) before "fmt ".
  std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 9, 9, 9, 0};
  // Offset 12 is just past "RIFF", its size and "WAVE", so the extra chunk comes before "fmt ";
  // its size of 3 means a pad byte must be skipped to reach the next chunk.
  f.insert(f.begin() + 12, extra.begin(), extra.end());
  SFile *s = Open(Write("b.wav", f));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Samples16(ReadAll(s)), (std::vector<int16_t>{1, 2, 3}));
  SFileClose(s);
}

TEST_F(SFileWave, RefusalsAndMessages) {
  // Each case gets its own file, named after its format, with 64 data bytes of 1.
  auto wave = [&](uint32_t bits, uint32_t channels, uint32_t rate = 8000) {
    std::string leaf = std::to_string(bits) + "_" + std::to_string(channels) + "_" + std::to_string(rate) + ".wav";
    return Write(leaf, Wave(std::vector<uint8_t>(64, 1), rate, bits, channels));
  };
  struct Case {
    std::string path;
    const char *message;
  };
  // Offset 20 holds the format tag that Wave writes.
  std::vector<uint8_t> not_pcm = Wave(std::vector<uint8_t>(8), 8000, 16, 1);
  not_pcm[20] = 3;  // a float format tag
  std::vector<Case> cases = {
      {dir_.file("missing.wav"), "Error opening the audio input file."},
      {Write("text.wav", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), "Error opening the audio input file."},
      {Write("float.wav", not_pcm), "Error opening the audio input file."},
      {wave(24, 1), "The audio format is not supported (1 channels, 24 bits, 8000 Hz)."},
      {wave(16, 6), "The audio format is not supported (6 channels, 16 bits, 8000 Hz)."},
      {wave(16, 1, 0), "The audio format is not supported (1 channels, 16 bits, 0 Hz)."},
      {std::string(200, 'x'), "Error opening the audio input file."},
  };
  for (const Case &c : cases) {
    messages.clear();
    // Every refusal returns null and reports exactly one message, of kind 2.
    EXPECT_EQ(Open(c.path, 0, 0, 0, 0, 0, 0, 0, Record), nullptr) << c.path;
    ASSERT_EQ(messages.size(), 1u) << c.path;
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].kind, 2);
  }
  // No callback: still null, no crash.
  EXPECT_EQ(Open(dir_.file("missing.wav")), nullptr);
}

TEST_F(SFileWave, DataChunkLongerThanTheFileEndsWithTheFile) {
  std::vector<uint8_t> f = Wave(Bytes16({7, 8, 9, 10}), 8000, 16, 1);
  f.erase(f.end() - 2, f.end());  // the last sample cut off; the chunk still says 8 bytes
  SFile *s = Open(Write("short.wav", f));
  ASSERT_NE(s, nullptr);
  // total is the 6 bytes present, not the 8 that the data chunk states.
  EXPECT_EQ(s->total, 6u);
  EXPECT_EQ(Samples16(ReadAll(s)), (std::vector<int16_t>{7, 8, 9}));
  // Reading up to the end of the data sets ended.
  EXPECT_EQ(s->ended, 1u);
  SFileClose(s);
}

TEST_F(SFileWave, CutInMilliseconds) {
  // 1000 Hz mono: one sample per millisecond.
  std::vector<int16_t> ramp(3000);
  for (int i = 0; i < 3000; ++i) ramp[i] = int16_t(i);
  std::string path = Wave16("ramp.wav", ramp, 1000, 1);
  struct Case {
    int32_t start, end;
    int first;  // first sample delivered, -1: empty
    size_t count;
  };
  // Start and end are milliseconds, which here equal frame numbers: {500, 0} starts at sample 500
  // and gives 2500 samples; {0, 9000} is clipped to the 3000 frames.
  const Case cases[] = {
      {0, 0, 0, 3000},       {500, 0, 500, 2500},  {0, 1200, 0, 1200},  {1000, 1500, 1000, 500},
      {1000, 1000, -1, 0},   // equal start and end: empty, ended at open
      {2000, 1000, 2000, 1000},  // an end below the start leaves the end open
      {5000, 0, -1, 0},      // a start past the end: empty
      {3000, 0, -1, 0},      // a start at the end: empty
      {-500, -1500, 500, 1000},  // no frames: the sign is dropped
      {0, 9000, 0, 3000},
  };
  for (const Case &c : cases) {
    SFile *s = Open(path, 0, 0, 0, c.start, c.end);
    ASSERT_NE(s, nullptr);
    // total is the bytes of the cut, 2 per mono 16-bit sample.
    EXPECT_EQ(s->total, c.count * 2) << c.start << " " << c.end;
    // An empty cut is already marked ended at open.
    EXPECT_EQ(s->ended, c.count ? 0u : 1u);
    std::vector<int16_t> got = Samples16(ReadAll(s));
    ASSERT_EQ(got.size(), c.count) << c.start << " " << c.end;
    if (c.count) {
      EXPECT_EQ(got.front(), c.first);
      // Each ramp sample equals its index, so the last one is first + count - 1.
      EXPECT_EQ(got.back(), c.first + int(c.count) - 1);
    }
    SFileClose(s);
  }
}

TEST_F(SFileWave, RawFiles) {
  std::vector<uint8_t> pcm;
  // Byte i is i*7 mod 256, so a wrong offset shows in the comparison.
  for (int i = 0; i < 400; ++i) pcm.push_back(uint8_t(i * 7));
  std::string path = Write("pcm.raw", pcm);
  struct Case {
    uint32_t raw_type;
    uint32_t skip;
    uint32_t rate, bits, channels;
    uint64_t total;
  };
  // The raw type is the rate shifted left by 3, over a format in the low bits: 0 is 8-bit mono, 1
  // is 8-bit stereo, 2 is 16-bit mono and 3 is 16-bit stereo. Skip bytes come off the front, so a
  // skip of 100 leaves 300.
  const Case cases[] = {
      {22050u << 3 | 3, 0, 22050, 16, 2, 400},
      {11025u << 3 | 0, 0, 11025, 8, 1, 400},
      {8000u << 3 | 1, 100, 8000, 8, 2, 300},
      {8000u << 3 | 2, 1000, 8000, 16, 1, 1},  // a skip beyond the file leaves its last byte
  };
  for (const Case &c : cases) {
    SFile *s = SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, c.raw_type, c.skip, 0, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->source_rate, c.rate);
    EXPECT_EQ(s->source_bits, c.bits);
    EXPECT_EQ(s->source_channels, c.channels);
    EXPECT_EQ(s->total, c.total);
    std::vector<uint8_t> got = ReadAll(s);
    // Only whole source frames are delivered: a total of 1 with 2-byte frames gives none, and 300
    // with 2-byte frames gives all 300, starting right after the skip.
    size_t whole = size_t(c.total) / s->source_bytes_per_frame * s->source_bytes_per_frame;
    EXPECT_EQ(got, std::vector<uint8_t>(pcm.begin() + (pcm.size() - c.total),
                                        pcm.begin() + (pcm.size() - c.total) + whole));
    SFileClose(s);
  }
  // Raw types 6 and 7 of the command line give rate 0: refused.
  EXPECT_EQ(SFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 6, 0, 0, nullptr), nullptr);
}

TEST(SFileCommandLine, Switches) {
  struct Case {
    const char *text;
    uint32_t rate, bits, channels;
    int32_t start, end;
    uint32_t track, raw, skip;
    const char *left;
  };
  // For n from 1 to 5, /Yn gives rate*8 + n-1 as the raw type: /Y4 /D22050 is 176403, and /Y1 with
  // no /D takes 11025. /K sets the skip, every switch that is taken is cut from the text, and a
  // /R8 inside a quoted name is left in place.
  const Case cases[] = {
      {"in.wav /Y4 /D22050", 0, 0, 0, 0, 0, 0, 176403, 0, "in.wav"},
      {"/Y1 in.raw", 0, 0, 0, 0, 0, 0, 11025 * 8, 0, "in.raw"},
      {"/Y5 /D8000 /K44", 0, 0, 0, 0, 0, 0, 8000 * 8 + 4, 44, ""},
      {"/R22050 /C1 /B8 /S-3 /E2000 /T2 x", 22050, 8, 1, -3, 2000, 2, 0, 0, "x"},
      {"/Y7 /D8000 /K5", 0, 0, 0, 0, 0, 0, 7, 0, "/D8000 /K5"},  // /D and /K only after /Y 1..5
      {"\"/a/R8/x.wav\" /R8", 8, 0, 0, 0, 0, 0, 0, 0, "\"/a/R8/x.wav\""},
  };
  for (const Case &c : cases) {
    char text[256];
    // The parser edits its text in place, so it gets a writable copy.
    std::strcpy(text, c.text);
    // Nonzero starting values show that every output is written, with 0 for a switch that is
    // absent.
    uint32_t rate = 9, bits = 9, channels = 9, track = 9, raw = 9, skip = 9;
    int32_t start = 9, end = 9;
    SFileCommandLine(text, &rate, &bits, &channels, &start, &end, &track, &raw, &skip);
    EXPECT_EQ(rate, c.rate) << c.text;
    EXPECT_EQ(bits, c.bits) << c.text;
    EXPECT_EQ(channels, c.channels) << c.text;
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
    EXPECT_EQ(track, c.track) << c.text;
    EXPECT_EQ(raw, c.raw) << c.text;
    EXPECT_EQ(skip, c.skip) << c.text;
    char trimmed[256];
    std::strcpy(trimmed, text);
    // Cutting switches leaves spaces behind; Trim drops them before the comparison.
    Trim(trimmed);
    EXPECT_STREQ(trimmed, c.left) << c.text;
  }
  // With every output pointer null, the call must still return normally.
  char text[] = "/R1 /Y2";
  SFileCommandLine(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(SFileWave, ConversionCases) {
  struct Case {
    const char *what;
    std::vector<int16_t> in;
    uint32_t in_rate, in_channels;
    uint32_t out_rate, out_bits, out_channels;
    std::vector<int> out;  // samples (8-bit output: the bytes)
  };
  // Halving the rate averages each pair toward zero (71/2 gives 35, -11/2 gives -5). Doubling
  // inserts midpoints, (2000+3001)/2 = 2500, and repeats the last sample to double the length.
  // 8-bit output is the sample divided by 256 toward zero, plus 128, so -1 gives 128, -256 gives
  // 127 and -32768 gives 0. Stereo to mono averages the pair, so (3-4)/2 gives 0.
  const std::vector<Case> cases = {
      {"averaging pairs", {10, 20, 31, 40, -5, -6}, 44100, 1, 22050, 16, 1, {15, 35, -5}},
      {"averaging a stereo pair", {10, -10, 21, -21}, 44100, 2, 22050, 16, 2, {15, -15}},
      {"raising: s0, s1, half, s2, half, ...", {100, 1000, 2000, 3001}, 22050, 1, 44100, 16, 1,
       {100, 1000, 1500, 2000, 2500, 3001, 3001, 3001}},
      {"8-bit output", {-1, -256, 255, 32767, -32768}, 8000, 1, 8000, 8, 1, {128, 127, 128, 255, 0}},
      {"mono of 3 and -4", {3, -4, 7, 7}, 8000, 2, 8000, 16, 1, {0, 7}},
      {"mono source to stereo", {5, -6}, 8000, 1, 8000, 16, 2, {5, 5, -6, -6}},
  };
  for (const Case &c : cases) {
    std::string path = Wave16("c.wav", c.in, c.in_rate, c.in_channels);
    SFile *s = Open(path, c.out_rate, c.out_bits, c.out_channels);
    ASSERT_NE(s, nullptr) << c.what;
    // 4-byte requests make the conversion run over many small calls.
    std::vector<uint8_t> bytes = ReadAll(s, 4);
    std::vector<int> got;
    if (c.out_bits == 8) {
      got.assign(bytes.begin(), bytes.end());
    } else {
      for (int16_t v : Samples16(bytes)) got.push_back(v);
    }
    EXPECT_EQ(got, c.out) << c.what;
    SFileClose(s);
  }
}

TEST_F(SFileWave, EightBitSources) {
  std::vector<uint8_t> data = {0, 128, 255, 1};
  std::string path = Write("u8.wav", Wave(data, 8000, 8, 1));
  SFile *s = Open(path, 0, 16, 0);
  ASSERT_NE(s, nullptr);
  // 8-bit sources are unsigned and become (v - 128) * 256, so 255 gives 32512 and 1 gives -32512.
  EXPECT_EQ(Samples16(ReadAll(s)), (std::vector<int16_t>{-32768, 0, 32512, -32512}));
  SFileClose(s);
  s = Open(path);  // 8-bit out of an 8-bit source at its rate: unchanged
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), data);
  SFileClose(s);
}

TEST_F(SFileWave, RequestsAreWholeOutputFrames) {
  std::string path = Wave16("r.wav", std::vector<int16_t>(40, 1), 8000, 2);
  SFile *s = Open(path);
  ASSERT_NE(s, nullptr);
  uint8_t buf[16];
  // A request is cut down to whole 4-byte output frames: 7 bytes give 4, and 3 bytes, less than a
  // frame, give 0 without ending the source.
  EXPECT_EQ(SFileGet(s, buf, 7), 4u);
  EXPECT_EQ(SFileGet(s, buf, 3), 0u);
  EXPECT_EQ(s->ended, 0u);
  SFileClose(s);
}

TEST_F(SFileWave, ResetDeliversTheSameBytesAndProgressKinds) {
  std::vector<int16_t> tone(5000);
  for (int i = 0; i < 5000; ++i) tone[i] = int16_t(8000 * std::sin(i * 0.05));
  std::string path = Wave16("t.wav", tone, 22050, 1);
  for (uint32_t rate : {22050u, 11025u, 44100u, 48000u}) {
    messages.clear();
    // A 50 ms start, read at the source rate and at lower and higher ones.
    SFile *s = Open(path, rate, 16, 1, 50, 0, 0, 0, Record);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> first = ReadAll(s, 1000);
    EXPECT_EQ(s->ended, 1u);
    // Once the source has ended, a further request delivers nothing.
    EXPECT_EQ(SFileGet(s, first.data(), 4), 0u);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().kind, 1);
    EXPECT_EQ(messages.front().text, "Processing sound data (0%)...");
    EXPECT_EQ(messages.back().text, "Processing sound data (100%)...");
    // Reset clears ended; the second read must match the first byte for byte and report only kind
    // 0.
    SFileReset(s);
    EXPECT_EQ(s->ended, 0u);
    messages.clear();
    EXPECT_EQ(ReadAll(s, 1000), first) << rate;
    for (const Message &m : messages) EXPECT_EQ(m.kind, 0);
    SFileClose(s);
  }
  // An empty source is ended again at once after a reset.
  SFile *s = Open(path, 0, 0, 0, 100, 100);
  ASSERT_NE(s, nullptr);
  SFileReset(s);
  EXPECT_EQ(s->ended, 1u);
  SFileClose(s);
}

// The frequency bin with the most energy in the first n samples.
int PeakBin(const std::vector<int16_t> &x, size_t n) {
  int best = 0;
  double best_power = -1;
  // A plain DFT over bins 1 to n/2-1, leaving out DC. A tie keeps the lower bin, since only a
  // larger power replaces the best. Bin k stands for k*rate/n Hz.
  for (size_t k = 1; k < n / 2; ++k) {
    std::complex<double> sum = 0;
    const double w = -2 * M_PI * double(k) / double(n);
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * std::polar(1.0, w * double(i));
    if (std::norm(sum) > best_power) best_power = std::norm(sum), best = int(k);
  }
  return best;
}

TEST_F(SFileWave, RateConversionKeepsToneDcAndLength) {
  struct Case {
    uint32_t in, out;
  };
  const Case cases[] = {{44100, 22050}, {44100, 48000}, {8000, 44100}, {48000, 8000}, {22050, 11025},
                        {11025, 44100}, {32000, 44100}};
  const size_t n = 1024;
  for (const Case &c : cases) {
    const uint32_t frames = c.in;  // one second
    std::vector<int16_t> tone(frames), dc(frames, 1234);
    const double hz = 700;
    for (uint32_t i = 0; i < frames; ++i) tone[i] = int16_t(10000 * std::sin(2 * M_PI * hz * i / c.in));
    std::vector<int16_t> got = Read16(Wave16("tone.wav", tone, c.in, 1), c.out, 1);
    // One second of tone is converted, so the length must be frames*out/in within one sample; for
    // example, 44100 frames going to 48000 Hz give 48000.
    EXPECT_LE(std::llabs(int64_t(got.size()) - int64_t(uint64_t(frames) * c.out / c.in)), 1)
        << c.in << " -> " << c.out;
    ASSERT_GE(got.size(), n);
    // 700 Hz lands in bin 700*1024/out, e.g. 32.5 at 22050 Hz; the peak may be at most one bin
    // off.
    double expected_bin = hz * double(n) / c.out;
    EXPECT_LE(std::fabs(PeakBin(got, n) - expected_bin), 1.0) << c.in << " -> " << c.out;
    got = Read16(Wave16("dc.wav", dc, c.in, 1), c.out, 1);
    // A constant input must come out exactly constant at every sample, the ends included.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], 1234) << c.in << " -> " << c.out << " @" << i;
  }
}

TEST_F(SFileWave, SoxFilesReadToTheSamplesSoxWrote) {
  for (uint32_t bits : {8u, 16u}) {
    for (uint32_t channels : {1u, 2u}) {
      for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u}) {
        std::string wav = dir_.file("sox.wav"), raw = dir_.file("sox.raw"), s16 = dir_.file("sox16.raw");
        std::string fmt = "-r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " +
                          std::to_string(channels);
        // -D turns off dither, so the samples sox writes are exact; this writes 0.2 seconds of two
        // sines in each of the 24 formats.
        ASSERT_TRUE(Shell("sox -D -n " + fmt + " " + wav + " synth 0.2 sine 300 sine 1100 2>/dev/null"));
        // One raw dump keeps the WAVE's own encoding and one is signed 16-bit, to compare with the
        // unconverted and the 16-bit reads.
        ASSERT_TRUE(Shell("sox -D " + wav + " -t raw " + raw + " && sox -D " + wav +
                        " -t raw -e signed -b 16 " + s16));
        std::string tag = fmt;
        SFile *s = Open(wav);
        ASSERT_NE(s, nullptr) << tag;
        EXPECT_EQ(s->source_rate, rate);
        EXPECT_EQ(s->source_bits, bits);
        EXPECT_EQ(s->source_channels, channels);
        EXPECT_EQ(ReadAll(s, 1000), zuvotest::ReadFile(raw)) << tag;
        SFileClose(s);
        s = Open(wav, 0, 16);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ReadAll(s, 1000), zuvotest::ReadFile(s16)) << tag;
        SFileClose(s);
        // The same samples as a headerless file.
        uint32_t raw_type = rate << 3 | (channels == 2 ? 1u : 0u) | (bits == 16 ? 2u : 0u);
        s = Open(raw, 0, 0, 0, 0, 0, 0, raw_type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ReadAll(s, 1000), zuvotest::ReadFile(raw)) << tag;
        SFileClose(s);
      }
    }
  }
}

}  // namespace
