// TIFF pictures read sample by sample from their decoded strips or tiles: grey and palette
// pictures as indices, RGB, CMYK and L*a*b* ones as colours, each with its alpha sample.
// Integer samples are spread to 8 bits, floating-point ones from their sample range; CMYK
// is turned into RGB as libtiff turns 8-bit CMYK, L*a*b* through the colour-managed
// conversion.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imagekit/lab.h"
#include "platform/imagekit/tiff_layout.h"

namespace imagekit {
namespace {

enum class Colour { kGrey, kPalette, kRgb, kCmyk, kLab };

Colour colour_of(const TiffLayout &l) {
  switch (l.photometric) {
    case PHOTOMETRIC_PALETTE: return Colour::kPalette;
    case PHOTOMETRIC_RGB: return Colour::kRgb;
    case PHOTOMETRIC_SEPARATED: return Colour::kCmyk;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return Colour::kLab;
    default: return Colour::kGrey;
  }
}

int colour_samples(Colour c) {
  return c == Colour::kCmyk ? 4 : c == Colour::kRgb || c == Colour::kLab ? 3 : 1;
}

// The undecoded-to-pixels samples of every plane, row after row.  Damaged strips or tiles
// leave zeros and count as damage.
struct Planes {
  std::vector<std::vector<uint8_t>> data;
  size_t row_bytes = 0;
  bool damaged = false;
};

int read_planes(TIFF *tif, const TiffLayout &l, Planes *p) {
  int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  int per_plane = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
  p->row_bytes = size_t((uint64_t(l.width) * l.bits * per_plane + 7) / 8);
  if (uint64_t(p->row_bytes) * l.height * planes > kTiffMaxRawBytes) return IMAGEKIT_BAD_SIZE;
  p->data.resize(size_t(planes));
  for (std::vector<uint8_t> &plane : p->data) plane.assign(p->row_bytes * l.height, 0);
  if (!l.tiled) {
    uint32_t rows_per_strip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > l.height) rows_per_strip = l.height;
    for (int s = 0; s < planes; ++s)
      for (uint32_t row = 0; row < l.height; row += rows_per_strip) {
        uint32_t rows = l.height - row < rows_per_strip ? l.height - row : rows_per_strip;
        tmsize_t want = tmsize_t(rows * p->row_bytes);
        tstrip_t strip = TIFFComputeStrip(tif, row, uint16_t(s));
        if (TIFFReadEncodedStrip(tif, strip, &p->data[size_t(s)][row * p->row_bytes], want) < 0)
          p->damaged = true;
      }
    return IMAGEKIT_OK;
  }
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  tmsize_t tile_size = TIFFTileSize(tif);
  tmsize_t tile_row = TIFFTileRowSize(tif);
  if (tw == 0 || th == 0 || tile_size <= 0 || tile_row <= 0 || (uint64_t(tw) * l.bits * per_plane) % 8)
    return IMAGEKIT_BAD_DATA;
  if (uint64_t(tile_size) > kTiffMaxRawBytes) return IMAGEKIT_BAD_SIZE;  // larger than a whole picture may be
  std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
  for (int s = 0; s < planes; ++s)
    for (uint32_t y = 0; y < l.height; y += th)
      for (uint32_t x = 0; x < l.width; x += tw) {
        if (TIFFReadTile(tif, tile.data(), x, y, 0, uint16_t(s)) < 0) {
          p->damaged = true;
          continue;
        }
        size_t at = size_t(uint64_t(x) * l.bits * per_plane / 8);
        size_t bytes = p->row_bytes - at < size_t(tile_row) ? p->row_bytes - at : size_t(tile_row);
        for (uint32_t r = 0; r < th && y + r < l.height; ++r)
          std::memcpy(&p->data[size_t(s)][(y + r) * p->row_bytes + at], &tile[r * size_t(tile_row)], bytes);
      }
  return IMAGEKIT_OK;
}

// Sample s of pixel x in row y, as stored: libtiff hands samples of 16, 24 and 32 bits over
// in the machine's byte order, other sizes packed from the high bit of each byte on.
uint32_t sample_at(const TiffLayout &l, const Planes &p, uint32_t y, uint32_t x, int s) {
  bool separate = l.planar == PLANARCONFIG_SEPARATE;
  const uint8_t *row = &p.data[separate ? size_t(s) : 0][size_t(y) * p.row_bytes];
  size_t index = separate ? x : size_t(x) * l.samples + size_t(s);
  switch (l.bits) {
    case 8: return row[index];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * index, 2);
      return v;
    }
    case 24: {
      const uint8_t *b = row + 3 * index;
      return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    }
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * index, 4);
      return v;
    }
    default: {
      // The bytes that hold the sample (one or more: a sample may straddle two).
      uint64_t first = uint64_t(index) * l.bits, last = first + l.bits - 1, v = 0;
      for (uint64_t b = first / 8; b <= last / 8; ++b) v = v << 8 | row[b];
      return uint32_t(v >> (7 - last % 8)) & uint32_t((uint64_t(1) << l.bits) - 1);
    }
  }
}

