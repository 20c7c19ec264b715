// GFileOpen: the record's set-up from the arguments, the probes in their fixed order, and the
// hand-over to the common tail.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/message.h"
#include "media/input/file_peek.h"
#include "media/input/gfile_internal.h"
#include "util/text_shared.h"
#include "util/olmfile.h"

namespace {

// The entry of the table whose picture opener is fn.
size_t entry_of(GFileProbeFn fn) {
  // Returns kInputFormatCount when no entry has fn, so a jump to a missing opener ends the probe
  // loop and the open fails.
  size_t i = 0;
  while (i < kInputFormatCount && kInputFormats[i].picture != fn) ++i;
  return i;
}

void set_up(GFile *g, const GFileOpenArgs *a) {
  g->program_file = -1;
  g->images[0] = &g->image;
  g->images[1] = &g->alpha_image;
  // Only the field, alpha, kernel and palette bits are kept in open_flags, for the records opened
  // from this one. The field bits pass through as given. With both kernel flags set, only the
  // triangle survives. The palette bits come back as palette_mode + 1, which is their own value.
  const uint32_t flags = a->flags;
  uint32_t palette_bits = flags & GFILE_PALETTE_BITS;
  g->true_colour = palette_bits == 0;
  g->palette_mode = palette_bits ? palette_bits - 1 : 0;
  g->alpha_wanted = (flags & GFILE_ALPHA) ? 1 : 0;
  g->kernel = (flags & GFILE_KERNEL_TRIANGLE) ? 1 : (flags & GFILE_KERNEL_BOX) ? 2 : 0;
  g->field_mode = (flags & GFILE_FIELD_SECOND) ? 2 : (flags & GFILE_FIELD_FIRST) ? 1 : 0;
  if (flags & GFILE_FIELD_BLEND) g->field_mode += 8;
  uint32_t rebuilt = flags & (GFILE_FIELD_FIRST | GFILE_FIELD_SECOND | GFILE_FIELD_BLEND);
  if (g->alpha_wanted) rebuilt |= GFILE_ALPHA;
  if (g->kernel == 1) rebuilt |= GFILE_KERNEL_TRIANGLE;
  if (g->kernel == 2) rebuilt |= GFILE_KERNEL_BOX;
  if (!g->true_colour) rebuilt |= g->palette_mode + 1;
  g->open_flags = rebuilt;

  // The palette range stays inside the 256 entries, the reserve inside half of it.
  uint32_t colour_count = a->colour_count, first_colour = a->first_colour;
  // Example: a colour_count of 200 with first_colour 100 moves the start to 56, so entries 56 to
  // 255 are used. A count of 0 or anything over 256 means all 256.
  if (colour_count == 0 || colour_count > 256) colour_count = 256;
  if (first_colour > 256 - colour_count) first_colour = 256 - colour_count;
  // The reserve is capped at half the range rounded up: 256 colours allow 128 and 201 allow 101. A
  // negative request gives none. The colour_count set below is what remains for one analysis.
  uint32_t most = (colour_count + 1) / 2;
  const int32_t reserved = a->reserved_colours;
  uint32_t reserve = reserved < 0 ? 0 : uint32_t(reserved) > most ? most : uint32_t(reserved);
  g->first_index = g->first_colour = first_colour;
  g->colour_count_argument = colour_count;
  g->reserved_colours = reserve;
  g->colour_count = colour_count - reserve;
  g->analysis_interval = a->interval ? a->interval : 0x10000;
  g->static_colour_mode = a->static_colour_mode;
  g->dither_mode = a->dither_mode;
  std::memcpy(g->rate_arguments, a->rates, sizeof g->rate_arguments);
  g->requested_width = a->width;
  g->requested_height = a->height;
  g->callback = a->callback;
}

// Runs the picture openers of the table in order; a jump goes on at the opener it names.
InputProbeResult probe(GFile *g, GFileProbeInput *in) {
  // Entries without a picture opener are passed over. Any result other than none or a jump ends
  // the run with that result.
  for (size_t i = 0; i < kInputFormatCount;) {
    const InputFormat &format = kInputFormats[i];
    if (!format.picture) {
      ++i;
      continue;
    }
    in->format = &format;
    InputProbeResult r = format.picture(g, in);
    switch (r) {
      case INPUT_PROBE_NONE: ++i; break;
      case INPUT_PROBE_TO_SOUND: i = entry_of(GFileProbeSound); break;
      case INPUT_PROBE_TO_QUICKTIME: i = entry_of(GFileProbeQuickTime); break;
      default: return r;
    }
  }
  return INPUT_PROBE_FAILED;  // the raw frame probe ends every run
}

}  // namespace

