/* AVI files: our own RIFF reader and writer with the call names and meanings of the Windows
 * AVI file library, which the conversion layer calls.
 *
 * Reading: the index comes from the OpenDML super and standard indexes, else from idx1 (offsets
 * relative to the movi list or absolute, detected), else from a scan of the movi lists; a
 * damaged index falls back to the next source.  Sample numbers are absolute (they include the
 * stream's start).  The frame getter hands out a packed bottom-up DIB (header, colour entries,
 * pixels) of 8, 24 or 32 bits that stays valid until its next call: 1- and 4-bit frames are
 * expanded to 8 bits, 16-bit and bit-field frames to 24; RLE8, RLE4 and Motion JPEG are decoded
 * (forward from the key frame before a random position), palette-change chunks are applied.
 *
 * Writing: AVI 1.0 with idx1, continued as OpenDML (AVIX lists and indexes) before the first
 * RIFF list reaches 1 GB; chunks lie in the order of the write calls; the headers are written
 * when the file is released.  Video is written uncompressed (labelled 'DIB ') or as Motion JPEG,
 * which AVISaveOptions takes from the user profile in place of a codec dialog: section
 * "OLM Video Tools", value "AVICompressor" ("MJPG" for Motion JPEG, anything else uncompressed)
 * and value "AVIQuality" (1 to 100).
 *
 * Every call returns AVIERR_OK (0) or a negative AVIERR_ code, except where noted; handles are
 * reference counted as in Windows.  One thread at a time per file.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_AVI_H
#define ZUVO_PLATFORM_AVI_H

#include <stdint.h>

#include "platform/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AVIFILE *PAVIFILE;
typedef struct AVISTREAM *PAVISTREAM;
typedef struct GETFRAME *PGETFRAME;

#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED (-1)
#define AVIERR_BADFORMAT (-2)
#define AVIERR_MEMORY (-3)
#define AVIERR_FILEREAD (-4)
#define AVIERR_FILEWRITE (-5)
#define AVIERR_FILEOPEN (-6)
#define AVIERR_NODATA (-7)
#define AVIERR_BUFFERTOOSMALL (-8)
#define AVIERR_NOCOMPRESSOR (-9)
#define AVIERR_BADPARAM (-10)
#define AVIERR_READONLY (-11)

#define streamtypeVIDEO ZUVO_FOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO ZUVO_FOURCC('a', 'u', 'd', 's')

#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_CREATE 0x1000u

#define AVIIF_KEYFRAME 0x10u
#define AVIGETFRAMEF_BESTDISPLAYFMT 1
#define AVISTREAMREAD_CONVENIENT (-1)

#define AVISF_VIDEO_PALCHANGES 0x10000u
#define AVIFILECAPS_CANREAD 0x1u
#define AVIFILECAPS_CANWRITE 0x2u
#define AVICOMPRESSF_VALID 0x8u

typedef struct AVISTREAMINFOA {
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint16_t wPriority;
  uint16_t wLanguage;
  uint32_t dwScale;
  uint32_t dwRate; /* dwRate / dwScale samples per second */
  uint32_t dwStart;
  uint32_t dwLength; /* samples in the stream (from the index when reading) */
  uint32_t dwInitialFrames;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwQuality;
  uint32_t dwSampleSize; /* 0: one chunk per sample */
  ZuvoWinRect rcFrame;
  uint32_t dwEditCount;
  uint32_t dwFormatChangeCount;
  char szName[64];
} AVISTREAMINFOA;

typedef struct AVIFILEINFOA {
  uint32_t dwMaxBytesPerSec;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint32_t dwStreams;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwWidth;
  uint32_t dwHeight;
  uint32_t dwScale; /* of the first video stream; of an audio-only file 1 ... */
  uint32_t dwRate;  /* ... and its sample rate */
  uint32_t dwLength;
  uint32_t dwEditCount;
  char szFileType[64];
} AVIFILEINFOA;

typedef struct AVICOMPRESSOPTIONS {
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwKeyFrameEvery;
  uint32_t dwQuality; /* 0 to 10000 */
  uint32_t dwBytesPerSecond;
  uint32_t dwFlags;
  void *lpFormat;
  uint32_t cbFormat;
  void *lpParms;
  uint32_t cbParms;
  uint32_t dwInterleaveEvery;
} AVICOMPRESSOPTIONS;

/* Nothing to prepare; kept so that callers start the library as they would on Windows. */
void AVIFileInit(void);

/* Files.  mode: OF_READ, or OF_WRITE | OF_CREATE to create (an existing file is replaced). */
int32_t AVIFileOpenA(PAVIFILE *file, const char *name, uint32_t mode, void *handler);
/* Copies at most size bytes of the file's record. */
int32_t AVIFileInfoA(PAVIFILE file, AVIFILEINFOA *info, int32_t size);
/* The index-th stream of the given type (0: any type); the stream holds a reference on the file. */
int32_t AVIFileGetStream(PAVIFILE file, PAVISTREAM *stream, uint32_t type, int32_t index);
int32_t AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM *stream, const AVISTREAMINFOA *info);
/* Returns the references left.  A file being written is finished when its last reference
 * (its own and its streams') goes. */
