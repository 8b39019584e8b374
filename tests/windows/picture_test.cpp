// The pictures, their decoding and the two picture controls, in real windows.
//
// Test windows sit in the screen's top-right corner, above the windows of
// the program (which are centred), topmost and never activated on showing, so
// that tests running beside these on the same desktop are not disturbed.
// Pixels are read back from the windows' own device contexts. Pointer
// movement is sent as messages: the real pointer belongs to the other tests.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/centred_edit.h"
#include "ui/picture_box.h"
#include "ui/picture_button.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"

namespace {

// ------------------------------------------------------------------ helpers

// Runs the message loop until condition holds or 10 s have passed.
bool PumpUntil(const std::function<bool()>& condition) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (condition()) {
      return true;
    }
    if (GetTickCount() - start > 10000) {
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// The pixels of a window's client area (or, whole, the window with its
// frame) as 0x00RRGGBB, read from its DC.
std::vector<std::uint32_t> Capture(HWND window, int width, int height, bool whole = false) {
  Image canvas = Image::Create(width, height);
  HDC windowDc = whole ? GetWindowDC(window) : GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  HGDIOBJ old = SelectObject(memory, canvas.Bitmap());
  BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  GdiFlush();
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  std::vector<std::uint32_t> pixels(canvas.Pixels(), canvas.Pixels() + static_cast<std::size_t>(width) * height);
  for (auto& p : pixels) {
    p &= 0xFFFFFF;
  }
  return pixels;
}

// The top-left width x height of a picture, as 0x00RRGGBB.
std::vector<std::uint32_t> PictureArea(const Image& image, int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(image.Pixel(x, y) & 0xFFFFFF);
    }
  }
  return pixels;
}

// True once the window shows the picture's top-left corner exactly.
bool Shows(HWND window, const Image& picture, int width, int height) {
  return Capture(window, width, height) == PictureArea(picture, width, height);
}

// What the test parent window has received.
struct Received {
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  int captionPresses = 0;
  HBRUSH editBrush = nullptr;
};
Received g_received;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      g_received.commands.emplace_back(wParam, lParam);
      return 0;
    case WM_CTLCOLOREDIT:
      if (g_received.editBrush) {
        return reinterpret_cast<LRESULT>(g_received.editBrush);
      }
      break;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) {
        ++g_received.captionPresses;
        return 0;  // no move loop in a test
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A topmost, never-activated popup window in the screen's top-right corner.
class Host : public ::testing::Test {
 protected:
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 170;

  void SetUp() override {
    g_received = {};
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "PictureTestHost";
    RegisterClassExA(&wc);
    int left = GetSystemMetrics(SM_CXSCREEN) - kWidth - 10;
    window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "PictureTestHost", "",
                              WS_POPUP | WS_CLIPCHILDREN, left, 10, kWidth, kHeight, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    if (window_) {
      DestroyWindow(window_);
    }
    if (g_received.editBrush) {
      DeleteObject(g_received.editBrush);
    }
  }

  void Show() {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
  }

  HWND window_ = nullptr;
};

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

// ------------------------------------------------------------------ pictures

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

// ------------------------------------------------------------------ decoding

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

// ------------------------------------------------------------------ picture button

using PictureButtonTest = Host;

TEST_F(PictureButtonTest, ShowsItsNormalHoverAndPressedFaces) {
  HWND button = CreatePictureButton(window_, 77, 10, 10, 103, 42, kLoginButtonFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image normal = LoadPicture(Picture::LoginButtonNormal);
  Image hover = LoadPicture(Picture::LoginButtonHover);
  Image pressed = LoadPicture(Picture::LoginButtonPressed);
  auto shows = [&](const Image& face) { return [&, button] { return Shows(button, face, 103, 42); }; };

  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face";

  // The pointer arrives: the hover face at once. The real pointer is
  // elsewhere, so the system then reports it gone and the normal face returns.
  SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
  EXPECT_TRUE(Shows(button, hover, 103, 42)) << "hover face";
  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face after the pointer left";

  SendMessageA(button, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(PumpUntil(shows(pressed))) << "pressed face";
  SendMessageA(button, BM_SETSTATE, FALSE, 0);
  EXPECT_TRUE(PumpUntil(shows(normal))) << "normal face after release";
}

TEST_F(PictureButtonTest, MissingFacesFallBackToTheNormalFace) {
  HWND button = CreatePictureButton(window_, 78, 10, 10, 35, 35, kMainMaximizeFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image normal = LoadPicture(Picture::MainMaximizeNormal);
  EXPECT_TRUE(PumpUntil([&] { return Shows(button, normal, 35, 35); }));
  SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(Shows(button, normal, 35, 35)) << "hovered";
  SendMessageA(button, BM_SETSTATE, TRUE, 0);
  UpdateWindow(button);
  EXPECT_TRUE(Shows(button, normal, 35, 35)) << "pressed";
  SendMessageA(button, BM_SETSTATE, FALSE, 0);
}

// A press and release with the mouse: pressed face while held, then a click.
TEST_F(PictureButtonTest, MousePressShowsPressedFaceAndReleaseClicks) {
  HWND button = CreatePictureButton(window_, 79, 10, 10, 35, 35, kDialogCloseFaces);
  ASSERT_NE(button, nullptr);
  Show();
  Image pressed = LoadPicture(Picture::DialogClosePressed);
  SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(17, 17));
  EXPECT_TRUE(PumpUntil([&] { return Shows(button, pressed, 35, 35); }));
  EXPECT_TRUE(g_received.commands.empty());
  SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(17, 17));
  ASSERT_EQ(g_received.commands.size(), 1u);
  EXPECT_EQ(g_received.commands[0].first, MAKEWPARAM(79, BN_CLICKED));
  EXPECT_FALSE(Shows(button, pressed, 35, 35));
}

TEST_F(PictureButtonTest, AnswersBmClickWithBnClicked) {
  HWND button = CreatePictureButton(window_, 1234, 10, 10, 103, 42, kSignUpButtonFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, BM_CLICK, 0, 0);
  ASSERT_EQ(g_received.commands.size(), 1u);
  EXPECT_EQ(g_received.commands[0].first, MAKEWPARAM(1234, BN_CLICKED));
  EXPECT_EQ(g_received.commands[0].second, reinterpret_cast<LPARAM>(button));
}

// ------------------------------------------------------------------ picture box

using PictureBoxTest = Host;

TEST_F(PictureBoxTest, ShowsItsPictureFromTheTopLeftCorner) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  Show();
  Image picture = LoadPicture(Picture::LoginBackground);
  EXPECT_TRUE(PumpUntil([&] { return Shows(box, picture, kWidth, kHeight); }));
}

// The controls on a picture box talk to the window that holds the box.
TEST_F(PictureBoxTest, ForwardsItsChildrensMessagesToItsParent) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::RegisterBackground);
  ASSERT_NE(box, nullptr);
  HWND button = CreatePictureButton(box, 55, 60, 100, 103, 42, kRegisterButtonFaces);
  ASSERT_NE(button, nullptr);
  SendMessageA(button, BM_CLICK, 0, 0);
  ASSERT_EQ(g_received.commands.size(), 1u);
  EXPECT_EQ(g_received.commands[0].first, MAKEWPARAM(55, BN_CLICKED));
  EXPECT_EQ(g_received.commands[0].second, reinterpret_cast<LPARAM>(button));

  // An edit box on the box takes its background brush from the window.
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 100, 24, box,
                              reinterpret_cast<HMENU>(56), GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  Show();
  EXPECT_TRUE(PumpUntil([&] { return Capture(edit, 100, 24)[12 * 100 + 90] == 0xFF0000; }));
}

