/* The public header compiles as C. */
#include "media/input/gfile.h"

uint32_t GFileTestWindowAreaFromC(const GFile *g) { return g->window_width * g->window_height; }
