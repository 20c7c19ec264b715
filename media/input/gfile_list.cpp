// List files and numbered sequences: the entries one by one (GFileListNext) and the gathering
// of a list's sizes, rates and frame counts at open.
#include <algorithm>
#include <cstring>

#include "media/message.h"
#include "media/input/gfile_internal.h"
#include "media/sound/list_line.h"
#include "util/text_shared.h"
#include "util/olmfile.h"

namespace {

constexpr uint32_t kLineSize = 1024;
// The end number of a sequence without an end: its last number is the largest, less one for
// a start number of 0.
constexpr uint32_t kOpenEnded = uint32_t(GFILE_LIST_LAST);
// The plays of one entry that the open reports one by one.
constexpr uint32_t kNoticedPlays = 1000;

// Sets up the number sequence of a line holding '?': the '*' part after the first '?' gives
// the start number s and an optional end e.  Numbers run from /S + s - 1 to /E + s - 1, the
// end lowered to e; a range whose first number exceeds its last runs downwards.
bool start_sequence(GFile *g, char *line, int64_t s_arg, int64_t e_arg, int32_t plays) {
  char *star = std::strchr(std::strchr(line, '?'), '*');
  int64_t s = 1, e = -1;
  if (star) {
    const char *p = star + 1;
    if (*p >= '0' && *p <= '9') s = ListReadNumber(&p);
    if (*p == '-' && p[1] >= '0' && p[1] <= '9') {
      ++p;
      e = ListReadNumber(&p);
    }
    *star = 0;
    Trim(line);
  }
  if (!GFileCopyName(g->number_pattern, sizeof g->number_pattern, line)) return false;
  int64_t first = std::clamp<int64_t>(s_arg + s - 1, 0, GFILE_LIST_LAST);
  int64_t last = std::clamp<int64_t>(e_arg + s - 1, 0, GFILE_LIST_LAST);
  if (e >= 0 && e < last) last = e;
  g->reverse_sum = 0;
  if (first > last) {
    std::swap(first, last);
    g->reverse_sum = uint32_t(first + last);
  }
  g->next_number = uint32_t(first);
  g->end_number = uint32_t(last) + 1;
  // The whole sequence plays again for /L; its first number is kept where a plain entry's
  // range would be.
  g->remembered_entry[0] = 0;
  g->remembered_first = g->next_number;
  g->repeat_count = plays - 1;
  return true;
}

bool sequence_running(const GFile *g) { return g->next_number < g->end_number; }

// A sequence without a given end ends at its first number that names no file.
bool open_ended(const GFile *g) { return g->end_number >= kOpenEnded && g->reverse_sum == 0; }

// The next number's name, or false when an open-ended sequence has come to a missing file.
bool next_number(char *name, GFile *g) {
  uint32_t n = g->reverse_sum ? g->reverse_sum - g->next_number : g->next_number;
  char numbered[GFILE_ENTRY_SIZE];
  InsertFrameNumber(numbered, g->number_pattern, n);
  if (open_ended(g) && !GFileExists(numbered)) {
    g->next_number = g->end_number;
    return false;
  }
  ++g->next_number;
  std::strcpy(name, numbered);
  return true;
}

}  // namespace

void GFileListRewind(GFile *g) {
  if (g->list_file) OLMFileSetPos(g->list_file, 0);
  g->next_number = 0;
  g->end_number = 0;
  g->reverse_sum = 0;
  g->repeat_count = -1;
  g->remembered_entry[0] = 0;
}

uint32_t GFileListFurtherPlays(const GFile *g) {
  return g->remembered_entry[0] && g->repeat_count > 0 ? uint32_t(g->repeat_count) : 0;
}

