// The RLA reader: the header and scan-line table at open, the run-length planes of every
// row at decode.  Runs are cut at the row's end and reads at the data's end.
#include "media/readers/rla.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decoder/zuvo_alloc.h"

namespace {

constexpr char kLetters[] = "ZEOUNRCBIGTVWM";
constexpr uint8_t kPlanes[14] = {4, 1, 2, 8, 4, 4, 1, 3, 2, 3, 3, 8, 3, 2};
constexpr uint64_t kMaxData = 1u << 30;

uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Row {
  const uint8_t *data;
  uint64_t size, pos;  // the image data and where the next plane starts
  uint32_t width;
};

// One run-length plane into every 4th byte from out (width bytes of it); the packets end at
// the plane's coded count, the row's pixels or the data.
void plane(Row *r, uint8_t *out) {
  if (r->size - r->pos < 2) {
    r->pos = r->size;
    return;
  }
  uint64_t coded = be16(r->data + r->pos);
  r->pos += 2;
  uint64_t end = r->pos + coded < r->size ? r->pos + coded : r->size;
  uint32_t x = 0;
  while (x < r->width && r->pos < end) {
    int8_t c = int8_t(r->data[r->pos++]);
    if (c < 0) {
      for (int n = -c; n > 0 && r->pos < end && x < r->width; n--) out[4 * x++] = r->data[r->pos++];
    } else {
      if (r->pos >= end) break;
      uint8_t v = r->data[r->pos++];
      for (int n = c + 1; n > 0 && x < r->width; n--) out[4 * x++] = v;
    }
  }
}

// A float of four planes, the first the most significant byte, into scratch.
float plane_float(const uint8_t *word) {
  uint32_t bits = be32(word);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

uint8_t unit_to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // also not a number
  if (v >= 1.0f) return 255;
  return uint8_t(std::nearbyint(double(v) * 255.0 + 0.5));
}

// Depth from 0 (near, 255) down to -1000 (far, 0).
uint8_t depth_to_byte(float v) {
  if (!(v > -1000.0f)) return 0;  // also not a number
  if (v >= 0.0f) return 255;
  // Just below 0 rounds up to 256: that is still the nearest value.
  return uint8_t(std::min(std::nearbyint((double(v) + 1000.0) * 255.0 / 1000.0 + 0.5), 255.0));
}

// Decodes n planes into the scratch words (plane k into byte k of each word).
void word_planes(Row *r, uint8_t *scratch, int n) {
  for (int k = 0; k < n; k++) plane(r, scratch + k);
}

}  // namespace

int RLAHeaderFits(const uint8_t *h, uint64_t file_size, uint32_t *width, uint32_t *height) {
  int32_t left = int16_t(be16(h + 8)), right = int16_t(be16(h + 10));
  int32_t bottom = int16_t(be16(h + 12)), top = int16_t(be16(h + 14));
  *width = uint32_t(right > left ? right - left : left - right) + 1;
  *height = uint32_t(top > bottom ? top - bottom : bottom - top) + 1;
  uint16_t revision = be16(h + 26);
  if (*width > RLA_MAX_SIDE || *height > RLA_MAX_SIDE || be16(h + 20) != 3 || be16(h + 658) != 8 ||
      be16(h + 662) != 8 || (revision != 0xFFFE && revision != 0xFFFD) || be16(h + 22) > 4)
    return 0;
  // The scan-line table must be there, and the data within what one block can hold.
  uint32_t header_bytes = RLA_HEADER_BYTES + 4 * *height;
  return file_size >= header_bytes && file_size - header_bytes <= kMaxData;
}

