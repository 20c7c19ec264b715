#include "display/yuv_tables.h"

#include <utility>

#include "platform/clock/clock.h"

YUVTables yuv_tables;
YUVField16 yuv_field16;
int yuv_tsc_state = 0;

namespace {

bool shared_built = false;   // the four chroma tables and their pair variants
bool clamp_built = false;    // LumaIndex, Clamp, Grey32
bool luma16_built = false;
int last_type16 = -1;
int last_type = -1;  // the type the tables and fields were last made ready for

struct TypeFields {
  uint32_t bd, bp, gd, gp, rd, rp, scale, max, word;
};

// Fields of types 7..12.  Types 11 and 12 carry the layouts that their masks describe:
// 11 red 6 bits (15-10), green 5 (9-5), blue 5 (4-0); 12 red 6 (15-10), green 6 (9-4), blue 4.
const TypeFields kFields[6] = {
    {4, 0, 4, 4, 4, 8, 4769, 15, 0x0111},   // 7
    {3, 0, 3, 5, 3, 10, 9538, 31, 0x0421},  // 8
    {3, 0, 3, 5, 3, 10, 9538, 31, 0x0421},  // 9
    {3, 0, 2, 5, 3, 11, 9538, 31, 0x0841},  // 10
    {3, 0, 3, 5, 2, 10, 9538, 31, 0x0821},  // 11
    {4, 0, 2, 4, 2, 10, 4769, 15, 0x1041},  // 12
};

int32_t scaled(int32_t k, int32_t d) { return (k * d) / 32768; }  // truncates toward zero

uint32_t pair16(int32_t v) { return (uint32_t(v) & 0xFFFFu) * 0x10001u; }

void build_shared() {
  YUVTables &t = yuv_tables;
  for (int i = 0; i < 256; ++i) {
    t.RedFromV[i] = scaled(52291, i - 128);
    t.GreenFromV[i] = scaled(26656, 128 - i);
    t.GreenFromU[i] = scaled(12827, 128 - i);
    t.BlueFromU[i] = scaled(66120, i - 128);
    t.RedFromV2[i] = int32_t(pair16(t.RedFromV[i]));
    t.GreenFromV2[i] = int32_t(pair16(t.GreenFromV[i]));
    t.GreenFromU2[i] = int32_t(pair16(t.GreenFromU[i]));
    t.BlueFromU2[i] = int32_t(pair16(t.BlueFromU[i]));
  }
  t.CoefRedFromV = 52291;
  t.CoefGreenFromV = -26656;
  t.CoefGreenFromU = -12827;
  t.CoefBlueFromU = 66120;
}

void build_clamp() {
  YUVTables &t = yuv_tables;
  for (int y = 0; y < 256; ++y) t.LumaIndex[y] = (38146 * y - 593953) / 32768 + YUV_CLAMP_OFFSET;
  for (int i = 0; i < YUV_CLAMP_SIZE; ++i) {
    int v = i - YUV_CLAMP_OFFSET;
    t.Clamp[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  for (int y = 0; y < 256; ++y) t.Grey32[y] = uint32_t(YUV_grey_ramp(y)) * 0x010101u;
}

uint32_t field_value(int v, uint32_t drop, uint32_t pos) {
  if (v < 0) return 0;
  if (v > 255) return ((1u << (8 - drop)) - 1) << pos;
  return (uint32_t(v) >> drop) << pos;
}

void build_type16(const TypeFields &f) {
  YUVTables &t = yuv_tables;
  for (int i = 0; i < YUV_CLAMP_SIZE; ++i) {
    int v = i - YUV_CLAMP_OFFSET;
    t.Field16Blue[i] = field_value(v, f.bd, f.bp);
    t.Field16Green[i] = field_value(v, f.gd, f.gp);
    t.Field16Red[i] = field_value(v, f.rd, f.rp);
    t.Field16Blue2[i] = t.Field16Blue[i] * 0x10001u;
    t.Field16Green2[i] = t.Field16Green[i] * 0x10001u;
    t.Field16Red2[i] = t.Field16Red[i] * 0x10001u;
  }
  for (int y = 0; y < 256; ++y) {
    int c = t.Luma16[y];
    t.Grey16[y] = field_value(c, f.bd, f.bp) | field_value(c, f.gd, f.gp) | field_value(c, f.rd, f.rp);
    t.Grey16Pair[y] = t.Grey16[y] * 0x10001u;
    t.Alpha4444[y] = uint32_t(y >> 4) << 12;
  }
}

}  // namespace

extern "C" int32_t YUV_grey_ramp(int y) {
  if (y <= 16) return 0;
  if (y >= 235) return 255;
  return (38329 * (y - 16)) / 32768;
}

extern "C" void YUV_probe_rdtsc(void) {
  // The instruction cannot fault here; the state still goes through "not usable" first so
  // that a clock without a time-stamp counter would leave it there.
  yuv_tsc_state = -1;
  (void)zuvo_tsc();
  yuv_tsc_state = 1;
}

extern "C" void YUV_reset_tables(void) {
  // The chroma tables may be held exchanged; rebuilding them from scratch restores them, and
  // the driver's swap state is reset by the driver's own test hook.
  shared_built = clamp_built = luma16_built = false;
  last_type16 = last_type = -1;
}

extern "C" void YUV_init(uint32_t type) {
  if (yuv_tsc_state == 0) YUV_probe_rdtsc();
  // The same type again writes nothing, so that conversions on other threads can go on
  // reading the tables.
  if (int(type) == last_type) return;
  last_type = int(type);
  if (type >= 7 && type <= 12) {
    const TypeFields &f = kFields[type - 7];
    yuv_field16 = {f.bd, f.bp, f.gd, f.gp, f.rd, f.rp, f.scale, f.max, f.word};
    if (int(type) != last_type16) {
      if (!luma16_built) {
        for (int y = 0; y < 256; ++y) yuv_tables.Luma16[y] = YUV_grey_ramp(y);
        luma16_built = true;
      }
      build_type16(f);
      last_type16 = int(type);
    }
  } else {
    yuv_field16.blue_drop = yuv_field16.blue_pos = 0;
    yuv_field16.green_drop = yuv_field16.green_pos = 0;
    yuv_field16.red_drop = yuv_field16.red_pos = 0;
    if (!clamp_built) {
      build_clamp();
      clamp_built = true;
    }
  }
  if (!shared_built) {
    build_shared();
    shared_built = true;
  }
}
