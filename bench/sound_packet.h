/* A whole excerpt of interleaved 16-bit PCM coded into one sound packet (the decoded count D
 * and the frames), fed to the encoder as the compressor feeds it. */
#ifndef ZUVO_BENCH_SOUND_PACKET_H
#define ZUVO_BENCH_SOUND_PACKET_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "compressor/zuvo_soundenc.h"

inline std::vector<uint8_t> encode_all(ZuvoSoundEncoder *enc, uint32_t level, const std::vector<int16_t> &pcm) {
  std::vector<uint8_t> packet(4);
  uint32_t D = 0;
  size_t pos = 0, total = pcm.size() * 2;
  while (pos < total) {
    uint32_t wanted = enc->first_frame ? enc->frame_bytes : enc->frame_bytes - enc->overlap_bytes;
    uint32_t at = enc->first_frame ? 0 : enc->overlap_bytes;
    uint32_t n = uint32_t(std::min<size_t>(wanted, total - pos));
    std::memcpy(reinterpret_cast<uint8_t *>(enc->input) + at, reinterpret_cast<const uint8_t *>(pcm.data()) + pos, n);
    pos += n;
    const uint8_t *coded;
    uint32_t size, decoded;
    ZuvoSoundEncodePacket(enc, level, n, &coded, &size, &decoded);
    packet.insert(packet.end(), coded, coded + size);
    D += decoded;
  }
  std::memcpy(packet.data(), &D, 4);
  return packet;
}

#endif
