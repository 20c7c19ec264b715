/*
 * Builds and inspects program files for tests. ElfSection copies an ELF64 header and its section
 * headers out of a byte vector to find a section by name. PeProgram assembles a PE image with one
 * .rsrc section holding the tree that resources makes, which lays out all the directory tables
 * first and appends the string data after them. The data entries are given RVAs equal to rva plus
 * their offset in the tree, because PeProgram places the tree at the section's start. put16 and
 * put32 write little-endian values over bytes that are already allocated.
 */
#include "tests/support/program_files.h"

#include <elf.h>

#include <cstring>

bool ElfSection(const std::vector<uint8_t> &elf, const char *name, uint64_t *offset, uint64_t *size) {
  if (elf.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.data(), sizeof eh);
  // An e_shoff of 0 means there is no section header table.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_shoff == 0) return false;
  auto section = [&](unsigned i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, elf.data() + eh.e_shoff + uint64_t(i) * eh.e_shentsize, sizeof sh);
    return sh;
  };
  // Each sh_name is an offset into the section that e_shstrndx indexes; the first matching section
  // wins.
  Elf64_Shdr names = section(eh.e_shstrndx);
  for (unsigned i = 0; i < eh.e_shnum; i++) {
    Elf64_Shdr sh = section(i);
    if (std::strcmp(reinterpret_cast<const char *>(elf.data() + names.sh_offset + sh.sh_name), name) == 0) {
      *offset = sh.sh_offset;
      *size = sh.sh_size;
      return true;
    }
  }
  return false;
}

namespace {

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// The resource tree: string type -> block ids -> one language -> data entries -> the blocks.
std::vector<uint8_t> resources(const std::map<uint32_t, std::vector<std::u16string>> &blocks, uint32_t rva) {
  size_t n = blocks.size();
  // The sizes are: root 16+8 bytes, type directory 16+8n, then n language directories of 24 and n
  // data entries of 16. For n=2 this gives types 24, langs 56, entries 104 and data 136.
  size_t root = 0, types = 16 + 8, langs = types + 16 + 8 * n, entries = langs + n * (16 + 8);
  size_t data = entries + 16 * n;
  std::vector<uint8_t> tree(data);
  put16(tree, root + 14, 1);
  put32(tree, root + 16, 6);
  put32(tree, root + 20, 0x80000000u | uint32_t(types));
  put16(tree, types + 14, uint32_t(n));
  size_t k = 0;
  for (const auto &[id, strings] : blocks) {
    size_t lang = langs + k * 24, entry = entries + k * 16;
    put32(tree, types + 16 + 8 * k, id);
    put32(tree, types + 20 + 8 * k, 0x80000000u | uint32_t(lang));
    put16(tree, lang + 14, 1);
    put32(tree, lang + 16, 0x409);
    put32(tree, lang + 20, uint32_t(entry));
    size_t start = tree.size();
    // A block always holds 16 strings, each a 16-bit count of UTF-16 units followed by the units;
    // absent strings are written with count 0, and any strings past 16 are dropped.
    for (size_t s = 0; s < 16; s++) {
      std::u16string text = s < strings.size() ? strings[s] : u"";
      tree.push_back(uint8_t(text.size()));
      tree.push_back(uint8_t(text.size() >> 8));
      for (char16_t c : text) {
        tree.push_back(uint8_t(c));
        tree.push_back(uint8_t(c >> 8));
      }
    }
    put32(tree, entry, rva + uint32_t(start));
    put32(tree, entry + 4, uint32_t(tree.size() - start));
    k++;
  }
  return tree;
}

}  // namespace

std::vector<uint8_t> PeProgram(const std::map<uint32_t, std::vector<std::u16string>> &blocks, bool wide) {
  // The optional header follows the 4-byte signature and the 20-byte COFF header; it is 240 bytes
  // for PE32+ and 224 for PE32.
  const uint32_t pe = 0x40, opt = pe + 24, opt_size = wide ? 240 : 224, sections = opt + opt_size;
  const uint32_t raw = 0x200, rva = 0x1000;
  std::vector<uint8_t> tree = blocks.empty() ? std::vector<uint8_t>() : resources(blocks, rva);
  // For example, a 136-byte tree is rounded up to 512 bytes, giving a 1024-byte file.
  std::vector<uint8_t> file(raw + ((tree.size() + 0x1FF) & ~size_t(0x1FF)));
  file[0] = 'M';
  file[1] = 'Z';
  put32(file, 0x3C, pe);
  std::memcpy(&file[pe], "PE\0\0", 4);
  put16(file, pe + 4, wide ? 0x8664 : 0x14C);
  put16(file, pe + 6, 1);
  put16(file, pe + 20, opt_size);
  put16(file, pe + 22, 0x0102);
  put16(file, opt, wide ? 0x20B : 0x10B);
  // The data directories start 112 (PE32+) or 96 (PE32) bytes into the optional header, with their
  // count of 16 written just before them; the resource directory is entry 2, at dirs+16.
  uint32_t dirs = opt + (wide ? 112 : 96);
  put32(file, dirs - 4, 16);
  if (!tree.empty()) {
    put32(file, dirs + 16, rva);
    put32(file, dirs + 20, uint32_t(tree.size()));
  }
  std::memcpy(&file[sections], ".rsrc", 5);
  put32(file, sections + 8, uint32_t(tree.size()));
  put32(file, sections + 12, rva);
  put32(file, sections + 16, uint32_t(file.size() - raw));
  put32(file, sections + 20, raw);
  // The section is readable initialized data.
  put32(file, sections + 36, 0x40000040u);
  std::copy(tree.begin(), tree.end(), file.begin() + raw);
  return file;
}
