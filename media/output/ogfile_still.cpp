// Numbered still images through the still-image kit: the name pattern, each frame converted
// into the kit's bottom-up image and saved by the writer of its type.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/output/ogfile_internal.h"
#include "platform/files/files.h"
#include "platform/imagekit/kit_init.h"
#include "platform/profile/profile.h"
#include "util/olm_text.h"

namespace ogfile {

namespace {

// The number's least width for the announced frame count: none for a single image.
uint32_t digits_for(uint32_t frame_count) {
  if (frame_count >= 10000) return 5;
  if (frame_count >= 1000) return 4;
  if (frame_count >= 100) return 3;
  if (frame_count >= 10) return 2;
  if (frame_count >= 2) return 1;
  return 0;
}

// The still's name: the prefix, the zero-padded number and the extension.  The parts are
// joined, never formatted, so that a '%' in the user's name stays a '%'.  False when the
// name would not fit.
bool still_name(const Output *o, uint32_t number, char *dest) {
  std::string name = o->prefix;
  if (o->digits) {
    char digits[16];
    snprintf(digits, sizeof digits, "%0*u", int(o->digits), number);
    name += digits;
  }
  name += o->extension;
  return copy_fitting(dest, OGFILE_NAME_SIZE, name.c_str());
}

const char *leaf_of(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The frame in the kit's image: blue, green, red or palette indices, top row at image_top.
void fill_image(OGFile *g, const uint8_t *pixels, const uint8_t *palette) {
  imagedesc *image = g->image;
  if (!g->true_colour && palette) {
    for (int i = 0; i < 256; i++) {
      image->palette[i].rgbRed = palette[3 * i];
      image->palette[i].rgbGreen = palette[3 * i + 1];
      image->palette[i].rgbBlue = palette[3 * i + 2];
      image->palette[i].rgbReserved = 0;
    }
  }
  size_t width = size_t(g->width);
  for (int32_t y = 0; y < g->height; y++) {
    uint8_t *d = g->image_top + ptrdiff_t(g->image_pitch) * y;
    if (g->true_colour) {
      const uint8_t *s = pixels + ptrdiff_t(g->pitch) * 4 * y;
      for (size_t x = 0; x < width; x++) memcpy(d + 3 * x, s + 4 * x, 3);
    } else if (g->depth == 24) {
      const uint8_t *s = pixels + ptrdiff_t(g->pitch) * y;
      for (size_t x = 0; x < width; x++) {
        const RGBQUAD &e = image->palette[s[x]];
        d[3 * x] = e.rgbBlue;
        d[3 * x + 1] = e.rgbGreen;
        d[3 * x + 2] = e.rgbRed;
      }
    } else {
      memcpy(d, pixels + ptrdiff_t(g->pitch) * y, width);
    }
  }
  if (!g->true_colour && g->depth == 8) image->colours = 256;
  image->flags = 0;
}

constexpr int32_t kHolderBuffer = 4096;  // the kit writes the file by its name

int save(const OGFile *g, const char *name) {
  const imagedesc *image = g->image;
  switch (g->type) {
    case OGFILE_BMP: return savebmp(name, image, 0);
    case OGFILE_JPEG: return savejpg(name, image, g->jpeg_quality);
    case OGFILE_TGA: return savetga(name, image, 1);
    case OGFILE_TIFF: return savetif(name, image, 1);
    case OGFILE_PCX: return savepcx(name, image);
    case OGFILE_GIF: return savegif(name, image);
    case OGFILE_PNG: return savepng(name, image, 0);
    default: return IMAGEKIT_BAD_ARGUMENT;
  }
}

}  // namespace

bool still_create(Output *o) {
  OGFile *g = &o->pub;
  if (g->type == OGFILE_JPEG) g->jpeg_quality = zuvo_profile_get_int("OLM Video Tools", "JPEGLevel", 100);
  if (g->type == OGFILE_TGA) g->depth = 24;

  // The pattern: the name without its extension, the number field and the extension.
  size_t stem = strlen(g->name) - strlen(o->extension);
  memcpy(o->prefix, g->name, stem);
  o->prefix[stem] = 0;
  o->digits = digits_for(g->frame_count);
  std::string pattern = o->prefix;
  if (o->digits) pattern += "%0" + std::to_string(o->digits) + "i";
  pattern += o->extension;
  char first[OGFILE_NAME_SIZE];
  if (!copy_fitting(g->name, sizeof g->name, pattern.c_str()) || !still_name(o, 0, first)) {
    message(g, OLM_MESSAGE_ERROR, "The output file name is too long.");
    return false;
  }
  if (!may_write(o, first)) return false;
  // The first still's file is made now, so that an output that cannot be written fails here.
  std::string failed = std::string("Error creating the output file ") + first + ".";
  if (!hold_temp(o, first, kHolderBuffer, failed.c_str())) return false;

  if (allocimage(&g->image_desc, g->width, g->height, int32_t(g->depth)) != IMAGEKIT_OK) {
    message(g, OLM_MESSAGE_ERROR, "Out of memory.");
    return false;
  }
  g->image = &g->image_desc;
  g->image_pitch = -int32_t(g->image->rowbytes);
  g->image_top = g->image->pixels + size_t(g->image->rowbytes) * size_t(g->height - 1);
  return true;
}

// The still is saved into its held temporary file, which then takes the name: a still that
// cannot be written leaves nothing behind under its name (and an older file of that name as
// it was).  The size of the still written, or -1 after reporting the failure.
int64_t write_still(Output *o, const char *name) {
  std::string failed = std::string("Error writing the output file ") + name + ".";
  if (!o->temp && !hold_temp(o, name, kHolderBuffer, failed.c_str())) return -1;
  imagekitinit();
  bool saved = save(&o->pub, o->temp_name) == IMAGEKIT_OK;
  int64_t size = saved ? zuvo_file_size(o->temp->handle) : -1;
  // Not waited for on the disk, as the kit's own writes are not: a sequence may hold
  // thousands of stills.
  return finish_temp(o, name, saved && size > 0, false) ? size : -1;
}

void still_put(Output *o, const uint8_t *pixels, const uint8_t *palette) {
  OGFile *g = &o->pub;
  char name[OGFILE_NAME_SIZE];
  bool named = still_name(o, g->frame_number++, name);
  if (!named) {
    message(g, OLM_MESSAGE_ERROR, "The output file name is too long.");
    g->error_flag = 1;
    o->stills_failed++;
    return;
  }
  fill_image(g, pixels, palette);
  int64_t size = write_still(o, name);
  if (size < 0) {
    g->error_flag = 1;
    o->stills_failed++;
    return;
  }
  g->bytes_written += uint64_t(size);

  const char *leaf = leaf_of(name);
  if (!g->first_file[0]) {
    copy_fitting(g->first_file, sizeof g->first_file, leaf);
    copy_fitting(g->display_name, sizeof g->display_name, leaf);
  } else {
    std::string both = std::string(g->first_file) + " to " + leaf;
    both.resize(std::min(both.size(), sizeof g->display_name - 1));
    copy_fitting(g->display_name, sizeof g->display_name, both.c_str());
  }
}

uint64_t still_close(Output *o) {
  OGFile *g = &o->pub;
  freeimage(&g->image_desc);
  g->image = nullptr;
  if (o->stills_failed) {
    std::string text = std::to_string(o->stills_failed) + " of the " + std::to_string(g->frame_number) +
                       " still images could not be written.";
    message(g, OLM_MESSAGE_ERROR, text.c_str());
  }
  return g->bytes_written;
}

}  // namespace ogfile
