// List files and numbered sequences of sound files: the entries one by one, the length of the
// whole list at open, and reading the members one after another.
#include <algorithm>
#include <cstring>

#include "media/message.h"
#include "media/input/file_peek.h"
#include "media/sound/list_line.h"
#include "media/sound/sfile_internal.h"
#include "util/olmfile.h"
#include "util/text_shared.h"

namespace {

constexpr uint32_t kLineSize = 1024;
// Lists that contain lists stop here, so a list that names itself cannot recurse without end.
constexpr int kMaxDepth = 8;
// Number ranges up to this long try every number; longer ones only those that name a file,
// found in one listing of the folder: each number tried is an open under up to six names, and
// a folder of a few thousand entries is listed in about the time of a hundred failed opens.
constexpr uint32_t kTryEachUpTo = 8;

// Whether name is that of a list around the open of a member of outer (outer itself among
// them): a list that names one of them (itself, or a list around it) is refused, so that a list
// naming itself many times does not open its members many times over at every level.
bool names_an_open_list(const SFile *outer, const char *name) {
  for (const SFile *o = outer; o; o = o->outer)
    if (std::strcmp(o->name, name) == 0) return true;
  return false;
}

// The lists opened or read around the reading of a list's members: the list's own read and the
// reads of the lists it is a member of.
uint32_t read_depth(const SFile *s) {
  uint32_t depth = 1;
  for (const SFile *o = s->outer; o; o = o->outer) ++depth;
  return depth;
}

// Sets up the numbers of a line holding '?': "*first-last" after the first '?', else the /S
// and /E values.
void start_pattern(SFile *s, char *line, int32_t start, int32_t end) {
  uint32_t first = uint32_t(std::max(start, 0)), last = uint32_t(std::max(end, 0));
  if (char *star = std::strchr(std::strchr(line, '?'), '*')) {
    const char *p = star + 1;
    first = last = ListReadNumber(&p);
    if (*p == '-') {
      ++p;
      last = ListReadNumber(&p);
    }
    *star = 0;
    Trim(line);
  }
  line[SFILE_NAME_SIZE - 1] = 0;
  std::strcpy(s->number_pattern, line);
  s->next_number = first;
  s->end_number = last ? last + 1 : 0;
  // A pattern whose '?' all lie past the part kept names the same file for every number: it
  // is that one name, once, instead of once for each of up to a billion numbers.
  if (!std::strchr(s->number_pattern, '?') && s->end_number > first) s->end_number = first + 1;
  // The first number is tried as it stands; of a long range after it, only the numbers whose
  // names the folder holds.
  SFileDropNumbers(s);
  if (s->end_number > first && s->end_number - first > kTryEachUpTo)
    s->numbers = SFileFindNumbers(s->number_pattern, first + 1, s->end_number);
}

void numbered(char *entry, SFile *s) {
  char name[OLM_PATH_SIZE];
  InsertFrameNumber(name, s->number_pattern, s->next_number++);
  name[SFILE_ENTRY_SIZE - 1] = 0;
  std::strcpy(entry, name);
}

// The running range's next name into entry; false when the range is done.
bool next_numbered(char *entry, SFile *s) {
  if (s->numbers) s->next_number = SFileNextNumber(s->numbers, s->next_number, s->end_number);
  if (s->next_number >= s->end_number) return false;
  numbered(entry, s);
  return true;
}

// Opens a member of s with the looks at files that the list's open, or the read call through it,
// has taken so far: nothing changes the files in between, and a list names the same missing
// files again and again (each without an extension is tried under every probe's).  depth: the
// lists opened or read around this one's call, itself among them.  length_only: the member is
// opened for its length (SFileOpenContext).
SFile *open_member(const SFile *s, uint32_t depth, const char *entry, int32_t start, int32_t end,
                   uint32_t rate, uint32_t bits, uint32_t channels, FilePeeks *peeks,
                   bool length_only) {
  if (depth >= kMaxDepth) return nullptr;
  SFileOpenContext context;
  context.peeks = peeks;
  context.length_only = length_only;
  context.outer = s;
  context.depth = depth + 1;
  // Negated as 32-bit values: a /S or /E of 2147483648 wraps to the lowest number, which stays
  // itself and so gives its magnitude in milliseconds.
  return SFileOpenIn(context, entry, rate, bits, channels, int32_t(0u - uint32_t(start)),
                     int32_t(0u - uint32_t(end)), 0, 0, 0, 0, nullptr);
}

// The further plays still due of the entry just delivered (its /L value less the plays so far).
// Every play of an entry opens the same file with the same cut, so the length of one play stands
// for all of them and a member that gives nothing gives nothing each time: callers take the
// plays at once instead of opening the member again and again (a damaged /L can ask for two
// billion).
uint32_t further_plays(const SFile *s) {
  return s->repeat_count > 0 && s->remembered_entry[0] ? uint32_t(s->repeat_count) : 0;
}

// Counts n of those plays as done.
void take_plays(SFile *s, uint32_t n) { s->repeat_count -= int32_t(n); }

// Reads and throws away the first bytes of a member.
void discard(SFile *m, uint64_t bytes) {
  uint8_t scratch[16384];
  const uint32_t chunk = sizeof scratch - sizeof scratch % m->output_bytes_per_frame;
  while (bytes && !m->ended) {
    uint32_t got = SFileGet(m, scratch, uint32_t(std::min<uint64_t>(bytes, chunk)));
    if (!got) break;
    bytes -= got;
  }
}

// The list's member that has just ended, taken out of the list until the next entry is known:
// reset for a further play of the same entry, else closed.
struct SpentMember {
  SFile *member = nullptr;
  void take(SFile *s) {
    drop();
    member = s->member;
    s->member = nullptr;
  }
  SFile *replay() {
    SFile *m = member;
    member = nullptr;
    SFileReset(m);
    return m;
  }
  void drop() {
    SFileClose(member);
    member = nullptr;
  }
  ~SpentMember() { drop(); }
};

}  // namespace

