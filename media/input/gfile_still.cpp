// Stills through the image kit: one probe per format, each its information call and limits;
// every still is one frame at the default rate, 8-bit or 24-bit, loaded by the frame side.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "platform/imagekit/formats.h"
#include "platform/imagekit/frame32.h"
#include "platform/imagekit/imagekit.h"
#include "util/olm_text.h"

namespace {

constexpr int32_t kMaxSide = 4096;
constexpr uint64_t kMaxJpegBytes = 1500000;

void free_images(GFile *g) {
  if (g->image.pixels) freeimage(&g->image);
  if (g->alpha_image.pixels) freeimage(&g->alpha_image);
  utilfree(g->combined_still);
  g->combined_still = nullptr;
}

bool within(int32_t w, int32_t h, int32_t most) { return w > 0 && h > 0 && w <= most && h <= most; }

static_assert(kFilePeekBytes >= imagekit::kInfoHeadBytes, "a look holds what the kit reads first");

// An information call of the kit, which decides from a file's first bytes where they tell
// enough: here from those of the look at the file, and one that does not open fails the same
// way.
template <typename Info>
int info_of(const GFileProbeInput *in, const char *name, Info *info,
            int (*from_file)(const char *, Info *), const imagekit::InfoCall<Info> &call) {
  const FilePeek &peek = FilePeekOf(in->peeks, name);
  if (peek.missing()) return IMAGEKIT_BAD_OPEN;
  if (!peek.read()) return from_file(name, info);
  return imagekit::info_from_head(name, peek.bytes, peek.held, peek.size, info, call);
}

uint32_t still_depth(int32_t bits) { return bits > 8 ? 24 : 8; }

InputProbeResult take(GFile *g, const char *name, uint32_t type, const char *type_name, int32_t w,
                      int32_t h, int32_t bits, GFileStillLoader loader, GFileAlphaLoader alpha) {
  std::strcpy(g->name, name);
  GFileSetType(g, type, type_name);
  g->source_width = uint32_t(w);
  g->source_height = uint32_t(h);
  g->frame_count = 1;
  GFileSetSourceRate(g, GFILE_DEFAULT_RATE, 1);
  g->bits_per_pixel = still_depth(bits);
  g->still_loader = loader;
  g->alpha_loader = alpha;
  g->has_alpha = alpha ? 1 : 0;
  return INPUT_PROBE_OPENED;
}

uint32_t still_frame_bytes(const GFile *g) {
  return g->frames_in_file ? uint32_t(g->file_size / g->frames_in_file) : 0;
}

// A colour JPEG or PNG still decoded straight into the frame that GFileGet offers; false for
// other stills, and for one that does not decode so (loaded into an image then, as others are).
bool read_into_frame(GFile *g) {
  int (*load)(const uint8_t *, size_t, imagekit::Frame32 *) =
      g->type == GFILE_TYPE_JPEG ? imagekit::load_jpeg_frame
      : g->type == GFILE_TYPE_PNG ? imagekit::load_png_frame : nullptr;
  if (!load || !g->direct_frame || g->source_depth != 24 || (g->alpha_wanted && g->alpha_loader))
    return false;
  imagekit::Frame32 frame = {g->direct_frame, g->direct_pitch, int32_t(g->source_width),
                             int32_t(g->source_height), g->direct_sure};
  if (imagekit::load_frame_from_file(g->name, &frame, load) != IMAGEKIT_OK) return false;
  g->frame_bytes = still_frame_bytes(g);
  GFileSetFrame(g, frame.top, g->direct_pitch, 32);
  return true;
}

// Loads the still into an image one column wider than the picture, so that 4-byte reads of its
// last 3-byte pixel stay inside the row.  With alpha wanted and an alpha loader, the colours
// and the alpha image are combined into a 32-bit frame.  A still that does not load is missing.
int read_still(GFile *g, const GFileFilters *) {
  free_images(g);
  if (read_into_frame(g)) return 0;
  const int32_t w = int32_t(g->source_width), h = int32_t(g->source_height);
  const int32_t depth = int32_t(g->source_depth);
  const bool with_alpha = g->alpha_wanted && g->alpha_loader && depth == 24;
  if (allocimage(&g->image, w + 1, h, depth) != IMAGEKIT_OK ||
      (with_alpha && allocimage(&g->alpha_image, w, h, 8) != IMAGEKIT_OK)) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Out of memory");
    free_images(g);
    return 0;
  }
  // The loader writes the file's picture at the active rectangle: the picture's own size.
  g->image.right = uint32_t(w - 1);
  int result = with_alpha ? g->alpha_loader(g->name, &g->image, &g->alpha_image)
                          : g->still_loader(g->name, &g->image);
  if (result != IMAGEKIT_OK) {
    GFileReadFailed(g, GFILE_GUARD_STILL);
    return 0;
  }
  g->frame_bytes = still_frame_bytes(g);
  int changed = depth == 8 && GFileTakePalette(g, reinterpret_cast<const uint8_t *>(g->image.palette), 256)
                    ? GFILE_READ_CHANGED : 0;
  const int32_t row = int32_t(g->image.rowbytes);
  uint8_t *top = g->image.pixels + int64_t(h - 1) * row;
  if (!with_alpha) {
    GFileSetFrame(g, top, -row, uint32_t(depth));
    return changed;
  }
  g->combined_still = static_cast<uint32_t *>(GFileAllocZero(uint64_t(w) * h * 4));
  if (!g->combined_still) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Out of memory");
    return 0;
  }
  const int32_t alpha_row = int32_t(g->alpha_image.rowbytes);
  const uint8_t *alpha_top = g->alpha_image.pixels + int64_t(h - 1) * alpha_row;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *c = top - int64_t(y) * row;
    const uint8_t *a = alpha_top - int64_t(y) * alpha_row;
    uint32_t *out = g->combined_still + int64_t(y) * w;
    for (int32_t x = 0; x < w; ++x)
      out[x] = uint32_t(c[3 * x]) | uint32_t(c[3 * x + 1]) << 8 | uint32_t(c[3 * x + 2]) << 16 |
               uint32_t(a[x]) << 24;
  }
  GFileSetFrame(g, reinterpret_cast<uint8_t *>(g->combined_still), w * 4, 32);
  return changed;
}

}  // namespace

