// The program's pictures as its resources hold them: each decodes to its
// size, the button faces differ, the title buttons continue the title strip,
// and the icon carries its four sizes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/windows/support/picture_host.h"
#include "ui/picture_button.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"

namespace {

struct PictureSize {
  Picture id;
  int width;
  int height;
};

constexpr PictureSize kPictures[] = {
    {Picture::LoginBackground, 400, 300},        {Picture::RegisterBackground, 400, 300},
    {Picture::LoginButtonNormal, 103, 42},       {Picture::LoginButtonHover, 103, 42},
    {Picture::LoginButtonPressed, 103, 42},      {Picture::SignUpButtonNormal, 103, 42},
    {Picture::SignUpButtonHover, 103, 42},       {Picture::SignUpButtonPressed, 103, 42},
    {Picture::RegisterButtonNormal, 103, 42},    {Picture::RegisterButtonHover, 103, 42},
    {Picture::RegisterButtonPressed, 103, 42},   {Picture::HaveAccountButtonNormal, 127, 40},
    {Picture::HaveAccountButtonHover, 127, 40},  {Picture::HaveAccountButtonPressed, 127, 40},
    {Picture::DialogCloseNormal, 35, 35},        {Picture::DialogCloseHover, 35, 35},
    {Picture::DialogClosePressed, 35, 35},       {Picture::MainTitle, 832, 35},
    {Picture::MainMinimizeNormal, 35, 35},       {Picture::MainMinimizeHover, 35, 35},
    {Picture::MainMinimizePressed, 35, 35},      {Picture::MainMaximizeNormal, 35, 35},
    {Picture::MainCloseNormal, 35, 35},          {Picture::MainCloseHover, 35, 35},
    {Picture::MainClosePressed, 35, 35},         {Picture::LabelBackground, 209, 29},
};

// Every picture is drawn where nothing shows through it, so each is opaque.
TEST(Pictures, EveryPictureDecodesToItsSizeAndIsOpaque) {
  for (const auto& expected : kPictures) {
    SCOPED_TRACE(static_cast<int>(expected.id));
    Image image = LoadPicture(expected.id);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.Width(), expected.width);
    EXPECT_EQ(image.Height(), expected.height);
    EXPECT_TRUE(image.Opaque());
  }
}

// The faces differ from one another: hover and pressed are visible changes.
TEST(Pictures, ButtonFacesDifferFromTheirNormalFace) {
  for (const ButtonFaces* faces : {&kLoginButtonFaces, &kSignUpButtonFaces, &kRegisterButtonFaces,
                                   &kHaveAccountButtonFaces, &kDialogCloseFaces, &kMainMinimizeFaces,
                                   &kMainCloseFaces}) {
    Image normal = LoadPicture(faces->normal);
    Image hover = LoadPicture(*faces->hover);
    Image pressed = LoadPicture(*faces->pressed);
    int w = normal.Width();
    int h = normal.Height();
    EXPECT_NE(PictureArea(normal, w, h), PictureArea(hover, w, h));
    EXPECT_NE(PictureArea(normal, w, h), PictureArea(pressed, w, h));
    EXPECT_NE(PictureArea(hover, w, h), PictureArea(pressed, w, h));
  }
}

// The title buttons are cut from the strip where they sit: their normal
// faces continue the strip seamlessly.
TEST(Pictures, TitleButtonsMatchTheStripAtTheirPlaces) {
  Image strip = LoadPicture(Picture::MainTitle);
  struct Place {
    Picture face;
    int x;
  };
  for (const Place& place : {Place{Picture::MainMinimizeNormal, 724}, Place{Picture::MainMaximizeNormal, 759},
                             Place{Picture::MainCloseNormal, 794}}) {
    Image face = LoadPicture(place.face);
    for (int y = 0; y < 35; ++y) {
      EXPECT_EQ(face.Pixel(0, y), strip.Pixel(place.x, y)) << "left edge, row " << y;
      EXPECT_EQ(face.Pixel(34, y), strip.Pixel(place.x + 34, y)) << "right edge, row " << y;
    }
  }
}

// The program icon carries the four sizes, and each of them loads.
TEST(Pictures, ProgramIconHasFourSizes) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(kProgramIcon), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  int count = directory[4] | (directory[5] << 8);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    int width = directory[6 + i * 14];  // 0 stands for 256
    sizes.push_back(width == 0 ? 256 : width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
  for (int size : sizes) {
    HICON icon = static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(kProgramIcon), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap = {};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
