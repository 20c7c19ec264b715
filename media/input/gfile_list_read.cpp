// Reading a list: its entries are opened one after another as members, each runs its own rate
// conversion and filter chain, and the list shows the member's frame placed in its window.
#include <cstring>

#include "decoder/zuvo_alloc.h"
#include "media/input/gfile_internal.h"

namespace {

// The next member, or null when the list gives none.  On the list's first read the frames
// before its range are passed over: whole members, then the first frames of the member the
// range starts in.
GFile *next_member(GFile *g) {
  uint32_t skip = g->first_read_done ? 0 : g->first_frame_index;
  for (int tries = 0; tries < 2;) {
    char entry[GFILE_ENTRY_SIZE];
    int32_t first, last;
    int r = GFileListNext(entry, g, &first, &last);
    if (r < 0) return nullptr;
    if (!entry[0]) {  // the list ended: it starts over
      ++tries;
      continue;
    }
    tries = 0;
    GFile *m = GFileOpenListMember(g, entry, first, last, 0);
    if (!m || skip == 0) return m;
    if (m->frame_count <= skip) {
      // The skip covers this play and as many further ones as it holds whole.
      const uint32_t more = GFileListFurtherPlays(g);
      const uint32_t covered = m->frame_count ? (skip - m->frame_count) / m->frame_count : more;
      const uint32_t passed = covered < more ? covered : more;
      g->repeat_count -= int32_t(passed);
      skip -= m->frame_count * (passed + 1);
      GFileClose(m);
      continue;
    }
    GFileClose(m);
    // The skip counts from the entry's own first frame.
    return GFileOpenListMember(g, entry, int32_t(uint32_t(first > 0 ? first : 1) + skip), last, 0);
  }
  return nullptr;
}

int read_list(GFile *g, const GFileFilters *f) {
  if (g->member && g->member->finished) {
    GFileClose(g->member);
    g->member = nullptr;
  }
  if (!g->member) g->member = next_member(g);
  GFile *m = g->member;
  if (!m) return 0;
  // The list's halving flags halve each member's frame; otherwise members come as they are.
  const uint32_t w = g->scaled_width != g->source_width && m->scaled_width > 1 ? m->scaled_width / 2
                                                                                : m->scaled_width;
  const uint32_t h = g->scaled_height != g->source_height && m->scaled_height > 1
                         ? m->scaled_height / 2
                         : m->scaled_height;
  const bool scaled = w != m->scaled_width || h != m->scaled_height;
  // A member placed differently from the one before leaves no stale pixels in the margins.
  if (GFileSetPlacement(g, w, h)) GFileClearOutput(g);
  m->crop_x = scaled ? 0 : g->crop_x;
  m->crop_y = scaled ? 0 : g->crop_y;
  // The member may decode its frame into the list's output when the list passes it on as it is;
  // into the output itself only for a list frame that is shown.
  if (!scaled && GFileChainPasses(g, &GFileNeutralFilters, w, h, w, h)) GFileOfferDirect(g, m, f);
  if (!GFileReadShown(g)) m->direct_sure = nullptr;
  const int changed = GFileNextFrame(m, f);
  m->direct_frame = m->direct_sure = nullptr;
  if (!m->line_pointer) return changed;
  g->frame_base = m->frame_base;
  g->line_pointer = m->line_pointer;
  g->source_pitch = m->source_pitch;
  g->line_depth = m->line_depth;
  g->source_palette_pointer = m->source_palette_pointer;
  g->frame_bytes = m->frame_bytes;
  if (changed) std::memcpy(g->source_palette, m->source_palette, sizeof g->source_palette);
  if (scaled || g->dither_mode != 2)
    GFileFilterChain(g, &GFileNeutralFilters, m->scaled_width, m->scaled_height, w, h);
  return changed;
}

}  // namespace

const GFileReaderOps GFileListReader = {GFILE_TYPE_LIST, nullptr, nullptr, read_list};
