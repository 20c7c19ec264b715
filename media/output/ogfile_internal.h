// What the output kinds share: the record with its private tail, messages, and the calls of
// each kind (FLIC in ogfile.cpp, stills in ogfile_still.cpp, AVI in ogfile_avi.cpp).
#ifndef ZUVO_MEDIA_OUTPUT_OGFILE_INTERNAL_H
#define ZUVO_MEDIA_OUTPUT_OGFILE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "media/output/ogfile.h"

namespace ogfile {

// The public record and what only this module reads.  Allocated with utilmalloc and zeroed.
struct Output {
  OGFile pub;
  uint32_t flags;                    // OGFileCreate's flags
  char extension[OGFILE_NAME_SIZE];  // as the caller wrote it, the '.' included
  char prefix[OGFILE_NAME_SIZE];     // stills: the name before the number
  uint32_t digits;                   // stills: the number's least width, 0 for none
  uint8_t *flic_rows;                // FLIC: one frame of packed rows
  int32_t flic_width;                // FLIC: the width rounded up to a multiple of 4
  uint32_t sound_tried;              // AVI: the sound track was asked for once
};

inline Output *output(OGFile *o) { return reinterpret_cast<Output *>(o); }

// Sends text to the callback when there is one.
void message(const OGFile *o, int kind, const char *text);
// The overwrite question for name, unless the flags say to overwrite; a refusal is reported
// with kind 3.  True to go ahead.
bool may_write(const Output *o, const char *name);
// Copies text into dest (size bytes); false, leaving dest empty, when it does not fit.
bool copy_fitting(char *dest, size_t size, const char *text);

bool still_create(Output *o);
void still_put(Output *o, const uint8_t *pixels, const uint8_t *palette);
uint64_t still_close(Output *o);

bool avi_create(Output *o, void *parent);
void avi_put(Output *o, const uint8_t *pixels, const uint8_t *palette);
uint32_t avi_sound_amount(Output *o, uint32_t rate, uint32_t bits, uint32_t channels);
void avi_sound(Output *o, const void *buffer, uint32_t bytes);
uint64_t avi_close(Output *o);

}  // namespace ogfile

#endif
