/* The sound-source header compiles as C. */
#include "media/sound/sfile.h"

int sfile_c_header_size(void) { return (int)sizeof(SFile); }