RLAFile *RLAOpen(const char *name) {
  OLMFile *f = name ? OLMFileOpen(4096, name, OLMFILE_READ) : nullptr;
  if (!f) return nullptr;
  uint8_t h[RLA_HEADER_BYTES];
  uint32_t width = 0, height = 0;
  uint64_t file_size = 0;
  bool ok = OLMFileGet(f, h, sizeof h) == sizeof h;
  if (ok) {
    file_size = OLMFileSize(f);
    ok = RLAHeaderFits(h, file_size, &width, &height);
  }
  uint32_t header_bytes = RLA_HEADER_BYTES + 4 * height;
  uint32_t *offsets = nullptr;
  RLAFile *rla = nullptr;
  if (ok) {
    GroupAllocAdd(reinterpret_cast<void **>(&offsets), 4 * height);
    rla = static_cast<RLAFile *>(GroupAllocMake(sizeof(RLAFile)));
  }
  if (!rla) {
    OLMFileClose(f);
    return nullptr;
  }
  std::memset(rla, 0, sizeof *rla);
  rla->offsets = offsets;
  rla->file = f;
  rla->width = width;
  rla->height = height;
  rla->matte_count = be16(h + 22);
  rla->has_matte = rla->matte_count != 0;
  rla->file_size = file_size;
  rla->header_bytes = header_bytes;
  rla->data_size = file_size - header_bytes;
  uint8_t word[4];
  for (uint32_t y = 0; y < height; y++) {
    OLMFileGet(f, word, 4);
    offsets[y] = be32(word) - header_bytes;
  }
  // Rows stored from the bottom up: entry 0 becomes the top row.
  if (int16_t(be16(h + 12)) < int16_t(be16(h + 14)))
    for (uint32_t a = 0, b = height - 1; a < b; a++, b--) std::swap(offsets[a], offsets[b]);
  // The G-buffer channels named after the program's first '('.
  const char *program = reinterpret_cast<const char *>(h + 400);
  const char *open = static_cast<const char *>(std::memchr(program, '(', 64));
  for (const char *c = open ? open + 1 : program + 64; c < program + 64 && *c; c++)
    if (const char *at = std::strchr(kLetters, *c)) rla->channel_mask |= 1u << (at - kLetters);
  uint32_t m = rla->channel_mask, extra = 0;
  if (m & RLA_CHANNEL_N)
    extra = 3;
  else if ((m & RLA_CHANNEL_Z) && (m & RLA_CHANNEL_U))
    extra = 3;
  else if (m & RLA_CHANNEL_U)
    extra = 2;
  else if (m & RLA_CHANNEL_Z)
    extra = 1;
  rla->output_width = width * (1 + extra);
  return rla;
}

void RLAGetFrame(RLAFile *rla, uint8_t *buffer, int32_t pitch) {
  if (!rla || !buffer || !rla->width) return;
  const uint32_t w = rla->width;
  auto *block = static_cast<uint8_t *>(utilmalloc(uint32_t(rla->data_size + 4ull * w + 1)));
  if (!block) return;
  uint8_t *data = block, *scratch = block + rla->data_size;
  OLMFileSetPos(rla->file, rla->header_bytes);
  uint64_t size = OLMFileGet(rla->file, data, uint32_t(rla->data_size));
  const bool z = rla->channel_mask & RLA_CHANNEL_Z;
  for (uint32_t y = 0; y < rla->height; y++) {
    uint8_t *out = buffer + int64_t(pitch) * y;
    std::memset(out, 0, size_t(rla->output_width) * 4);
    // Without a matte the picture is opaque.
    if (!rla->has_matte)
      for (uint32_t x = 0; x < w; x++) out[4 * x + 3] = 255;
    if (rla->offsets[y] >= size) continue;
    Row r{data, size, rla->offsets[y], w};
    // Red, green and blue into a blue, green, red, alpha pixel; the first matte into alpha.
    for (int c = 0; c < 3; c++) plane(&r, out + 2 - c);
    for (uint32_t k = 0; k < rla->matte_count; k++) {
      if (k == 0) {
        plane(&r, out + 3);
      } else {
        std::memset(scratch, 0, 4ull * w);
        plane(&r, scratch);
      }
    }
    for (int bit = 0; bit < 14; bit++) {
      if (!(rla->channel_mask & (1u << bit))) continue;
      std::memset(scratch, 0, 4ull * w);
      uint8_t *image1 = out + 4ull * w, *image2 = image1 + 4ull * w, *image3 = image2 + 4ull * w;
      if (bit == 0) {
        word_planes(&r, scratch, 4);
        for (uint32_t x = 0; x < w; x++) image1[4 * x + 3] = depth_to_byte(plane_float(scratch + 4 * x));
      } else if (bit == 3) {
        uint8_t *u_image = z ? image3 : image2, *v_image = z ? image2 : image1;
        word_planes(&r, scratch, 4);
        for (uint32_t x = 0; x < w; x++) u_image[4 * x + 3] = unit_to_byte(plane_float(scratch + 4 * x));
        std::memset(scratch, 0, 4ull * w);
        word_planes(&r, scratch, 4);
        for (uint32_t x = 0; x < w; x++) v_image[4 * x + 3] = unit_to_byte(plane_float(scratch + 4 * x));
      } else if (bit == 4) {
        word_planes(&r, scratch, 4);
        for (uint32_t x = 0; x < w; x++) {
          uint32_t n = be32(scratch + 4 * x);
          uint8_t grey[3] = {uint8_t(n >> 22), uint8_t(n >> 12), uint8_t(n >> 2)};
          uint8_t *images[3] = {image1, image2, image3};
          for (int i = 0; i < 3; i++) std::memset(images[i] + 4 * x, grey[i], 3);
        }
      } else {
        for (int k = 0; k < kPlanes[bit]; k++) {
          std::memset(scratch, 0, 4ull * w);
          plane(&r, scratch);
        }
      }
    }
  }
  utilfree(block);
}

void RLAClose(RLAFile *rla) {
  if (!rla) return;
  OLMFileClose(rla->file);
  utilfree(rla);
}
