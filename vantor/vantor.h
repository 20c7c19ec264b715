/* The Vantor library: olmutil's reader of Vantor movies (not exported).
 *
 * Open a movie by name, by file descriptor (read from its current position: a movie inside a
 * larger file) or from a memory image of known length.  Opening reads the header, the frame
 * tables and the trees, and leaves frame 1 read and parsed.  Then, per frame: VantProcessFrame
 * draws it into the destination set with VantSetDestination, VantReadTrackSound hands out its
 * sound per track, VantAdvanceFrame moves on (after the last frame it wraps: to the ring frame
 * and then frame 2 when the movie has one, else to frame 1 with the palette back at zeros).
 * VantGotoFrame moves to any frame; VantClose frees everything.
 *
 * Callers read these fields directly: header.width, header.height (shown rows: twice the stored
 * rows for an interlaced or doubled movie), header.frame_count, header.frame_rate,
 * header.track_formats, new_palette, palette, current_frame, current_frame_size, read_failed.
 *
 * Damage is reported through return values: an invalid file fails the open (VantLastError tells
 * why); a frame whose data is damaged or missing (a truncated file) makes VantProcessFrame return
 * -1 and gives no sound, while every frame that lies wholly inside the file still decodes.
 *
 * The decode state is per call, but a Vant handle serves one thread at a time.  Compiles as C
 * and as C++. */
#ifndef ZUVO_VANTOR_VANTOR_H
#define ZUVO_VANTOR_VANTOR_H

#include <stddef.h>
#include <stdint.h>

#include "vantor/vant_format.h"
#include "vantor/vant_frame.h"
#include "vantor/vant_trees.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ZuvoAudioDecoder;

/* Open flags. */
#define VANT_OPEN_MEMORY 0x10u          /* set by VantOpenMemory; implies whole-file mode */
#define VANT_OPEN_RATE_OVERRIDE 0x80u   /* take the library's frame-rate override (0) */
#define VANT_OPEN_READ_AHEAD 0x100u     /* fill the read ring at the end of the open */
#define VANT_OPEN_WHOLE_FILE 0x200u     /* read all frame data at open */
#define VANT_OPEN_NEVER_SKIP 0x400u
#define VANT_OPEN_SIMULATE_RATE 0x800u  /* the library's data-rate setting (0: none) */
#define VANT_OPEN_HANDLE 0x1000u        /* set by VantOpenHandle */
#define VANT_TRACK_BIT(t) (0x2000u << (t)) /* track t, 0..6 */
#define VANT_TRACK_BITS 0xFE000u
#define VANT_OPEN_INTERLACED 0x100000u  /* force the line mode */
#define VANT_OPEN_DOUBLED 0x200000u
#define VANT_OPEN_PLAIN_ROWS 0x300000u
#define VANT_OPEN_LINE_MASK 0x300000u

/* VantSetDestination flags. */
#define VANT_DEST_BOTTOM_UP 1u
#define VANT_DEST_555 0x80000000u
#define VANT_DEST_565 0xC0000000u
#define VANT_DEST_PIXEL_MASK 0xC0000000u

/* Results of VantProcessFrame. */
#define VANT_FRAME_DRAWN 0
#define VANT_FRAME_SKIPPED 1
#define VANT_FRAME_DAMAGED (-1)

/* The ring through which frame data is read in ring mode (all 0 otherwise). */
typedef struct VantReadRing {
  uint8_t *base;        /* size + 4096 bytes: a 4096-byte read at the end may run past size */
  uint32_t size;        /* K, a multiple of 4096 */
  uint32_t end;         /* where the data wraps: size, or up to 4096 beyond */
  uint32_t read, write; /* positions from base */
  uint32_t held;        /* bytes held */
  uint64_t file_offset; /* file offset of the read position */
} VantReadRing;

