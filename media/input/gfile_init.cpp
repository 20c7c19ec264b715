// One-time start-up of the AVI library and of the image kit.  Like the rest of the generic
// input these run on one thread at a time.
#include "media/input/gfile.h"
#include "platform/avi/avi.h"
#include "platform/imagekit/kit_init.h"

namespace {
bool avi_started = false;
bool kit_started = false;
}  // namespace

void OLMAVIInit(void) {
  if (avi_started) return;
  avi_started = true;
  AVIFileInit();
}

void OLMVICInit(void) {
  if (kit_started) return;
  kit_started = true;
  imagekitinit();
}
