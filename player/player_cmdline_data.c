/* The patchable default command line: 512 '~' in a plain build (C lets the literal fill the
 * array without its terminating zero).  A player with a movie appended to its program file
 * carries ":" and the movie's offset here, followed by the remaining '~'.  Its own section keeps
 * it in one findable place in the program file; "used" keeps the compiler from dropping it. */
#define TILDE16 "~~~~~~~~~~~~~~~~"
#define TILDE128 TILDE16 TILDE16 TILDE16 TILDE16 TILDE16 TILDE16 TILDE16 TILDE16
__attribute__((section(".zuvo_cmdline"), used, aligned(16)))
volatile char ZuvoDefaultCommandLine[512] = TILDE128 TILDE128 TILDE128 TILDE128;
