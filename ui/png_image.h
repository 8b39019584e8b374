// Pictures decoded from PNG (libpng) into 32-bit top-down DIB sections with
// premultiplied alpha (BGRA), the form AlphaBlend draws. The client's
// pictures are PNG resources of the program (ui/picture_ids.h).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/owners.h"
#include "ui/picture_ids.h"

// Owns one DIB section. Empty (false) when decoding failed.
class Image {
 public:
  Image() = default;
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new zero-filled (transparent black) image; empty when the size is not
  // positive or the section cannot be made.
  static Image Create(int width, int height);

  explicit operator bool() const { return bitmap_ != nullptr; }
  HBITMAP Bitmap() const { return bitmap_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Premultiplied pixels, top row first, Width() pixels a row, each
  // 0xAARRGGBB (bytes B, G, R, A in memory).
  std::uint32_t* Pixels() { return pixels_; }
  const std::uint32_t* Pixels() const { return pixels_; }
  std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Every pixel has alpha 255: drawn with a plain copy.
  bool Opaque() const { return opaque_; }
  void SetOpaque(bool opaque) { opaque_ = opaque; }

 private:
  UniqueBitmap bitmap_;
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool opaque_ = false;
};

// Decodes a PNG held in memory (any colour type and bit depth, interlaced or
// not). Colours are taken as they are stored (no gamma correction). Returns
// an empty image for data that is not a complete, valid PNG, or for one
// wider or taller than 8192 pixels.
Image DecodePng(const void* data, std::size_t size);

// Decodes one of the program's pictures (a "PNG" resource of the executable).
Image LoadPicture(Picture id);

// The program icon at the system's large or small icon size, each taken from
// its own size in the icon resource and shared. Window classes name both, so
// that the system need not scale the large one down for the small one.
HICON ProgramIcon(bool small);

// Draws the whole image with its top-left corner at x, y: blended by its
// alpha (AlphaBlend), or copied when it is opaque. An empty image draws nothing.
void DrawImage(HDC dc, const Image& image, int x, int y);

// Draws the whole image stretched over target, blended by its alpha.
void DrawImage(HDC dc, const Image& image, const RECT& target);
