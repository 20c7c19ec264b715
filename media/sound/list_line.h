// Lines of list files, shared by the sound sources' and the generic input's lists.
#pragma once

#include <cstdint>

#include "util/olmfile.h"

// The next line of the file without its line break; lines longer than the buffer keep their
// start.  False at the end of the file.
bool ListReadLine(OLMFile *f, char *line, uint32_t size);

// Wraps in double quotes every word of the line that names an existing file or holds a
// further '/', as a command line does, so that no part of a path is taken for a switch.
void ListQuotePaths(char *line, uint32_t size);

// Removes every double quote, once the switches are out.
void ListDropQuotes(char *line);