// Samples to 8 bits: integers of up to 8 bits as they are, deeper ones spread and rounded;
// floats from their sample range.
struct Levels {
  uint32_t max;
  bool is_float;
  double low, span;
  explicit Levels(const TiffLayout &l)
      : max(uint32_t((uint64_t(1) << l.bits) - 1)), is_float(l.format == SAMPLEFORMAT_IEEEFP),
        low(l.sample_min), span(l.sample_max - l.sample_min) {}
  uint8_t operator()(uint32_t v) const {
    if (is_float) {
      float f;
      std::memcpy(&f, &v, 4);
      double t = (double(f) - low) / span;
      return t >= 1.0 ? 255 : t > 0.0 ? uint8_t(std::lround(t * 255.0)) : 0;  // NaN gives 0
    }
    return max <= 255 ? uint8_t(v) : spread(v, max);
  }
};

int begin(TIFF *tif, const TiffLayout &l, Colour colour, int32_t w, int32_t h, ImageTarget *target) {
  if (colour != Colour::kGrey && colour != Colour::kPalette) return target->begin_colour(w, h);
  if (colour == Colour::kGrey) {
    RGBQUAD ramp[256];
    int levels = l.bits < 8 && l.format != SAMPLEFORMAT_IEEEFP ? 1 << l.bits : 256;
    grey_ramp(ramp, levels);
    return target->begin_indexed(w, h, ramp, levels, true);
  }
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return IMAGEKIT_BAD_DATA;
  int count = 1 << l.bits;
  bool eight_bit = true;  // some writers store 8-bit values in the 16-bit colour map
  for (int i = 0; i < count; ++i) eight_bit = eight_bit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  RGBQUAD quads[256];
  for (int i = 0; i < count; ++i)
    quads[i] = eight_bit ? RGBQUAD{uint8_t(blue[i]), uint8_t(green[i]), uint8_t(red[i]), 0}
                         : RGBQUAD{uint8_t(blue[i] >> 8), uint8_t(green[i] >> 8), uint8_t(red[i] >> 8), 0};
  return target->begin_indexed(w, h, quads, count, false);
}

// L, a and b of stored samples: L over the whole unsigned range is 0 to 100; a and b are
// signed (CIELab) or offset by half the range (ICCLab), 8-bit ones in whole units, 16-bit
// ones in 1/256 units.
void lab_of(const TiffLayout &l, uint32_t L, uint32_t a, uint32_t b, float *out) {
  const bool wide = l.bits == 16;
  const uint32_t half = wide ? 0x8000 : 0x80;
  auto chroma = [&](uint32_t v) {
    int32_t s = l.photometric == PHOTOMETRIC_ICCLAB ? int32_t(v) - int32_t(half)
                : wide ? int32_t(int16_t(uint16_t(v))) : int32_t(int8_t(uint8_t(v)));
    return wide ? float(s) / 256.0f : float(s);
  };
  out[0] = float(L) * 100.0f / (wide ? 65535.0f : 255.0f);
  out[1] = chroma(a);
  out[2] = chroma(b);
}

}  // namespace

