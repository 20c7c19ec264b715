// A movie appended to a player program, for the openers of both families: the program file
// gives the movie's offset (program_file.h), and the movie is opened from a descriptor on the
// program file, as a Vantor movie and then as a Zuvo movie.  Windows program files are known by
// their extension, Linux programs have none, so every name whose file is a program is looked at.
#ifndef ZUVO_MEDIA_INPUT_APPENDED_MOVIE_H
#define ZUVO_MEDIA_INPUT_APPENDED_MOVIE_H

#include <cstddef>
#include <cstdint>

#include "media/input/input_formats.h"

// Opens the movie appended to the program named as in gives it: open(record, fd, zuvo) is asked
// to open the movie from fd, standing at its first byte, as a Vantor movie (zuvo false) and
// then as a Zuvo movie.  The descriptor, which the record then keeps, with *offset the movie's
// offset; -1 when the file is no such program or neither opened it.  A program that the look
// holds whole is searched in those bytes, and opened only when they give an offset.
int AppendedMovieOpen(const InputProbeInput *in, bool (*open)(void *record, int fd, bool zuvo),
                      void *record, uint64_t *offset);
// The record's name for an appended movie: the program's full path into field (size bytes), or
// name when the path does not fit.
void AppendedMovieName(char *field, size_t size, const char *name);

#endif
