// Helpers of the generic input tests: a callback that records every message, and GFileOpen
// with neutral arguments except those a test names.
#ifndef ZUVO_TESTS_MEDIA_GFILE_TEST_UTIL_H
#define ZUVO_TESTS_MEDIA_GFILE_TEST_UTIL_H

#include <memory>
#include <string>
#include <vector>

#include "media/input/gfile.h"

namespace gfiletest {

struct Message {
  std::string text;
  int kind;
};

inline std::vector<Message> &Log() {
  static std::vector<Message> log;
  return log;
}

inline int Record(const char *text, int kind) {
  Log().push_back({text ? text : "", kind});
  return 0;
}

// The texts of the messages of one kind, in order.
inline std::vector<std::string> Texts(int kind) {
  std::vector<std::string> out;
  for (const Message &m : Log())
    if (m.kind == kind) out.push_back(m.text);
  return out;
}

struct Args {
  uint32_t flags = 0;
  int32_t playback_num = 0, playback_den = 0, output_num = 0, output_den = 0;
  int32_t width = 0, height = 0, x = 0, y = 0, window_width = 0, window_height = 0;
  int32_t first = 0, last = 0;
  uint32_t interval = 0, first_colour = 0, colour_count = 256;
  int32_t reserved = 0;
  uint32_t static_mode = 0, dither = 0;
  const char *palette_file = nullptr;
  const char *status = nullptr;
};

struct Closer {
  void operator()(GFile *g) const { GFileClose(g); }
};
using GFilePtr = std::unique_ptr<GFile, Closer>;

// Opens with the recording callback after clearing the log.
inline GFilePtr Open(const std::string &name, const Args &a = {}) {
  Log().clear();
  return GFilePtr(GFileOpen(name.c_str(), a.flags, a.playback_num, a.playback_den, a.output_num,
                            a.output_den, a.width, a.height, a.x, a.y, a.window_width,
                            a.window_height, a.first, a.last, a.interval, a.first_colour,
                            a.colour_count, a.reserved, a.static_mode, a.dither, a.palette_file,
                            a.status, Record));
}

}  // namespace gfiletest

#endif