uint32_t AVIFileRelease(PAVIFILE file);
/* Not in the Windows library, for outputs written under a temporary name: a file for writing
 * into fd, an empty file open for reading and writing that stays the caller's (no release
 * closes it), and the release of such a file's last reference, which tells whether the file
 * was finished whole: AVIERR_OK when every write and the headers reached fd, AVIERR_FILEWRITE
 * when one failed, AVIERR_UNSUPPORTED when other references remain (the file is not finished
 * yet). */
int32_t AVIFileCreateOnHandle(PAVIFILE *file, int fd);
int32_t AVIFileReleaseWritten(PAVIFILE file);

/* Streams.  A stream whose rate or scale is 0 does not open. */
int32_t AVIStreamOpenFromFileA(PAVISTREAM *stream, const char *name, uint32_t type, int32_t index,
                               uint32_t mode, void *handler);
int32_t AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA *info, int32_t size);
int32_t AVIStreamStart(PAVISTREAM stream);  /* first sample number, or -1 */
int32_t AVIStreamLength(PAVISTREAM stream); /* number of samples, or -1 */
/* The format in effect at sample pos (a video palette as changed up to there).  *size holds
 * the buffer's size and receives the format's full size; a null format only asks the size. */
int32_t AVIStreamReadFormat(PAVISTREAM stream, int32_t pos, void *format, int32_t *size);
/* Reads whole samples from start on: at most samples of them (AVISTREAMREAD_CONVENIENT: the
 * rest of the chunk at start) and at most buffer_size bytes.  A null buffer reads nothing and
 * gives the size of one sample (of a video frame: its chunk's size).  *bytes and *read (either
 * may be null) receive what was read; past the end both are 0. */
int32_t AVIStreamRead(PAVISTREAM stream, int32_t start, int32_t samples, void *buffer,
                      int32_t buffer_size, int32_t *bytes, int32_t *read);
uint32_t AVIStreamRelease(PAVISTREAM stream);

/* Frame getter over a video stream.  wanted: null or AVIGETFRAMEF_BESTDISPLAYFMT cast to a
 * pointer (the default format); any other wanted format fails.  Opening fails for compressions
 * that have no decoder here.  AVIStreamGetFrame returns null for a damaged frame or a position
 * outside the stream. */
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER *wanted);
void *AVIStreamGetFrame(PGETFRAME getter, int32_t pos);
int32_t AVIStreamGetFrameClose(PGETFRAME getter);
/* The frame at pos, as AVIStreamGetFrame gives it, decoded straight into the caller's
 * width x height 32-bit pixels (blue, green, red, 0; the top row at top, pitch bytes from one
 * row to the next) instead of the getter's bitmap, which it leaves as it is: for streams whose
 * frames stand alone (Motion JPEG) of that size.  sure_top (or null) is a second place of that
 * layout that takes a picture whose decode can no longer fail before it writes a row, so that
 * the caller may keep its last frame at top until then.  1 when decoded at top, 2 at sure_top;
 * 0 for another stream or size, a damaged frame (the rows at top partly written) or a position
 * outside the stream. */
int32_t AVIStreamGetFrameInto(PGETFRAME getter, int32_t pos, uint8_t *top, uint8_t *sure_top,
                              int32_t pitch, int32_t width, int32_t height);

/* Writing.  AVISaveOptions fills each options record from the user profile (see above) and
 * returns 1.  AVIMakeCompressedStream makes a Motion JPEG stream over an uncompressed video
 * stream, or fails with AVIERR_NOCOMPRESSOR when the options ask for no compression. */
int32_t AVISaveOptions(void *window, uint32_t flags, int32_t streams, PAVISTREAM *stream_list,
                       AVICOMPRESSOPTIONS **options);
int32_t AVIMakeCompressedStream(PAVISTREAM *compressed, PAVISTREAM source,
                                const AVICOMPRESSOPTIONS *options, void *handler);
/* The first call fixes the stream's format.  Later calls may repeat it; on an 8-bit video stream
 * they may change the palette, which writes a palette-change chunk before the frame at pos. */
int32_t AVIStreamSetFormat(PAVISTREAM stream, int32_t pos, const void *format, int32_t size);
/* Appends samples (a video frame: one sample) as one chunk.  A video start beyond the stream's
 * end first appends empty frames. */
int32_t AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void *buffer,
                       int32_t size, uint32_t flags, int32_t *written, int32_t *bytes_written);

#ifdef __cplusplus
}

static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA is 140 bytes");
static_assert(sizeof(AVIFILEINFOA) == 108, "AVIFILEINFOA is 108 bytes");
#endif

#endif
