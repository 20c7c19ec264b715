// JPEG pictures in memory against djpeg, the independent decoder of the same library's tools.
#include "platform/imagekit/jpeg_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/imagekit/imagekit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::Pnm;
using imagekit_test::TempDir;

// A bottom-up bitmap with rows padded to 4 bytes.
struct Bitmap {
  // Width and height in pixels, bits a pixel (8, 24 or 32 in these tests) and the padded row
  // length in bytes; bytes holds stride * height bytes with the bottom row first in memory.
  int32_t width, height, bitcount, stride;
  std::vector<uint8_t> bytes;
  // Every byte starts as fill, 0x55 unless another value is given, so a test can tell the bytes
  // the decoder wrote from those it left alone; a zero written by the decoder cannot be mistaken
  // for untouched memory.
  Bitmap(int32_t w, int32_t h, int32_t bits, uint8_t fill = 0x55)
      : width(w), height(h), bitcount(bits), stride(int32_t(dib_row_bytes(w, bits))),
        bytes(size_t(stride) * h, fill) {}
  // Rows are counted from the top, as in the reference picture, so row y is memory row height - 1
  // - y; in a 20 x 10 24-bit bitmap, pixel (2, 0) starts at 9 * stride + 6.
  const uint8_t *pixel(int x, int y) const {
    return &bytes[size_t(height - 1 - y) * stride + size_t(x) * (bitcount / 8)];
  }
};

// Pixel (x, y) of the bitmap as red, green, blue (grey bitmaps give three equal values).
void rgb_of(const Bitmap &b, int x, int y, uint8_t out[3]) {
  const uint8_t *p = b.pixel(x, y);
  // A grey bitmap holds one byte a pixel, and that byte stands for all three channels.
  if (b.bitcount == 8) {
    out[0] = out[1] = out[2] = p[0];
  } else {
    // Colour pixels are stored blue, green, red (plus a fourth byte at 32 bits, which is not read
    // here), so red comes from p[2].
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
  }
}

// Largest difference of any sample between the bitmap and the reference picture.
int max_difference(const Bitmap &b, const Pnm &ref) {
  // The loops cover only the reference's width and height, so a caller can lower ref.height to
  // compare just the rows a shorter bitmap holds.
  int worst = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      uint8_t rgb[3];
      rgb_of(b, x, y, rgb);
      const uint8_t *r = ref.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // A grey reference (depth 1) has one sample a pixel, and each of the bitmap's three
        // channels is compared with it; this lets a one-component picture decoded to 24 bits be
        // checked against djpeg's grey output.
        int want = ref.depth == 1 ? r[0] : r[c];
        int d = std::abs(int(rgb[c]) - want);
        if (d > worst) worst = d;
      }
    }
  return worst;
}

// Takes out every DHT segment, as Motion JPEG frames leave the standard tables out.
std::vector<uint8_t> without_huffman_tables(const std::vector<uint8_t> &jpeg) {
  // The 2-byte SOI marker is copied as it is, and the walk starts right behind it.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  size_t pos = 2;
  // Each segment is 0xFF, a marker byte and a big-endian length that counts itself but not the
  // marker, so it spans 2 + length bytes; the walk stops at SOS, whose coded data carries no
  // length, or at any byte that is not 0xFF.
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    size_t length = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
    // Every segment except DHT (0xC4) is copied; a DHT whose length field is 0x1F, for example, is
    // dropped and pos moves on 33 bytes.
    if (jpeg[pos + 1] != 0xC4) out.insert(out.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + length);
    pos += 2 + length;
  }
  // From SOS on, the scan header, the coded data and everything after it are copied unchanged.
  out.insert(out.end(), jpeg.begin() + pos, jpeg.end());
  return out;
}

