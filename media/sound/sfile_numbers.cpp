// Which numbers of a long numbered range name files: a range of a billion names need not try a
// billion names.  Opening a name reads the file of that name or of the name with an extension
// added, so a number can name a file only where an entry of the pattern's folder begins with the
// number's name; one listing of the folder finds all such numbers.  A folder part with '?' is
// found the same way in its own parent folder.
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

// Adds to found, raised by add, the numbers from first to end - 1 whose names under pattern can
// name a file; false when a folder on the way could not be listed.  Where a folder part holds
// the leftmost '?', it takes the number's digits above those of the R '?' after it, so the
// numbers under one name of that folder form a run of 10^R: the folder's parent is listed
// once, and each run whose folder name begins one of its entries is looked for in that folder.
bool find_numbers(const std::string &pattern, uint64_t first, uint64_t end, uint64_t add,
                  std::vector<uint32_t> &found) {
  const size_t q = pattern.find('?');
  if (q == std::string::npos) {
    // Below the folders that took the digits, one name for the run's one number.
    if (first < end) found.push_back(uint32_t(add + first));
    return true;
  }
  const size_t slash = q == 0 ? std::string::npos : pattern.rfind('/', q - 1);
  const size_t part = slash == std::string::npos ? 0 : slash + 1;  // the part holding q
  const size_t part_end = pattern.find('/', q);
  const std::string dir = part ? pattern.substr(0, part) : std::string(".");
  DIR *d = opendir(dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR;  // a folder that is not there holds nothing
  if (part_end == std::string::npos) {
    std::vector<uint32_t> numbers;
    while (const dirent *entry = readdir(d))
      numbers_of_entry(pattern.c_str(), part, entry->d_name, uint32_t(first), uint32_t(end), numbers);
    closedir(d);
    for (uint32_t n : numbers) found.push_back(uint32_t(add + n));
    return true;
  }
  const std::string rest = pattern.substr(part_end);
  uint64_t scale = 1;
  for (size_t r = size_t(std::count(rest.begin(), rest.end(), '?')); r > 0 && scale <= 0xFFFFFFFFu; --r) scale *= 10;
  const std::string folder = pattern.substr(0, part_end);
  std::vector<uint32_t> runs;
  while (const dirent *entry = readdir(d))
    numbers_of_entry(folder.c_str(), part, entry->d_name, uint32_t(first / scale),
                     uint32_t((end - 1) / scale + 1), runs);
  closedir(d);
  std::sort(runs.begin(), runs.end());
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  for (uint32_t m : runs) {
    const uint64_t low = std::max(first, m * scale), high = std::min(end, (m + 1) * scale);
    if (low >= high) continue;
    char name[OLM_PATH_SIZE];
    InsertFrameNumber(name, folder.c_str(), m);
    if (!find_numbers(name + rest, low - m * scale, high - m * scale, add + m * scale, found)) return false;
  }
  return true;
}

}  // namespace

SFileNumbers *SFileFindNumbers(const char *pattern, uint32_t first, uint32_t end) {
  if (!std::strchr(pattern, '?') || first >= end) return nullptr;
  SFileNumbers *numbers = new SFileNumbers;
  if (!find_numbers(pattern, first, end, 0, numbers->present)) {
    // A folder that cannot be listed may still hold the files: every number is tried.
    delete numbers;
    return nullptr;
  }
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
