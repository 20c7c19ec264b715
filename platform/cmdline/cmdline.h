/* The one command text that the system parses, built from a program's arguments.
 *
 * Arguments are joined with single blanks.  An argument that names an existing file or
 * folder, contains a '/' after its first character, or contains a blank is wrapped in double
 * quotes, so that the switch finders pass over it: `zuvoplay /L3 /srv/movies/a.zuv` gives
 * `/L3 "/srv/movies/a.zuv"`.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_CMDLINE_H
#define ZUVO_PLATFORM_CMDLINE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when arg is wrapped in double quotes in the command text. */
int zuvo_cmdline_needs_quotes(const char *arg);
/* Joins argv[first] .. argv[argc - 1] into dest (cut to size - 1 characters, always
 * terminated when size > 0).  Returns the length of the whole text, as snprintf does. */
size_t zuvo_cmdline_join(char *dest, size_t size, int argc, char *const *argv, int first);
/* The same text in a block from malloc (free it with free()); null when out of memory. */
char *zuvo_cmdline_build(int argc, char *const *argv, int first);

#ifdef __cplusplus
}
#endif

#endif
