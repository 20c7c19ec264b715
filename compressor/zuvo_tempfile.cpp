/*
 * Defines the compressor's fixed messages for a busy or unreplaceable output file.
 */
#include "compressor/zuvo_tempfile.h"

const char kZuvoTempHeldText[] =
    "Another program is writing this Zuvo output file right now (its temporary file is in use).";
const char kZuvoTempNotReplacedFormat[] = "Zuvo couldn't overwrite, '%s', so the new Zuvo file is called: '%s'.";
