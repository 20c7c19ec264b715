/* The user profile: one INI file, $XDG_CONFIG_HOME/zuvo/win.ini (by default
 * ~/.config/zuvo/win.ini), with the section and key names the system uses.  Sections and keys
 * compare without case.  A write keeps every other line and replaces the file atomically
 * (a temporary file beside it, then rename).  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_PROFILE_H
#define ZUVO_PLATFORM_PROFILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The profile file's path; 0 on success, -1 when it cannot be formed or does not fit. */
int zuvo_profile_path(char *dest, size_t size);

/* Copies the value of key in section (blanks around it removed, one pair of enclosing double
 * quotes removed) or def (null means "") into dest, cut to size - 1 characters.  Returns the
 * number of characters stored. */
size_t zuvo_profile_get_string(const char *section, const char *key, const char *def,
                               char *dest, size_t size);
/* The value as a decimal number (leading digits, optional sign); def when missing or not a number. */
int32_t zuvo_profile_get_int(const char *section, const char *key, int32_t def);
/* Sets key in section to value, adding the section and key when missing; a null value removes
 * the key, a null key removes the whole section.  Creates the folder when needed.  0 on
 * success, -1 when the file could not be written (it is then left as it was). */
int zuvo_profile_write_string(const char *section, const char *key, const char *value);

#ifdef __cplusplus
}
#endif

#endif
