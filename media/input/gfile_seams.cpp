// Readers that are not part of this build yet.  Their probes find nothing, so probing goes
// on with the next kind; each is replaced here by its reader's own file when it lands.
#include "media/input/gfile_internal.h"

const GFileReaderOps GFileQuickTimeReader = {GFILE_TYPE_QUICKTIME, nullptr, nullptr, nullptr};
const GFileReaderOps GFileRlaReader = {GFILE_TYPE_RLA, nullptr, nullptr, nullptr};

GFileProbeResult GFileProbeRla(GFile *, const GFileProbeInput *) { return GFILE_PROBE_NONE; }
GFileProbeResult GFileProbeQuickTimeAlpha(GFile *, const GFileProbeInput *) { return GFILE_PROBE_NONE; }
GFileProbeResult GFileProbeQuickTime(GFile *, const GFileProbeInput *) { return GFILE_PROBE_NONE; }
