// The kit's format modules on bytes in memory: the file calls read the file and call these,
// the fuzz targets call them directly.  Writers append a whole file to `out`.
#ifndef ZUVO_PLATFORM_IMAGEKIT_FORMATS_H
#define ZUVO_PLATFORM_IMAGEKIT_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/files.h"
#include "platform/imagekit/kit.h"

namespace imagekit {

// The first bytes of a file that an information call reads before anything else: all that the
// BMP, PCX and TGA headers and the colour tables they look at take.
constexpr size_t kInfoHeadBytes = 8192;

// The BMP, PCX and TGA information from a file's first bytes (held bytes at head, at least
// min(size, kInfoHeadBytes)) and its size: the same as from the whole file.
int info_bmp_head(const uint8_t *head, size_t held, uint64_t size, BITMAPINFOHEADER *info);
int info_pcx_head(const uint8_t *head, size_t held, uint64_t size, pcxinfodata *info);
int info_tga_head(const uint8_t *head, size_t held, uint64_t size, tgainfodata *info);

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

// How a format's information call reads a file.  parse takes the whole file.  head, where the
// format has one, gives the same from the file's first bytes and its size.  Without it, parse
// over the first bytes tells a file of another kind (IMAGEKIT_BAD_FORMAT) as it would over the
// whole file, and where found_in_head is set an answer it finds there is the answer (it read
// no byte past them); otherwise file, where the format has one, gives the same from the open
// file (of that size), reading the parts it needs, and without it the whole file is read.
template <typename Info>
struct InfoCall {
  int (*parse)(const uint8_t *, size_t, Info *);
  int (*head)(const uint8_t *, size_t, uint64_t, Info *);
  bool found_in_head;
  int (*file)(int, uint64_t, Info *);
};
extern const InfoCall<BITMAPINFOHEADER> kBmpInfo;
extern const InfoCall<pcxinfodata> kPcxInfo;
extern const InfoCall<tgainfodata> kTgaInfo;
extern const InfoCall<pnginfodata> kPngInfo;
extern const InfoCall<tiffinfodata> kTiffInfo;
extern const InfoCall<jpeginfodata> kJpegInfo;
extern const InfoCall<gifinfodata> kGifInfo;

// The information of file name, of size bytes, whose first bytes (held of them at head, at
// least min(size, kInfoHeadBytes)) the caller has read: the file is read whole only when they
// do not decide.
template <typename Info>
int info_from_head(const char *name, const uint8_t *head, size_t held, uint64_t size, Info *info,
                   const InfoCall<Info> &call) {
  if (!info) return IMAGEKIT_BAD_ARGUMENT;
  if (size > IMAGEKIT_MAX_FILE_BYTES) return IMAGEKIT_BAD_SIZE;
  if (held >= size) return call.parse(head, size_t(size), info);
  if (call.head) return call.head(head, held, size, info);
  const int result = call.parse(head, held, info);
  if (result == IMAGEKIT_BAD_FORMAT || (result == IMAGEKIT_OK && call.found_in_head)) return result;
  if (!call.file) return info_from_file(name, info, call.parse);
  int fd;
  int64_t bytes;
  const int opened = open_file_sized(name, &fd, &bytes);
  if (opened != IMAGEKIT_OK) return opened;
  const int found = call.file(fd, uint64_t(bytes), info);
  zuvo_file_close(fd);
  return found;
}

// The information of a file by name, from its first bytes where they decide.
template <typename Info>
int info_by_name(const char *name, Info *info, const InfoCall<Info> &call) {
  if (!info) return IMAGEKIT_BAD_ARGUMENT;
  uint8_t head[kInfoHeadBytes];
  size_t held = 0;
  uint64_t size = 0;
  const int result = read_file_head(name, head, kInfoHeadBytes, &held, &size);
  return result != IMAGEKIT_OK ? result : info_from_head(name, head, held, size, info, call);
}

int load_from_file(const char *name, imagedesc *image, imagedesc *alpha,
                   int (*load)(const uint8_t *, size_t, ImageTarget *));

}  // namespace imagekit

#endif
