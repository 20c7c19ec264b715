#include "compressor/zuvo_sad.h"

#include <string.h>

#include "decoder/zuvo_mmx.h"

extern "C" {

uint32_t ZuvoSad8C(const uint8_t *a, const uint8_t *b) {
  uint32_t s = 0;
  for (int i = 0; i < 8; i++) s += (uint32_t)(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return s;
}

uint32_t ZuvoBlockSadC(const uint8_t *a, const uint8_t *b) {
  uint32_t s = 0;
  for (int i = 0; i < 64; i += 8) s += ZuvoSad8C(a + i, b + i);
  return s;
}

uint32_t ZuvoBlockSadValueC(const uint8_t *block, uint8_t value) {
  uint32_t s = 0;
  for (int i = 0; i < 64; i++) s += (uint32_t)(block[i] > value ? block[i] - value : value - block[i]);
  return s;
}

uint32_t ZuvoBlockSadPlaneC(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit) {
  uint32_t s = 0;
  for (int r = 0; r < 8; r++) {
    s += ZuvoSad8C(a + 8 * r, b + (size_t)pitch * r);
    if (s > limit) break;
  }
  return s;
}

uint32_t ZuvoSad8(const uint8_t *a, const uint8_t *b) {
  return UseMMX ? ZuvoSad8SSE2(a, b) : ZuvoSad8C(a, b);
}
uint32_t ZuvoBlockSad(const uint8_t *a, const uint8_t *b) {
  return UseMMX ? ZuvoBlockSadSSE2(a, b) : ZuvoBlockSadC(a, b);
}
uint32_t ZuvoBlockSadValue(const uint8_t *block, uint8_t value) {
  return UseMMX ? ZuvoBlockSadValueSSE2(block, value) : ZuvoBlockSadValueC(block, value);
}
uint32_t ZuvoBlockSadPlane(const uint8_t *a, const uint8_t *b, uint32_t pitch, uint32_t limit) {
  return UseMMX ? ZuvoBlockSadPlaneSSE2(a, b, pitch, limit) : ZuvoBlockSadPlaneC(a, b, pitch, limit);
}

void ZuvoBlockResidue(int8_t *out, const uint8_t *prediction, const uint8_t *source) {
  for (int i = 0; i < 64; i++) out[i] = (int8_t)(uint8_t)(source[i] - prediction[i]);
}

void ZuvoLoadBlock(uint8_t *block, const uint8_t *plane, uint32_t pitch) {
  for (int r = 0; r < 8; r++) memcpy(block + 8 * r, plane + (size_t)pitch * r, 8);
}

void ZuvoStoreBlock(uint8_t *plane, uint32_t pitch, const uint8_t *block) {
  for (int r = 0; r < 8; r++) memcpy(plane + (size_t)pitch * r, block + 8 * r, 8);
}

}  // extern "C"