int SFileNextListEntry(char *entry, SFile *s, int32_t *start, int32_t *end) {
  entry[0] = 0;
  *start = *end = 0;
  int32_t repeats = s->repeat_count;
  if (repeats >= 0) s->repeat_count = repeats - 1;
  if (repeats > 0 && s->remembered_entry[0]) {
    std::strcpy(entry, s->remembered_entry);
    *start = s->remembered_start;
    *end = s->remembered_end;
    return 1;
  }
  for (;;) {
    if (s->next_number < s->end_number && next_numbered(entry, s)) return 1;
    char line[kLineSize];
    int32_t plays = 0;
    if (s->list_file) {
      if (!ListReadLine(s->list_file, line, sizeof line)) {
        OLMFileSetPos(s->list_file, 0);
        return 0;
      }
      ListQuotePaths(line, sizeof line);
      // Switches start with '/'.
      if (std::strchr(line, '/')) {
        *start = GetSwitchNum(line, 'S', 0);
        *end = GetSwitchNum(line, 'E', 0);
        plays = GetSwitchNum(line, 'L', 0);
      }
      ListDropQuotes(line);
    } else {
      // The source's own name is a name, not a command text: no switches are read from it.
      // Its second visit ends the pass, so the sequence starts again on the following call.
      if (s->number_pattern[0]) {
        s->number_pattern[0] = 0;
        s->next_number = s->end_number = 0;
        SFileDropNumbers(s);
        return 0;
      }
      std::strcpy(line, s->name);
    }
    Trim(line);
    // In 32 bits: /L2147483648 wraps to the lowest number, one less than which is 2^31 - 1.
    s->repeat_count = int32_t(uint32_t(plays) - 1u);
    if (line[0] == '#') {
      line[0] = 0;
      s->repeat_count = 0;
    }
    if (std::strchr(line, '?')) {
      s->repeat_count = 0;
      start_pattern(s, line, *start, *end);
      *start = *end = 0;
      numbered(entry, s);
      return 1;
    }
    if (!line[0]) {
      if (s->list_file) continue;
      return 0;
    }
    line[SFILE_ENTRY_SIZE - 1] = 0;
    std::strcpy(entry, line);
    s->remembered_entry[0] = 0;
    if (s->repeat_count > 0) {
      std::strcpy(s->remembered_entry, entry);
      s->remembered_start = *start;
      s->remembered_end = *end;
    }
    return 0;
  }
}

uint64_t SFileOutputLength(const SFile *m) {
  unsigned __int128 bytes = (unsigned __int128)m->total * m->output_rate * m->output_bytes_per_frame;
  uint64_t per = uint64_t(m->source_bytes_per_frame) * m->source_rate;
  return per ? uint64_t(bytes / per) : 0;
}

void SFileListRewind(SFile *s) {
  if (s->list_file) OLMFileSetPos(s->list_file, 0);
  s->next_number = s->end_number = 0;
  s->number_pattern[0] = 0;
  SFileDropNumbers(s);
  // Pending repeats belong to the pass that was cut short.
  s->repeat_count = -1;
  s->remembered_entry[0] = 0;
}

