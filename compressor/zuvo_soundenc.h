/* The sound encoder of the Zuvo transform codec: 16-bit PCM in, one coded sound frame per call,
 * read by the decoder of decoder/zuvo_sound.h.
 *
 * Before each frame the caller writes interleaved 16-bit PCM into `input`: at its start for the
 * first frame (frame_bytes wanted), at overlap_bytes for every later one (frame_bytes -
 * overlap_bytes wanted); it passes the count actually written, never more than wanted.  A
 * short last frame repeats its last sample to the frame's end.  Compiles as C and as C++. */
#ifndef ZUVO_COMPRESSOR_SOUNDENC_H
#define ZUVO_COMPRESSOR_SOUNDENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One encoder per track: one allocation (utilfree releases it), fields in this order.  The
 * spreading norms, the hearing thresholds, their band minima and the floor powers may be the
 * process's tables of the encoder's kind, shared by its encoders and never written. */
typedef struct ZuvoSoundEncoder {
  uint32_t transform_length; /* e */
  uint32_t frame_bytes;      /* 2 x N x channels */
  uint32_t overlap_bytes;    /* frame bytes / 16 */
  uint32_t transforms;       /* T */
  uint32_t variant_flags;    /* bit 0: DCT variant */
  float transform_scale;     /* 1 / sqrt(e) */
  float base_offset;         /* dB added to every band's signal-to-mask ratio */
  int16_t *input;            /* frame bytes of interleaved PCM, filled by the caller */
  uint32_t reserved;
  uint8_t *output;           /* 1.5 x frame bytes: the coded frame */
  uint32_t first_frame;      /* 1 until a frame has been coded */
  uint32_t band_count;       /* B */
  uint32_t bytes_reported;   /* decoded bytes accounted for so far */
  uint32_t bytes_taken;      /* PCM bytes supplied so far */
  uint32_t *band_starts;     /* B + 1 bins, band 0 from bin 0 */
  float *spreading_norm;     /* B */
  int *dct_ip;
  int *fft_ip;
  float *dct_w;              /* 5e / 4 */
  float *fft_w;              /* e / 2 */
  float *history;            /* per transform: last magnitudes, last phases, the two before */
  float *hearing_threshold;  /* e, dB per coefficient */
  float *band_hearing_min;   /* B */
  double *floor_power;       /* e: the power below which a coefficient is coded as 0 ... */
  uint32_t floor_level;      /* ... at this level (100 until the first frame) */
} ZuvoSoundEncoder;

/* Null when memory runs out, the rate is 0 or 65536 and above, or channels is not 1 or 2.
 * dct_variant nonzero: one DCT per channel; 0: one real DFT over the interleaved channels. */
ZuvoSoundEncoder *ZuvoSoundEncoderOpen(uint32_t rate, uint32_t channels, uint32_t dct_variant);

/* Codes one frame from the input buffer.  level is quality mod 100 (a larger level allows
 * more noise); bytes is the PCM just written.  *coded points at the coded frame (in the
 * encoder's output buffer), *coded_bytes is its size (a multiple of 4), *decoded_bytes the
 * decoded bytes it stands for.  Returns 0, or -1 for a null argument. */
int32_t ZuvoSoundEncodePacket(ZuvoSoundEncoder *enc, uint32_t level, uint32_t bytes, const uint8_t **coded,
                              uint32_t *coded_bytes, uint32_t *decoded_bytes);

/* The masking offset of a level: 9 L up to level 4, then 36 + (L - 4) x 60 / 95. */
float ZuvoSoundMaskingOffset(uint32_t level);

/* The 29-bit coded float of x (|x| below 2^23). */
uint32_t ZuvoPackFloat29(float x);

#ifdef __cplusplus
}
#endif

#endif
