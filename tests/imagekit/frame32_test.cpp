// Stills decoded straight into 32-bit pixels against the same files loaded into 24-bit images:
// the same colours with a 0 fourth byte, and the kinds and sizes not read so refused before a
// row is written.
#include "platform/imagekit/frame32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/imagekit/formats.h"
#include "platform/imagekit/imagekit.h"
#include "tests/imagekit/fixture.h"

namespace {

using imagekit_test::TempDir;

constexpr uint8_t kUntouched = 0x55;

// A frame of w x h pixels with a pitch wider than its rows and a spare byte in front, filled
// with kUntouched.
struct Frame {
  int32_t width, height;
  ptrdiff_t pitch;
  std::vector<uint8_t> bytes;
  Frame(int32_t w, int32_t h) : width(w), height(h), pitch(ptrdiff_t(w) * 4 + 12), bytes(1 + pitch * h, kUntouched) {}
  imagekit::Frame32 view(uint8_t *sure_top = nullptr) { return {bytes.data() + 1, pitch, width, height, sure_top}; }
  bool untouched() const { return bytes == std::vector<uint8_t>(bytes.size(), kUntouched); }
  const uint8_t *pixel(int32_t x, int32_t y) const { return &bytes[1 + size_t(y * pitch) + 4 * size_t(x)]; }
};

// The file loaded by the kit into a 24-bit image, as blue, green, red, 0 rows from the top.
std::vector<uint8_t> as_image(const std::string &file, int (*load)(const char *, imagedesc *), int32_t w, int32_t h) {
  imagedesc image;
  EXPECT_EQ(allocimage(&image, w, h, 24), IMAGEKIT_OK);
  EXPECT_EQ(load(file.c_str(), &image), IMAGEKIT_OK);
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *row = image.pixels + size_t(h - 1 - y) * image.rowbytes;
    for (int32_t x = 0; x < w; ++x) out.insert(out.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
  }
  freeimage(&image);
  return out;
}

struct Case {
  const char *name, *kind, *leaf, *args;
  bool read;  // false: refused as another kind
};

TEST(Frame32, StillsGiveTheColoursOfTheirImagesOrAreRefusedUntouched) {
  const Case cases[] = {
      {"jpeg", "jpeg", "a.jpg", "", true},
      {"jpeg_444_progressive", "jpeg", "a.jpg", "subsampling=0 progressive=1", true},
      {"jpeg_grey", "jpeg", "a.jpg", "mode=L", true},
      {"jpeg_cmyk", "magick", "a.jpg", "magick=-colorspace\\ CMYK", true},
      {"png_rgb", "pil", "a.png", "", true},
      {"png_rgba", "pil", "a.png", "mode=RGBA", true},
      {"png_interlaced", "magick", "a.png", "magick=-interlace\\ PNG", true},
      {"png_palette", "pil", "a.png", "mode=P", false},
      {"png_grey", "pil", "a.png", "mode=L", false},
      {"png_48", "magick", "a.png", "prefix=PNG48:", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string file = tmp.path(c.leaf);
    ASSERT_TRUE(imagekit_test::make_fixture(c.kind, file, std::string("w=37 h=23 ") + c.args));
    const bool jpeg = std::string(c.leaf).ends_with(".jpg");
    const auto load = jpeg ? imagekit::load_jpeg_frame : imagekit::load_png_frame;
    Frame frame(37, 23);
    imagekit::Frame32 view = frame.view();
    const int result = imagekit::load_frame_from_file(file.c_str(), &view, load);
    if (!c.read) {
      EXPECT_EQ(result, IMAGEKIT_BAD_FORMAT);
      EXPECT_TRUE(frame.untouched());
      continue;
    }
    ASSERT_EQ(result, IMAGEKIT_OK);
    const std::vector<uint8_t> want = as_image(file, jpeg ? loadjpg : loadpng, 37, 23);
    for (int32_t y = 0; y < 23; ++y) {
      ASSERT_EQ(std::memcmp(frame.pixel(0, y), &want[size_t(y) * 37 * 4], 37 * 4), 0) << "row " << y;
      ASSERT_EQ(frame.pixel(37, y)[0], kUntouched) << "past row " << y;  // the pitch's spare bytes
    }
    EXPECT_EQ(frame.bytes[0], kUntouched);
    // A frame of another size is refused before a row is written.
    Frame other(36, 23), sure(36, 23);
    view = other.view(sure.bytes.data() + 1);
    EXPECT_EQ(imagekit::load_frame_from_file(file.c_str(), &view, load), IMAGEKIT_BAD_FORMAT);
    EXPECT_TRUE(other.untouched() && sure.untouched());
  }
}

TEST(Frame32, DamagedStillsGiveAnError) {
  TempDir tmp;
  for (const char *leaf : {"a.jpg", "a.png"}) {
    SCOPED_TRACE(leaf);
    const std::string file = tmp.path(leaf);
    ASSERT_TRUE(imagekit_test::make_fixture(std::string(leaf) == "a.jpg" ? "jpeg" : "pil", file, "w=64 h=48"));
    std::vector<uint8_t> bytes = imagekit_test::read_file(file);
    const auto load = std::string(leaf) == "a.jpg" ? imagekit::load_jpeg_frame : imagekit::load_png_frame;
    for (size_t keep : {bytes.size() / 2, size_t(40), size_t(0)}) {
      Frame frame(64, 48), sure(64, 48);
      imagekit::Frame32 view = frame.view(sure.bytes.data() + 1);
      EXPECT_LT(load(bytes.data(), keep, &view), 0) << keep;
      EXPECT_TRUE(sure.untouched()) << keep;
    }
  }
}

// JPEG pictures whose decode can no longer fail once it begins go to the place kept for them,
// others (PNG ones too) to the frame, where a damaged one leaves the kept place untouched.
TEST(Frame32, PicturesThatCannotFailGoToTheSurePlace) {
  struct Sure {
    const char *name, *kind, *leaf, *args;
    size_t cut;             // bytes cut off the end
    const char *tail;       // then added
    int result;             // of the load
    bool sure;              // the picture went to the sure place
  };
  const Sure cases[] = {
      {"baseline", "jpeg", "a.jpg", "", 0, "", IMAGEKIT_OK, true},
      {"progressive", "jpeg", "a.jpg", "progressive=1", 0, "", IMAGEKIT_OK, true},
      {"bytes after the end marker", "jpeg", "a.jpg", "", 0, "\x01\x02", IMAGEKIT_OK, false},
      {"baseline cut", "jpeg", "a.jpg", "", 300, "", IMAGEKIT_BAD_DATA, false},
      {"baseline cut, then an end marker", "jpeg", "a.jpg", "", 300, "\xFF\xD9", IMAGEKIT_OK, true},
      {"progressive cut", "jpeg", "a.jpg", "progressive=1", 300, "", IMAGEKIT_BAD_DATA, false},
      {"png", "pil", "a.png", "", 0, "", IMAGEKIT_OK, false},
  };
  for (const Sure &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string file = tmp.path(c.leaf);
    ASSERT_TRUE(imagekit_test::make_fixture(c.kind, file, std::string("w=64 h=48 ") + c.args));
    std::vector<uint8_t> bytes = imagekit_test::read_file(file);
    ASSERT_GT(bytes.size(), c.cut);
    bytes.resize(bytes.size() - c.cut);
    bytes.insert(bytes.end(), c.tail, c.tail + std::strlen(c.tail));
    const auto load = std::string(c.leaf).ends_with(".jpg") ? imagekit::load_jpeg_frame : imagekit::load_png_frame;
    Frame frame(64, 48), sure(64, 48);
    imagekit::Frame32 view = frame.view(sure.bytes.data() + 1);
    EXPECT_EQ(load(bytes.data(), bytes.size(), &view), c.result);
    EXPECT_EQ(view.top, c.sure ? sure.bytes.data() + 1 : frame.bytes.data() + 1);
    EXPECT_EQ(sure.untouched(), !c.sure);
    EXPECT_EQ(frame.untouched(), c.sure);
  }
}

}  // namespace