// The scans of a JPEG: where each SOS segment starts and where its coded data ends (at the
// next marker that is not a restart marker).
std::vector<std::pair<size_t, size_t>> scans_of(const std::vector<uint8_t> &jpeg) {
  std::vector<std::pair<size_t, size_t>> scans;
  size_t pos = 2;
  // The walk ends at EOI (0xD9); tables and other segments between the scans of a progressive
  // picture are stepped over by their length like any header segment.
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xD9) {
    size_t length = (size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
    size_t end = pos + 2 + length;
    // For SOS the length covers only the scan header, so end is then moved forward byte by byte
    // through the coded data.
    if (jpeg[pos + 1] == 0xDA) {
      // Inside coded data, 0xFF 0x00 is a stuffed 0xFF and 0xFF 0xD0 to 0xFF 0xD7 are restart
      // markers, so neither ends the scan; any other 0xFF pair does, and end then points at that
      // next marker, where the walk resumes.
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        end++;
      // Each pair runs from the 0xFF of the SOS marker to the first byte behind the scan's coded
      // data.
      scans.emplace_back(pos, end);
    }
    pos = end;
  }
  return scans;
}

// The picture with its last scan repeated until it has `count` scans: libjpeg warns of the
// repeats and decodes on.
std::vector<uint8_t> with_scans(const std::vector<uint8_t> &jpeg, size_t count) {
  // Needs a picture with at least one scan; everything behind the last scan's data, the EOI
  // included, is left out of the copy.
  auto scans = scans_of(jpeg);
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + scans.back().second);
  // Only the last scan, from its SOS marker to the end of its data, is repeated, with no tables;
  // with count at or below the present number of scans, the picture is copied unchanged apart from
  // a new EOI.
  for (size_t i = scans.size(); i < count; i++)
    out.insert(out.end(), jpeg.begin() + scans.back().first, jpeg.begin() + scans.back().second);
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// One parameterised decode: name becomes the test's suffix, kind and args go to make_fixture,
// bitcount is the bitmap the picture is decoded into, and components is what jpegmemoryinfo must
// report for the file.
struct DecodeCase {
  const char *name;
  const char *kind;  // make_fixtures.py kind
  const char *args;
  int32_t bitcount;
  int32_t components;
};

class JpegMemoryDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(JpegMemoryDecode, GivesDjpegsPixelsBottomUp) {
  const DecodeCase &c = GetParam();
  TempDir tmp;
  std::string file = tmp.path("in.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture(c.kind, file, c.args));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  int32_t w = 0, h = 0, comps = 0;
  ASSERT_EQ(jpegmemoryinfo(jpeg.data(), jpeg.size(), &w, &h, &comps), IMAGEKIT_OK);
  EXPECT_EQ(comps, c.components);
  Pnm ref;
  // For an 8-bit bitmap djpeg is asked for grey output as well, so the reference holds the same
  // conversion from colour to grey; for 24 and 32 bits, a grey picture still comes back from djpeg
  // as a one-sample PGM, which max_difference spreads over three channels.
  std::string grey = c.bitcount == 8 ? "-grayscale " : "";
  ASSERT_TRUE(imagekit_test::decode_with("djpeg -pnm " + grey + "'" + file + "'", tmp.path("ref.pnm"), &ref));
  ASSERT_EQ(ref.width, w);
  ASSERT_EQ(ref.height, h);
  // The bitmap is sized from the picture's own width and height, so this decode covers the whole
  // picture.
  Bitmap dib(w, h, c.bitcount);
  ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), dib.bytes.data(), w, h, c.bitcount, dib.stride),
            IMAGEKIT_OK);
  // Zero means every sample equals djpeg's exactly, not just nearly.
  EXPECT_EQ(max_difference(dib, ref), 0);
  // 32-bit pixels end in a 0 byte (libjpeg-turbo writes 255 there; the bitmap held 0x55).
  for (int y = 0; c.bitcount == 32 && y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(dib.pixel(x, y)[3], 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegMemoryDecode,
    ::testing::Values(DecodeCase{"baseline420", "jpeg", "", 24, 3},
                      DecodeCase{"baseline444", "jpeg", "subsampling=0 w=40 h=17", 24, 3},
                      DecodeCase{"progressive", "jpeg", "progressive=1", 24, 3},
                      DecodeCase{"grey", "jpeg", "mode=L", 8, 1},
                      DecodeCase{"grey_to_colour", "jpeg", "mode=L", 24, 1},
                      DecodeCase{"colour_to_grey", "jpeg", "w=16 h=16", 8, 3},
                      DecodeCase{"cmyk", "magick", "magick=-colorspace\\ CMYK", 24, 4},
                      DecodeCase{"baseline420_32", "jpeg", "w=37 h=19", 32, 3},
                      DecodeCase{"progressive_32", "jpeg", "progressive=1", 32, 3},
                      DecodeCase{"grey_32", "jpeg", "mode=L", 32, 1},
                      DecodeCase{"cmyk_32", "magick", "magick=-colorspace\\ CMYK", 32, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JpegMemory, FrameWithoutHuffmanTablesDecodesWithTheStandardOnes) {
  TempDir tmp;
  std::string file = tmp.path("in.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture("jpeg", file, "w=48 h=32"));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  // The stripped frame is decoded by the same call as the full file, and the two bitmaps must then
  // agree byte for byte.
  std::vector<uint8_t> frame = without_huffman_tables(jpeg);
  // Shows that at least one DHT segment was taken out, so the second decode really has no tables
  // of its own.
  ASSERT_LT(frame.size(), jpeg.size());
  Bitmap full(48, 32, 24), bare(48, 32, 24);
  ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), full.bytes.data(), 48, 32, 24, full.stride), IMAGEKIT_OK);
  ASSERT_EQ(jpegmemorydecode(frame.data(), frame.size(), bare.bytes.data(), 48, 32, 24, bare.stride), IMAGEKIT_OK);
  EXPECT_EQ(full.bytes, bare.bytes);
}

TEST(JpegMemory, SizeMismatchWritesTheOverlapAndBlacksTheRest) {
  TempDir tmp;
  std::string file = tmp.path("in.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture("jpeg", file, "w=20 h=10"));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  for (int32_t bits : {24, 32}) {
    SCOPED_TRACE(bits);
    Bitmap exact(20, 10, bits);
    ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), exact.bytes.data(), 20, 10, bits, exact.stride), IMAGEKIT_OK);

    // A 25 x 12 bitmap holds the 20 x 10 picture at its top left; the five spare columns and two
    // spare rows must come back 0 even though the bitmap started as 0x55.
    Bitmap larger(25, 12, bits);
    ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), larger.bytes.data(), 25, 12, bits, larger.stride), IMAGEKIT_OK);
    // An 8 x 6 bitmap takes only the top-left corner of the picture, and the call still reports
    // success.
    Bitmap smaller(8, 6, bits);
    ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), smaller.bytes.data(), 8, 6, bits, smaller.stride), IMAGEKIT_OK);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 25; ++x) {
        // pixel() counts rows from the top, so the overlap is the top-left part of each bitmap.
        bool inside = x < 20 && y < 10;
        for (int c = 0; c < bits / 8; ++c) {
          EXPECT_EQ(larger.pixel(x, y)[c], inside ? exact.pixel(x, y)[c] : 0) << x << "," << y;
          if (x < 8 && y < 6) {
            EXPECT_EQ(smaller.pixel(x, y)[c], exact.pixel(x, y)[c]);
          }
        }
      }

    // A top-down bitmap: the first row in memory is the top row, reached with a negative stride.
    Bitmap topdown(20, 10, bits);
    // last points at memory row 9, and picture row y goes to last - (9 - y) * stride; y = 0 thus
    // lands on memory row 0 and y = 9 on row 9, the reverse of a bottom-up bitmap.
    uint8_t *last = topdown.bytes.data() + size_t(9) * topdown.stride;
    ASSERT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), last, 20, 10, bits, -topdown.stride), IMAGEKIT_OK);
    // Each comparison covers 20 * bits / 8 bytes, 60 or 80, and leaves out the row padding.
    for (int y = 0; y < 10; ++y)
      EXPECT_EQ(0, std::memcmp(&topdown.bytes[size_t(y) * topdown.stride], exact.pixel(0, y), size_t(20 * bits / 8)));
  }
}