// Copies only when the text and its terminator fit. With size 8, a 7-character text is copied,
// while an 8-character one returns 0 and leaves the field untouched.
int GFileCopyName(char *field, uint32_t size, const char *text) {
  size_t n = std::strlen(text);
  if (n >= size) return 0;
  std::memcpy(field, text, n + 1);
  return 1;
}

// Lists and sequences: gathered into the record, or the open fails.
InputProbeResult GFileProbeList(GFile *g, const GFileProbeInput *in) {
  char entry[GFILE_ENTRY_SIZE];
  int32_t first, last;
  // The fresh record has no list file, so this reads the record's own name. It returns 1 only when
  // the name holds '?' and its first number gives a name, which marks a sequence. Any other name
  // goes on to the .lst test.
  int sequence = GFileListNext(entry, g, &first, &last) == 1;
  if (!sequence) {
    if (!GFileExtensionIs(in->name, ".lst")) return INPUT_PROBE_NONE;
    g->list_file = OLMFileOpen(4096, in->name, OLMFILE_READ);
    if (!g->list_file) {
      OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", in->name);
      return INPUT_PROBE_FAILED;
    }
  }
  if (in->depth >= GFILE_MAX_NESTING) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", in->name);
    return INPUT_PROBE_FAILED;
  }
  // The test above already took the sequence's first number. Rewinding zeroes the sequence state
  // so the gathering starts from the name again.
  GFileListRewind(g);
  return GFileGatherList(g, in->depth) ? INPUT_PROBE_OPENED : INPUT_PROBE_FAILED;
}

InputProbeResult GFileProbeNamedFile(GFile *g, const GFileProbeInput *in) {
  // A name with an extension whose file is absent fails here with a message. Names without an
  // extension, or whose file exists, go on to the later probes.
  if (!in->has_extension || GFileProbeExists(in, in->name)) return INPUT_PROBE_NONE;
  OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", in->name);
  return INPUT_PROBE_FAILED;
}

int GFileExists(const char *name) {
  OLMFile *f = OLMFileOpen(0, name, OLMFILE_READ);
  if (!f) return 0;
  OLMFileClose(f);
  return 1;
}

// A peek that marks the name missing answers no, and a peek already read answers yes. Only
// otherwise is the file opened.
int GFileProbeExists(const GFileProbeInput *in, const char *name) {
  const FilePeek &peek = FilePeekOf(in->peeks, name);
  if (peek.missing()) return 0;
  return peek.read() ? 1 : GFileExists(name);
}

uint64_t GFileProbeSize(const GFileProbeInput *in, const char *name) {
  const FilePeek &peek = FilePeekOf(in->peeks, name);
  if (peek.missing()) return 0;
  return peek.read() ? peek.size : olmfilesize(name);
}

// The extension must match ext over its whole length, ignoring case, so a longer extension that
// begins with ext does not match.
int GFileExtensionIs(const char *name, const char *ext) {
  const char *have = HasExtension(name);
  size_t n = std::strlen(ext);
  return have && std::strlen(have) == n && CompareNoCase(have, ext, uint32_t(n)) == 0;
}

void GFileSetType(GFile *g, uint32_t type, const char *type_name) {
  g->type = type;
  GFileCopyName(g->type_name, sizeof g->type_name, type_name);
}

void GFileSetSourceRate(GFile *g, uint32_t num, uint32_t den) {
  // A zero numerator or denominator falls back to GFILE_DEFAULT_RATE over 1 before GCDNums.
  if (num == 0 || den == 0) num = GFILE_DEFAULT_RATE, den = 1;
  GCDNums(&num, &den);
  g->source_rate_num = num;
  g->source_rate_den = den;
}

