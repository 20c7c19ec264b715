// The writer's steps, shared by the chunk writer, the header writer and the calls.
#ifndef ZUVO_PLATFORM_AVI_WRITER_H
#define ZUVO_PLATFORM_AVI_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avi/avi_internal.h"

namespace zuvo_avi {

bool start_movi(FileWriter *w, const AVIFILE *file);
bool begin_riff(FileWriter *w, uint64_t at, bool first);
// Writes one chunk of stream s; counted chunks (data, not palette changes) enter its index.
bool write_chunk(FileWriter *w, AVIFILE *file, AVISTREAM *s, uint32_t id, const void *data,
                 uint32_t size, uint32_t flags, bool counted);
bool end_riff(FileWriter *w, AVIFILE *file, bool odml);
// Builds the header list and writes it into the room in front of the first movi list.
bool write_headers(FileWriter *w, AVIFILE *file);
bool write_at(int fd, uint64_t offset, const void *buf, size_t size);
uint32_t stream_id(uint32_t number, char a, char b);
uint32_t strl_room(uint32_t format_size);
void append(std::vector<uint8_t> &v, uint32_t x);
void append_chunk(std::vector<uint8_t> &v, uint32_t id, const std::vector<uint8_t> &body);
// The header room that the file's streams need, with extra streams of a small format.
uint32_t header_needed(const AVIFILE *file, uint32_t extra_streams);

// The compressed stream's side of the format and write calls.
int32_t compressed_set_format(AVISTREAM *c, const uint8_t *format, uint32_t size);
int32_t compressed_write(AVISTREAM *c, int32_t start, const uint8_t *buffer, int32_t size,
                         int32_t *written, int32_t *bytes_written);
// Fixes a stream's first format, or writes a palette change for a later one.
int32_t stream_set_format(AVISTREAM *s, int32_t pos, const uint8_t *format, uint32_t size);
int32_t stream_write(AVISTREAM *s, int32_t start, int32_t samples, const uint8_t *buffer,
                     int32_t size, uint32_t flags, int32_t *written, int32_t *bytes_written);

}  // namespace zuvo_avi

#endif
