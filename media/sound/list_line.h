// Lines of list files, shared by the sound sources' and the generic input's lists.
#pragma once

#include <cstdint>

#include "util/olmfile.h"

// The next line of the file without its line break; lines longer than the buffer keep their
// start.  False at the end of the file.
bool ListReadLine(OLMFile *f, char *line, uint32_t size);

// Wraps in double quotes every word of the line that holds a further '/', or that starts with
// '/' and names an existing file, as a command line does, so that no part of a path is taken for
// a switch.  A word without '/' that names a file is quoted only when the quotes could make the
// line longer than size, which cuts it at the same place as a command line would.
void ListQuotePaths(char *line, uint32_t size);

// Removes every double quote, once the switches are out.
void ListDropQuotes(char *line);

// The decimal number whose digits start at *p, moving *p past them; numbers above the largest
// frame or sample number of a list, 0x3FFFFFFF, count as it; 0 without digits.
uint32_t ListReadNumber(const char **p);
