// Image descriptors: one allocation holds the bitmap header, the 256-entry palette and the
// bottom-up pixel rows, as a packed DIB does.
#include <cstdlib>
#include <cstring>

#include "platform/files/files.h"
#include "platform/imagekit/formats.h"
#include "platform/imagekit/frame32.h"
#include "platform/imagekit/kit_init.h"

namespace imagekit {
namespace {
// Cap on one image's pixel bytes; 1 GiB, the same as IMAGEKIT_MAX_FILE_BYTES.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;
}  // namespace

// A file open for reading with its size, or the error that refuses it: it cannot be opened, its
// size cannot be learnt, or it is larger than the kit reads.  *fd is -1 on an error.
int open_file_sized(const char *name, int *fd, int64_t *size) {
  *fd = -1;
  // *fd is already -1 here, so callers may close or test it uniformly.
  if (!name) return IMAGEKIT_BAD_ARGUMENT;
  *fd = zuvo_file_open_regular_sized(name, size);
  if (*fd < 0) return IMAGEKIT_BAD_OPEN;
  // The size is compared as unsigned, so a negative size is refused too.
  if (uint64_t(*size) <= IMAGEKIT_MAX_FILE_BYTES) return IMAGEKIT_OK;
  zuvo_file_close(*fd);
  *fd = -1;
  return IMAGEKIT_BAD_SIZE;
}

// Reads the first count bytes, or the whole file when it is shorter. On an open failure *held and
// *size are left untouched; after a short read they are still set and IMAGEKIT_BAD_READ is
// returned.
int read_file_head(const char *name, uint8_t *head, size_t count, size_t *held, uint64_t *size) {
  int fd;
  int64_t bytes;
  int result = open_file_sized(name, &fd, &bytes);
  if (result != IMAGEKIT_OK) return result;
  // want never exceeds count, so head needs only count bytes.
  const size_t want = uint64_t(bytes) < count ? size_t(bytes) : count;
  if (zuvo_file_read(fd, head, want) != int64_t(want)) result = IMAGEKIT_BAD_READ;
  zuvo_file_close(fd);
  *held = want;
  *size = uint64_t(bytes);
  return result;
}

int read_whole_file(const char *name, std::vector<uint8_t> *bytes) {
  int fd;
  int64_t size;
  int result = open_file_sized(name, &fd, &size);
  if (result == IMAGEKIT_OK) {
    try {
      // A failed allocation is turned into IMAGEKIT_BAD_MEMORY instead of an exception leaving the
      // kit.
      bytes->resize(size_t(size));
    } catch (...) {
      result = IMAGEKIT_BAD_MEMORY;
    }
    // A read that returns fewer bytes than the size learnt at open counts as a failure.
    if (result == IMAGEKIT_OK && zuvo_file_read(fd, bytes->data(), bytes->size()) != size)
      result = IMAGEKIT_BAD_READ;
  }
  zuvo_file_close(fd);
  return result;
}

int write_whole_file(const char *name, const std::vector<uint8_t> &bytes) {
  if (!name) return IMAGEKIT_BAD_ARGUMENT;
  int fd = zuvo_file_create(name);
  if (fd < 0) return IMAGEKIT_BAD_OPEN;
  bool written = zuvo_file_write(fd, bytes.data(), bytes.size()) == int64_t(bytes.size());
  // A failing close also turns the result into IMAGEKIT_BAD_WRITE.
  if (zuvo_file_close(fd) != 0) written = false;
  return written ? IMAGEKIT_OK : IMAGEKIT_BAD_WRITE;
}

// The checks every loader and writer relies on: all three parts present, a supported depth, rows
// wide enough for the width, and an active rectangle inside the image.
bool valid_image(const imagedesc *image) {
  if (!image || !image->pixels || !image->header || !image->palette) return false;
  const BITMAPINFOHEADER *h = image->header;
  if (h->biWidth < 1 || h->biHeight < 1 || (h->biBitCount != 8 && h->biBitCount != 24)) return false;
  if (image->rowbytes < dib_row_bytes(uint32_t(h->biWidth), h->biBitCount)) return false;
  return image->left <= image->right && image->right < uint32_t(h->biWidth) &&
         image->top <= image->bottom && image->bottom < uint32_t(h->biHeight);
}

int32_t image_height(const imagedesc *image) { return image->header->biHeight; }
int32_t image_bits(const imagedesc *image) { return image->header->biBitCount; }

uint8_t *image_row(const imagedesc *image, int32_t y) {
  // Rows are stored bottom-up: with height 4, row 0 from the top starts 3 rows into pixels.
  return image->pixels + size_t(image_height(image) - 1 - y) * image->rowbytes;
}

void grey_ramp(RGBQUAD *palette, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t v = spread(unsigned(i), unsigned(count - 1));
    palette[i] = RGBQUAD{v, v, v, 0};
  }
}

