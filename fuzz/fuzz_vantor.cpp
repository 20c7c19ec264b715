/* Damaged Vantor movies into the library: open from memory, draw the frames (8-bit or 16-bit,
 * picked by the last byte), read every track's sound, go back to frame 1, close.
 * Every path of the decoder is reached by small pictures and few frames (the seeds: 3 frames
 * of 20 x 16 at most), so pictures of more than 2^16 bytes are not drawn and one input steps
 * through at most 16 frames: more only takes longer. */
#include <cstdint>
#include <cstring>
#include <vector>

#include "vantor/vantor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* exact-size copy so that any read past the image is caught */
  std::vector<uint8_t> image(data, data + size);
  Vant *v = VantOpenMemory(image.data(), image.size(), 0, 0);
  if (!v) return 0;
  const bool sixteen = size && (data[size - 1] & 1);
  const uint64_t pitch = uint64_t(v->header.width) * (sixteen ? 2 : 1);
  std::vector<uint8_t> picture;
  if (pitch * v->header.height <= (1u << 16)) {
    picture.resize(size_t(pitch * v->header.height));
    VantSetDestination(v, 0, 0, uint32_t(pitch), v->header.height, picture.data(), sixteen ? VANT_DEST_555 : 0);
  }
  /* the sound is only written, and the buffer's size is all that bounds it: one for the run.
   * 16 KB holds two of the sound codec's largest frames and four times the seeds' largest
   * chunk (3,840 bytes); a damaged chunk that claims more only decodes the same code longer. */
  static uint8_t sound[1 << 14];
  const uint32_t steps = v->stored_frames + 2 < 16 ? v->stored_frames + 2 : 16;
  for (uint32_t i = 0; i < steps; i++) {
    VantProcessFrame(v);
    for (uint32_t t = 0; t < 7; t++) VantReadTrackSound(v, sound, uint32_t(sizeof sound), VANT_TRACK_BIT(t));
    VantAdvanceFrame(v);
  }
  VantGotoFrame(v, 1);
  VantProcessFrame(v);
  VantClose(v);
  return 0;
}
