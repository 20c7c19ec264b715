// The start of an AVI file as the reader takes it, for a caller that looks at a file's first
// bytes before it opens the file.
#ifndef ZUVO_PLATFORM_AVI_AVI_RIFF_H
#define ZUVO_PLATFORM_AVI_AVI_RIFF_H

#include <cstdint>

namespace zuvo_avi {

// True when the first held bytes of a file begin an AVI file: "RIFF", a size and "AVI ".
bool starts_avi(const uint8_t *first, uint64_t held);

}  // namespace zuvo_avi

#endif
