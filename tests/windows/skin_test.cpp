// Applying a skin as the program does: ApplySkin with a number finds the
// engine beside the program (the build puts ours there) and hands it a copy
// of that skin from the program's resources; a number outside 1 to 33 hands
// it no skin at all.
#include <gtest/gtest.h>

#include <windows.h>

#include "env/skin.h"
#include "skinengine/skin_file.h"
#include "tests/windows/support/skin_gallery.h"

namespace {

TEST(ApplySkin, ANumberOutsideOneToThirtyThreeAppliesNoSkin) {
  HWND window = CreateGalleryWindow(GalleryCell::H);
  ASSERT_NE(window, nullptr);
  for (int number : {0, 34, -1}) {
    ApplySkin(number);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    PaintNow(window);
    EXPECT_EQ(Capture(window).At(205, 4), AsPixel(GetSysColor(COLOR_BTNFACE))) << number;
  }
  ApplySkin(30);
  PaintNow(window);
  std::vector<unsigned char> bytes = SkinBytes(30);
  Skin skin;
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), skin));
  EXPECT_EQ(Capture(window).At(205, 4), AsPixel(skin.Colour(SkinColour::Window)));
  DestroyWindow(window);
}

}  // namespace
