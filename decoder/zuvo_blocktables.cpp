// Coefficient order and dequantisation tables.
#include "decoder/zuvo_blocktables.h"

#include <cmath>

// Indexed by coding index; each entry is the raster position (8 x row + column) of the coefficient
// coded at that index, so every entry is below 64.
extern "C" const uint8_t ZuvoCoefficientOrder[64] = {
    0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15, 20, 21, 28, 29, 22, 23,
    30, 31, 16, 17, 24, 25, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59,
    18, 19, 26, 27, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {

// Weights by raster position.
const uint8_t kIntraWeight[64] = {
    16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27, 27, 27, 26, 26, 26, 29,
    29, 29, 27, 27, 27, 26, 34, 34, 34, 29, 29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38,
    37, 35, 35, 34, 35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};
// Residue weights by raster position. Build combines them with the same scale factors as the intra
// weights to make the sixteen residue tables.
const uint8_t kResidueWeight[64] = {
    16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25,
    26, 26, 26, 26, 25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33};

// Entries stored one above what the formula gives: (table, raster position, value).
struct Exception {
  // q picks the table (0..15) and k the raster position (0..63). Build indexes the set with them
  // unchecked, so both must stay in those ranges.
  uint8_t q, k;
  // The entry itself, in the tables' 16.16 units; it replaces the rounded formula result outright.
  uint32_t value;
};
// Overrides for the intra set, applied after every formula entry is filled.
const Exception kIntraExceptions[] = {
    {5, 33, 576654},   {6, 48, 310344},   {6, 53, 264736},   {7, 10, 964990},   {7, 21, 609695},
    {7, 42, 609695},   {9, 8, 999912},    {9, 24, 1040340},  {9, 35, 1040340},  {10, 25, 2164489},
    {10, 48, 931031},  {11, 2, 1455658},  {11, 6, 829061},   {11, 20, 2365444}, {11, 24, 2210722},
    {11, 28, 2783872}, {11, 33, 2800889}, {11, 35, 2210722}, {12, 37, 2407219}, {12, 40, 2265618},
    {12, 51, 2293817}, {12, 59, 1637129}, {13, 2, 2397554},  {13, 11, 4489310}, {13, 12, 4135998},
    {13, 20, 3896025}, {13, 29, 3602569}, {13, 31, 1079017}, {13, 48, 2172405}, {13, 60, 1771972},
    {14, 1, 3090636},  {14, 10, 6561929}, {14, 11, 5451305}, {14, 17, 6814311}, {14, 18, 6181202},
    {14, 19, 5562935}, {14, 21, 4145923}, {14, 25, 6132718}, {14, 26, 5776894}, {14, 29, 4374548},
    {14, 42, 4145923}, {15, 21, 5365312}, {15, 42, 5365312}, {15, 44, 5239241}, {15, 46, 2682189},
    {15, 48, 3413779}};
// Overrides for the residue set, applied the same way.
const Exception kResidueExceptions[] = {
    {0, 18, 146839},   {1, 27, 166129},   {3, 33, 261341},   {4, 34, 328237},   {7, 18, 734193},
    {8, 33, 784022},   {9, 34, 984710},   {9, 61, 220200},   {10, 3, 1040340},  {10, 37, 926844},
    {10, 40, 926844},  {11, 13, 1517686}, {11, 16, 1910551}, {11, 18, 2496255}, {11, 20, 1910551},
    {11, 25, 2498515}, {11, 43, 1608290}, {12, 14, 1352871}, {12, 19, 2907326}, {12, 26, 3045770},
    {12, 30, 1318945}, {12, 33, 2874746}, {13, 43, 2648948}, {13, 48, 1551718}, {13, 49, 2324478},
    {14, 10, 5047638}, {14, 19, 4493140}, {14, 22, 2166440}, {14, 26, 4707099}, {14, 33, 4442789},
    {14, 54, 1142106}, {15, 12, 4999558}, {15, 17, 6858849}, {15, 22, 2803628}, {15, 25, 6466744},
    {15, 27, 5482241}, {15, 41, 4713753}, {15, 55, 753488}};

// Sixteen tables of 64 entries each. Build returns the whole set by value, and the function-local
// statics below keep it.
struct DequantSet {
  uint32_t table[16][64];
};

// Entry q, k is round(kScale[q] x weight[k] x a[row] x a[column] x 4096), where row is k / 8 and
// column is k % 8. For example, intra q = 0, k = 0 gives 1 x 16 x 1 x 1 x 4096 = 65536, which is
// 1.0 in 16.16. The exceptions are written last.
DequantSet Build(const uint8_t weight[64], const Exception *ex, unsigned exCount) {
  // One multiplier per table index, rising from 1 to 44.
  static const double kScale[16] = {1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0, 8.0 / 3.0, 7.0 / 2.0, 4.0, 5.0,
                                    6.0, 8.0,       12.0,      17.0, 22.0,     28.0,      34.0, 44.0};
  double a[8];
  a[0] = 1.0;
  // a[n] = sqrt(2) cos(n pi / 16) is the inverse DCT factor folded into each entry. For example,
  // a[4] = sqrt(2) cos(pi / 4) = 1.
  for (int n = 1; n < 8; n++) a[n] = std::sqrt(2.0) * std::cos(n * M_PI / 16.0);
  DequantSet set;
  for (int q = 0; q < 16; q++)
    for (int k = 0; k < 64; k++)
      set.table[q][k] = (uint32_t)std::floor(kScale[q] * weight[k] * a[k / 8] * a[k % 8] * 4096.0 + 0.5);
  // Overwrites entries; a later duplicate of the same q, k would win.
  for (unsigned i = 0; i < exCount; i++) set.table[ex[i].q][ex[i].k] = ex[i].value;
  return set;
}

const DequantSet &Intra() {
  // Built once, on the first call; C++ makes that first construction thread-safe.
  static const DequantSet set = Build(kIntraWeight, kIntraExceptions, sizeof kIntraExceptions / sizeof kIntraExceptions[0]);
  return set;
}
const DequantSet &Residue() {
  static const DequantSet set =
      Build(kResidueWeight, kResidueExceptions, sizeof kResidueExceptions / sizeof kResidueExceptions[0]);
  return set;
}

}  // namespace

// q & 15 wraps out-of-range values: q = 17 returns table 1.
extern "C" const uint32_t *ZuvoIntraDequant(unsigned q) { return Intra().table[q & 15]; }
extern "C" const uint32_t *ZuvoResidueDequant(unsigned q) { return Residue().table[q & 15]; }
