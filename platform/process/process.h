/* Facts about the running process.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_PROCESS_H
#define ZUVO_PLATFORM_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The program's own file (/proc/self/exe) as a zero-terminated path.  Returns its length, or
 * -1 when it cannot be read or does not fit in size bytes (dest then holds ""). */
int zuvo_process_exe_path(char *dest, size_t size);
/* Processors this process may run on (its affinity count), at least 1. */
uint32_t zuvo_process_cpu_count(void);

#ifdef __cplusplus
}
#endif

#endif