int palette_count(const imagedesc *image) {
  // A count outside 1 to 256, including 0, is treated as a full palette.
  return image->colours >= 1 && image->colours <= 256 ? image->colours : 256;
}

bool is_grey_ramp(const imagedesc *image) {
  int count = palette_count(image);
  for (int i = 0; i < count; ++i) {
    const RGBQUAD &p = image->palette[i];
    // A grey ramp here means entry i is exactly i, i, i for every entry in use.
    if (p.rgbRed != i || p.rgbGreen != i || p.rgbBlue != i) return false;
  }
  return true;
}

// Shared by both begin calls: validates the descriptors, then records the decoded size that put
// clips against.
int ImageTarget::check(int32_t width, int32_t height) {
  if (!valid_image(image_)) return IMAGEKIT_BAD_ARGUMENT;
  if (alpha_ && (!valid_image(alpha_) || image_bits(alpha_) != 8)) return IMAGEKIT_BAD_ARGUMENT;
  if (width < 1 || height < 1) return IMAGEKIT_BAD_DATA;
  if (width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE) return IMAGEKIT_BAD_SIZE;
  width_ = width;
  height_ = height;
  return IMAGEKIT_OK;
}

int ImageTarget::begin_indexed(int32_t width, int32_t height, const RGBQUAD *palette, int count,
                               bool grey) {
  int result = check(width, height);
  if (result != IMAGEKIT_OK) return result;
  indexed_ = true;
  // Palettes beyond 256 entries are cut; entries past count stay zero, so out-of-table indices
  // expand to black.
  if (count > 256) count = 256;
  std::memset(palette_, 0, sizeof(palette_));
  if (count > 0) std::memcpy(palette_, palette, sizeof(RGBQUAD) * size_t(count));
  // Only an 8-bit image takes the palette; a 24-bit image keeps palette_ for expanding indices in
  // put.
  if (image_bits(image_) == 8) {
    std::memcpy(image_->palette, palette_, sizeof(palette_));
    image_->colours = count;
    image_->flags = grey ? IMAGEKIT_GREY : 0;
  }
  return IMAGEKIT_OK;
}

int ImageTarget::begin_colour(int32_t width, int32_t height) {
  int result = check(width, height);
  if (result != IMAGEKIT_OK) return result;
  // True colour cannot go into an 8-bit image.
  if (image_bits(image_) != 24) return IMAGEKIT_BAD_BPP;
  indexed_ = false;
  image_->flags = 0;
  return IMAGEKIT_OK;
}

// Clips a run of decoded pixels to the decoded size, then separately to the image's and the alpha
// image's areas, so a row may reach one and not the other.
void ImageTarget::put(int32_t y, int32_t x, const uint8_t *pixels, int32_t count,
                      const uint8_t *alpha) {
  if (y < 0 || y >= height_ || x >= width_ || count <= 0) return;
  // A run starting left of column 0 drops its first -x pixels: x = -3, count = 10 skips 3 pixels
  // (9 bytes in colour), leaving 7 at column 0.
  if (x < 0) {
    if (count <= -x) return;
    pixels += size_t(-x) * (indexed_ ? 1 : 3);
    if (alpha) alpha -= x;
    count += x;
    x = 0;
  }
  if (count > width_ - x) count = width_ - x;
  if (y < area_height(image_) && x < area_width(image_)) {
    int32_t n = count < area_width(image_) - x ? count : area_width(image_) - x;
    uint8_t *out = image_row(image_, int32_t(image_->top) + y) +
                   size_t(image_->left + uint32_t(x)) * (image_bits(image_) / 8);
    if (image_bits(image_) == 8) {
      std::memcpy(out, pixels, size_t(n));
    } else if (!indexed_) {
      std::memcpy(out, pixels, size_t(n) * 3);
    } else {
      // Indexed pixels into a 24-bit image are looked up in the palette kept by begin_indexed.
      for (int32_t i = 0; i < n; ++i, out += 3) {
        const RGBQUAD &p = palette_[pixels[i]];
        out[0] = p.rgbBlue, out[1] = p.rgbGreen, out[2] = p.rgbRed;
      }
    }
  }
  if (alpha_ && y < area_height(alpha_) && x < area_width(alpha_)) {
    int32_t n = count < area_width(alpha_) - x ? count : area_width(alpha_) - x;
    uint8_t *out = image_row(alpha_, int32_t(alpha_->top) + y) + alpha_->left + uint32_t(x);
    // A null alpha run means opaque, 255.
    if (alpha)
      std::memcpy(out, alpha, size_t(n));
    else
      std::memset(out, 255, size_t(n));
  }
}

