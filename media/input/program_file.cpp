// The appended movie's offset in an ELF program (a section of its own) or a Windows program
// file (a string table block among its resources).
#include "media/input/program_file.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/files/files.h"

namespace {

// The command text is 512 bytes in our player; anything much larger is not one.
constexpr uint32_t kMaxText = 65536;

struct Source {
  ProgramFileRead read;
  void *source;
  uint64_t size;

  bool get(uint64_t pos, void *buffer, uint32_t count) const {
    return pos <= size && count <= size - pos && read(source, pos, buffer, count);
  }
  bool u16(uint64_t pos, uint32_t *v) const {
    uint8_t b[2];
    if (!get(pos, b, 2)) return false;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8;
    return true;
  }
  bool u32(uint64_t pos, uint32_t *v) const {
    uint8_t b[4];
    if (!get(pos, b, 4)) return false;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool u64(uint64_t pos, uint64_t *v) const {
    uint32_t lo, hi;
    if (!u32(pos, &lo) || !u32(pos + 4, &hi)) return false;
    *v = uint64_t(hi) << 32 | lo;
    return true;
  }
};

// Scans count characters of width bytes each at pos for ':' and a digit, and reads the
// digits after it.
bool scan_offset(const Source &s, uint64_t pos, uint64_t bytes, uint32_t width, uint64_t *offset) {
  // A colon and a digit at least.
  if (bytes > kMaxText || bytes < 2 * uint64_t(width)) return false;
  std::vector<uint8_t> text(bytes);
  if (!s.get(pos, text.data(), uint32_t(bytes))) return false;
  uint64_t count = bytes / width;
  auto at = [&](uint64_t i) -> uint32_t {
    return width == 1 ? text[i] : uint32_t(text[2 * i]) | uint32_t(text[2 * i + 1]) << 8;
  };
  auto digit = [](uint32_t c) { return c >= '0' && c <= '9'; };
  for (uint64_t i = 0; i + 1 < count; ++i) {
    if (at(i) != ':' || !digit(at(i + 1))) continue;
    uint64_t v = 0;
    for (uint64_t k = i + 1; k < count && digit(at(k)); ++k) {
      v = v * 10 + (at(k) - '0');
      if (v > 0xFFFFFFFFu) return false;
    }
    *offset = v;
    return true;
  }
  return false;
}

// An ELF file's identification: 32 or 64-bit, little-endian.
bool elf_ident(const uint8_t id[16]) {
  return std::memcmp(id, "\x7f" "ELF", 4) == 0 && id[5] == 1 && (id[4] == 1 || id[4] == 2);
}

bool mz_ident(const uint8_t mz[2]) { return mz[0] == 'M' && mz[1] == 'Z'; }

bool elf_offset(const Source &s, uint64_t *offset) {
  uint8_t id[16];
  if (!s.get(0, id, sizeof id) || !elf_ident(id)) return false;
  bool wide = id[4] == 2;
  uint64_t shoff;
  uint32_t entsize, count, names;
  if (wide) {
    if (!s.u64(0x28, &shoff) || !s.u16(0x3A, &entsize) || !s.u16(0x3C, &count) || !s.u16(0x3E, &names))
      return false;
  } else {
    uint32_t off32;
    if (!s.u32(0x20, &off32) || !s.u16(0x2E, &entsize) || !s.u16(0x30, &count) || !s.u16(0x32, &names))
      return false;
    shoff = off32;
  }
  const uint32_t min_entry = wide ? 0x28 : 0x18;
  if (shoff == 0 || entsize < min_entry || names >= count) return false;
  // Name offset, file offset and size of section i.
  auto section = [&](uint32_t i, uint32_t *name, uint64_t *off, uint64_t *size) {
    uint64_t at = shoff + uint64_t(i) * entsize;
    if (!s.u32(at, name)) return false;
    if (wide) return s.u64(at + 0x18, off) && s.u64(at + 0x20, size);
    uint32_t o, z;
    if (!s.u32(at + 0x10, &o) || !s.u32(at + 0x14, &z)) return false;
    *off = o;
    *size = z;
    return true;
  };
  uint32_t unused;
  uint64_t strtab, strsize;
  if (!section(names, &unused, &strtab, &strsize)) return false;
  static const char kName[] = ".zuvo_cmdline";
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name;
    uint64_t off, size;
    if (!section(i, &name, &off, &size)) return false;
    char have[sizeof kName];
    if (name >= strsize || sizeof kName > strsize - name || !s.get(strtab + name, have, sizeof have) ||
        std::memcmp(have, kName, sizeof kName) != 0)
      continue;
    return scan_offset(s, off, size, 1, offset);
  }
  return false;
}

// A Windows program file: headers, then the resource tree (type, name, language).
struct PeImage {
  const Source &s;
  uint64_t sections = 0;
  uint32_t section_count = 0;
  uint64_t rsrc = 0;    // file offset of the resource tree
  uint32_t rsrc_rva = 0;

  // File offset of an address inside a section's stored data.
  bool to_offset(uint32_t rva, uint64_t *off) const {
    for (uint32_t i = 0; i < section_count; ++i) {
      uint64_t at = sections + 40ull * i;
      uint32_t vsize, va, raw_size, raw;
      if (!s.u32(at + 8, &vsize) || !s.u32(at + 12, &va) || !s.u32(at + 16, &raw_size) ||
          !s.u32(at + 20, &raw))
        return false;
      if (rva < va || rva - va >= raw_size) continue;
      *off = uint64_t(raw) + (rva - va);
      return true;
    }
    return false;
  }