TEST(JpegMemory, EncodedBitmapIsBaselineJfifThatDjpegReadsBack) {
  const int32_t w = 33, h = 21;
  for (int32_t bitcount : {24, 8}) {
    Bitmap dib(w, h, bitcount);
    // A diagonal gradient: pixel (10, 5) of the 24-bit bitmap gets 50, 80 and 110 in its three
    // bytes; pixel() gives a const pointer, hence the cast to write through it.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < bitcount / 8; ++c)
          const_cast<uint8_t *>(dib.pixel(x, y))[c] = uint8_t(x * 3 + y * 4 + c * 30);
    uint8_t *jpeg = nullptr;
    size_t size = 0;
    // Quality 95; the encoder allocates the output itself and hands back its address and size.
    ASSERT_EQ(jpegmemoryencode(dib.bytes.data(), w, h, bitcount, dib.stride, 95, &jpeg, &size), IMAGEKIT_OK);
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    // The encoder's buffer is released with jpegmemoryfree once its bytes have been copied out.
    jpegmemoryfree(jpeg);
    ASSERT_GT(size, 20u);
    // Bytes 6 to 9 are the APP0 identifier, behind 2 bytes of SOI, 2 of the APP0 marker and 2 of
    // its length.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 6, "JFIF", 4));
    TempDir tmp;
    ASSERT_TRUE(imagekit_test::write_file(tmp.path("out.jpg"), bytes));
    Pnm ref;
    ASSERT_TRUE(imagekit_test::decode_with("djpeg -pnm '" + tmp.path("out.jpg") + "'", tmp.path("ref.pnm"), &ref));
    // An 8-bit bitmap is encoded as one grey component, which djpeg writes as a PGM.
    EXPECT_EQ(ref.depth, bitcount == 8 ? 1 : 3);
    // Lossy coding at quality 95 may differ by up to 12 in any sample from the bitmap that was
    // encoded.
    EXPECT_LE(max_difference(dib, ref), 12) << bitcount;
    // The frame header is a baseline one, and our decoder gives djpeg's pixels.
    ASSERT_TRUE(imagekit_test::run("djpeg -verbose '" + tmp.path("out.jpg") + "' 2>&1 >/dev/null | grep -q 'Start Of Frame 0xc0'"));
    Bitmap back(w, h, bitcount);
    ASSERT_EQ(jpegmemorydecode(bytes.data(), bytes.size(), back.bytes.data(), w, h, bitcount, back.stride), IMAGEKIT_OK);
    // Whatever the encoder produced, this decoder must give djpeg's pixels exactly.
    EXPECT_EQ(max_difference(back, ref), 0);
  }
}

TEST(JpegMemory, PictureTallerThanTheBitmapIsDecodedOnlyAsFarAsTheBitmap) {
  TempDir tmp;
  std::string file = tmp.path("tall.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture("jpeg", file, "w=64 h=480"));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  Pnm ref;
  ASSERT_TRUE(imagekit_test::decode_with("djpeg -pnm '" + file + "'", tmp.path("ref.pnm"), &ref));
  // Cut short at three quarters of its data: the rows below the cut are damaged.
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4);
  Bitmap whole(64, 480, 24);
  // Decoding all 480 rows runs into the missing data and fails as bad data.
  EXPECT_EQ(jpegmemorydecode(cut.data(), cut.size(), whole.bytes.data(), 64, 480, 24, whole.stride), IMAGEKIT_BAD_DATA);
  Bitmap top(64, 48, 24);
  // A 48-row bitmap ends the decode at row 48, well inside the three quarters that remain, so the
  // call succeeds.
  ASSERT_EQ(jpegmemorydecode(cut.data(), cut.size(), top.bytes.data(), 64, 48, 24, top.stride), IMAGEKIT_OK);
  ref.height = 48;  // the rows the bitmap holds
  EXPECT_EQ(max_difference(top, ref), 0);
}

