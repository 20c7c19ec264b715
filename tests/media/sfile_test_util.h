// Helpers of the sound-source tests: WAVE files written from samples, sox runs, reading a
// source to its end.
#ifndef ZUVO_TESTS_MEDIA_SFILE_TEST_UTIL_H
#define ZUVO_TESTS_MEDIA_SFILE_TEST_UTIL_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound/sfile.h"
#include "tests/support/temp_dir.h"

namespace sfiletest {

// Low byte first; bits above 16 are dropped, so 0x12345 gives 45 23.
inline void Put16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Low half first, so 0x01020304 gives 04 03 02 01.
inline void Put32(std::vector<uint8_t> &out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A PCM WAVE file of the given data bytes.
inline std::vector<uint8_t> Wave(const std::vector<uint8_t> &data, uint32_t rate, uint32_t bits,
                                 uint32_t channels) {
  std::vector<uint8_t> f;
  // Bytes per frame: 2 channels of 16 bits give 4.
  const uint32_t frame = channels * bits / 8;
  for (char c : std::string("RIFF")) f.push_back(uint8_t(c));
  // Counts what follows this field: 4 for "WAVE", 24 for the fmt chunk, 8 for the data header,
  // then the data.
  Put32(f, uint32_t(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) f.push_back(uint8_t(c));
  Put32(f, 16);
  // Format tag 1 (PCM), at byte 20 of the file.
  Put16(f, 1);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * frame);
  Put16(f, frame);
  Put16(f, bits);
  for (char c : std::string("data")) f.push_back(uint8_t(c));
  Put32(f, uint32_t(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Interleaved signed 16-bit samples as bytes.
inline std::vector<uint8_t> Bytes16(const std::vector<int16_t> &samples) {
  std::vector<uint8_t> out;
  for (int16_t v : samples) Put16(out, uint16_t(v));
  return out;
}

inline std::vector<int16_t> Samples16(const std::vector<uint8_t> &bytes) {
  std::vector<int16_t> out;
  // Restores the sign of each little-endian pair (FF FF gives -1); an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// Everything the source delivers, read in requests of chunk bytes.
inline std::vector<uint8_t> ReadAll(SFile *s, uint32_t chunk = 4096) {
  std::vector<uint8_t> out, buf(chunk);
  // Ends at the first empty request; the guard keeps a source that never ends from hanging the
  // test.
  for (int guard = 0; guard < 1 << 24; ++guard) {
    uint32_t got = SFileGet(s, buf.data(), chunk);
    if (!got) break;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

inline SFile *Open(const std::string &name, uint32_t rate = 0, uint32_t bits = 0,
                   uint32_t channels = 0, int32_t start = 0, int32_t end = 0, uint32_t track = 0,
                   uint32_t raw = 0, MessageCallback cb = nullptr) {
  // The two arguments after raw are 0; in the raw-file test the first of them is the skip.
  return SFileOpen(name.c_str(), rate, bits, channels, start, end, track, raw, 0, 0, cb);
}

// Any nonzero status from std::system is false.
inline bool Shell(const std::string &command) { return std::system(command.c_str()) == 0; }

}  // namespace sfiletest

#endif
