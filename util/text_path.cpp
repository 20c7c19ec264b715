/*
 * Path helpers for a '/'-separated file system. full_path forms an absolute, normalised path from
 * the current directory by text alone. ExpandFileName, IsDirectory and GetFilePieces write such
 * results back into OLM_PATH_SIZE buffers in place. IsDirectory can also change the current
 * directory, which every later relative result then starts from.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "util/text_shared.h"
#include "util/olmfile.h"
#include "util/text_internal.h"

using namespace olm_text;

namespace {

// The full path of name, formed from the current directory without touching the disk: '.'
// and empty parts dropped, '..' taking back one part.  False when it cannot be formed.
bool full_path(const char *name, std::string *out) {
  std::string path;
  if (name[0] != '/') {
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return false;
    path = cwd.data();
    path += '/';
  }
  path += name;
  std::vector<std::string> parts;
  size_t i = 0;
  // Using <= also takes the part after the last '/'. So /a/./b/../c gives /a/c, and a '..' at the
  // root is dropped, so /../x gives /x.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  out->clear();
  for (const std::string &part : parts) *out += "/" + part;
  if (out->empty()) *out = "/";
  // A trailing separator names the same folder; keep it as given.
  if (path.size() > 1 && path.back() == '/' && out->size() > 1) *out += '/';
  return true;
}

void set_path(char *path, const std::string &s) {
  // A result that does not fit leaves the buffer as it was rather than cut.
  if (s.size() <= OLM_PATH_SIZE - 1) copy_cut(path, OLM_PATH_SIZE, s.data(), s.size());
}

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

char *HasExtension(const char *name) {
  if (!name) return nullptr;
  // Scans back from the end: a.tar.gz gives .gz, while dir.v/file gives null because a '/' is met
  // first.
  for (size_t i = std::strlen(name); i-- > 0;) {
    if (name[i] == '/') return nullptr;
    if (name[i] == '.') return const_cast<char *>(name + i);
  }
  return nullptr;
}

void ExpandFileName(char *path) {
  if (!path) return;
  std::string full;
  if (full_path(path, &full)) set_path(path, full);
}

char GetDrive(char *path) {
  ExpandFileName(path);
  return path ? upper(path[0]) : 0;
}

uint8_t IsDirectory(char *path, uint8_t stay) {
  if (!path) return 0;
  Trim(path);
  std::string full;
  if (!full_path(path[0] ? path : ".", &full)) return 0;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  if (full.size() > OLM_PATH_SIZE - 1) return 0;
  set_path(path, full);
  if (!stay) return is_dir(path) ? 1 : 0;
  // With stay set, success means the current directory is now this path; otherwise stat alone
  // decides.
  return chdir(path) == 0 ? 1 : 0;
}

void GetFilePieces(char *path, uint8_t drive, uint8_t dir, uint8_t name, uint8_t ext) {
  if (!path) return;
  Trim(path);
  if (!path[0]) return;
  ExpandFileName(path);
  bool directory = IsDirectory(path, 0) != 0;
  if (directory) {
    AddBackslash(path);
    size_t n = std::strlen(path);
    if (n + 3 < OLM_PATH_SIZE) std::strcpy(path + n, "*.*");
  }
  (void)drive;  // no drive on this system: the drive piece is always empty
  const char *slash = std::strrchr(path, '/');
  size_t base_at = slash ? size_t(slash - path) + 1 : 0;
  const char *dot = HasExtension(path + base_at);
  size_t ext_at = dot ? size_t(dot - path) : std::strlen(path);
  std::string out;
  // For /x/a.txt the pieces are /x/, a and .txt, so name and ext alone give a.txt.
  if (dir) out.append(path, base_at);
  if (!directory) {
    if (name) out.append(path + base_at, ext_at - base_at);
    if (ext) out.append(path + ext_at);
  }
  copy_cut(path, OLM_PATH_SIZE, out.data(), out.size());
}

char *GetTempName(char *dest, const char *dir, const char *prefix, uint32_t number) {
  char name[13];
  for (int i = 0; i < 12; ++i) {
    // Each of the first eight letters is 'A' plus one nibble of number, lowest nibble first.
    // Positions from 8 on get 'A', and position 8 then becomes '.', so 0x21 gives BCAAAAAA.AAA
    // before prefix overwrites up to eight letters.
    uint32_t group = i < 8 ? (number >> (4 * i)) & 15u : 0u;
    name[i] = char('A' + group);
  }
  if (prefix)
    for (int i = 0; i < 8 && prefix[i]; ++i) name[i] = prefix[i];
  name[8] = '.';
  name[12] = 0;
  // dir is put in front as given; no separator is added.
  std::string out = dir ? dir : "";
  out += name;
  copy_cut(dest, OLM_PATH_SIZE, out.data(), out.size());
  return dest;
}

void InsertFrameNumber(char *dest, const char *pattern, uint32_t number) {
  copy_cut(dest, OLM_PATH_SIZE, pattern, std::strlen(pattern));
  long leftmost = -1;
  for (long i = long(std::strlen(dest)) - 1; i >= 0; --i) {
    if (dest[i] != '?') continue;
    dest[i] = char('0' + number % 10u);
    number /= 10u;
    leftmost = i;
  }
  if (leftmost < 0) return;
  while (number) {
    size_t n = std::strlen(dest);
    if (n + 1 >= OLM_PATH_SIZE) break;
    std::memmove(dest + leftmost + 1, dest + leftmost, n - size_t(leftmost) + 1);
    dest[leftmost] = char('0' + number % 10u);
    number /= 10u;
  }
}

uint64_t olmfilesize(const char *name) {
  OLMFile *f = OLMFileOpen(0, name, OLMFILE_READ);
  // An open failure and an empty file both give 0.
  if (!f) return 0;
  uint64_t size = OLMFileSize(f);
  OLMFileClose(f);
  return size;
}
