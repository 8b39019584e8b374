// PNG decoding and drawing: fixtures encoded in memory with libpng, of every
// colour type and depth, damaged on purpose, and drawn over a background.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "ui/png_image.h"

namespace {

// Encodes a PNG in memory with libpng. rows: the stored bytes of each row.
struct PngSpec {
  int width;
  int height;
  int colourType;
  int bitDepth;
  std::vector<std::vector<png_byte>> rows;
  std::vector<png_color> palette = {};
  std::vector<png_byte> paletteAlpha = {};
  bool interlaced = false;
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}

bool WritePng(png_structp png, png_infop info, const PngSpec& spec, std::vector<png_bytep>& rows,
              std::vector<std::uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.paletteAlpha.empty()) {
    png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

std::vector<std::uint8_t> EncodePng(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  for (const auto& row : spec.rows) {
    rows.push_back(const_cast<png_bytep>(row.data()));
  }
  bool ok = WritePng(png, info, spec, rows, out);
  png_destroy_write_struct(&png, &info);
  return ok ? out : std::vector<std::uint8_t>{};
}

std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Straight alpha becomes premultiplied, rounded to nearest; no alpha, no change.
TEST(PngDecoding, PremultipliesPartialAlpha) {
  PngSpec spec{6, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8,
               {{200, 100, 50, 128,  //
                 1, 3, 255, 128,     //
                 255, 255, 255, 1,   //
                 9, 9, 9, 0,         //
                 10, 20, 30, 255,    //
                 255, 128, 0, 64}}};
  auto png = EncodePng(spec);
  ASSERT_FALSE(png.empty());
  Image image = DecodePng(png.data(), png.size());
  ASSERT_TRUE(image);
  EXPECT_FALSE(image.Opaque());
  const std::uint32_t expected[] = {
      Argb(128, 100, 50, 25),  // 200*128/255 = 100.4, 100*128/255 = 50.2, 50*128/255 = 25.1
      Argb(128, 1, 2, 128),    // 0.50 rounds up, 1.51 to 2, 255 -> alpha
      Argb(1, 1, 1, 1),        //
      Argb(0, 0, 0, 0),        // invisible pixels are black, whatever they held
      Argb(255, 10, 20, 30),   //
      Argb(64, 64, 32, 0),     // 128*64/255 = 32.1
  };
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(image.Pixel(x, 0), expected[x]) << "pixel " << x;
  }
}

// Every kind of PNG comes out as the same BGRA pixels.
TEST(PngDecoding, DecodesEveryColourTypeAndDepth) {
  PngSpec rgb{2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 250, 251, 252}}};
  PngSpec gray{2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 200}}};
  PngSpec grayAlpha{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{200, 255, 200, 128}}};
  PngSpec gray1{9, 1, PNG_COLOR_TYPE_GRAY, 1, {{0x80, 0x80}}};  // pixels 0 and 8 white
  PngSpec palette{3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}},
                  {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {255, 128}};
  PngSpec deep{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}}};
  PngSpec interlaced{9, 9, PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, true};
  for (int y = 0; y < 9; ++y) {
    std::vector<png_byte> row;
    for (int x = 0; x < 9; ++x) {
      row.insert(row.end(), {static_cast<png_byte>(x * 20), static_cast<png_byte>(y * 20), 7});
    }
    interlaced.rows.push_back(row);
  }

  struct Case {
    const char* name;
    const PngSpec* spec;
    int x;
    int y;
    std::uint32_t pixel;
  };
  const Case cases[] = {
      {"rgb first", &rgb, 0, 0, Argb(255, 10, 20, 30)},
      {"rgb second", &rgb, 1, 0, Argb(255, 250, 251, 252)},
      {"gray", &gray, 1, 0, Argb(255, 200, 200, 200)},
      {"gray black", &gray, 0, 0, Argb(255, 0, 0, 0)},
      {"gray+alpha opaque", &grayAlpha, 0, 0, Argb(255, 200, 200, 200)},
      {"gray+alpha half", &grayAlpha, 1, 0, Argb(128, 100, 100, 100)},
      {"gray 1-bit white", &gray1, 0, 0, Argb(255, 255, 255, 255)},
      {"gray 1-bit black", &gray1, 1, 0, Argb(255, 0, 0, 0)},
      {"gray 1-bit ninth", &gray1, 8, 0, Argb(255, 255, 255, 255)},
      {"palette opaque", &palette, 0, 0, Argb(255, 255, 0, 0)},
      {"palette tRNS", &palette, 1, 0, Argb(128, 0, 128, 0)},
      {"palette past tRNS", &palette, 2, 0, Argb(255, 0, 0, 255)},
      {"16-bit", &deep, 0, 0, Argb(255, 0x12, 0x80, 0xFF)},
      {"interlaced", &interlaced, 5, 7, Argb(255, 100, 140, 7)},
      {"interlaced corner", &interlaced, 8, 8, Argb(255, 160, 160, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = EncodePng(*c.spec);
    ASSERT_FALSE(png.empty());
    Image image = DecodePng(png.data(), png.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image.Width(), c.spec->width);
    EXPECT_EQ(image.Height(), c.spec->height);
    EXPECT_EQ(image.Pixel(c.x, c.y), c.pixel);
  }
}

// Damaged or foreign data gives an empty image, never a crash.
TEST(PngDecoding, RefusesDamagedData) {
  PngSpec spec{16, 16, PNG_COLOR_TYPE_RGB, 8, {}};
  for (int y = 0; y < 16; ++y) {
    std::vector<png_byte> row;
    for (int x = 0; x < 48; ++x) {
      row.push_back(static_cast<png_byte>(x * 7 + y * 13));
    }
    spec.rows.push_back(row);
  }
  const auto good = EncodePng(spec);
  ASSERT_TRUE(DecodePng(good.data(), good.size()));

  auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  auto flipped = [&](std::size_t at) {
    auto bytes = good;
    bytes[at] ^= 0x55;
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"signature only", cut(8)},
      {"cut in the header", cut(20)},
      {"cut in the image data", cut(good.size() / 2)},
      {"cut before the end chunk", cut(good.size() - 12)},
      {"header checksum wrong", flipped(30)},
      {"not a PNG", std::vector<std::uint8_t>(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size()));
  }
  EXPECT_FALSE(DecodePng(nullptr, 100));
}

