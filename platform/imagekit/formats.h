// The kit's format modules on bytes in memory: the file calls read the whole file and call
// these, the fuzz targets call them directly.  Writers append a whole file to `out`.
#ifndef ZUVO_PLATFORM_IMAGEKIT_FORMATS_H
#define ZUVO_PLATFORM_IMAGEKIT_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imagekit/kit.h"

namespace imagekit {

int info_bmp(const uint8_t *data, size_t size, BITMAPINFOHEADER *info);
int load_bmp(const uint8_t *data, size_t size, ImageTarget *target);
int save_bmp(const imagedesc *image, int32_t compression, std::vector<uint8_t> *out);

int info_tga(const uint8_t *data, size_t size, tgainfodata *info);
int load_tga(const uint8_t *data, size_t size, ImageTarget *target);
int save_tga(const imagedesc *image, int32_t compression, std::vector<uint8_t> *out);

int info_pcx(const uint8_t *data, size_t size, pcxinfodata *info);
int load_pcx(const uint8_t *data, size_t size, ImageTarget *target);
int save_pcx(const imagedesc *image, std::vector<uint8_t> *out);

int info_png(const uint8_t *data, size_t size, pnginfodata *info);
int load_png(const uint8_t *data, size_t size, ImageTarget *target);
int save_png(const imagedesc *image, int32_t mode, std::vector<uint8_t> *out);

int info_tiff(const uint8_t *data, size_t size, tiffinfodata *info);
int load_tiff(const uint8_t *data, size_t size, ImageTarget *target);

int info_jpeg(const uint8_t *data, size_t size, jpeginfodata *info);
int load_jpeg(const uint8_t *data, size_t size, ImageTarget *target);
int save_jpeg(const imagedesc *image, int32_t quality, std::vector<uint8_t> *out);

int info_gif(const uint8_t *data, size_t size, gifinfodata *info);
int load_gif(const uint8_t *data, size_t size, ImageTarget *target);
int save_gif(const imagedesc *image, std::vector<uint8_t> *out);

// The file calls over the functions above.
template <typename Info>
int info_from_file(const char *name, Info *info, int (*parse)(const uint8_t *, size_t, Info *)) {
  if (!info) return IMAGEKIT_BAD_ARGUMENT;
  std::vector<uint8_t> bytes;
  int result = read_whole_file(name, &bytes);
  return result != IMAGEKIT_OK ? result : parse(bytes.data(), bytes.size(), info);
}

int load_from_file(const char *name, imagedesc *image, imagedesc *alpha,
                   int (*load)(const uint8_t *, size_t, ImageTarget *));

}  // namespace imagekit

#endif
