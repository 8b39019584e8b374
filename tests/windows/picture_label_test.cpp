// The labels on the bar picture (ui/picture_label): a value of a megabyte,
// of digits or of double-byte characters only, shows as its first kilobytes
// do, cut at the label's room with an ellipsis, its text pixels clear of the
// bar; the label's text stays the whole value.
#include <gtest/gtest.h>

#include <string>

#include "protocol/gbk.h"
#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/test_window.h"
#include "ui/picture_label.h"
#include "ui/window_table.h"

namespace {

enum : int { kLabel = 101 };

// clang-format off
constexpr ControlSpec kControls[] = {
    Control(kLabel, Kind::Label, 0, 0, 112, 24).Shows(Picture::LabelBackground),
};
// clang-format on

class PictureLabel : public ::testing::Test {
 public:
  void SetUp() override {
    window_ = CreateTableTestWindow("PictureLabelTest", kControls, resources_);
    ASSERT_TRUE(window_);
    SetWindowPos(window_, HWND_TOP, 0, 0, 200, 60, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    label_ = GetDlgItem(window_, kLabel);
  }
  void TearDown() override {
    DestroyWindow(window_);
  }
  Pixels Shown(const std::string& text) {
    SetWindowTextA(label_, text.c_str());
    PaintNow(window_);
    return Capture(label_);
  }

  ControlResources resources_;
  HWND window_ = nullptr;
  HWND label_ = nullptr;
};

// Columns where the text differs from the bare picture.
std::vector<bool> TextColumns(const Pixels& shown, const Pixels& bare) {
  std::vector<bool> columns(static_cast<size_t>(shown.width));
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (shown.At(x, y) != bare.At(x, y)) columns[static_cast<size_t>(x)] = true;
    }
  }
  return columns;
}

TEST_F(PictureLabel, AMegabyteValueShowsAsItsFirstKilobytesCutAtTheRoom) {
  const struct {
    const char* name;
    std::string start;
    std::string unit;
  } cases[] = {
      {"digits", "", "9"},
      {"double-byte only", "", "\xBA\xBA"},                       // 汉
      {"double-byte after one byte", "a", "\xB9\xFA\xD7\xD3"},  // 国子
  };
  Pixels bare = Shown("");
  ASSERT_GT(bare.width, kLabelTextLeft);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string value = c.start;
    while (value.size() < (1u << 20)) value += c.unit;
    Pixels huge = Shown(value);
    EXPECT_EQ(static_cast<size_t>(GetWindowTextLengthA(label_)), value.size()) << "the value stays whole";
    std::string kilobytes = value.substr(0, GbkCutPoint(value, 4096));
    Pixels start = Shown(kilobytes);
    EXPECT_TRUE(huge.data == start.data) << "a megabyte looks other than its first 4 KiB";
    std::vector<bool> columns = TextColumns(huge, bare);
    for (int x = 0; x < kLabelBarWidth; ++x) EXPECT_FALSE(columns[static_cast<size_t>(x)]) << "bar column " << x;
    // The room is filled to within a character, up to the dots.
    int last = -1;
    for (int x = 0; x < huge.width; ++x) {
      if (columns[static_cast<size_t>(x)]) last = x;
    }
    EXPECT_GT(last, huge.width - 16);
    EXPECT_LT(last, huge.width - 1);
  }
}

}  // namespace
