// The FLIC writer over a file that its caller opened and finishes, for an output written under
// a temporary name (OLMOFlicCreate and OLMOFlicClose open and close the file by name).
#ifndef ZUVO_MEDIA_OUTPUT_OFLIC_FILE_H
#define ZUVO_MEDIA_OUTPUT_OFLIC_FILE_H

#include <cstdint>

#include "media/output/oflic.h"

namespace oflic {

constexpr int32_t kFileBuffer = 64000;  // the writer's file buffer

// OLMOFlicCreate's writer over file, an empty file in writing mode, which it takes over; null,
// leaving the file to the caller, when the size is refused or there is no memory.
OFlicFile *create_on(OLMFile *file, int32_t width, int32_t height, int32_t period);
// OLMOFlicClose without the closing: appends the ring frame, completes the header, frees the
// writer and hands back its file, with the file's size in *size.  Null for a writer without
// a file.
OLMFile *finish(OFlicFile *flic, uint32_t *size);

}  // namespace oflic

#endif
