// Shared by the still-image fuzz targets: loads bytes through one of the kit's format
// decoders into small images (8 or 24 bits, with an alpha image), after the format's
// information call; pictures of more than 2^22 pixels are only probed, to keep runs fast.
#ifndef ZUVO_FUZZ_STILLS_COMMON_H
#define ZUVO_FUZZ_STILLS_COMMON_H

#include <cstdint>

#include "platform/imagekit/formats.h"

inline void fuzz_load(const uint8_t *data, size_t size, int32_t width, int32_t height, bool eight_bit,
                      int (*load)(const uint8_t *, size_t, imagekit::ImageTarget *)) {
  if (width < 1 || height < 1 || int64_t(width) * height > (int64_t(1) << 22)) return;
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