TEST(PngDecoding, RefusesPicturesWiderThan8192) {
  PngSpec widest{8192, 1, PNG_COLOR_TYPE_GRAY, 8, {std::vector<png_byte>(8192, 99)}};
  auto png = EncodePng(widest);
  Image image = DecodePng(png.data(), png.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image.Pixel(8191, 0), Argb(255, 99, 99, 99));
  PngSpec wider{8193, 1, PNG_COLOR_TYPE_GRAY, 8, {std::vector<png_byte>(8193, 99)}};
  png = EncodePng(wider);
  ASSERT_FALSE(png.empty());
  EXPECT_FALSE(DecodePng(png.data(), png.size()));
}

// Drawn over a background, a half-transparent picture blends; an opaque one copies.
TEST(PngDecoding, DrawImageBlendsByAlpha) {
  PngSpec spec{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{255, 0, 0, 128, 0, 0, 255, 255}}};
  auto png = EncodePng(spec);
  Image picture = DecodePng(png.data(), png.size());
  ASSERT_TRUE(picture);
  Image canvas = Image::Create(4, 1);
  for (int x = 0; x < 4; ++x) {
    canvas.Pixels()[x] = Argb(0, 0, 200, 0);  // green background
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas.Bitmap());
  DrawImage(dc, picture, 1, 0);
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  auto about = [](std::uint32_t actual, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    auto close = [](std::uint32_t a, std::uint32_t e) { return a + 1 >= e && a <= e + 1; };
    return close((actual >> 16) & 0xFF, r) && close((actual >> 8) & 0xFF, g) && close(actual & 0xFF, b);
  };
  EXPECT_TRUE(about(canvas.Pixels()[0], 0, 200, 0)) << std::hex << canvas.Pixels()[0];
  EXPECT_TRUE(about(canvas.Pixels()[1], 128, 100, 0)) << std::hex << canvas.Pixels()[1];  // red at half over green
  EXPECT_TRUE(about(canvas.Pixels()[2], 0, 0, 255)) << std::hex << canvas.Pixels()[2];
  EXPECT_TRUE(about(canvas.Pixels()[3], 0, 200, 0)) << std::hex << canvas.Pixels()[3];
}

// Stretched over a larger rectangle, each source pixel covers its share.
TEST(PngDecoding, DrawImageStretchesOverATarget) {
  PngSpec spec{2, 1, PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 0, 255}}};
  auto png = EncodePng(spec);
  Image picture = DecodePng(png.data(), png.size());
  ASSERT_TRUE(picture);
  Image canvas = Image::Create(6, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, canvas.Bitmap());
  DrawImage(dc, picture, RECT{1, 0, 5, 2});
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  const std::uint32_t expected[] = {0, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(canvas.Pixel(x, y) & 0xFFFFFF, expected[x]) << x << "," << y;
    }
  }
}

}  // namespace