InputProbeResult SFileProbeList(SFile *s, const SFileProbeInput *in, SFileProbeOutput *) {
  // A list's name is tried with ".wav" added, as by the WAVE probes.
  char name[SFILE_NAME_SIZE];
  if (!InputProbeName(name, in, ".wav")) return INPUT_PROBE_NONE;
  if (!std::strchr(name, '?')) {
    const char *ext = HasExtension(name);
    if (!ext || std::strlen(ext) != 4 || CompareNoCase(ext, ".lst", 4) != 0)
      return INPUT_PROBE_NONE;
    s->list_file = OLMFileOpen(4096, name, OLMFILE_READ);
    if (!s->list_file) return INPUT_PROBE_FAILED;
  }
  if (in->depth >= kMaxDepth || names_an_open_list(s->outer, name)) return INPUT_PROBE_FAILED;
  std::strcpy(s->name, name);
  s->kind = SFILE_KIND_LIST;
  SFileSetTypeName(s, "List");
  uint32_t rate = in->rate;
  uint32_t bits = (in->bits == 8 || in->bits == 16) ? in->bits : 0;
  uint32_t channels = (in->channels == 1 || in->channels == 2) ? in->channels : 0;
  uint64_t total = 0;
  for (;;) {
    char entry[SFILE_ENTRY_SIZE];
    int32_t start, end;
    SFileNextListEntry(entry, s, &start, &end);
    if (!entry[0]) break;
    SFile *m = open_member(s, in->depth, entry, start, end, rate, bits, channels, in->peeks, true);
    const uint32_t more = further_plays(s);
    take_plays(s, more);
    if (!m) continue;
    if (!rate) rate = m->output_rate;
    if (!bits) bits = m->output_bits;
    if (!channels) channels = m->output_channels;
    unsigned __int128 bytes = (unsigned __int128)m->total * rate * bits * channels >> 3;
    // The sum wraps as the same sum of the plays one by one would.
    total += uint64_t(bytes / (uint64_t(m->source_bytes_per_frame) * m->source_rate)) * (uint64_t(more) + 1);
    SFileClose(m);
  }
  SFileListRewind(s);
  if (!total) {
    OLMMessage(in->callback, OLM_MESSAGE_ERROR, "No files in the list file.");
    return INPUT_PROBE_FAILED;
  }
  s->total = total;
  SFileSetSourceFormat(s, rate, bits, channels, nullptr);
  return INPUT_PROBE_OPENED;
}

uint32_t SFileListGet(SFile *s, uint8_t *buffer, uint32_t bytes) {
  if (bytes > s->remaining) bytes = uint32_t(s->remaining);
  if (!bytes || s->ended) return 0;
  FilePeeks peeks;
  // A member that has ended waits for the next entry: a further play of it would open the same
  // file with the same cut, and a reset delivers what a fresh open does.
  SpentMember spent;
  for (;;) {
    if (s->member && s->member->ended) spent.take(s);
    bool fresh = false;
    while (!s->member) {
      const bool replay = spent.member && further_plays(s) > 0;
      char entry[SFILE_ENTRY_SIZE];
      int32_t start, end;
      SFileNextListEntry(entry, s, &start, &end);
      if (!entry[0]) {
        s->ended = 1;
        return 0;
      }
      SFile *m = replay ? spent.replay()
                        : open_member(s, read_depth(s), entry, start, end, s->output_rate,
                                      s->output_bits, s->output_channels, &peeks, false);
      spent.drop();
      if (!m) {
        take_plays(s, further_plays(s));
        continue;
      }
      if (s->skip) {
        uint64_t length = SFileOutputLength(m);
        if (s->skip >= length) {
          // The skip covers this play and as many further ones as it holds whole.
          const uint64_t covered = length ? s->skip / length - 1 : ~uint64_t(0);
          const uint32_t more = uint32_t(std::min<uint64_t>(further_plays(s), covered));
          take_plays(s, more);
          s->skip -= length * (uint64_t(more) + 1);
          SFileClose(m);
          continue;
        }
        discard(m, s->skip - s->skip % s->output_bytes_per_frame);
        s->skip = 0;
      } else {
        fresh = true;
      }
      s->member = m;
    }
    uint32_t got = SFileGet(s->member, buffer, bytes);
    if (!got) {
      // The member had nothing more; the next one fills this call.  One that gave nothing from
      // its start gives nothing at its further plays either.
      if (fresh) take_plays(s, further_plays(s));
      spent.take(s);
      continue;
    }
    s->remaining -= std::min<uint64_t>(got, s->remaining);
    if (!s->remaining) s->ended = 1;
    return got;
  }
}
