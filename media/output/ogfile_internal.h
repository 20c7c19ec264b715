// What the output kinds share: the record with its private tail, messages, and the calls of
// each kind (FLIC in ogfile.cpp, stills in ogfile_still.cpp, AVI in ogfile_avi.cpp).
#ifndef ZUVO_MEDIA_OUTPUT_OGFILE_INTERNAL_H
#define ZUVO_MEDIA_OUTPUT_OGFILE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "media/output/ogfile.h"

namespace ogfile {

// Room for an output name with ".flc" or ".tmp" after it.
constexpr size_t kFileNameSize = OGFILE_NAME_SIZE + 8;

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
  uint32_t stills_failed;            // stills: images that could not be written
  // Every file is written under a temporary name beside it, held while it is written, and
  // moved over the output once complete: FLIC and AVI at the close, each still after its put.
  char temp_name[kFileNameSize];
  OLMFile *temp;                     // the held temporary file, or null
};

inline Output *output(OGFile *o) { return reinterpret_cast<Output *>(o); }

// Sends text to the callback when there is one.
void message(const OGFile *o, int kind, const char *text);
// The overwrite question for name, unless the flags say to overwrite; a refusal is reported
// with kind 3.  True to go ahead.
bool may_write(const Output *o, const char *name);
// Copies text into dest (size bytes); false, leaving dest empty, when it does not fit.
bool copy_fitting(char *dest, size_t size, const char *text);
// Creates and holds the temporary file of output in temp (buffer: the file's buffer size);
// false after telling the callback (kind 2) that another writer holds it, or failure_text.
bool hold_temp(Output *o, const char *output, int32_t buffer, const char *failure_text);
// Moves the held temporary file over output when written is true and it reaches the disk
// (waited for unless synced is false), else deletes it, leaving the output as it was; false
// after telling the callback (kind 2) that output could not be written.
bool finish_temp(Output *o, const char *output, bool written, bool synced = true);
// Deletes the held temporary file, if any.
void discard_temp(Output *o);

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
