// Shared by the still-image fuzz targets: loads bytes through one of the kit's format
// decoders into small images (8 or 24 bits, with an alpha image), after the format's
// information call.  Pictures of more than 2^14 pixels are only probed, unless a side is longer
// than the kit takes (then they are refused at once), and none of more than 2^22 is loaded: the
// decoders reach every path on small pictures (the seeds are 20 x 17 at most), and a larger one
// only takes longer to decode (a run-length bitmap of 9 x 32,767 took 1.4 ms an input, seven
// times the mean of fuzz_bmp's grown corpus, its rows written out whole past its data).
#ifndef ZUVO_FUZZ_STILLS_COMMON_H
#define ZUVO_FUZZ_STILLS_COMMON_H

#include <cstdint>

#include "platform/imagekit/formats.h"

inline void fuzz_load(const uint8_t *data, size_t size, int32_t width, int32_t height, bool eight_bit,
                      int (*load)(const uint8_t *, size_t, imagekit::ImageTarget *)) {
  if (width < 1 || height < 1) return;
  const int64_t area = int64_t(width) * height;
  const bool refused_at_once = width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE;
  if (area > (int64_t(1) << 22) || (area > (int64_t(1) << 14) && !refused_at_once)) return;
  imagedesc image, alpha;
  int32_t w = width < 300 ? width + 1 : 300, h = height < 300 ? height : 300;
  if (allocimage(&image, w, h, eight_bit ? 8 : 24) != IMAGEKIT_OK) return;
  if (allocimage(&alpha, w, h, 8) != IMAGEKIT_OK) {
    freeimage(&image);
    return;
  }
  // The engine hands every input over in a heap block of exactly its size, so that reads
  // past it are caught.
  imagekit::ImageTarget target(&image, &alpha);
  load(data, size, &target);
  freeimage(&image);
  freeimage(&alpha);
}

#endif