int GFileListNext(char *name, GFile *g, int32_t *first, int32_t *last) {
  *first = *last = 0;
  name[0] = 0;
  if (g->remembered_entry[0]) {
    int32_t r = g->repeat_count;
    if (r >= 0) g->repeat_count = r - 1;
    if (r > 0) {
      std::strcpy(name, g->remembered_entry);
      *first = int32_t(g->remembered_first);
      *last = int32_t(g->remembered_last);
      return 1;
    }
  }
  for (;;) {
    if (sequence_running(g)) {
      if (next_number(name, g)) return 1;
      continue;
    }
    if (g->end_number && g->repeat_count > 0 && !g->remembered_entry[0]) {
      --g->repeat_count;
      g->next_number = g->remembered_first;
      continue;
    }
    char line[kLineSize];
    int64_t s = 1, e = GFILE_LIST_LAST;
    int32_t plays = 0;
    if (g->list_file) {
      if (!ListReadLine(g->list_file, line, sizeof line)) {
        OLMFileSetPos(g->list_file, 0);
        return 0;
      }
      ListQuotePaths(line, sizeof line);
      s = GetSwitchNum(line, 'S', 1);
      e = GetSwitchNum(line, 'E', GFILE_LIST_LAST);
      plays = GetSwitchNum(line, 'L', 0);
      ListDropQuotes(line);
    } else {
      // The caller's own name is a name, not a command text: no switches are read from it.
      if (g->end_number) {
        g->end_number = g->next_number = 0;
        return 0;
      }
      std::strcpy(line, g->name);
    }
    Trim(line);
    g->remembered_entry[0] = 0;
    g->repeat_count = plays - 1;
    if (line[0] == '#') {
      line[0] = 0;
      g->repeat_count = 0;
    }
    if (line[0] && (s < 0 || e < 0)) {
      GFileCopyName(name, GFILE_ENTRY_SIZE, line);
      return -1;
    }
    if (std::strchr(line, '?')) {
      if (!start_sequence(g, line, s, e, plays)) {
        line[GFILE_ENTRY_SIZE - 1] = 0;
        std::strcpy(name, line);
        return -1;
      }
      continue;
    }
    if (!line[0]) {
      if (g->list_file) continue;
      return 0;
    }
    line[GFILE_ENTRY_SIZE - 1] = 0;
    std::strcpy(name, line);
    if (!(s == 1 && e == GFILE_LIST_LAST)) {
      *first = int32_t(s);
      *last = int32_t(e);
    }
    if (g->repeat_count > 0) {
      std::strcpy(g->remembered_entry, name);
      g->remembered_first = uint32_t(*first);
      g->remembered_last = uint32_t(*last);
    }
    return 0;
  }
}

GFile *GFileOpenListMember(GFile *g, const char *entry, int32_t first, int32_t last,
                           uint32_t depth) {
  const int32_t *r = g->rate_arguments;
  const GFileOpenArgs a = {entry, g->open_flags, {r[0], r[1], r[2], r[3]}, g->requested_width,
                           g->requested_height, 0, 0, 0, 0, first, last, 0x10000, 0, 256, 0, 0, 2,
                           nullptr, "", g->callback, depth, false};
  return GFileOpenWith(&a);
}

int GFileGatherList(GFile *g, uint32_t depth) {
  GFileSetType(g, 0, "List");
  uint32_t bits = 0, width = 0, height = 0;
  uint64_t frames = 0, size = 0;
  bool first_entry = true;
  for (;;) {
    char entry[GFILE_ENTRY_SIZE];
    int32_t first, last;
    if (GFileListNext(entry, g, &first, &last) < 0) {
      OLMMessage(g->callback, OLM_MESSAGE_ERROR, "Error opening: %s", entry);
      return 0;
    }
    OLMMessage(g->callback, OLM_MESSAGE_NOTICE, "Opening %s...", entry);
    if (!entry[0]) break;
    GFile *m = GFileOpenListMember(g, entry, first, last, depth + 1);
    if (!m) return 0;
    bits = std::max(bits, m->bits_per_pixel);
    width = std::max(width, m->scaled_width);
    height = std::max(height, m->scaled_height);
    if (first_entry) {
      g->source_rate_num = m->output_rate_num;
      g->source_rate_den = m->output_rate_den;
      first_entry = false;
    }
    g->has_sound |= m->has_sound;
    g->has_alpha |= m->has_alpha;
    // Every further play of the entry opens the same file with the same range: the first
    // stands for all of them, so that a damaged /L cannot make the open take hours.  Each
    // play is still reported, up to kNoticedPlays.
    const uint32_t more = GFileListFurtherPlays(g);
    g->repeat_count -= int32_t(more);
    for (uint32_t i = 1; i <= more && i < kNoticedPlays; i++)
      OLMMessage(g->callback, OLM_MESSAGE_NOTICE, "Opening %s...", entry);
    frames += uint64_t(m->output_frame_count) * (uint64_t(more) + 1);
    size += m->file_size * (uint64_t(more) + 1);
    GFileClose(m);
  }
  if (frames == 0) {
    OLMMessage(g->callback, OLM_MESSAGE_ERROR, "No files in the list file.");
    return 0;
  }
  g->type = GFILE_TYPE_LIST;
  g->field_mode = 0;
  g->bits_per_pixel = bits;
  g->source_width = width;
  g->source_height = height;
  g->frame_count = uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu));
  g->file_size = size;
  GFileListRewind(g);
  return 1;
}