// Builds one span of up to 256 copies of the pixel and puts it repeatedly: count 600 gives puts of
// 256, 256 and 88. The pixel size comes from indexed_, so a begin call must come first.
void ImageTarget::fill(int32_t y, int32_t x, const uint8_t *pixel, int32_t count, uint8_t alpha) {
  uint8_t span[256 * 3];
  uint8_t alphas[256];
  int size = indexed_ ? 1 : 3;
  const int32_t spread = count < 256 ? count : 256;  // the most pixels one put takes
  for (int32_t i = 0; i < spread; ++i) {
    std::memcpy(span + i * size, pixel, size_t(size));
    alphas[i] = alpha;
  }
  while (count > 0 && x < width_) {
    int32_t n = count < 256 ? count : 256;
    put(y, x, span, n, alphas);
    x += n;
    count -= n;
  }
}

int load_from_file(const char *name, imagedesc *image, imagedesc *alpha,
                   int (*load)(const uint8_t *, size_t, ImageTarget *)) {
  // Descriptors are checked before the file is read, so bad arguments cost no read.
  if (!valid_image(image) || (alpha && !valid_image(alpha))) return IMAGEKIT_BAD_ARGUMENT;
  std::vector<uint8_t> bytes;
  int result = read_whole_file(name, &bytes);
  if (result != IMAGEKIT_OK) return result;
  ImageTarget target(image, alpha);
  return load(bytes.data(), bytes.size(), &target);
}

int load_frame_from_file(const char *name, Frame32 *frame,
                         int (*load)(const uint8_t *, size_t, Frame32 *)) {
  std::vector<uint8_t> bytes;
  int result = read_whole_file(name, &bytes);
  // The frame's size is not checked here; the loader compares it with the picture's.
  return result != IMAGEKIT_OK ? result : load(bytes.data(), bytes.size(), frame);
}

}  // namespace imagekit

using namespace imagekit;

int allocimage(imagedesc *image, int32_t width, int32_t height, int32_t bitsperpixel) {
  if (!image) return IMAGEKIT_BAD_ARGUMENT;
  // Cleared first, so on every error the descriptor is all zero and freeimage on it does nothing.
  std::memset(image, 0, sizeof(*image));
  if (bitsperpixel != 8 && bitsperpixel != 24) return IMAGEKIT_BAD_BPP;
  if (width < 1 || height < 1) return IMAGEKIT_BAD_ARGUMENT;
  if (width > IMAGEKIT_MAX_SIDE || height > IMAGEKIT_MAX_SIDE) return IMAGEKIT_BAD_SIZE;
  uint32_t rowbytes = dib_row_bytes(uint32_t(width), uint32_t(bitsperpixel));
  uint64_t pixel_bytes = uint64_t(rowbytes) * uint64_t(height);
  // The cap refuses large images that the side limit alone allows: 32767 x 32767 at 24 bits needs
  // about 3.2 GB.
  if (pixel_bytes > kMaxImageBytes) return IMAGEKIT_BAD_SIZE;
  size_t front = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  // calloc zeroes the header, palette and pixels together; the palette therefore starts all black.
  auto *block = static_cast<uint8_t *>(std::calloc(1, front + size_t(pixel_bytes)));
  if (!block) return IMAGEKIT_BAD_MEMORY;
  auto *header = reinterpret_cast<BITMAPINFOHEADER *>(block);
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = uint16_t(bitsperpixel);
  header->biCompression = BI_RGB;
  // Fits 32 bits since pixel_bytes is at most 1 GiB.
  header->biSizeImage = uint32_t(pixel_bytes);
  header->biClrUsed = bitsperpixel == 8 ? 256 : 0;
  image->header = header;
  image->palette = reinterpret_cast<RGBQUAD *>(block + sizeof(BITMAPINFOHEADER));
  image->pixels = block + front;
  image->left = image->top = 0;
  image->right = uint32_t(width - 1);
  image->bottom = uint32_t(height - 1);
  image->rowbytes = rowbytes;
  image->colours = bitsperpixel == 8 ? 256 : 0;
  image->flags = 0;
  image->dib = nullptr;
  return IMAGEKIT_OK;
}

void freeimage(imagedesc *image) {
  if (!image) return;
  // The header is the start of the single block, so this frees the palette and pixels too.
  std::free(image->header);
  std::memset(image, 0, sizeof(*image));
}

int imagekitinit(void) { return IMAGEKIT_OK; }