void GFileSetFrameTime(GFile *g, int32_t time) {
  // A negative time t gives 100000 / -t and a positive one gives 1000 / t, so t = 40 gives 1000/40
  // and t = -4000 gives 100000/4000. A time of 0 reaches the zero check and gets the default rate.
  if (time < 0) GFileSetSourceRate(g, 100000, uint32_t(0) - uint32_t(time));
  else GFileSetSourceRate(g, time ? 1000 : 0, uint32_t(time));
}

GFile *GFileOpenWith(const GFileOpenArgs *a) {
  const char *name = a->name;
  if (!name) return nullptr;
  GFile *g = static_cast<GFile *>(utilmalloc(sizeof(GFile)));
  if (!g) return nullptr;
  // Every field that set_up and the probes leave alone starts at zero. This also terminates the
  // status text, which is copied below without a terminator.
  std::memset(g, 0, sizeof *g);
  set_up(g, a);
  const char *refused = nullptr;
  // An empty name, or a name or palette file name too long for its field, is refused before any
  // probe runs.
  if (!name[0] || !GFileCopyName(g->name, sizeof g->name, name)) refused = name;
  else if (a->palette_file && !GFileCopyName(g->palette_file, sizeof g->palette_file, a->palette_file))
    refused = a->palette_file;
  if (refused) {
    OLMMessage(a->callback, OLM_MESSAGE_ERROR, "Error opening: %s", refused);
    GFileClose(g);
    return nullptr;
  }
  if (a->status_text) {
    size_t n = std::strlen(a->status_text);
    if (n >= sizeof g->status_text) n = sizeof g->status_text - 1;
    std::memcpy(g->status_text, a->status_text, n);
  } else {
    std::strcpy(g->status_text, "Processing");
  }

  FilePeeks peeks;
  GFileProbeInput in;
  in.name = name;
  in.has_extension = HasExtension(name) != nullptr;
  // without_looks turns the peek cache off, so the existence and size checks open the files
  // themselves.
  in.peeks = a->without_looks ? nullptr : &peeks;
  in.depth = a->depth;
  in.flags = a->flags;
  in.playback_num = a->rates[0];
  in.playback_den = a->rates[1];
  const bool opened = probe(g, &in) == INPUT_PROBE_OPENED;
  // A list's size is the sum of its entries'.
  if (opened && g->type != GFILE_TYPE_LIST) g->file_size = GFileProbeSize(&in, g->name);
  GFileTailArgs tail{a->x_offset, a->y_offset, a->window_width, a->window_height, a->first_frame,
                     a->last_frame, a->flags};
  // A record whose probes failed, or whose common tail fails, is closed here, so the caller gets
  // either a record that passed the tail or null.
  if (!opened || !GFileCommonTail(g, &tail)) {
    GFileClose(g);
    return nullptr;
  }
  return g;
}

GFile *GFileOpen(const char *name, uint32_t flags, int32_t playback_num, int32_t playback_den,
                 int32_t output_num, int32_t output_den, int32_t width, int32_t height,
                 int32_t x_offset, int32_t y_offset, int32_t window_width, int32_t window_height,
                 int32_t first_frame, int32_t last_frame, uint32_t interval, uint32_t first_colour,
                 uint32_t colour_count, int32_t reserved_colours, uint32_t static_colour_mode,
                 uint32_t dither_mode, const char *palette_file, const char *status_text,
                 MessageCallback callback) {
  // The loose arguments are packed in GFileOpenArgs order. Depth starts at 0 and peeks stay on.
  const GFileOpenArgs a = {name,          flags,
                           {playback_num, playback_den, output_num, output_den},
                           width,         height,
                           x_offset,      y_offset,
                           window_width,  window_height,
                           first_frame,   last_frame,
                           interval,      first_colour,
                           colour_count,  reserved_colours,
                           static_colour_mode, dither_mode,
                           palette_file,  status_text,
                           callback,      0,
                           false};
  return GFileOpenWith(&a);
}
