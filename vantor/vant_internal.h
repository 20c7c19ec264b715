/* Internals shared by the files of the Vantor library. */
#ifndef ZUVO_VANTOR_INTERNAL_H
#define ZUVO_VANTOR_INTERNAL_H

#include <cstdint>

#include "vantor/vantor.h"

namespace vant {

constexpr uint32_t kPiece = 4096;    /* file reads start on multiples of this */
constexpr uint32_t kDirect = 16384;  /* largest direct read */
constexpr uint32_t kSlack = 8;       /* readable bytes kept after a frame */

inline bool whole_file(const Vant *v) { return (v->flags & VANT_OPEN_WHOLE_FILE) != 0; }

/* Reads from the file at its position; bytes delivered (0 on an error). */
uint64_t file_read(Vant *v, void *dest, uint64_t count);

/* Ring mode: count bytes from the ring's read position, refilling from the file in aligned
 * pieces.  Returns the bytes delivered; sets read_failed when the file ends first. */
uint32_t ring_read(Vant *v, uint8_t *dest, uint32_t count);
/* Ring mode: puts the read position at file offset target, keeping what the ring holds when
 * target lies inside it. */
void ring_seek(Vant *v, uint64_t target);
/* Ring mode: one 4096-byte read ahead when the ring has room and frames remain; bytes read. */
uint32_t ring_read_ahead(Vant *v);

/* Makes the current frame's data available (reading it in ring mode); sets frame_ok. */
void load_frame(Vant *v);
/* Parses the current frame (wrapping at the end of the movie): chunks and palette. */
void parse_frame(Vant *v);

/* Writes a debug text when the "Debug" setting asks for it. */
void debug_text(const char *text);
/* Forgets the setting, so that the next open reads it again (tests). */
void debug_reset();

}  // namespace vant

#endif