// LoginWindow's 编辑框1 lies on 图片框1 as a sibling above it: painting the
// box leaves the edit box alone.
TEST_F(PictureBoxTest, NeverPaintsOverASiblingAboveIt) {
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 30, 40, 100, 24, window_,
                              reinterpret_cast<HMENU>(57), GetModuleHandleA(nullptr), nullptr);
  HWND box = CreatePictureBox(window_, 10, 1, 1, kWidth - 2, kHeight - 2, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  Show();
  auto editIsRed = [&] {
    auto pixels = Capture(edit, 100, 24);
    return pixels[0] == 0xFF0000 && pixels[12 * 100 + 50] == 0xFF0000 && pixels[23 * 100 + 99] == 0xFF0000;
  };
  EXPECT_TRUE(PumpUntil(editIsRed));
  InvalidateRect(box, nullptr, FALSE);
  UpdateWindow(box);
  EXPECT_TRUE(editIsRed());
}

TEST_F(PictureBoxTest, PressOnThePictureDragsTheWindow) {
  HWND box = CreatePictureBox(window_, 10, 0, 0, kWidth, kHeight, Picture::LoginBackground);
  ASSERT_NE(box, nullptr);
  SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  EXPECT_EQ(g_received.captionPresses, 1);
}

// ------------------------------------------------------------------ fields

using CentredEditTest = Host;

// Rows of the edit box holding ink: pixels that are not its red background.
std::pair<int, int> InkRows(HWND edit) {
  auto pixels = Capture(edit, 180, 32, true);
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 180; ++x) {
      if (pixels[y * 180 + x] != 0xFF0000) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

// The fields of the dialogs frame 180 x 32 boxes around a 14-pixel line.
TEST_F(CentredEditTest, TextSitsInTheMiddleOfTheBoxAndFollowsTheFont) {
  g_received.editBrush = CreateSolidBrush(RGB(255, 0, 0));
  HWND edit = CreateWindowExA(0, "EDIT", "WWWWgg", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 20, 180, 32,
                              window_, reinterpret_cast<HMENU>(60), GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  HFONT small = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xce\xa2\xc8\xed\xd1\xc5\xba\xda");
  HFONT large = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "\xce\xa2\xc8\xed\xd1\xc5\xba\xda");
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(small), FALSE);
  ASSERT_TRUE(CentreEditText(edit));
  Show();

  for (HFONT font : {small, large}) {
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    std::pair<int, int> ink;
    ASSERT_TRUE(PumpUntil([&] {
      ink = InkRows(edit);
      return ink.first >= 0;
    }));
    double middle = (ink.first + ink.second) / 2.0;
    EXPECT_NEAR(middle, 15.5, 3.0) << "ink rows " << ink.first << ".." << ink.second;
    auto pixels = Capture(edit, 180, 32, true);
    EXPECT_EQ(pixels[0 * 180 + 90], 0xFF0000u) << "margin above takes the box's background";
    EXPECT_EQ(pixels[31 * 180 + 90], 0xFF0000u) << "margin below takes the box's background";
  }

  // A press in the margin is a press on the box.
  RECT box;
  GetWindowRect(edit, &box);
  EXPECT_EQ(SendMessageA(edit, WM_NCHITTEST, 0, MAKELPARAM(box.left + 50, box.top + 1)), HTCLIENT);
  DestroyWindow(edit);
  DeleteObject(small);
  DeleteObject(large);
}

}  // namespace
