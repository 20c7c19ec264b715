/* The compressor's and the sound-track mixer's texts about their temporary file (the file
 * itself: util/olmfile_temp.h).  Internal to zuvomake (C++). */
#ifndef ZUVO_COMPRESSOR_TEMPFILE_H
#define ZUVO_COMPRESSOR_TEMPFILE_H

#include "util/olmfile_temp.h"

/* Texts for the callers' error calls; the second takes the output and the temporary name. */
extern const char kZuvoTempHeldText[];
extern const char kZuvoTempNotReplacedFormat[];

#endif
