/* Program files for the tests of movies appended to a player: the file offset of a named
 * section of an ELF file, and a minimal Windows program file whose resources hold string table
 * blocks.  Never shipped. */
#ifndef ZUVO_TESTS_SUPPORT_PROGRAM_FILES_H
#define ZUVO_TESTS_SUPPORT_PROGRAM_FILES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/* File offset and size of the section of that name in an ELF64 file; false without one. */
bool ElfSection(const std::vector<uint8_t> &elf, const char *name, uint64_t *offset, uint64_t *size);

/* A Windows program file (PE32, or PE32+ with wide) with one resource section that holds a
 * string table block per entry of blocks (block id -> its 16 strings, fewer given are empty).
 * Without blocks the file has no resources. */
std::vector<uint8_t> PeProgram(const std::map<uint32_t, std::vector<std::u16string>> &blocks,
                               bool wide = false);

#endif
