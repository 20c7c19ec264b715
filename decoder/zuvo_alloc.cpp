#include "decoder/zuvo_alloc.h"

#include <cstdlib>
#include <cstring>

/* The private heap is the C library's heap; it is thread-safe. */

namespace {

/* A block as utilmalloc makes it; zeroed through calloc, which leaves fresh pages of a large
 * block untouched instead of writing every one of them. */
void *aligned_block(uint32_t size, bool zeroed) {
  if (size == 0 || size > 0xFFFFFFFFu - 64u) return nullptr;
  size_t raw_size = size_t(size) + 64u;
  unsigned char *raw = static_cast<unsigned char *>(zeroed ? std::calloc(1, raw_size) : std::malloc(raw_size));
  if (!raw) return nullptr;
  unsigned char *p = reinterpret_cast<unsigned char *>(UtilAlignedPlace(reinterpret_cast<uintptr_t>(raw)));
  p[-1] = static_cast<unsigned char>(p - raw);
  p[-2] = 0;
  return p;
}

}  // namespace

void *utilmalloc(uint32_t size) { return aligned_block(size, false); }

void utilfree(void *block) {
  if (!block) return;
  unsigned char *p = static_cast<unsigned char *>(block);
  std::free(p - p[-1]);
}

namespace {

constexpr uint32_t kStaticEntries = 32;

/* One registry per thread, so that two threads that each build a group cannot disturb each
 * other.  Growth doubles the capacity; the arrays start as two static arrays of 32 entries. */
struct GroupAllocList {
  void **static_slots[kStaticEntries];
  uint32_t static_sizes[kStaticEntries];
  void ***slots = static_slots;
  uint32_t *sizes = static_sizes;
  void *grown = nullptr; /* the block holding both arrays once grown */
  uint32_t capacity = kStaticEntries;
  uint32_t count = 0;
  uint32_t total = 0;
  bool failed = false; /* growth failed: the next GroupAllocMake fails */

  ~GroupAllocList() { utilfree(grown); }
};

thread_local GroupAllocList registry;

bool grow(GroupAllocList &r) {
  uint64_t cap = uint64_t(r.capacity) * 2;
  uint64_t bytes = cap * (sizeof(void **) + sizeof(uint32_t));
  if (bytes > 0xFFFFFFFFu - 64u) return false;
  void *block = utilmalloc(uint32_t(bytes));
  if (!block) return false;
  void ***slots = static_cast<void ***>(block);
  uint32_t *sizes = reinterpret_cast<uint32_t *>(slots + cap);
  std::memcpy(slots, r.slots, r.count * sizeof(void **));
  std::memcpy(sizes, r.sizes, r.count * sizeof(uint32_t));
  utilfree(r.grown);
  r.grown = block;
  r.slots = slots;
  r.sizes = sizes;
  r.capacity = uint32_t(cap);
  return true;
}

}  // namespace

extern "C" void GroupAllocAdd(void **slot, uint32_t size) {
  GroupAllocList &r = registry;
  if (r.count == r.capacity && !grow(r)) {
    r.failed = true;
    return;
  }
  uint32_t a = (size + 31u) & ~31u;
  uint32_t s = (((r.total / 32u) - (a / 32u) + 1u) % 32u) * 32u;
  uint32_t entry = a + s;
  if (size > 0xFFFFFFFFu - 31u || entry < a || r.total + entry < r.total) r.failed = true;
  r.slots[r.count] = slot;
  r.sizes[r.count] = entry;
  r.total += entry;
  r.count++;
}

namespace {

void *make_group(uint32_t extra, bool zeroed) {
  GroupAllocList &r = registry;
  uint64_t e = (uint64_t(extra) + 31u) & ~uint64_t(31);
  uint64_t want = uint64_t(r.total) + e;
  bool failed = r.failed;
  r.total = 0;
  r.failed = false;
  unsigned char *block = nullptr;
  if (!failed && want <= 0xFFFFFFFFu) block = static_cast<unsigned char *>(aligned_block(uint32_t(want), zeroed));
  if (block) {
    unsigned char *p = block + e;
    for (uint32_t i = 0; i < r.count; i++) {
      *r.slots[i] = p;
      p += r.sizes[i];
    }
  }
  r.count = 0;
  return block;
}

}  // namespace

extern "C" void *GroupAllocMake(uint32_t extra) { return make_group(extra, false); }

extern "C" void *GroupAllocMakeZeroed(uint32_t extra) { return make_group(extra, true); }

extern "C" uint32_t GroupAllocTotal(void) { return registry.total; }

extern "C" uint32_t GroupAllocCapacity(void) { return registry.capacity; }
