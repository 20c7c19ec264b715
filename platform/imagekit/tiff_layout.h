// The TIFF reader's view of a picture's tags, where its stored pixels are shown, and the
// reader of the kinds taken sample by sample.
#ifndef ZUVO_PLATFORM_IMAGEKIT_TIFF_LAYOUT_H
#define ZUVO_PLATFORM_IMAGEKIT_TIFF_LAYOUT_H

#include <tiffio.h>

#include <cstdint>

#include "platform/imagekit/kit.h"

namespace imagekit {

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = 1;
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t extras = 0, extra_kind = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  uint16_t inkset = INKSET_CMYK;
  bool tiled = false;
  // The range that floating-point samples span (SMinSampleValue, SMaxSampleValue).
  double sample_min = 0.0, sample_max = 1.0;
};

// Where the stored picture's pixels are shown.  Orientations 5 to 8 store the shown columns
// as rows; 2, 3, 7 and 8 mirror the stored rows, 3, 4, 6 and 7 take them from the bottom.
struct TiffOrientation {
  uint32_t width, height;  // as stored
  bool transposed, mirror_x, mirror_y;
  explicit TiffOrientation(const TiffLayout &l)
      : width(l.width), height(l.height), transposed(l.orientation >= ORIENTATION_LEFTTOP),
        mirror_x(l.orientation == ORIENTATION_TOPRIGHT || l.orientation == ORIENTATION_BOTRIGHT ||
                 l.orientation == ORIENTATION_RIGHTBOT || l.orientation == ORIENTATION_LEFTBOT),
        mirror_y(l.orientation == ORIENTATION_BOTRIGHT || l.orientation == ORIENTATION_BOTLEFT ||
                 l.orientation == ORIENTATION_RIGHTTOP || l.orientation == ORIENTATION_RIGHTBOT) {}
  uint32_t shown_width() const { return transposed ? height : width; }
  uint32_t shown_height() const { return transposed ? width : height; }
  // The stored column and row of shown pixel (x, y).
  void stored(uint32_t x, uint32_t y, uint32_t *sx, uint32_t *sy) const {
    uint32_t cx = transposed ? y : x, cy = transposed ? x : y;
    *sx = mirror_x ? width - 1 - cx : cx;
    *sy = mirror_y ? height - 1 - cy : cy;
  }
};

// Raw planes larger than this are refused.
constexpr uint64_t kTiffMaxRawBytes = uint64_t(1) << 30;

// The kinds read sample by sample: grey of 1 to 32 bits and of 32-bit floats, palette, RGB of
// 8 and 16 bits, CMYK deeper than 8 bits, and CIE L*a*b* of 8 and 16 bits.
bool tiff_sample_kind(const TiffLayout &l);
int load_tiff_samples(TIFF *tif, const TiffLayout &l, ImageTarget *target);

}  // namespace imagekit

#endif
