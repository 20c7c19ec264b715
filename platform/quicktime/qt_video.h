// Video sample descriptions and their samples drawn as 32-bit blue, green, red, alpha pixels.
#ifndef ZUVO_PLATFORM_QUICKTIME_QT_VIDEO_H
#define ZUVO_PLATFORM_QUICKTIME_QT_VIDEO_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuvo_qt {

struct VideoFormat {
  uint32_t format = 0;       // 'raw ', 'jpeg' or 'png '
  uint32_t width = 0, height = 0;  // of the coded pictures
  uint32_t depth = 0;
  uint8_t palette[256][4] = {};    // blue, green, red, 255 for 'raw ' of 8 bits or fewer
};

// A video description (from its size field on); false when this reader does not draw it.
bool parse_video(const std::vector<uint8_t> &description, VideoFormat *f);

// The frame to draw into: width x height pixels, rows top first, row_bytes apart.  Parts of
// the frame that the picture does not cover are black (alpha 0 when has_alpha, else 255).
struct Frame {
  uint8_t *pixels;
  uint32_t width, height, row_bytes;
  bool has_alpha;
};

void clear_frame(const Frame &out);
// Draws one sample; false (the frame left black) when its data is damaged.
bool draw_sample(const VideoFormat &f, const uint8_t *data, size_t size, const Frame &out,
                 std::vector<uint8_t> *scratch);

}  // namespace zuvo_qt

#endif