// The frame side loads the still again after a rewind, into fresh images.
const GFileReaderOps GFileStillReader = {0, free_images, free_images, read_still};

InputProbeResult GFileProbeBmp(GFile *g, const GFileProbeInput *in) {
  OLMVICInit();
  char name[GFILE_NAME_SIZE];
  BITMAPINFOHEADER info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, bmpinfo, imagekit::kBmpInfo) != IMAGEKIT_OK ||
      !within(info.biWidth, info.biHeight, kMaxSide))
    return INPUT_PROBE_NONE;
  return take(g, name, GFILE_TYPE_BMP, "BMP still image", info.biWidth, info.biHeight,
              info.biBitCount, loadbmp, nullptr);
}

InputProbeResult GFileProbePcx(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  pcxinfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, pcxinfo, imagekit::kPcxInfo) != IMAGEKIT_OK ||
      !within(info.width, info.height, kMaxSide))
    return INPUT_PROBE_NONE;
  return take(g, name, GFILE_TYPE_PCX, "PCX still image", info.width, info.height,
              info.bitsperpixel, loadpcx, nullptr);
}

InputProbeResult GFileProbeTga(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  tgainfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, tgainfo, imagekit::kTgaInfo) != IMAGEKIT_OK ||
      !within(info.width, info.height, kMaxSide))
    return INPUT_PROBE_NONE;
  // A true-colour file with 8 attribute bits carries alpha.
  bool alpha = still_depth(info.bitsperpixel) == 24 && info.attributebits == 8;
  return take(g, name, GFILE_TYPE_TGA, "TGA still image", info.width, info.height,
              info.bitsperpixel, loadtga, alpha ? loadtgawithalpha : nullptr);
}

InputProbeResult GFileProbePng(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  pnginfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, pnginfo, imagekit::kPngInfo) != IMAGEKIT_OK ||
      !within(info.width, info.height, kMaxSide))
    return INPUT_PROBE_NONE;
  return take(g, name, GFILE_TYPE_PNG, "PNG still image", info.width, info.height,
              info.bitsperpixel, loadpng, nullptr);
}

InputProbeResult GFileProbeTiff(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  tiffinfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, tiffinfo, imagekit::kTiffInfo) != IMAGEKIT_OK ||
      !within(info.width, info.height, IMAGEKIT_MAX_SIDE))
    return INPUT_PROBE_NONE;
  // Samples per pixel and the kind of the extra sample that make an alpha channel.
  int32_t spp = info.samplesperpixel, kind = info.extrasamplekind;
  bool alpha = still_depth(info.bitsperpixel) == 24 &&
               ((spp == 4 && kind == 2) || (spp == 2 && (kind == 0 || kind == 1)));
  return take(g, name, GFILE_TYPE_TIFF, "TIF still image", info.width, info.height,
              info.bitsperpixel, loadtif, alpha ? loadtifwithalpha : nullptr);
}

InputProbeResult GFileProbeJpeg(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  jpeginfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, jpeginfo, imagekit::kJpegInfo) != IMAGEKIT_OK ||
      info.framekind == -1 || !within(info.width, info.height, kMaxSide) ||
      GFileProbeSize(in, name) >= kMaxJpegBytes || GFileExtensionIs(name, ".mov") ||
      GFileExtensionIs(name, ".qt"))
    return INPUT_PROBE_NONE;
  return take(g, name, GFILE_TYPE_JPEG, "JPEG still image", info.width, info.height,
              info.bitsperpixel, loadjpg, nullptr);
}

InputProbeResult GFileProbeGif(GFile *g, const GFileProbeInput *in) {
  char name[GFILE_NAME_SIZE];
  gifinfodata info{};
  if (!InputProbeName(name, in) ||
      info_of(in, name, &info, gifinfo, imagekit::kGifInfo) != IMAGEKIT_OK ||
      !within(info.width, info.height, IMAGEKIT_MAX_SIDE))
    return INPUT_PROBE_NONE;
  return take(g, name, GFILE_TYPE_GIF, "GIF still image", info.width, info.height,
              info.bitsperpixel, loadgif, nullptr);
}
