// Which numbers of a long numbered range name files: a range of a billion names need not try a
// billion names.  Opening a name reads the file of that name or of the name with an extension
// added, so a number can name a file only where an entry of the pattern's folder begins with the
// number's name; one listing of the folder finds all such numbers.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "media/sound/sfile_internal.h"
#include "util/olm_text.h"
#include "util/text_shared.h"

struct SFileNumbers {
  std::vector<uint32_t> present; // ascending
};

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds to found the numbers from first to end - 1 whose name under the pattern (its folder part
// dir_length bytes long) begins the folder entry leaf.  The name's digits stand where the
// pattern's '?' are, and digits beyond their count stand before the leftmost '?'.
void numbers_of_entry(const char *pattern, size_t dir_length, const char *leaf, uint32_t first,
                      uint32_t end, std::vector<uint32_t> &found) {
  const char *base = pattern + dir_length;
  const char *q = std::strchr(base, '?');
  const size_t before = size_t(q - base);
  if (std::strncmp(leaf, base, before) != 0) return;
  const char *rest = leaf + before;
  // k: the digits standing before the leftmost '?' (at most all ten of a 32-bit number).
  for (size_t k = 0; k <= 10; ++k) {
    if (k > 0 && !is_digit(rest[k - 1])) break;
    uint64_t n = 0;
    for (size_t i = 0; i < k; ++i) n = n * 10 + uint64_t(rest[i] - '0');
    const char *e = rest + k;
    bool match = true;
    for (const char *p = q; *p && match; ++p, ++e) {
      if (*p == '?') {
        match = is_digit(*e) && n <= 0xFFFFFFFFu;
        if (match) n = n * 10 + uint64_t(*e - '0');
      } else {
        match = *p == *e;
      }
    }
    if (!match || n < first || n >= end) continue;
    // Leading zeros before the '?' are not what the number gives: its own name decides.
    char name[OLM_PATH_SIZE];
    InsertFrameNumber(name, pattern, uint32_t(n));
    const size_t length = std::strlen(name);
    if (length >= dir_length && std::strncmp(leaf, name + dir_length, length - dir_length) == 0)
      found.push_back(uint32_t(n));
  }
}

}  // namespace

SFileNumbers *SFileFindNumbers(const char *pattern, uint32_t first, uint32_t end) {
  const char *slash = std::strrchr(pattern, '/');
  const size_t dir_length = slash ? size_t(slash - pattern) + 1 : 0;
  const std::string dir = slash ? std::string(pattern, dir_length) : std::string(".");
  if (dir.find('?') != std::string::npos || !std::strchr(pattern + dir_length, '?')) return nullptr;
  SFileNumbers *numbers = new SFileNumbers;
  DIR *d = opendir(dir.c_str());
  if (!d) {
    // A folder that is not there holds no files; one that cannot be listed may still hold them.
    if (errno == ENOENT || errno == ENOTDIR) return numbers;
    delete numbers;
    return nullptr;
  }
  while (const dirent *entry = readdir(d))
    numbers_of_entry(pattern, dir_length, entry->d_name, first, end, numbers->present);
  closedir(d);
  std::sort(numbers->present.begin(), numbers->present.end());
  numbers->present.erase(std::unique(numbers->present.begin(), numbers->present.end()),
                         numbers->present.end());
  return numbers;
}

uint32_t SFileNextNumber(const SFileNumbers *numbers, uint32_t from, uint32_t end) {
  auto at = std::lower_bound(numbers->present.begin(), numbers->present.end(), from);
  return at == numbers->present.end() ? end : std::min(*at, end);
}

void SFileDropNumbers(SFile *s) {
  delete s->numbers;
  s->numbers = nullptr;
}
