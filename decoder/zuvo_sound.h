/* The sound decoder of the Zuvo transform codec.
 *
 * A track's samples are cut into frames of N = 512, 1024 or 2048 samples per channel (by rate);
 * each frame is one DCT per channel (DCT variant) or one real DFT over the interleaved channels
 * (DFT variant), quantised with one step per critical band and packed in groups.  Decoding a
 * frame gives 2 x N x channels bytes of signed 16-bit interleaved samples; consecutive frames
 * are joined by a cross-fade over a sixteenth of a frame, so each frame reports 15/16 of them.
 *
 * Every read stays inside the bytes it is given: a frame or packet that runs short, or that
 * carries values the format does not have, decodes with the missing bits as zero and is
 * reported as damaged.  Compiles as C and as C++. */
#ifndef ZUVO_DECODER_SOUND_H
#define ZUVO_DECODER_SOUND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Variant flag of ZuvoAudioDecoderOpen and ZuvoSoundEncoderOpen. */
#define ZUVO_SOUND_DCT_VARIANT 1u

/* Results. */
enum {
  ZUVO_SOUND_OK = 0,
  ZUVO_SOUND_DAMAGED = -1,   /* the data ran short or held a value outside the format */
  ZUVO_SOUND_BAD_CALL = -2   /* a null argument, a buffer too small for the packet */
};

/* One decoder per track: one allocation (utilfree releases it), fields in this order. */
typedef struct ZuvoAudioDecoder {
  uint32_t transform_length; /* e */
  float output_scale;        /* 2 / sqrt(e) */
  uint32_t frame_bytes;      /* 2 x N x channels */
  uint32_t held_bytes;       /* frame bytes / 16 */
  uint32_t transforms;       /* T: channels (DCT variant) or 1 */
  int16_t *output;           /* the last decoded frame */
  uint32_t first_frame;      /* 1 until a frame has been decoded */
  uint32_t band_count;       /* B */
  uint32_t *band_starts;     /* B + 1 bins */
  int *fft_ip;               /* integer work area of the transforms */
  float *fft_w;              /* float work area of the transforms */
  int16_t *held;             /* the last sixteenth of the previous frame */
  uint32_t variant_flags;    /* bit 0: DCT variant */
} ZuvoAudioDecoder;

/* Null when memory runs out, the rate is 0 or 65536 and more, or channels is not 1 or 2. */
ZuvoAudioDecoder *ZuvoAudioDecoderOpen(uint32_t rate, uint32_t channels, uint32_t variant_flags);
/* Back to the state of a decoder just opened (before its first frame); its tables stay. */
void ZuvoAudioDecoderReset(ZuvoAudioDecoder *dec);

/* Decodes the coded frame at frame (avail bytes readable there) into the decoder's output
 * buffer.  Returns the bytes the frame takes (a multiple of 4, at most avail rounded up to 4),
 * or ZUVO_SOUND_DAMAGED, in which case the output holds the frame decoded with the missing
 * bits as zero. */
int32_t ZuvoAudioDecodeBlock(ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail);

/* Decodes one frame with its cross-fade and keeps back its last sixteenth.  *samples is the
 * decoder's output buffer, *use_bytes the bytes of it to use (frame bytes - frame bytes / 16),
 * *taken the coded bytes consumed (never more than avail).  Returns ZUVO_SOUND_OK or
 * ZUVO_SOUND_DAMAGED (the outputs are filled then too, *taken = avail). */
int32_t ZuvoAudioDecodePacket(ZuvoAudioDecoder *dec, const uint8_t *frame, uint32_t avail,
                              const int16_t **samples, uint32_t *use_bytes, uint32_t *taken);

/* 16-bit samples from transform output: value x scale, rounded to nearest (ties to even),
 * clamped.  The stereo form interleaves two channels of count values each. */
void ZuvoFloatToPcm16(const float *in, uint32_t count, float scale, int16_t *out);
void ZuvoFloatToPcm16Stereo(const float *left, const float *right, uint32_t count, float scale,
                            int16_t *out);

/* --- per-track calls for the container and playback code --- */

/* Builds a track format word; 0 when the rate is 0 or 65536 and above, channels is not 1 or
 * 2, or bits is not 8 or 16 (the rate never reaches the flag bits). */
uint32_t ZuvoSoundFormatWord(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t dct_variant);

/* Opens the decoder of a track by its format word; null for a word without a variant bit
 * (such a track is not played), a rate of 0, or when memory runs out. */
ZuvoAudioDecoder *ZuvoSoundDecoderOpenTrack(uint32_t format_word);

/* Decodes one sound packet: packet points at the u32 decoded byte count D that follows the
 * packet's length word P, packet_bytes = P.  Writes D bytes of 16-bit samples (out_bits 16) or
 * D / 2 bytes of unsigned 8-bit samples (out_bits 8) to out and sets *written.  Frames are
 * decoded until D is reached, the last one cut to what is left of D.
 * ZUVO_SOUND_OK; ZUVO_SOUND_DAMAGED when the frames ran short or were damaged (the rest of
 * the output is silence, *written still counts it); ZUVO_SOUND_BAD_CALL when an argument is
 * null, P is below 4, out_bits is not 8 or 16, or the output does not fit in out_capacity
 * (nothing written, *written = 0). */
int32_t ZuvoSoundDecodeTrackPacket(ZuvoAudioDecoder *dec, const uint8_t *packet, uint32_t packet_bytes,
                                   void *out, uint32_t out_capacity, uint32_t out_bits, uint32_t *written);

/* Decodes the sound frames of one packet (avail bytes at frames, behind its decoded count)
 * until decoded bytes of 16-bit samples are made, the last frame cut to what is left, and
 * writes them as 16-bit samples (out_bits 16) or as unsigned 8-bit samples (out_bits 8, one
 * byte per 16-bit sample: its high byte plus 128).  At most out_capacity bytes are written;
 * what damaged frames fall short of is silence.  *written gets the bytes written.
 * ZUVO_SOUND_OK, ZUVO_SOUND_DAMAGED, or ZUVO_SOUND_BAD_CALL (a null argument, out_bits not 8
 * or 16; nothing written). */
int32_t ZuvoSoundDecodeFrames(ZuvoAudioDecoder *dec, const uint8_t *frames, uint32_t avail, uint32_t decoded,
                              void *out, uint32_t out_capacity, uint32_t out_bits, uint32_t *written);

/* Frees a decoder (null is allowed). */
void ZuvoSoundDecoderClose(ZuvoAudioDecoder *dec);

#ifdef __cplusplus
}
#endif

#endif
