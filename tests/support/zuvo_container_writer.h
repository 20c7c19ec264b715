/* Writes Zuvo container fixtures for tests: header, track arrays, frame index and frame
 * records whose sound packets and coded planes are opaque bytes given by the test. */
#ifndef ZUVO_TESTS_SUPPORT_CONTAINER_WRITER_H
#define ZUVO_TESTS_SUPPORT_CONTAINER_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct ZuvoFixturePacket {
  uint32_t decoded = 0;         /* D; a packet with no decoded bytes and no data is empty (P = 0) */
  std::vector<uint8_t> frames;  /* the sound frames, written as they stand */
};

struct ZuvoFixtureFrame {
  bool key = true;
  std::vector<ZuvoFixturePacket> packets; /* one per track; missing ones are written empty */
  std::vector<uint8_t> alpha;             /* written when the header has the alpha bit */
  std::vector<uint8_t> y;
  std::vector<uint8_t> chroma;            /* both chroma planes, written after Y unless grey */
};

struct ZuvoFixtureTrack {
  uint32_t format = 0;
  uint32_t id = 0;
};

struct ZuvoFixture {
  char version = 'i';
  uint32_t width = 16, height = 16;
  uint32_t rate_num = 10, rate_den = 1;
  uint32_t flags = 0;        /* header flags word */
  uint32_t index_size = 0;   /* F; 0 = the number of frames */
  std::vector<ZuvoFixtureTrack> tracks;
  std::vector<ZuvoFixtureFrame> frames;
};

/* The file image.  Plane sections are padded with zero bytes to whole words. */
std::vector<uint8_t> ZuvoWriteContainer(const ZuvoFixture &fixture);
/* Writes prefix bytes and then the image to path; true on success. */
bool ZuvoWriteContainerFile(const std::string &path, const std::vector<uint8_t> &image,
                            const std::vector<uint8_t> &prefix = {});
/* Offsets inside an image written by ZuvoWriteContainer. */
uint32_t ZuvoFixtureIndexOffset(const ZuvoFixture &fixture);
/* Record bytes of frame k (1-based) of an image. */
std::vector<uint8_t> ZuvoFixtureRecord(const std::vector<uint8_t> &image, uint32_t track_count, uint32_t k);

#endif
