// Opening an output: its type from the extension and the frames' depth, the FLIC kind, and the
// calls that hand each frame and the closing to the kind's code.
#include <cstring>
#include <string>

#include "decoder/olm_alloc.h"
#include "media/flic_layout.h"
#include "media/frame_period.h"
#include "media/output/oflic_file.h"
#include "media/output/ogfile_internal.h"
#include "util/olm_text.h"
#include "util/olmfile_temp.h"

namespace ogfile {

namespace {

// The period reaches the writer negated as an int32_t, so it must fit a positive int32_t.
constexpr int32_t kFlicMaxPeriod = 0x7FFFFFFF;

// The type that the uppercased extension and the depth ask for, or -1 when unsupported.
int32_t type_of(const char *ext, bool true_colour) {
  // 8-bit frames with no extension or ".FLC" give FLIC; a true-colour ".FLC" matches no table
  // entry and gets -1, as do ".PCX" and ".GIF" for true colour, while ".AVI" or ".PNG" take either
  // depth.
  if (!true_colour && (!ext[0] || !strcmp(ext, ".FLC"))) return OGFILE_FLIC;
  struct Kind {
    const char *ext;
    int32_t type;
    bool palette_only;
  };
  static const Kind kKinds[] = {{".AVI", OGFILE_AVI, false}, {".BMP", OGFILE_BMP, false},
                                {".JPG", OGFILE_JPEG, false}, {".PNG", OGFILE_PNG, false},
                                {".TGA", OGFILE_TGA, false}, {".TIF", OGFILE_TIFF, false},
                                {".PCX", OGFILE_PCX, true},  {".GIF", OGFILE_GIF, true}};
  for (const Kind &k : kKinds)
    if (!strcmp(ext, k.ext)) return k.palette_only && true_colour ? -1 : k.type;
  return -1;
}

const char kFlicCreateFailed[] = "Error creating the output flic.";

// The file a FLIC output writes: ".flc" is added to a name without an extension.
std::string flic_file(const Output *o) {
  // o->extension is the name's own extension, so "clip" writes "clip.flc" while "clip.flc" is kept
  // as it is.
  std::string file = o->pub.name;
  if (!o->extension[0]) file += ".flc";
  return file;
}

// The overwrite question comes first, then the checks, the held temporary file, the row buffer and
// the writer. The FLIC width is the picture width rounded up to a multiple of 4 (321 gives 324,
// 320 stays), which also keeps it even. After hold_temp, a failure leaves o->temp held;
// OGFileClose discards it.
bool flic_create(Output *o) {
  OGFile *g = &o->pub;
  std::string file = flic_file(o);
  if (!may_write(o, file.c_str())) return false;
  const uint64_t period = FramePeriod(g->rate_numerator, g->rate_denominator);
  o->flic_width = int32_t((uint32_t(g->width) + 3) & ~3u);
  // A zero rate has no period; sizes the writer refuses fail there.
  if (!(period >= 1 && period <= uint64_t(kFlicMaxPeriod) && g->width > 0 &&
        g->width <= int32_t(flic::kMaxSide) && g->height > 0 && g->height <= int32_t(flic::kMaxSide))) {
    message(g, OLM_MESSAGE_ERROR, kFlicCreateFailed);
    return false;
  }
  if (!hold_temp(o, file.c_str(), oflic::kFileBuffer, kFlicCreateFailed)) return false;
  o->flic_rows = static_cast<uint8_t *>(utilmalloc(uint32_t(o->flic_width) * uint32_t(g->height)));
  if (o->flic_rows) g->flic = oflic::create_on(o->temp, o->flic_width, g->height, -int32_t(period));
  if (!g->flic) {
    utilfree(o->flic_rows);
    o->flic_rows = nullptr;
    message(g, OLM_MESSAGE_ERROR, kFlicCreateFailed);
    return false;
  }
  copy_fitting(g->display_name, sizeof g->display_name, g->name);
  return true;
}

// The writer finishes its file, which then takes the output's place.
uint64_t flic_close(Output *o) {
  OGFile *g = &o->pub;
  uint32_t size = 0;
  OLMFile *file = oflic::finish(g->flic, &size);
  g->flic = nullptr;
  utilfree(o->flic_rows);
  o->flic_rows = nullptr;
  return finish_temp(o, flic_file(o).c_str(), file && !file->write_error) ? size : 0;
}

// Rows of the caller's pitch packed to the FLIC's width, the columns beyond the picture zero.
void flic_put(Output *o, const uint8_t *pixels, const uint8_t *palette) {
  OGFile *g = &o->pub;
  size_t width = size_t(g->width), padded = size_t(o->flic_width);
  for (int32_t y = 0; y < g->height; y++) {
    uint8_t *row = o->flic_rows + padded * size_t(y);
    memcpy(row, pixels + ptrdiff_t(g->pitch) * y, width);
    memset(row + width, 0, padded - width);
  }
  OLMOFlicPutNext(g->flic, o->flic_rows, palette);
  if (g->flic->error_flag) g->error_flag = 1;
  g->bytes_written = OLMFileSize(g->flic->file);
}

void free_output(Output *o) {
  memset(o, 0, sizeof *o);
  utilfree(o);
}

}  // namespace

void message(const OGFile *o, int kind, const char *text) {
  // Without a callback the message is dropped.
  if (o->callback) o->callback(text, kind);
}

bool may_write(const Output *o, const char *name) {
  // OGFILE_OVERWRITE skips the question; otherwise overwrite asks, in a dialog only for
  // OGFILE_ASK_IN_DIALOG, and a refusal is reported with a null text.
  if (o->flags == OGFILE_OVERWRITE) return true;
  if (overwrite(name, o->flags == OGFILE_ASK_IN_DIALOG ? 1 : 0)) return true;
  message(&o->pub, OLM_MESSAGE_DECLINED, nullptr);
  return false;
}

// dest is emptied first, so it is always terminated; the text fits only with its zero, so a
// 128-byte dest takes at most 127 characters and a longer text returns false.
bool copy_fitting(char *dest, size_t size, const char *text) {
  size_t n = strlen(text);
  dest[0] = 0;
  if (n >= size) return false;
  memcpy(dest, text, n + 1);
  return true;
}

// If output plus ".tmp" does not fit temp_name, no file is tried and why stays
// ZUVO_TEMP_CREATE_FAILED, giving failure_text. Only ZUVO_TEMP_HELD, a temporary file in use by
// another writer, gets a message of its own.
bool hold_temp(Output *o, const char *output, int32_t buffer, const char *failure_text) {
  std::string temp = std::string(output) + ".tmp";
  ZuvoTempCreate why = ZUVO_TEMP_CREATE_FAILED;
  if (copy_fitting(o->temp_name, sizeof o->temp_name, temp.c_str()))
    o->temp = ZuvoTempFileCreate(o->temp_name, buffer, &why);
  if (o->temp) return true;
  if (why == ZUVO_TEMP_HELD) {
    std::string text = std::string("Another program is writing ") + output +
                       " right now (its temporary file is in use).";
    message(&o->pub, OLM_MESSAGE_ERROR, text.c_str());
  } else {
    message(&o->pub, OLM_MESSAGE_ERROR, failure_text);
  }
  return false;
}

bool finish_temp(Output *o, const char *output, bool written, bool synced) {
  OLMFile *file = o->temp;
  // o->temp is cleared first, so discard_temp in OGFileClose never touches this file again,
  // however it ends here.
  o->temp = nullptr;
  bool moved = false;
  uint32_t flags = ZUVO_TEMP_DISCARD_UNMOVED | (synced ? 0u : uint32_t(ZUVO_TEMP_UNSYNCED));
  // An incompletely written output is discarded, leaving any older file of that name, and is
  // reported like a failed move.
  if (!written)
    ZuvoTempFileDiscard(file, o->temp_name);
  else
    moved = ZuvoTempFileFinish(file, o->temp_name, output, flags) == ZUVO_TEMP_MOVED;
  if (!moved) {
    std::string text = std::string("Error writing the output file ") + output + ".";
    message(&o->pub, OLM_MESSAGE_ERROR, text.c_str());
  }
  return moved;
}

void discard_temp(Output *o) {
  if (o->temp) ZuvoTempFileDiscard(o->temp, o->temp_name);
  o->temp = nullptr;
}

}  // namespace ogfile

