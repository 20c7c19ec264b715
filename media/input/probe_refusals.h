// The refusals that the probes of the generic input and of the sound sources can read from the
// look at a file (file_peek.h): each is true only when the reader would refuse the file from
// its first bytes or its absence, before it does anything else that anyone could see.  False
// whenever the look tells too little.
#ifndef ZUVO_MEDIA_INPUT_PROBE_REFUSALS_H
#define ZUVO_MEDIA_INPUT_PROBE_REFUSALS_H

#include "media/input/file_peek.h"

// VantOpen: the header must be there and pass the reader's check (VantCheckHeader).  Never
// while the library writes its debug texts, which name every open and its failure.
bool VantorRefuses(const FilePeek &peek);
// ZuvoOpen: the 44-byte header must be there and pass the decoder's check (ZuvoHeaderRefusal).
bool ZuvoRefuses(const FilePeek &peek);
// ProgramFileMovieOffsetFd: a file that the offset search can read (ProgramFileKnown).
bool ProgramFileRefuses(const FilePeek &peek);
// A program file named name opened for its appended movie: the descriptor, with *offset the
// movie's offset below the file's size, or -1 when the file does not open or gives no such
// offset.  A file that the look through peeks holds whole is searched in those bytes, and
// opened only when they give an offset.
int ProgramFileOpenMovie(FilePeeks *peeks, const char *name, uint64_t *offset);
// AVIFileOpenA: the start of an AVI file (zuvo_avi::starts_avi).
bool AviRefuses(const FilePeek &peek);
// QTFileOpen and QTSFileOpen: a file that opens, and in a file held whole a movie atom among
// the top-level atoms (zuvo_qt::holds_movie_atom).
bool QuickTimeRefuses(const FilePeek &peek);

#endif
