// Stills decoded straight into a caller's 32-bit pixels, for the inputs that show them so: the
// libraries write the rows in place (libjpeg-turbo's BGRX pixels, libpng's BGR and filler
// transforms) instead of into an image that is then converted.
#ifndef ZUVO_PLATFORM_IMAGEKIT_FRAME32_H
#define ZUVO_PLATFORM_IMAGEKIT_FRAME32_H

#include <cstddef>
#include <cstdint>

namespace imagekit {

// width x height pixels of blue, green, red, 0 in memory order; row y from the top at
// top + y x pitch.  sure_top (or null) is a second place of the same layout for the rows of a
// decode that can no longer fail before it writes them, so that a caller may keep its last
// picture in it until then; the loader sets top to it when it writes there.
struct Frame32 {
  uint8_t *top;
  ptrdiff_t pitch;
  int32_t width, height;
  uint8_t *sure_top;
};

// The picture of a file of the frame's size, with the colours that loading it into a 24-bit
// image gives; IMAGEKIT_OK, or an error, after which the rows at top may be partly written.
// Kinds not read this way are refused before any row is written (IMAGEKIT_BAD_FORMAT): JPEG
// takes every picture, PNG 8-bit RGB and RGBA (the alpha dropped, as the image loaders drop
// it).  JPEG pictures read whole before their rows, or of one scan whose data ends in its end
// marker, go to sure_top; PNG ones never do.
int load_jpeg_frame(const uint8_t *data, size_t size, Frame32 *frame);
int load_png_frame(const uint8_t *data, size_t size, Frame32 *frame);

// A file read whole, then decoded by load.
int load_frame_from_file(const char *name, Frame32 *frame,
                         int (*load)(const uint8_t *, size_t, Frame32 *));

}  // namespace imagekit

#endif
