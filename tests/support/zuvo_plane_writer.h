// Test-only writer of coded planes and of the plane sections of frame records: assembles the
// bit stream field by field, to make fixtures for the plane reader.  Never shipped.
#ifndef ZUVO_TESTS_SUPPORT_PLANE_WRITER_H
#define ZUVO_TESTS_SUPPORT_PLANE_WRITER_H

#include <array>
#include <cstdint>
#include <vector>

namespace zuvotest {

// Bits packed least significant first into 32-bit little-endian words.
class BitWriter {
 public:
  void Put(uint32_t value, unsigned bits);
  void PutBit(unsigned bit) { Put(bit & 1u, 1); }
  // Zero bits up to the next 32-bit boundary.
  void Align();
  uint64_t BitCount() const { return bits_; }
  // The words written so far (a partial last word padded with zeros), as bytes.
  std::vector<uint8_t> Bytes() const;
  void Append(const BitWriter &other);

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

// The code table lengths and values (value bit 0 = first bit on the stream).
struct Code {
  uint8_t length;
  uint8_t value;
};
extern const Code kCodes[16][16];
extern const uint8_t kLongest[16];
extern const uint8_t kRunScan[16][64];
extern const uint8_t kCoefOrder[64];

// One code-table choice.
struct Slot {
  enum Form { kIdentity, kList, kMerge };
  int table = 0;       // 0 means identity (nothing else is written)
  Form form = kIdentity;
  std::vector<int> list;  // list form: the values put first (1..8 of them)
  int levels = 0;         // merge form: merge levels 0..3
  std::array<int, 16> map{};  // merge form: the symbol map wanted (must be reachable with `levels`)
  // The symbol map the reader will build.
  std::array<int, 16> Map() const;
};
void WriteSlot(BitWriter &w, const Slot &slot);
// Writes `value` through the slot (inverse map, then the table's code).
void WriteValue(BitWriter &w, const Slot &slot, int value);

// DCT coefficient list of coefficients 1..63 (raster order), as the reader reads it.
void WriteDctList(BitWriter &w, const int16_t coef[64]);
// Residue list (values by raster position) with its 7-bit limit in front.  The limit is the
// number of value changes minus 1 unless `limit` is given (>= 0); the list stops where the
// reader stops.
void WriteResidueList(BitWriter &w, const int8_t residue[64], int limit = -1);

// One block entry of a plane, with the data its type takes.
struct Block {
  int type = 0;
  int sub = 0;                  // scaled blocks (even rows): the sub-type
  int mx = 0, my = 0;           // motion, residue, residue DCT
  std::vector<int> colours;     // fill 1, two-colour 2, raw 64, runs: the colours in order taken
  std::array<uint8_t, 8> mask{};
  int dc = 0;                   // intra DC (0..2047) or residue DC (signed)
  std::array<int16_t, 64> coef{};  // DCT blocks: coefficients 1..63 raster order
  int q = 0;
  std::array<int8_t, 64> residue{};  // residue blocks, raster order
  int limit = -1;
  int scan = 0;                 // run blocks: scan order, and the runs (length - 1, flag)
  std::vector<std::pair<int, int>> runs;
};

// Builders for the common blocks.
Block Skip();
Block Fill(int colour);
Block Motion(int mx, int my);
Block TwoColour(int a, int b, std::array<uint8_t, 8> mask);
Block Raw(const uint8_t pixels[64]);
Block Intra(int dc, int q, const std::array<int16_t, 64> &coef = {});
Block ResidueDct(int mx, int my, int dc, int q, const std::array<int16_t, 64> &coef = {});
Block Residue(int mx, int my, const std::array<int8_t, 64> &res, int limit = -1);
// A run block painting `pixels` (raster) along scan s: runs of equal colours become fill runs.
Block Run(int scan, const uint8_t pixels[64]);
Block Scaled(Block inner);  // even row: inner's type becomes the sub-type
Block ScaledOdd();          // odd row entry

struct PlaneSpec {
  int width = 0, height = 0;  // coded size, multiples of 8
  bool versionI = true;       // colour coding of version i, else of versions f, g, h
  std::array<Slot, 23> slots{};
  // Block entries row by row (a scaled entry stands for two block columns).
  std::vector<std::vector<Block>> rows;
  // When true, a chunk whose values are all equal uses the fill form.
  bool fillChunks = true;
};

// The coded plane (word aligned).
std::vector<uint8_t> WritePlane(const PlaneSpec &spec);

// Plane data of a frame record (everything after the sound packets).
struct FrameSpec {
  char version = 'i';  // 'f', 'g', 'h' or 'i'
  bool grey = false;
  const std::vector<uint8_t> *alpha = nullptr;  // coded alpha plane, when the file has alpha
  std::vector<uint8_t> y, u, v;
};
std::vector<uint8_t> WriteFramePlanes(const FrameSpec &spec);

// A plane of one block type everywhere (blocks of `block`, whole rows).
PlaneSpec UniformPlane(int width, int height, const Block &block, bool versionI = true);

}  // namespace zuvotest

#endif
