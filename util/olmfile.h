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

/* Opening and closing.  buffer_size: bytes of the one read and write buffer (its sign is
 * ignored; 0: unbuffered).  Positions and sizes below are bytes from the start of the file. */
/* Opens an existing file, OLMFILE_READ or OLMFILE_READWRITE, at position 0; null on failure. */
ZUVO_EXPORT(OLM) OLMFile *OLMFileOpen(int32_t buffer_size, const char *name, uint32_t mode);
/* Creates the file (replacing one of that name) for reading and writing, starting to write at
 * position 0; null on failure. */
ZUVO_EXPORT(OLM) OLMFile *OLMFileCreate(int32_t buffer_size, const char *name);
/* The same as OLMFileCreate: here others may read a file while it is written either way. */
ZUVO_EXPORT(OLM) OLMFile *OLMFileCreateWithRead(int32_t buffer_size, const char *name);
/* 0 when every pending byte reached the file and the close succeeded, nonzero otherwise
 * (a failed write also sets write_error).  A null record gives 0. */
ZUVO_EXPORT(OLM) int OLMFileClose(OLMFile *f);

/* Positions and state. */
/* The logical position; a writer's pending bits are not counted until their byte is whole. */
ZUVO_EXPORT(OLM) uint64_t OLMFileGetPos(OLMFile *f);
/* Returns the logical position before the call.  A position the system refuses sets
 * write_error and keeps the position. */
ZUVO_EXPORT(OLM) uint64_t OLMFileSetPos(OLMFile *f, uint64_t pos);
/* The size: the larger of the file's size (learned from the system once) and the position. */
ZUVO_EXPORT(OLM) uint64_t OLMFileSize(OLMFile *f);
/* 1 when the position is at or beyond the size. */
ZUVO_EXPORT(OLM) uint8_t OLMFileAtEnd(OLMFile *f);
/* 1 when reading and pos lies among the buffered bytes, not all of them read yet. */
ZUVO_EXPORT(OLM) uint8_t OLMFileIsInBuffer(OLMFile *f, uint64_t pos);
/* The bits used (reading) or pending (writing) of the partial byte, 0 to 7. */
ZUVO_EXPORT(OLM) uint64_t OLMFileBitPos(OLMFile *f);
/* Completes a writer's partial byte with zero bits, or drops a reader's unread bits. */
ZUVO_EXPORT(OLM) void OLMFileByteAlign(OLMFile *f);
/* Moves the position up to the next multiple of n bytes, writing zero bytes beyond the end;
 * nothing when n is 0 or the position is a multiple already. */
ZUVO_EXPORT(OLM) void OLMFileAlign(OLMFile *f, uint32_t n);
/* 0 when the buffer (and, with sync nonzero, the system's buffers) reached the file and no
 * earlier write failed; nonzero otherwise, and for a record whose handle is closed. */
ZUVO_EXPORT(OLM) int OLMFileFlush(OLMFile *f, uint32_t sync);
/* The stored name (up to 127 characters), also copied into dest (128 bytes) unless null. */
ZUVO_EXPORT(OLM) char *OLMFileGetName(OLMFile *f, char *dest);
/* High 32 bits of the last-write time in 100 ns units since 1601. */
ZUVO_EXPORT(OLM) uint32_t OLMFileGetTime(OLMFile *f);
/* Writes the buffer out, then sets the creation, access and write times to high (in the units
 * of OLMFileGetTime) with a low part of 0. */
ZUVO_EXPORT(OLM) void OLMFileSetTime(OLMFile *f, uint32_t high);

/* Reading.  Each call after a write goes on at the writer's position. */
/* Reads count bytes at the byte position, passing over a partial byte's bits; returns the
 * bytes read (fewer at the end of the file). */
ZUVO_EXPORT(OLM) uint32_t OLMFileGetNB(OLMFile *f, void *dest, uint32_t count);
/* As OLMFileGetNB, but going on from the bits already read: each byte takes the rest of the
 * partial byte in its low bits. */
ZUVO_EXPORT(OLM) uint32_t OLMFileGet(OLMFile *f, void *dest, uint32_t count);
/* One 8-, 16- or 32-bit value, little-endian, going on from the bits read as OLMFileGet does. */
ZUVO_EXPORT(OLM) uint8_t OLMFileGet8(OLMFile *f);
ZUVO_EXPORT(OLM) uint16_t OLMFileGet16(OLMFile *f);
ZUVO_EXPORT(OLM) uint32_t OLMFileGet32(OLMFile *f);
/* The next n bits, the first in bit 0: n 0 gives 0, other n count as ((n - 1) mod 32) + 1. */
ZUVO_EXPORT(OLM) uint32_t OLMFileGetBits(OLMFile *f, uint32_t n);
/* One line into dest of size bytes (its zero included): at most size - 1 bytes, up to and
 * with a line feed, then the line feeds and carriage returns at its end taken off; empty at
 * the end of the file or with size below 2.  Returns dest. */
ZUVO_EXPORT(OLM) char *OLMFileGetLine(OLMFile *f, char *dest, uint32_t size);

/* Writing.  A short write sets write_error; the position still moves past the bytes. */
/* Writes count bytes at the byte position, passing over pending bits; returns count. */
ZUVO_EXPORT(OLM) uint32_t OLMFilePutNB(OLMFile *f, const void *src, uint32_t count);
/* As OLMFilePutNB, but after pending bits: each byte is shifted up past them. */
ZUVO_EXPORT(OLM) uint32_t OLMFilePut(OLMFile *f, const void *src, uint32_t count);
/* One 8-, 16- or 32-bit value, little-endian, after pending bits as OLMFilePut; returns it. */
ZUVO_EXPORT(OLM) uint8_t OLMFilePut8(OLMFile *f, uint8_t value);
ZUVO_EXPORT(OLM) uint16_t OLMFilePut16(OLMFile *f, uint16_t value);
ZUVO_EXPORT(OLM) uint32_t OLMFilePut32(OLMFile *f, uint32_t value);
/* Writes the low n bits of value (n as for OLMFileGetBits), bit 0 first; the bits that do not
 * complete a byte stay pending until more bits, a byte write, a flush or the close. */
ZUVO_EXPORT(OLM) void OLMFilePutBits(OLMFile *f, uint32_t value, uint32_t n);

/* Files by name: 0 done, 1 not found, 2 any other failure.  Rename takes the new name first. */
ZUVO_EXPORT(OLM) uint32_t OLMFileErase(const char *name);
ZUVO_EXPORT(OLM) uint32_t OLMFileRename(const char *new_name, const char *existing_name);
/* Appends text to the file (creating it when missing); nonzero when written. */
ZUVO_EXPORT(OLM) uint32_t LogString(const char *file_name, const char *text);

#endif
