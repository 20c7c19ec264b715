/* The buffered file: one record per open file, 64-bit positions, one block that serves as read
 * and as write buffer, automatic switching between reading and writing at the current position,
 * and a bit reader and writer on the byte stream (bits least significant first).
 *
 * 16- and 32-bit values are little-endian.  Every function tests the record's handle first: on
 * a closed record it does nothing and returns 0 or null (OLMFileAtEnd returns 1).
 * Compiles as C and as C++. */
#ifndef ZUVO_UTIL_OLMFILE_H
#define ZUVO_UTIL_OLMFILE_H

#include <stdint.h>

#include "platform/export.h"

#define OLMFILE_READ 250      /* OLMFileOpen: reading */
#define OLMFILE_READWRITE 251 /* OLMFileOpen: reading and writing */
#define OLMFILE_NAME_SIZE 128

typedef struct OLMFile {
  int handle;           /* file descriptor; -1 (all ones) once closed */
  uint32_t write_error; /* 1 once any write wrote fewer bytes than asked; never cleared */
  char name[OLMFILE_NAME_SIZE]; /* the name given, cut to 127 characters */
  uint8_t *buffer;      /* allocated with utilmalloc at the first read or write; null while unbuffered */
  uint32_t buffer_size; /* 0 = unbuffered */
  uint32_t fill;        /* reading: valid bytes in the buffer; writing: bytes it may hold */
  uint32_t offset;      /* reading: next unread byte; writing: bytes held */
  uint64_t buffer_pos;  /* system position: reading, after the buffered bytes; writing, where they go */
  uint64_t cached_size; /* file size as last learned; all ones while not learned */
  uint32_t bit_count;   /* 0-7: bits already used of the partial byte */
  uint32_t partial_byte;
  uint32_t mode;        /* 0 reading, 1 writing */
} OLMFile;

/* Opening and closing. */
ZUVO_EXPORT(OLM) OLMFile *OLMFileOpen(int32_t buffer_size, const char *name, uint32_t mode);
ZUVO_EXPORT(OLM) OLMFile *OLMFileCreate(int32_t buffer_size, const char *name);
ZUVO_EXPORT(OLM) OLMFile *OLMFileCreateWithRead(int32_t buffer_size, const char *name);
/* 0 when every pending byte reached the file and the close succeeded, nonzero otherwise
 * (a failed write also sets write_error).  A null record gives 0. */
ZUVO_EXPORT(OLM) int OLMFileClose(OLMFile *f);

/* Positions and state. */
ZUVO_EXPORT(OLM) uint64_t OLMFileGetPos(OLMFile *f);
/* Returns the logical position before the call.  A position the system refuses sets
 * write_error and keeps the position. */
ZUVO_EXPORT(OLM) uint64_t OLMFileSetPos(OLMFile *f, uint64_t pos);
ZUVO_EXPORT(OLM) uint64_t OLMFileSize(OLMFile *f);
ZUVO_EXPORT(OLM) uint8_t OLMFileAtEnd(OLMFile *f);
ZUVO_EXPORT(OLM) uint8_t OLMFileIsInBuffer(OLMFile *f, uint64_t pos);
ZUVO_EXPORT(OLM) uint64_t OLMFileBitPos(OLMFile *f);
ZUVO_EXPORT(OLM) void OLMFileByteAlign(OLMFile *f);
ZUVO_EXPORT(OLM) void OLMFileAlign(OLMFile *f, uint32_t n);
/* 0 when the buffer (and, with sync nonzero, the system's buffers) reached the file and no
 * earlier write failed; nonzero otherwise, and for a record whose handle is closed. */
ZUVO_EXPORT(OLM) int OLMFileFlush(OLMFile *f, uint32_t sync);
ZUVO_EXPORT(OLM) char *OLMFileGetName(OLMFile *f, char *dest);
/* High 32 bits of the last-write time in 100 ns units since 1601. */
ZUVO_EXPORT(OLM) uint32_t OLMFileGetTime(OLMFile *f);
ZUVO_EXPORT(OLM) void OLMFileSetTime(OLMFile *f, uint32_t high);

/* Reading. */
ZUVO_EXPORT(OLM) uint32_t OLMFileGetNB(OLMFile *f, void *dest, uint32_t count);
ZUVO_EXPORT(OLM) uint32_t OLMFileGet(OLMFile *f, void *dest, uint32_t count);
ZUVO_EXPORT(OLM) uint8_t OLMFileGet8(OLMFile *f);
ZUVO_EXPORT(OLM) uint16_t OLMFileGet16(OLMFile *f);
ZUVO_EXPORT(OLM) uint32_t OLMFileGet32(OLMFile *f);
ZUVO_EXPORT(OLM) uint32_t OLMFileGetBits(OLMFile *f, uint32_t n);
ZUVO_EXPORT(OLM) char *OLMFileGetLine(OLMFile *f, char *dest, uint32_t size);

/* Writing. */
ZUVO_EXPORT(OLM) uint32_t OLMFilePutNB(OLMFile *f, const void *src, uint32_t count);
ZUVO_EXPORT(OLM) uint32_t OLMFilePut(OLMFile *f, const void *src, uint32_t count);
ZUVO_EXPORT(OLM) uint8_t OLMFilePut8(OLMFile *f, uint8_t value);
ZUVO_EXPORT(OLM) uint16_t OLMFilePut16(OLMFile *f, uint16_t value);
ZUVO_EXPORT(OLM) uint32_t OLMFilePut32(OLMFile *f, uint32_t value);
ZUVO_EXPORT(OLM) void OLMFilePutBits(OLMFile *f, uint32_t value, uint32_t n);

/* Files by name: 0 done, 1 not found, 2 any other failure.  Rename takes the new name first. */
ZUVO_EXPORT(OLM) uint32_t OLMFileErase(const char *name);
ZUVO_EXPORT(OLM) uint32_t OLMFileRename(const char *new_name, const char *existing_name);
/* Appends text to the file (creating it when missing); nonzero when written. */
ZUVO_EXPORT(OLM) uint32_t LogString(const char *file_name, const char *text);

#endif
