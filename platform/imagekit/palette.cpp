// Colour reduction of a 24-bit image to an 8-bit one by median cut, and the way back.
//
// A picture with no more distinct colours than asked for keeps them exactly.  Otherwise the
// colours are counted in cells of 5 bits per channel; the box of cells with the most pixels
// that can still be divided is cut across its longest side where half its pixels lie on each
// side, until there are as many boxes as colours.  Each box's colour is the mean of its
// pixels, and each cell maps to the palette entry nearest its mean.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/imagekit/kit.h"

namespace imagekit {
namespace {

constexpr int kCells = 32 * 32 * 32;

struct Cell {
  uint64_t count = 0, red = 0, green = 0, blue = 0;
};

int cell_of(const uint8_t *bgr) { return ((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3); }

struct Box {
  int lo[3], hi[3];  // inclusive cell bounds per channel (red, green, blue)
  uint64_t count;
};

int index_of(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

// Shrinks a box to the cells that hold pixels and counts them.
void fit(Box *box, const std::vector<Cell> &cells) {
  int lo[3] = {32, 32, 32}, hi[3] = {-1, -1, -1};
  uint64_t count = 0;
  for (int r = box->lo[0]; r <= box->hi[0]; ++r)
    for (int g = box->lo[1]; g <= box->hi[1]; ++g)
      for (int b = box->lo[2]; b <= box->hi[2]; ++b) {
        uint64_t n = cells[size_t(index_of(r, g, b))].count;
        if (!n) continue;
        count += n;
        int v[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
      }
  box->count = count;
  if (!count) return;
  std::memcpy(box->lo, lo, sizeof(lo));
  std::memcpy(box->hi, hi, sizeof(hi));
}

bool divisible(const Box &b) { return b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2]; }

// Cuts a box across its longest side at the median of its pixels.
void cut(const Box &box, const std::vector<Cell> &cells, Box *a, Box *b) {
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
  std::vector<uint64_t> slice(32, 0);
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int bl = box.lo[2]; bl <= box.hi[2]; ++bl) {
        int v[3] = {r, g, bl};
        slice[size_t(v[axis])] += cells[size_t(index_of(r, g, bl))].count;
      }
  uint64_t half = box.count / 2, seen = 0;
  int split = box.lo[axis];
  for (int i = box.lo[axis]; i < box.hi[axis]; ++i) {
    seen += slice[size_t(i)];
    split = i;
    if (seen >= half) break;
  }
  *a = box;
  *b = box;
  a->hi[axis] = split;
  b->lo[axis] = split + 1;
  fit(a, cells);
  fit(b, cells);
}

int nearest(const RGBQUAD *palette, int count, int r, int g, int b) {
  int best = 0;
  long best_cost = -1;
  for (int i = 0; i < count; ++i) {
    long dr = palette[i].rgbRed - r, dg = palette[i].rgbGreen - g, db = palette[i].rgbBlue - b;
    long cost = dr * dr + dg * dg + db * db;
    if (best_cost < 0 || cost < best_cost) best = i, best_cost = cost;
  }
  return best;
}

// The distinct colours of the area when there are at most `limit` of them.
bool exact_colours(const imagedesc *src, int32_t w, int32_t h, int limit,
                   std::unordered_map<uint32_t, uint8_t> *index, RGBQUAD *palette) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *row = area_row(src, y);
    for (int32_t x = 0; x < w; ++x, row += 3) {
      uint32_t key = row[0] | (row[1] << 8) | (uint32_t(row[2]) << 16);
      if (index->count(key)) continue;
      if (int(index->size()) == limit) return false;
      palette[index->size()] = RGBQUAD{row[0], row[1], row[2], 0};
      (*index)[key] = uint8_t(index->size());
    }
  }
  return true;
}

}  // namespace
}  // namespace imagekit

using namespace imagekit;

