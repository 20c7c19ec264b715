// The sound switches of a command line.
#include "media/sound/sfile.h"
#include "util/olm_text.h"

namespace {

// Writes only through a non-null pointer, converting the switch value to the target type.
template <typename T>
void store(T *to, int32_t value) {
  if (to) *to = T(value);
}

}  // namespace

void SFileCommandLine(char *command_line, uint32_t *rate, uint32_t *bits, uint32_t *channels,
                      int32_t *start, int32_t *end, uint32_t *track, uint32_t *raw_type,
                      uint32_t *skip) {
  store(rate, GetSwitchNum(command_line, 'R', 0));
  store(channels, GetSwitchNum(command_line, 'C', 0));
  store(bits, GetSwitchNum(command_line, 'B', 0));
  store(start, GetSwitchNum(command_line, 'S', 0));
  store(end, GetSwitchNum(command_line, 'E', 0));
  store(track, GetSwitchNum(command_line, 'T', 0));
  // A /Y of 1 to 5 becomes y - 1 in the low bits with the /D rate (11025 without one) shifted up
  // by 3, and takes /K as the skip. For example, /Y4 /D22050 gives 3 + 176400 = 176403. Any other
  // /Y passes through with no skip.
  int32_t y = GetSwitchNum(command_line, 'Y', 0);
  uint32_t type = uint32_t(y);
  uint32_t skipped = 0;
  if (y >= 1 && y <= 5) {
    uint32_t d = uint32_t(GetSwitchNum(command_line, 'D', 11025));
    type = uint32_t(y - 1) + (d << 3);
    skipped = uint32_t(GetSwitchNum(command_line, 'K', 0));
  }
  store(raw_type, int32_t(type));
  store(skip, int32_t(skipped));
}
