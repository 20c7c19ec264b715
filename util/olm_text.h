/* In-place text functions on which the command lines are parsed: trimming and words, switches
 * ('/' and a letter anywhere in the text), fractions and frame rates, number and time texts,
 * path pieces, temporary names and three file questions.
 *
 * A blank is any byte that, read as a signed 8-bit number, is at most 32 (so 1-32 and
 * 128-255); the terminating zero is never a blank.  Switch finders pass over text in double
 * quotes, so a quoted path is never taken for a switch.  Destinations must hold the whole
 * source text unless a size is stated; path buffers hold 256 bytes (255 characters), and path
 * results that would not fit are cut.  Compiles as C and as C++. */
#ifndef ZUVO_UTIL_OLM_TEXT_H
#define ZUVO_UTIL_OLM_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "platform/export.h"

#define OLM_PATH_SIZE 256

/* Trimming and words. */
ZUVO_EXPORT(OLM) void Trim(char *text);
ZUVO_EXPORT(OLM) void TrimAscii(char *text);
ZUVO_EXPORT(OLM) void TrimL(char *text);
ZUVO_EXPORT(OLM) void GetAndRemoveFirst(char *dest, char *text);
ZUVO_EXPORT(OLM) void GetAndRemoveFirstQuoted(char *dest, char *text);
ZUVO_EXPORT(OLM) void RemoveQuotes(char *text);
/* Appends the separator '/' unless the path is empty or ends in '/' (256-byte buffer). */
ZUVO_EXPORT(OLM) void AddBackslash(char *path);

/* Switches; letter is the upper-case letter. */
ZUVO_EXPORT(OLM) uint8_t GetSwitch(char *text, char letter);
ZUVO_EXPORT(OLM) int32_t GetSwitchNum(char *text, char letter, int32_t def);
ZUVO_EXPORT(OLM) void GetSwitchFractional(char *text, char letter, uint32_t *num, uint32_t *den,
                                          uint32_t def_num, uint32_t def_den);
ZUVO_EXPORT(OLM) uint8_t GetSwitchStr(char *text, char letter, char *dest, const char *def);
ZUVO_EXPORT(OLM) void RemoveMinusSwitches(char *text);

/* Numbers.  Fractions are unsigned 32-bit pairs; a negative numerator is its two's complement. */
ZUVO_EXPORT(OLM) void GCDNums(uint32_t *num, uint32_t *den);
ZUVO_EXPORT(OLM) const char *atofr(const char *text, uint32_t *num, uint32_t *den);
ZUVO_EXPORT(OLM) char *U32toa(char *dest, uint32_t value);
ZUVO_EXPORT(OLM) int32_t atoU32(const char *text);
ZUVO_EXPORT(OLM) char *findchar(const char *text, char c);
ZUVO_EXPORT(OLM) char *CommaNum(char *dest, uint64_t value);
/* Frame period in 1/100000 s. */
ZUVO_EXPORT(OLM) uint32_t MakeFrameRate(int32_t rate);
ZUVO_EXPORT(OLM) char *GetElapsedTime(char *dest, uint32_t ms);

/* Paths and files ('/' is the separator; there is no drive). */
ZUVO_EXPORT(OLM) char *HasExtension(const char *name);
ZUVO_EXPORT(OLM) void ExpandFileName(char *path);
ZUVO_EXPORT(OLM) char GetDrive(char *path);
ZUVO_EXPORT(OLM) uint8_t IsDirectory(char *path, uint8_t stay);
ZUVO_EXPORT(OLM) void GetFilePieces(char *path, uint8_t drive, uint8_t dir, uint8_t name,
                                    uint8_t ext);
ZUVO_EXPORT(OLM) char *GetTempName(char *dest, const char *dir, const char *prefix,
                                   uint32_t number);
ZUVO_EXPORT(OLM) uint64_t olmfilesize(const char *name);
ZUVO_EXPORT(OLM) uint8_t overwrite(const char *name, uint8_t dialog);
ZUVO_EXPORT(OLM) uint8_t CheckForDup(const char *in_name, const char *out_name);

#endif
