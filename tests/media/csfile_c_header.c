/* The writer's header compiles as C. */
#include "media/csfile/csfile.h"

int csfile_c_header_size(void) { return (int)sizeof(CSFile); }
