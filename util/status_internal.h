// Pieces of the status window that tests reach.
#ifndef ZUVO_UTIL_STATUS_INTERNAL_H
#define ZUVO_UTIL_STATUS_INTERNAL_H

#include <cstdint>
#include <string>

// "OLMSTATUS" and a letter 'A' + each 4-bit group of the instance's low 16 bits, the most
// significant first.
std::string status_class_name(uintptr_t instance);

#endif
