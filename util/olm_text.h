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
/* Takes the blanks off both ends (TrimAscii: the same), or off the start only (TrimL). */
ZUVO_EXPORT(OLM) void Trim(char *text);
ZUVO_EXPORT(OLM) void TrimAscii(char *text);
ZUVO_EXPORT(OLM) void TrimL(char *text);
/* Cuts the first word off text into dest; the Quoted form takes a first word in double
 * quotes whole, without its quotes. */
ZUVO_EXPORT(OLM) void GetAndRemoveFirst(char *dest, char *text);
ZUVO_EXPORT(OLM) void GetAndRemoveFirstQuoted(char *dest, char *text);
/* Trims, then takes off one pair of double quotes around the whole text. */
ZUVO_EXPORT(OLM) void RemoveQuotes(char *text);
/* Appends the separator '/' unless the path is empty or ends in '/' (256-byte buffer). */
ZUVO_EXPORT(OLM) void AddBackslash(char *path);

/* Switches; letter is the upper-case letter.  Each finder takes the switch it read out of
 * the text. */
/* 1 when "/L" stands without a value (the end, a blank or a character from '!' to '/' after
 * it). */
ZUVO_EXPORT(OLM) uint8_t GetSwitch(char *text, char letter);
/* The decimal number of "/L<number>" (an optional minus); def without one. */
ZUVO_EXPORT(OLM) int32_t GetSwitchNum(char *text, char letter, int32_t def);
/* "/L<fraction>" read as atofr reads it into *num / *den; the defaults without one. */
ZUVO_EXPORT(OLM) void GetSwitchFractional(char *text, char letter, uint32_t *num, uint32_t *den,
                                          uint32_t def_num, uint32_t def_den);
/* Copies the value of "/L<value>" (a value in double quotes without them) into dest and gives
 * 1; without one copies def and gives 0. */
ZUVO_EXPORT(OLM) uint8_t GetSwitchStr(char *text, char letter, char *dest, const char *def);
/* Each "/-L" takes out every earlier switch of letter L and itself. */
ZUVO_EXPORT(OLM) void RemoveMinusSwitches(char *text);

/* Numbers.  Fractions are unsigned 32-bit pairs; a negative numerator is its two's complement. */
/* Divides *num and *den by their greatest common divisor; nothing when either is 0. */
ZUVO_EXPORT(OLM) void GCDNums(uint32_t *num, uint32_t *den);
/* Reads a fraction: an optional '-', a decimal number ("29.97" is 2997/100) and optionally ';'
 * and a divisor ("30;1.001" is 30000/1001), reduced; returns where reading stopped. */
ZUVO_EXPORT(OLM) const char *atofr(const char *text, uint32_t *num, uint32_t *den);
/* value in decimal as a signed 32-bit number; returns the terminating zero written. */
ZUVO_EXPORT(OLM) char *U32toa(char *dest, uint32_t value);
/* The decimal value (white space first, an optional sign); 0 without digits. */
ZUVO_EXPORT(OLM) int32_t atoU32(const char *text);
/* The first c in text (0 finds the terminator), or null. */
ZUVO_EXPORT(OLM) char *findchar(const char *text, char c);
/* value in decimal with ',' between groups of three digits ("1,234,567"); returns dest. */
ZUVO_EXPORT(OLM) char *CommaNum(char *dest, uint64_t value);
/* The frame period in 1/100000 s of a rate value: v > 0 frames per second, -1500 to -1
 * milliseconds per frame, below -1500 already the period; at least 5, and 0 for 0. */
ZUVO_EXPORT(OLM) uint32_t MakeFrameRate(int32_t rate);
/* ms milliseconds as a text: "999 milliseconds", "59 seconds", "1 minute 0 seconds",
 * "2 hours 1 minute"; returns dest. */
ZUVO_EXPORT(OLM) char *GetElapsedTime(char *dest, uint32_t ms);

/* Paths and files ('/' is the separator; there is no drive). */
/* The name's last '.' after its last '/', or null. */
ZUVO_EXPORT(OLM) char *HasExtension(const char *name);
/* Replaces path by its full path from the current folder (unchanged when none can be made). */
ZUVO_EXPORT(OLM) void ExpandFileName(char *path);
/* ExpandFileName, then the first character of the full path ('/'). */
ZUVO_EXPORT(OLM) char GetDrive(char *path);
/* 1 when path names a folder; path is left as its full path without a trailing '/'.  With
 * stay set, a folder also becomes the current folder. */
ZUVO_EXPORT(OLM) uint8_t IsDirectory(char *path, uint8_t stay);
/* Replaces path by its full path's pieces whose flags are set: the drive (always empty here),
 * the folder with its closing '/', the name and the extension with its '.'; a folder gives
 * no name or extension. */
ZUVO_EXPORT(OLM) void GetFilePieces(char *path, uint8_t drive, uint8_t dir, uint8_t name,
                                    uint8_t ext);
/* dir followed by an 8.3 name of the letters 'A' + each 4-bit group of number (lowest
 * first), prefix (up to 8 characters) laid over its start: "TMP" and 0x12345678 give
 * "TMPFEDCB.AAA".  Returns dest. */
ZUVO_EXPORT(OLM) char *GetTempName(char *dest, const char *dir, const char *prefix,
                                   uint32_t number);
/* The file's size in bytes; 0 when it cannot be opened. */
ZUVO_EXPORT(OLM) uint64_t olmfilesize(const char *name);
/* 1 when name cannot be opened; otherwise the answer to "File <name> exists, overwrite?" (No
 * the default), asked in the status window, or in the worker dialog when dialog is set. */
ZUVO_EXPORT(OLM) uint8_t overwrite(const char *name, uint8_t dialog);
/* 1 when the two names are different files; 0 after saying so in the status window when they
 * are the same file (existing files by identity, others by their full names). */
ZUVO_EXPORT(OLM) uint8_t CheckForDup(const char *in_name, const char *out_name);

#endif
