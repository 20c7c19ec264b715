// The PCM conversion of every stored sample form, on samples whose delivered values follow
// from the forms alone: the top 16 bits of integers, floats scaled by 32768, rounded to the
// nearest (ties to even) and held to 16 bits, and 8-bit samples made unsigned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/quicktime/qt_sound.h"

namespace {

using zuvo_qt::SoundFormat;

SoundFormat form(uint32_t bits, bool little, bool is_float = false, bool is_unsigned = false) {
  SoundFormat f;
  f.channels = 2;
  f.stored_bits = bits;
  f.little_endian = little;
  f.is_float = is_float;
  f.is_unsigned = is_unsigned;
  f.stored_frame_bytes = 2 * bits / 8;
  f.out_bits = bits == 8 ? 8 : 16;
  f.out_frame_bytes = 2 * f.out_bits / 8;
  return f;
}

std::vector<uint8_t> floats(std::vector<float> values, bool little) {
  std::vector<uint8_t> out;
  for (float x : values) {
    uint32_t v;
    std::memcpy(&v, &x, 4);
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(v >> (little ? 8 * k : 24 - 8 * k)));
  }
  return out;
}

TEST(QuickTimeSound, EveryStoredFormGivesTheSameSamples) {
  // Two sample frames of two channels each: 0x1234, -128 (0xFF80), 0x7FFF, -32768.
  const std::vector<uint8_t> want16 = {0x34, 0x12, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
  const float kTop = 32767.0f / 32768.0f;
  struct Case {
    const char *name;
    SoundFormat f;
    std::vector<uint8_t> in, want;
  } cases[] = {
      {"twos 16", form(16, false), {0x12, 0x34, 0xFF, 0x80, 0x7F, 0xFF, 0x80, 0x00}, want16},
      {"sowt 16", form(16, true), {0x34, 0x12, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x80}, want16},
      {"in24", form(24, false), {0x12, 0x34, 0x56, 0xFF, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x01}, want16},
      {"in24 little", form(24, true), {0x56, 0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80},
       want16},
      {"in32",
       form(32, false),
       {0x12, 0x34, 0x56, 0x78, 0xFF, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01},
       want16},
      {"in32 little",
       form(32, true),
       {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80},
       want16},
      {"fl32", form(32, false, true), floats({0x1234 / 32768.0f, -0.00390625f, kTop, -1.0f}, false), want16},
      {"fl32 little", form(32, true, true), floats({0x1234 / 32768.0f, -0.00390625f, kTop, -1.0f}, true), want16},
      // Ties go to the even value; beyond the range and infinities are held; not a number is 0.
      {"fl32 rounding",
       form(32, false, true),
       floats({0.5f / 32768, 1.5f / 32768, 2.0f, -INFINITY}, false),
       {0, 0, 2, 0, 0xFF, 0x7F, 0x00, 0x80}},
      {"fl32 not a number", form(32, true, true), floats({NAN, -NAN, INFINITY, -2.5f / 32768}, true),
       {0, 0, 0, 0, 0xFF, 0x7F, 0xFE, 0xFF}},
      {"twos 8", form(8, false), {0x00, 0x7F, 0x80, 0xFF}, {0x80, 0xFF, 0x00, 0x7F}},
      {"raw 8", form(8, false, false, true), {0x00, 0x7F, 0x80, 0xFF}, {0x00, 0x7F, 0x80, 0xFF}},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> out(c.want.size() + 4, 0xAA);
    zuvo_qt::convert_sound(c.f, c.in.data(), 2, out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.want.size())), c.want) << c.name;
    EXPECT_EQ(out[c.want.size()], 0xAA) << c.name << ": wrote past the samples";
  }
}

}  // namespace
