// The skin file format of our engine SkinH_EL.dll, and its parser. Portable:
// no <windows.h>, so native tests and a fuzzer reach it.
//
// A skin file, all numbers little-endian:
//
//   offset  size  field
//    0      4     magic ".SHE"
//    4      2     format version, 1
//    6      2     header size, 32
//    8      4     file size: the whole file, header included
//   12      4     checksum: FNV-1a (32 bits) of every byte from offset 16 on
//   16      2     colour count C, kSkinColourCount to 255
//   18      2     metric count M, kSkinMetricCount to 255
//   20      2     name length N, 1 to 63
//   22     10     zero
//   32     4*C    colours, 0x00BBGGRR (the top byte zero)
//    .     2*M    metrics, signed, each within its range (kSkinMetricRanges)
//    .     N      name, printable ASCII
//
// and nothing after the name. Colours and metrics beyond the roles known
// here are read past (a later engine may know more); a file of any other
// shape, or whose checksum does not match, is refused whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum class SkinColour : int {
  Window,          // background of top-level windows and dialogs
  WindowText,      // labels, group and check box texts
  Control,         // push button face (its lower end; the top is lightened by Gradient)
  ControlHover,    // face under the pointer
  ControlPressed,  // face while pushed
  ControlText,
  ControlBorder,
  Focus,           // focus ring and the default button's frame
  DisabledFace,
  DisabledText,
  Field,           // edit, list and combo box backgrounds
  FieldText,
  FieldBorder,
  Selection,
  SelectionText,
  Header,          // list view header
  HeaderText,
  GroupLine,
  CheckMark,
  ScrollTrack,
  ScrollThumb,
  Accent,          // header's lower line, hovered field frames
  RowAlternate,    // every second list view row
  Count
};
constexpr int kSkinColourCount = static_cast<int>(SkinColour::Count);

enum class SkinMetric : int {
  CornerRadius,  // of push buttons and check boxes, in pixels
  BorderWidth,   // of push buttons and field frames
  Gradient,      // percent by which a button's top is lighter (negative: darker) than its foot
  CheckSize,     // side of a check box's square
  FocusInset,    // distance of the focus ring from a button's edge
  StripedRows,   // 1: list view rows alternate with RowAlternate
  Count
};
constexpr int kSkinMetricCount = static_cast<int>(SkinMetric::Count);

struct SkinMetricRange {
  int low, high;
};
constexpr SkinMetricRange kSkinMetricRanges[kSkinMetricCount] = {
    {0, 12}, {1, 3}, {-40, 40}, {9, 20}, {1, 6}, {0, 1},
};

constexpr std::size_t kSkinHeaderSize = 32;
constexpr std::size_t kSkinMaxNameLength = 63;

struct Skin {
  std::array<std::uint32_t, kSkinColourCount> colours{};
  std::array<int, kSkinMetricCount> metrics{};
  std::string name;

  std::uint32_t Colour(SkinColour c) const { return colours[static_cast<int>(c)]; }
  int Metric(SkinMetric m) const { return metrics[static_cast<int>(m)]; }
};

std::uint32_t SkinChecksum(const unsigned char* bytes, std::size_t length);

// Parses a whole skin file. False (and out untouched) for anything but a
// well-formed file of exactly length bytes; data may be null when length is 0.
bool ParseSkin(const unsigned char* data, std::size_t length, Skin& out);
