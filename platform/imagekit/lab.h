// CIE L*a*b* colours (D50) to sRGB, through Little CMS, as colour-managed readers show them.
#ifndef ZUVO_PLATFORM_IMAGEKIT_LAB_H
#define ZUVO_PLATFORM_IMAGEKIT_LAB_H

#include <cstdint>

namespace imagekit {

// n colours of L (0 to 100), a and b, three floats each, into blue, green, red bytes; false
// when the transform cannot be made.
bool lab_to_bgr(const float *lab, uint8_t *bgr, uint32_t n);

}  // namespace imagekit

#endif
