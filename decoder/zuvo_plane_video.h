/* The playback code's entry to plane decoding: one frame's planes of an open movie. */
#ifndef ZUVO_DECODER_PLANE_VIDEO_H
#define ZUVO_DECODER_PLANE_VIDEO_H

#include <stdint.h>

#include "decoder/zuvo_video.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the planes of the current frame record (video->frame_data, video->frame_bytes),
 * whose plane data starts `planeOffset` bytes in (behind the sound packets), into the plane set
 * that is not current, with the current set as the reference; marks video->change_map (which
 * the caller cleared) and stores the count of unchanged areas in *unchanged.  The caller makes
 * the other set current afterwards.  Returns a ZuvoPlaneStatus (0 = well formed). */
int ZuvoDecodeVideoPlanes(ZuvoVideo *video, uint32_t planeOffset, uint32_t *unchanged);

#ifdef __cplusplus
}
#endif

#endif