  // The entry with this id in the directory at dir (relative to the tree), or the first entry
  // when id is 0: its offset word.  False when there is none.
  bool find(uint32_t dir, uint32_t id, uint32_t *target) const {
    uint32_t named, ids;
    if (!s.u16(rsrc + dir + 12, &named) || !s.u16(rsrc + dir + 14, &ids)) return false;
    for (uint32_t i = 0; i < named + ids; ++i) {
      uint32_t name, data;
      uint64_t at = rsrc + dir + 16 + 8ull * i;
      if (!s.u32(at, &name) || !s.u32(at + 4, &data)) return false;
      if (id == 0 || name == id) {
        *target = data;
        return true;
      }
    }
    return false;
  }

  bool subdirectory(uint32_t dir, uint32_t id, uint32_t *sub) const {
    uint32_t t;
    if (!find(dir, id, &t) || !(t & 0x80000000u)) return false;
    *sub = t & 0x7FFFFFFFu;
    return true;
  }
};

bool pe_offset(const Source &s, uint64_t *offset) {
  uint8_t mz[2];
  uint32_t pe, signature, section_count, optional_size, magic;
  if (!s.get(0, mz, 2) || !mz_ident(mz) || !s.u32(0x3C, &pe) || !s.u32(pe, &signature) ||
      signature != 0x4550u || !s.u16(uint64_t(pe) + 6, &section_count) ||
      !s.u16(uint64_t(pe) + 20, &optional_size))
    return false;
  uint64_t opt = uint64_t(pe) + 24;
  if (!s.u16(opt, &magic)) return false;
  uint64_t dirs = magic == 0x10B ? opt + 96 : magic == 0x20B ? opt + 112 : 0;
  uint32_t dir_count, rsrc_rva;
  if (!dirs || !s.u32(dirs - 4, &dir_count) || dir_count < 3 || dirs + 24 > opt + optional_size ||
      !s.u32(dirs + 16, &rsrc_rva) || rsrc_rva == 0)
    return false;
  PeImage image{s};
  image.sections = opt + optional_size;
  image.section_count = section_count;
  if (!image.to_offset(rsrc_rva, &image.rsrc)) return false;
  constexpr uint32_t kStringType = 6;
  uint32_t names, languages, entry;
  if (!image.subdirectory(0, kStringType, &names)) return false;
  if (!image.subdirectory(names, 2, &languages) && !image.subdirectory(names, 1, &languages))
    return false;
  if (!image.find(languages, 0, &entry) || (entry & 0x80000000u)) return false;
  uint32_t data_rva, data_size;
  uint64_t data;
  if (!s.u32(image.rsrc + entry, &data_rva) || !s.u32(image.rsrc + entry + 4, &data_size) ||
      !image.to_offset(data_rva, &data))
    return false;
  return scan_offset(s, data, data_size, 2, offset);
}

bool read_all(int fd, uint64_t pos, uint8_t *p, uint32_t count, uint32_t *got) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, p + done, count - done, off_t(pos + done));
    if (n <= 0) break;
    done += uint32_t(n);
  }
  *got = done;
  return done == count;
}

// A descriptor read through one block of 4 KB: the headers and the resource tree are read a
// few bytes at a time, which would otherwise cost a system call each.
struct FdBlock {
  explicit FdBlock(int f) : fd(f) {}
  int fd;
  uint64_t start = 0;
  uint32_t filled = 0;
  uint8_t bytes[4096];  // not cleared: only the filled part is read
};

int read_fd(void *source, uint64_t pos, void *buffer, uint32_t count) {
  FdBlock &b = *static_cast<FdBlock *>(source);
  uint8_t *out = static_cast<uint8_t *>(buffer);
  uint32_t got;
  if (count > sizeof b.bytes) return read_all(b.fd, pos, out, count, &got);
  if (pos < b.start || pos - b.start > b.filled || count > b.filled - (pos - b.start)) {
    // The block holding pos, or one starting at pos when the read would cross its end.
    b.start = pos - pos % sizeof b.bytes;
    if (pos - b.start + count > sizeof b.bytes) b.start = pos;
    read_all(b.fd, b.start, b.bytes, sizeof b.bytes, &b.filled);
    if (pos - b.start + count > b.filled) return 0;
  }
  std::memcpy(out, b.bytes + (pos - b.start), count);
  return 1;
}

}  // namespace

extern "C" int ProgramFileKnown(const uint8_t *first, uint64_t held) {
  return (held >= 16 && elf_ident(first)) || (held >= 2 && mz_ident(first));
}

extern "C" int ProgramFileMovieOffset(ProgramFileRead read, void *source, uint64_t size,
                                      uint64_t *offset) {
  Source s{read, source, size};
  return elf_offset(s, offset) || pe_offset(s, offset);
}

extern "C" int ProgramFileMovieOffsetFd(int fd, uint64_t *offset) {
  int64_t size = zuvo_file_size(fd);
  if (size < 0) return 0;
  FdBlock block(fd);
  return ProgramFileMovieOffset(read_fd, &block, uint64_t(size), offset);
}