TEST(JpegMemory, ProgressivePicturesOfMoreThanAHundredScansAreDamaged) {
  TempDir tmp;
  std::string file = tmp.path("in.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture("jpeg", file, "w=64 h=48 progressive=1"));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  // The counts below build on this known start: the 100-scan case, for instance, adds 90 copies of
  // the last scan.
  ASSERT_EQ(scans_of(jpeg).size(), 10u);  // libjpeg's standard progression
  struct Case {
    size_t scans;
    int result;
  } cases[] = {{10, IMAGEKIT_OK}, {100, IMAGEKIT_OK}, {101, IMAGEKIT_BAD_DATA}, {1500, IMAGEKIT_BAD_DATA}};
  for (const Case &c : cases) {
    std::vector<uint8_t> picture = with_scans(jpeg, c.scans);
    // Checks that with_scans built exactly the asked number of scans, so a result cannot come from
    // a miscounted picture.
    ASSERT_EQ(scans_of(picture).size(), c.scans);
    Bitmap dib(64, 48, 24);
    // A hundred scans decode; 101 or more give bad data.
    EXPECT_EQ(jpegmemorydecode(picture.data(), picture.size(), dib.bytes.data(), 64, 48, 24, dib.stride), c.result)
        << c.scans << " scans";
  }
}

TEST(JpegMemory, DamagedDataGivesAnErrorNeverACrash) {
  TempDir tmp;
  std::string file = tmp.path("in.jpg");
  ASSERT_TRUE(imagekit_test::make_fixture("jpeg", file, "w=64 h=48 progressive=1"));
  std::vector<uint8_t> jpeg = imagekit_test::read_file(file);
  std::vector<uint8_t> flipped = jpeg;
  // Every 37th byte from offset 200 on is changed, which leaves the first 200 bytes of headers
  // whole.
  for (size_t i = 200; i < flipped.size(); i += 37) flipped[i] ^= 0x5A;
  // Drops the SOI marker, so the data starts with the next segment.
  std::vector<uint8_t> no_soi(jpeg.begin() + 2, jpeg.end());
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
    bool must_fail;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), true},
      {"header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30), true},
      {"no start marker", no_soi, true},
      {"empty", {}, true},
      {"flipped bytes", flipped, false},
  };
  for (const Case &c : cases) {
    Bitmap dib(64, 48, 24);
    int result = jpegmemorydecode(c.data.data(), c.data.size(), dib.bytes.data(), 64, 48, 24, dib.stride);
    // The flipped copy may decode or fail; it is run only to see that the call returns.
    if (c.must_fail) {
      // Every failure result is negative.
      EXPECT_LT(result, 0) << c.name;
    }
  }
  Bitmap dib(64, 48, 24);
  // 16 bits a pixel is not among the accepted bit counts.
  EXPECT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), dib.bytes.data(), 64, 48, 16, dib.stride), IMAGEKIT_BAD_ARGUMENT);
  // A stride of 10 is shorter than a 64-pixel 24-bit row, which needs 192 bytes.
  EXPECT_EQ(jpegmemorydecode(jpeg.data(), jpeg.size(), dib.bytes.data(), 64, 48, 24, 10), IMAGEKIT_BAD_ARGUMENT);
  uint8_t *out = nullptr;
  size_t size = 0;
  // A 16 x 16 32-bit bitmap whose stride of 64 bytes fits its rows exactly is refused, so the
  // refusal comes from the 32 bits a pixel.
  EXPECT_EQ(jpegmemoryencode(dib.bytes.data(), 16, 16, 32, 64, 90, &out, &size), IMAGEKIT_BAD_ARGUMENT);
}

}  // namespace
