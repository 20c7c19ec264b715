// Walking atoms: the children of an atom body held in memory, each bounded by its parent.
#ifndef ZUVO_PLATFORM_QUICKTIME_QT_ATOMS_H
#define ZUVO_PLATFORM_QUICKTIME_QT_ATOMS_H

#include <cstddef>
#include <cstdint>

namespace zuvo_qt {

struct Span {
  const uint8_t *data;
  size_t size;
};

struct Atom {
  uint32_t type;
  size_t header;  // 8, or 16 with a 64-bit size
  Span body;
};

// Takes the next child atom off the front of rest.  False at the end; then *damaged tells
// whether a child's size did not fit (fewer than 8 bytes left over count as the end: some
// writers close a list with a zero word).  A size of 0 runs to the end of the parent.
bool next_atom(Span *rest, Atom *atom, bool *damaged);

// The first child of the given type; false when there is none or the children are damaged.
bool find_atom(Span parent, uint32_t type, Span *body);

// Inflates a compressed movie atom's body ('dcom' and 'cmvd') into out; false when it is not
// zlib or the data is damaged.
bool inflate_movie(Span cmov, uint8_t **out, size_t *size);

}  // namespace zuvo_qt

#endif
