/* Opens arbitrary bytes as a Zuvo movie, from memory and through the read-ahead reader on a
 * descriptor, and fetches and walks every frame record.
 * Seeds (fuzz/seeds/fuzz_container/) were written with tests/support/zuvo_container_writer:
 * versions f and i, with and without tracks, alpha and grey; cut_tracks_grey_i is
 * tracks_grey_i cut short inside its second frame record (it opens with one frame). */
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "decoder/zuvo_plane_video.h"
#include "decoder/zuvo_video.h"
#include "fuzz/fuzz_memfile.h"

namespace {

void walk_all(ZuvoVideo *v) {
  uint32_t packets[2 * 8];
  for (uint32_t k = 1; k <= v->frame_count; k++) {
    ZuvoFetchNextFrame(v);
    ZuvoFrameParts parts;
    if (ZuvoFrameWalk(v->frame_data, v->frame_bytes, v->track_count, v->header_flags,
                      !(v->flags & ZUVO_OPEN_NO_Y_LENGTH), &parts, packets, 8)) {
      /* Decode the frame's planes too, as playback does. */
      uint32_t unchanged;
      for (uint32_t i = 0; i < v->change_size; i++) v->change_map[i] = 0;
      ZuvoDecodeVideoPlanes(v, parts.plane_offset, &unchanged);
      v->plane_set ^= 1;
    }
    if (v->reader.IdleFill && (k & 3) == 0) v->reader.IdleFill(&v->reader);
  }
  ZuvoFetchFrameData(v, v->frame_count / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ZuvoSettingsReset();
  uint32_t flags = size ? uint32_t(data[size - 1] & 0x7) << 28 | ZUVO_OPEN_ALPHA : 0;
  if (ZuvoVideo *v = ZuvoOpenMemory(data, size, flags)) {
    walk_all(v);
    ZuvoClose(v);
  }
  static FuzzFolder folder("fuzz_container_");
  static FuzzMemFile input(folder, "in.zuv");
  if (!input.Replace(data, size) || lseek(input.fd(), 0, SEEK_SET) != 0) return 0;
  ZuvoSetReadBufferSize(16384);
  if (ZuvoVideo *v = ZuvoOpenHandle(input.fd(), flags | ZUVO_OPEN_BUFFER_SIZE)) {
    walk_all(v);
    ZuvoClose(v);
  }
  return 0;
}
