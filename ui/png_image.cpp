// PNG decoding with libpng into premultiplied BGRA DIB sections, and drawing.
//
// libpng reports errors by longjmp back to the setjmp in ReadPng. Nothing
// with a destructor lives in the frames it jumps over: the reader's state,
// the image being filled and the row table belong to DecodePng, which calls
// ReadPng and cleans up whatever way it returns.
#include "ui/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

#include "common/owners.h"

namespace {

constexpr png_uint_32 kMaxSide = 8192;

struct MemorySource {
  const png_byte* data;
  std::size_t size;
  std::size_t position;
};

struct DecodeState {
  MemorySource source;
  Image image;
  std::vector<png_bytep> rows;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) {
    png_error(png, "truncated");
  }
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

// No output: a picture that fails to decode is simply not drawn.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Reads the whole PNG into state.image as 8-bit BGRA, straight alpha.
bool ReadPng(png_structp png, png_infop info, DecodeState& state) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_read_fn(png, &state.source, ReadFromMemory);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

  // Everything becomes 8-bit B, G, R, A.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
  }
  if (bitDepth == 16) {
    png_set_strip_16(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
    return false;
  }

  state.image = Image::Create(static_cast<int>(width), static_cast<int>(height));
  if (!state.image) {
    return false;
  }
  auto* first = reinterpret_cast<png_bytep>(state.image.Pixels());
  state.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    state.rows[y] = first + static_cast<std::size_t>(y) * width * 4;
  }
  png_read_image(png, state.rows.data());
  png_read_end(png, nullptr);
  return true;
}

// Rounds c * a / 255 to the nearest integer, exactly, for c, a in 0..255.
std::uint32_t Scale(std::uint32_t c, std::uint32_t a) {
  std::uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Straight alpha to premultiplied; tells whether every pixel is opaque.
bool Premultiply(Image& image) {
  bool opaque = true;
  std::uint32_t* p = image.Pixels();
  std::size_t count = static_cast<std::size_t>(image.Width()) * image.Height();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v = p[i];
    std::uint32_t a = v >> 24;
    if (a == 255) {
      continue;
    }
    opaque = false;
    std::uint32_t r = Scale((v >> 16) & 0xFF, a);
    std::uint32_t g = Scale((v >> 8) & 0xFF, a);
    std::uint32_t b = Scale(v & 0xFF, a);
    p[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return opaque;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png) {
      info = png_create_info_struct(png);
    }
  }
  ~PngReader() {
    if (png) {
      png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

}  // namespace

Image::Image(Image&& other) noexcept
    : bitmap_(std::move(other.bitmap_)),
      pixels_(std::exchange(other.pixels_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      opaque_(std::exchange(other.opaque_, false)) {}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    bitmap_ = std::move(other.bitmap_);
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    opaque_ = std::exchange(other.opaque_, false);
  }
  return *this;
}

Image Image::Create(int width, int height) {
  Image image;
  if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSide) || height > static_cast<int>(kMaxSide)) {
    return image;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) {
    return image;
  }
  std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
  image.bitmap_ = std::move(bitmap);
  image.pixels_ = static_cast<std::uint32_t*>(bits);
  image.width_ = width;
  image.height_ = height;
  return image;
}

Image DecodePng(const void* data, std::size_t size) {
  if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
    return {};
  }
  PngReader reader;
  if (!reader.png || !reader.info) {
    return {};
  }
  DecodeState state{{static_cast<const png_byte*>(data), size, 0}, {}, {}};
  if (!ReadPng(reader.png, reader.info, state)) {
    return {};
  }
  state.image.SetOpaque(Premultiply(state.image));
  return std::move(state.image);
}

Image LoadPicture(Picture id) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<int>(id)), kPictureResourceType);
  if (!found) {
    return {};
  }
  HGLOBAL loaded = LoadResource(module, found);  // resources need no release
  const void* data = loaded ? LockResource(loaded) : nullptr;
  return DecodePng(data, SizeofResource(module, found));
}

void DrawImage(HDC dc, const Image& image, int x, int y) {
  if (!image) {
    return;
  }
  MemoryDc source(dc);
  if (!source) {
    return;
  }
  SelectedObject picked(source.Get(), image.Bitmap());
  if (image.Opaque()) {
    BitBlt(dc, x, y, image.Width(), image.Height(), source.Get(), 0, 0, SRCCOPY);
    return;
  }
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, image.Width(), image.Height(), source.Get(), 0, 0, image.Width(), image.Height(), blend);
}

void DrawImage(HDC dc, const Image& image, const RECT& target) {
  int width = target.right - target.left;
  int height = target.bottom - target.top;
  if (!image || width <= 0 || height <= 0) {
    return;
  }
  MemoryDc source(dc);
  if (!source) {
    return;
  }
  SelectedObject picked(source.Get(), image.Bitmap());
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, target.left, target.top, width, height, source.Get(), 0, 0, image.Width(), image.Height(), blend);
}

HICON ProgramIcon(bool small) {
  int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgramIcon), IMAGE_ICON, width,
                                       height, LR_SHARED));
}