int convertrgbtopal(int32_t colours, const imagedesc *source, imagedesc *destination) {
  if (!valid_image(source) || !valid_image(destination) || colours < 2 || colours > 256)
    return IMAGEKIT_BAD_ARGUMENT;
  if (image_bits(source) != 24 || image_bits(destination) != 8) return IMAGEKIT_BAD_BPP;
  int32_t w = std::min(area_width(source), area_width(destination));
  int32_t h = std::min(area_height(source), area_height(destination));
  RGBQUAD palette[256] = {};
  std::unordered_map<uint32_t, uint8_t> exact;
  if (exact_colours(source, w, h, colours, &exact, palette)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t *in = area_row(source, y);
      uint8_t *out = const_cast<uint8_t *>(area_row(destination, y));
      for (int32_t x = 0; x < w; ++x, in += 3) out[x] = exact[in[0] | (in[1] << 8) | (uint32_t(in[2]) << 16)];
    }
    std::memcpy(destination->palette, palette, sizeof(palette));
    destination->colours = int32_t(exact.size());
    destination->flags = 0;
    return IMAGEKIT_OK;
  }
  std::vector<Cell> cells(kCells);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *in = area_row(source, y);
    for (int32_t x = 0; x < w; ++x, in += 3) {
      Cell &c = cells[size_t(cell_of(in))];
      ++c.count;
      c.blue += in[0], c.green += in[1], c.red += in[2];
    }
  }
  std::vector<Box> boxes(1, Box{{0, 0, 0}, {31, 31, 31}, 0});
  fit(&boxes[0], cells);
  while (int(boxes.size()) < colours) {
    int pick = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (divisible(boxes[i]) && (pick < 0 || boxes[i].count > boxes[size_t(pick)].count)) pick = int(i);
    if (pick < 0) break;
    Box a, b;
    cut(boxes[size_t(pick)], cells, &a, &b);
    boxes[size_t(pick)] = a;
    boxes.push_back(b);
  }
  int count = int(boxes.size());
  for (int i = 0; i < count; ++i) {
    const Box &box = boxes[size_t(i)];
    uint64_t n = 0, r = 0, g = 0, bl = 0;
    for (int cr = box.lo[0]; cr <= box.hi[0]; ++cr)
      for (int cg = box.lo[1]; cg <= box.hi[1]; ++cg)
        for (int cb = box.lo[2]; cb <= box.hi[2]; ++cb) {
          const Cell &c = cells[size_t(index_of(cr, cg, cb))];
          n += c.count, r += c.red, g += c.green, bl += c.blue;
        }
    if (n) palette[i] = RGBQUAD{uint8_t((bl + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((r + n / 2) / n), 0};
  }
  std::vector<int16_t> map(kCells, -1);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *in = area_row(source, y);
    uint8_t *out = const_cast<uint8_t *>(area_row(destination, y));
    for (int32_t x = 0; x < w; ++x, in += 3) {
      int cell = cell_of(in);
      if (map[size_t(cell)] < 0) {
        const Cell &c = cells[size_t(cell)];
        map[size_t(cell)] = int16_t(nearest(palette, count, int((c.red + c.count / 2) / c.count),
                                            int((c.green + c.count / 2) / c.count),
                                            int((c.blue + c.count / 2) / c.count)));
      }
      out[x] = uint8_t(map[size_t(cell)]);
    }
  }
  std::memcpy(destination->palette, palette, sizeof(palette));
  destination->colours = count;
  destination->flags = 0;
  return IMAGEKIT_OK;
}

int convertpaltorgb(const imagedesc *source, imagedesc *destination) {
  if (!valid_image(source) || !valid_image(destination)) return IMAGEKIT_BAD_ARGUMENT;
  if (image_bits(source) != 8 || image_bits(destination) != 24) return IMAGEKIT_BAD_BPP;
  int32_t w = std::min(area_width(source), area_width(destination));
  int32_t h = std::min(area_height(source), area_height(destination));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *in = area_row(source, y);
    uint8_t *out = const_cast<uint8_t *>(area_row(destination, y));
    for (int32_t x = 0; x < w; ++x, out += 3) {
      const RGBQUAD &p = source->palette[in[x]];
      out[0] = p.rgbBlue, out[1] = p.rgbGreen, out[2] = p.rgbRed;
    }
  }
  return IMAGEKIT_OK;
}
