/* The frame cursor: entering, advancing and going to frames, parsing them, drawing them into
 * the destination. */
#include <cstring>

#include "vantor/vant_internal.h"

namespace vant {

namespace {

/* Makes index the current frame, wrapping past the end of the movie: after the last frame comes
 * the ring frame and then frame 2 when the movie has one, else frame 1.  Frame 1 always starts
 * from an all-zero palette. */
void enter_frame(Vant *v, uint32_t index) {
  // Moves the frame cursor and draws frames. enter_frame wraps an index and clears the palette at
  // index 0, then load_frame makes the data available and parse_frame splits it into palette,
  // sound chunks and video. VantAdvanceFrame and VantGotoFrame only move the cursor.
  // VantProcessFrame then draws the parsed video into the destination that VantSetDestination
  // built, first refreshing the 16-bit colours when the palette changed. Numbers given by callers
  // count from 1, while current_frame counts from 0.
  const uint32_t count = v->header.frame_count;
  const bool ring = (v->header.flags & VANT_FLAG_RING) != 0;
  // With 10 frames and a ring flag, index 10 is the ring frame and index 11 wraps to 1; without
  // the flag, index 10 wraps to 0.
  if (index > count || (index == count && !ring)) index = ring ? 1 : 0;
  if (index == 0) {
    std::memset(v->palette, 0, sizeof v->palette);
    v->spare = 0;
  }
  v->current_frame = index;
  load_frame(v);
  parse_frame(v);
}

}  // namespace

void parse_frame(Vant *v) {
  // Everything is cleared first, so a damaged or unloaded frame leaves no stale chunk or video
  // pointers.
  std::memset(v->track_chunks, 0, sizeof v->track_chunks);
  std::memset(v->track_bytes, 0, sizeof v->track_bytes);
  v->video_data = nullptr;
  v->video_bytes = 0;
  v->video_offset = 0;
  v->new_palette = 0;
  v->frame_start = v->current_frame_data;
  if (!v->frame_ok) return;
  VantFrameParts parts;
  const uint32_t k = v->current_frame;
  // A failed walk marks the frame damaged, but the parts found before the damage are still
  // returned.
  if (VantWalkFrame(v->current_frame_data, v->current_frame_size, v->frame_types[k], &parts) != 0) v->frame_ok = 0;
  if (parts.palette) {
    VantApplyPaletteChunk(v->palette, parts.palette, parts.palette_bytes);
    // new_palette is set only when this frame is not the one VantProcessFrame last recorded in
    // palette_frame.
    v->new_palette = int32_t(k) != v->palette_frame;
    // This tells VantProcessFrame to rebuild the 16-bit colours.
    v->palette_changed = 1;
  }
  // A damaged frame keeps its palette change but exposes no sound chunks or video.
  if (!v->frame_ok) return;
  for (uint32_t t = 0; t < VANT_TRACKS; t++) {
    v->track_chunks[t] = parts.track_chunks[t];
    v->track_bytes[t] = parts.track_bytes[t];
  }
  v->video_data = parts.video;
  v->video_bytes = parts.video_bytes;
  v->video_offset = uint32_t(parts.video - v->current_frame_data);
}

}  // namespace vant

using namespace vant;

int VantAdvanceFrame(Vant *v) {
  if (!v) return 0;
  enter_frame(v, v->current_frame + 1);
  return v->frame_ok ? 0 : -1;
}

int VantGotoFrame(Vant *v, uint32_t number) {
  if (!v) return 0;
  if (number > v->header.frame_count) return -1;
  // Numbers 0 and 1 both select index 0.
  const uint32_t index = number ? number - 1 : 0;
  // Going to the current frame again neither reloads nor reparses it, so its palette is not
  // applied twice.
  if (index != v->current_frame) enter_frame(v, index);
  return v->frame_ok ? 0 : -1;
}

int VantProcessFrame(Vant *v) {
  if (!v) return 0;
  // palette_frame is recorded before the damage check, so even a damaged frame updates it.
  if (v->new_palette) v->palette_frame = int32_t(v->current_frame);
  if (!v->frame_ok) return VANT_FRAME_DAMAGED;
  if (!v->dest) return VANT_FRAME_DRAWN;
  if ((v->dest->mode & VANT_MODE_16BIT) && v->palette_changed) {
    if (v->dest->mode & VANT_MODE_565) VantPalTo565(v->dest->colours, v->palette);
    else VantPalTo555(v->dest->colours, v->palette);
  }
  // The result only says whether the stream decoded cleanly; the frame is drawn as far as it got
  // either way.
  const int r = VantDecodeFrame(v->video_data, v->video_bytes, v->trees, v->dest);
  v->decoded = 1;
  return r < 0 ? VANT_FRAME_DAMAGED : VANT_FRAME_DRAWN;
}

int VantSetDestination(Vant *v, uint32_t left, uint32_t top, uint32_t pitch, uint32_t rows, void *buffer,
                       uint32_t flags) {
  if (!v) return 0;
  VantDest *old = v->dest;
  // The old descriptor is detached first, so a failure leaves the movie with no destination at
  // all.
  v->dest = nullptr;
  v->colour_table = nullptr;
  v->dest_size = 0;
  VantDest *dest = nullptr;
  const uint32_t pixels = flags & VANT_DEST_PIXEL_MASK;
  // Only the pixel bits and the bottom-up flag are allowed, and the 5-6-5 bit without the 16-bit
  // bit is rejected.
  const bool valid_flags = (flags & ~(VANT_DEST_PIXEL_MASK | VANT_DEST_BOTTOM_UP)) == 0 && pixels != 0x40000000u;
  if (buffer && valid_flags) {
    VantDestSpec spec{};
    spec.buffer = static_cast<uint8_t *>(buffer);
    spec.pitch = pitch;
    spec.rows = rows;
    spec.left = left;
    spec.top = top;
    spec.bottom_up = flags & VANT_DEST_BOTTOM_UP;
    spec.pixel_mode = pixels >> 24; /* 0, 0x80 or 0xC0 */
    spec.width = v->header.width;
    spec.stored_height = v->stored_height;
    const uint32_t line = v->header.flags & VANT_LINE_MODE_MASK;
    // Both line bits set counts as plain rows.
    spec.line_mode = line == VANT_LINE_MODE_MASK ? 0 : line;
    spec.vrx4 = v->header.signature[3] == '4';
    dest = VantDestCreate(&spec);
  }
  if (dest) {
    // Colours carry over, so a new 16-bit destination keeps the current colours without waiting
    // for a palette change.
    if (old) std::memcpy(dest->colours, old->colours, sizeof dest->colours);
    v->dest = dest;
    v->dest_size = uint32_t(sizeof(VantDest) + VantDirtySize(v->header.width, v->stored_height));
    if (dest->mode & VANT_MODE_16BIT) v->colour_table = dest->colours;
    v->dest_left = left;
    v->dest_top = top;
  }
  VantDestFree(old);
  return dest != nullptr;
}