using namespace ogfile;

// The record is zeroed at once so that OGFileClose, used for every failure after the name checks,
// finds null pointers and unset flags. The extension is uppercased in a copy for type_of while
// o->extension keeps its case; format & 7 of 0 means 32-bit frames, written at depth 24. With
// OGFILE_ASK_IN_DIALOG an unsupported type fails silently.
OGFile *OGFileCreate(void *parent, const char *name, uint32_t frame_count, uint32_t rate_numerator,
                     uint32_t rate_denominator, int32_t width, int32_t height, int32_t pitch,
                     MessageCallback callback, uint32_t flags, uint32_t format) {
  auto *o = static_cast<Output *>(utilmalloc(sizeof(Output)));
  if (!o) {
    if (callback) callback("Out of memory.", OLM_MESSAGE_ERROR);
    return nullptr;
  }
  memset(o, 0, sizeof *o);
  OGFile *g = &o->pub;
  g->callback = callback;
  o->flags = flags;
  if (!name || !name[0]) {
    message(g, OLM_MESSAGE_ERROR, "Error creating the output file.");
    free_output(o);
    return nullptr;
  }
  if (!copy_fitting(g->name, sizeof g->name, name)) {
    message(g, OLM_MESSAGE_ERROR, "The output file name is too long.");
    free_output(o);
    return nullptr;
  }
  const char *ext = HasExtension(g->name);
  copy_fitting(o->extension, sizeof o->extension, ext ? ext : "");
  char upper[OGFILE_NAME_SIZE];
  memcpy(upper, o->extension, sizeof upper);
  for (char *c = upper; *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');

  g->width = width;
  g->height = height;
  g->frame_count = frame_count;
  g->rate_numerator = rate_numerator;
  g->rate_denominator = rate_denominator;
  g->pitch = pitch;
  g->true_colour = (format & 7) == 0;
  g->depth = g->true_colour ? 24 : 8;

  int32_t type = type_of(upper, g->true_colour);
  bool ok = false;
  if (type < 0) {
    if (flags != OGFILE_ASK_IN_DIALOG)
      message(g, OLM_MESSAGE_ERROR, "Unsupported output file type or color depth.");
  } else {
    g->type = uint32_t(type);
    if (type == OGFILE_FLIC)
      ok = flic_create(o);
    else if (type == OGFILE_AVI)
      ok = avi_create(o, parent);
    else
      ok = still_create(o);
  }
  if (!ok) {
    OGFileClose(g);
    return nullptr;
  }
  return g;
}

void OGFilePut(OGFile *g, const uint8_t *pixels, const uint8_t *palette) {
  if (!g || !pixels) return;
  Output *o = output(g);
  // The opened kind decides: FLIC by its writer, AVI by avi_flag, stills by image; with none set
  // the frame is dropped.
  if (g->flic)
    flic_put(o, pixels, palette);
  else if (g->avi_flag)
    avi_put(o, pixels, palette);
  else if (g->image)
    still_put(o, pixels, palette);
}

uint32_t OGFilePutSoundAmount(OGFile *g, uint32_t rate, uint32_t bits, uint32_t channels) {
  if (!g || !g->avi_flag) return 0;
  return avi_sound_amount(output(g), rate, bits, channels);
}

void OGFilePutSound(OGFile *g, const void *buffer, uint32_t bytes) {
  if (g && g->avi_flag) avi_sound(output(g), buffer, bytes);
}

// After a failed FLIC or AVI create neither flic nor avi_flag is set, so no kind's close runs and
// the size stays 0.
uint64_t OGFileClose(OGFile *g) {
  if (!g) return 0;
  Output *o = output(g);
  uint64_t size = 0;
  if (g->flic) {
    size = flic_close(o);
  } else if (g->avi_flag) {
    size = avi_close(o);
  } else if (g->image) {
    size = still_close(o);
  }
  // What a failed create or a still never put left held.
  discard_temp(o);
  free_output(o);
  return size;
}