typedef struct Vant {
  VantHeader header;           /* as read; height doubled for interlaced or doubled rows */
  uint32_t new_palette;        /* 1 when the current frame's palette chunk is new */
  uint8_t palette[768];        /* red, green, blue per entry */
  uint32_t spare;
  uint32_t current_frame;      /* 0-based index of the current stored frame */
  uint32_t current_frame_size; /* bytes of the current frame */
  uint32_t video_offset;       /* offset of the video bit stream within the current frame */
  uint32_t flags;              /* the stored open flags */
  uint32_t dest_left, dest_top;
  uint32_t largest_frame;      /* largest frame size table entry */
  uint32_t busiest_second;     /* largest sum of frame sizes over one second of frames */
  uint32_t busiest_second_start; /* 1-based first frame of that second */
  uint32_t read_failed;        /* 1 once a read delivered less than the file should hold */
  int file;                    /* descriptor, or -1 when none is open */
  uint64_t frame_buffer_size;  /* bytes of frame data held in memory */
  VantTrees *trees;
  VantDest *dest;
  uint32_t dest_size;
  uint32_t palette_changed;    /* 1 once a palette chunk was applied */
  uint16_t *colour_table;      /* the destination's 16-bit colours, or null */
  uint64_t frame_data_offset;  /* file offset of the first frame */
  uint8_t *frame_buffer;       /* the current frame (ring mode), all frame data (whole-file
                                  mode), or the frame data inside the memory image */
  const uint8_t *current_frame_data;
  int32_t palette_frame;       /* index of the frame whose new palette was last processed */
  uint32_t *frame_sizes;       /* N table entries, as stored */
  uint8_t *frame_types;        /* N type bytes */
  const uint8_t *frame_start;
  const uint8_t *track_chunks[7]; /* the current frame's sound chunk of each track, or null */
  const uint8_t *video_data;   /* the current frame's video bit stream */
  uint32_t decoded;            /* 1 once a frame was drawn into the destination */
  uint32_t frame_period;       /* 1/100000 s */
  struct ZuvoAudioDecoder *track_decoders[7]; /* made by VantReadTrackSound */
  int32_t first_playing_track; /* always -1: no sound output plays tracks here */
  VantReadRing ring;
  /* kept by this reader besides the fields above */
  uint64_t start_offset;       /* file offset of the movie's first byte */
  uint64_t file_bytes;         /* bytes of the movie from its start as far as the file goes */
  uint64_t *frame_offsets;     /* N + 1: offset of every frame within the frame data */
  uint64_t valid_bytes;        /* whole-file and memory modes: frame data bytes present */
  uint32_t stored_frames;      /* N */
  uint32_t stored_height;
  uint32_t own_file;           /* 1 when the library opened the file itself */
  uint32_t frame_ok;           /* 1 when the current frame's data is complete and walks */
  uint32_t video_bytes;
  uint32_t track_bytes[7];     /* length of each track chunk, its length word included */
  uint32_t track_next[7];      /* the frame a track's codec decoder expects next */
  const uint8_t *image;        /* the memory image, or null */
} Vant;

/* Opening.  io_size is the read buffer in bytes, -1 to let the library choose (other negative
 * values count as 0).  Null on failure; VantLastError() tells why. */
Vant *VantOpen(const char *name, uint32_t flags, int32_t io_size);
Vant *VantOpenHandle(int fd, uint32_t flags, int32_t io_size);
Vant *VantOpenMemory(const void *image, uint64_t length, uint32_t flags, int32_t io_size);

/* The reason the last open on this thread failed. */
const char *VantLastError(void);

/* Nonzero when the profile's Vantor Debug setting has the library write its debug texts (each
 * open's name and failure among them) to standard error. */
int VantDebugging(void);

/* Frees everything the handle holds; closes the file unless the caller gave it.  Returns 0. */
int VantClose(Vant *v);

/* Where VantProcessFrame draws: column left and row top of a buffer of `rows` rows of pitch
 * bytes.  Flags: VANT_DEST_BOTTOM_UP, and VANT_DEST_555 or VANT_DEST_565 for 16-bit pixels (8-bit
 * palette indices otherwise).  The frame (width x shown height) must lie inside the buffer.
 * Returns 1 when the destination is set; 0 when the buffer is null (the destination is
 * released) or the request is refused (then no destination is left either). */
int VantSetDestination(Vant *v, uint32_t left, uint32_t top, uint32_t pitch, uint32_t rows, void *buffer,
                       uint32_t flags);

/* Draws the current frame into the destination, if one is set.  VANT_FRAME_DRAWN (also with no
 * destination), or VANT_FRAME_DAMAGED when the frame's data is damaged or missing (drawn as far
 * as it decodes).  No frame is ever skipped: no sound output plays tracks here. */
int VantProcessFrame(Vant *v);

/* Moves to the next stored frame, reads and parses it.  0, or -1 when the new frame's data is
 * damaged or could not be read. */
int VantAdvanceFrame(Vant *v);

/* Moves to frame `number` (1-based; 0 counts as 1).  0, or -1 when the number lies outside 1 ..
 * frame count (nothing changes) or the frame's data is damaged or could not be read. */
int VantGotoFrame(Vant *v, uint32_t number);

/* Copies or decodes the current frame's sound of the track whose bit (VANT_TRACK_BIT(t); the
 * lowest bit set counts) is given into buffer, at most capacity bytes.  Returns the bytes
 * written: 0 without a chunk for the track, for a damaged frame or chunk, or an unpacked size
 * of 0 or 0xFFFFFFFF. */
uint32_t VantReadTrackSound(Vant *v, void *buffer, uint32_t capacity, uint32_t track_bit);

/* The capacity VantReadTrackSound needs for the current frame's chunk of the track: its
 * samples, and for the sound codec the whole last decoded frame. */
uint32_t VantTrackSoundSize(Vant *v, uint32_t track_bit);

#ifdef __cplusplus
}
#endif

#endif