bool tiff_sample_kind(const TiffLayout &l) {
  const bool integer = l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_VOID;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return ((integer && l.bits >= 1 && l.bits <= 32) || (l.format == SAMPLEFORMAT_IEEEFP && l.bits == 32)) &&
             l.samples >= 1;
    case PHOTOMETRIC_PALETTE:
      return integer && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1;
    case PHOTOMETRIC_RGB:
      return integer && (l.bits == 8 || l.bits == 16) && l.samples >= 3;
    case PHOTOMETRIC_SEPARATED:  // libtiff's RGBA reader takes 8-bit CMYK
      return integer && l.inkset == INKSET_CMYK && l.bits > 8 && l.bits <= 32 && l.samples >= 4;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return (integer || l.format == SAMPLEFORMAT_INT) && (l.bits == 8 || l.bits == 16) && l.samples >= 3;
    default:
      return false;
  }
}

int load_tiff_samples(TIFF *tif, const TiffLayout &l, ImageTarget *target) {
  const TiffOrientation shown(l);
  const int32_t w = int32_t(shown.shown_width()), h = int32_t(shown.shown_height());
  const Colour colour = colour_of(l);
  int result = begin(tif, l, colour, w, h, target);
  if (result != IMAGEKIT_OK) return result;
  Planes planes;
  result = read_planes(tif, l, &planes);
  if (result != IMAGEKIT_OK) return result;
  const int colours = colour_samples(colour);
  const bool has_alpha = l.samples > colours;
  // Associated alpha is divided out again: the kit's colours are never premultiplied.
  const bool associated = has_alpha && l.extra_kind == EXTRASAMPLE_ASSOCALPHA && colour == Colour::kRgb;
  const Levels level(l);
  const bool is_float = l.format == SAMPLEFORMAT_IEEEFP;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * 3), alpha(static_cast<size_t>(w));
  std::vector<float> lab(colour == Colour::kLab ? size_t(w) * 3 : 0);
  for (uint32_t y = 0; y < uint32_t(h); ++y) {
    for (uint32_t x = 0; x < uint32_t(w); ++x) {
      uint32_t sx, sy;
      shown.stored(x, y, &sx, &sy);
      auto sample = [&](int s) { return sample_at(l, planes, sy, sx, s); };
      switch (colour) {
        case Colour::kRgb:
          for (int c = 0; c < 3; ++c) pixels[3 * x + 2 - size_t(c)] = level(sample(c));
          break;
        case Colour::kCmyk: {
          const unsigned k = 255u - level(sample(3));
          for (int c = 0; c < 3; ++c) pixels[3 * x + 2 - size_t(c)] = uint8_t(k * (255u - level(sample(c))) / 255u);
          break;
        }
        case Colour::kLab: lab_of(l, sample(0), sample(1), sample(2), &lab[3 * size_t(x)]); break;
        default: {
          uint32_t v = sample(0);
          const bool white = l.photometric == PHOTOMETRIC_MINISWHITE;
          if (is_float) {
            pixels[x] = white ? uint8_t(255 - level(v)) : level(v);
          } else {
            if (white) v = level.max - v;
            pixels[x] = l.bits < 8 ? uint8_t(v) : level(v);
          }
        }
      }
      if (!has_alpha)
        alpha[x] = 255;
      else
        alpha[x] = l.bits < 8 && !is_float ? spread(sample(colours), level.max) : level(sample(colours));
      if (associated && alpha[x] != 0 && alpha[x] != 255) {
        uint8_t *p = &pixels[3 * x];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255, p[c] * 255 / alpha[x]));
      }
    }
    if (colour == Colour::kLab && !lab_to_bgr(lab.data(), pixels.data(), uint32_t(w))) return IMAGEKIT_BAD_FORMAT;
    target->put_row(int32_t(y), pixels.data(), alpha.data());
  }
  return planes.damaged ? IMAGEKIT_BAD_DATA : IMAGEKIT_OK;
}

}  // namespace imagekit
