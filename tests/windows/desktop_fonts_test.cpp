// The Wine prefix the program runs in shows text as a Chinese Windows
// desktop does: the faces the windows name (微软雅黑, and the default GUI
// font's 宋体 and its kin) come out in one installed CJK font, and text is
// smoothed. A prefix without the settings gives those faces whatever font
// matches first (under our Wine a bitmap-strike face, drawn black and white
// with broken glyphs at the log's size).
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/pump_and_capture.h"

namespace {

constexpr wchar_t kSubstitute[] = L"WenQuanYi Micro Hei";
// 数据到达, a log text that came out broken.
constexpr wchar_t kSample[] = L"\u6570\u636e\u5230\u8fbe";

// The faces a Chinese desktop has, each with the name our windows or the
// system's default GUI font ask for.
const wchar_t* const kFaces[] = {L"\u5fae\u8f6f\u96c5\u9ed1",  // 微软雅黑
                                 L"Microsoft YaHei",
                                 L"SimSun",
                                 L"\u5b8b\u4f53",  // 宋体
                                 L"NSimSun",
                                 L"\u65b0\u5b8b\u4f53",  // 新宋体
                                 L"MS Shell Dlg",
                                 L"MS Shell Dlg 2",
                                 L"Tahoma"};

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring StringValue(const wchar_t* key, const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return L"";
  return value;
}

long DwordValue(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return -1;
  }
  return static_cast<long>(value);
}

HFONT Font(const wchar_t* face, int height) {
  return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// What the font makes of the sample: the outline of each character, as the
// rasteriser gets it.
std::vector<BYTE> Outlines(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<BYTE> all;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (const wchar_t* c = kSample; *c; ++c) {
    GLYPHMETRICS metrics;
    DWORD size = GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0) continue;
    std::vector<BYTE> outline(size);
    GetGlyphOutlineW(dc, *c, GGO_NATIVE, &metrics, size, outline.data(), &identity);
    all.insert(all.end(), outline.begin(), outline.end());
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return all;
}

// The number of colours the sample shows when drawn black on white: two for
// text drawn without smoothing.
size_t ColoursOfSample(HFONT font) {
  Pixels drawn = DrawnOnWhite(120, 24, font, [](HDC dc) {
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 2, 2, kSample, lstrlenW(kSample));
  });
  return std::set<std::uint32_t>(drawn.data.begin(), drawn.data.end()).size();
}

TEST(DesktopFonts, ThePrefixReplacesTheChineseDesktopsFacesAndSmoothsText) {
  const wchar_t* replacements = L"Software\\Wine\\Fonts\\Replacements";
  for (const wchar_t* face : kFaces) {
    EXPECT_EQ(Utf8(StringValue(replacements, face)), Utf8(kSubstitute)) << Utf8(face);
  }
  const wchar_t* desktop = L"Control Panel\\Desktop";
  EXPECT_EQ(Utf8(StringValue(desktop, L"FontSmoothing")), "2");
  EXPECT_EQ(DwordValue(desktop, L"FontSmoothingType"), 2);
  EXPECT_EQ(DwordValue(desktop, L"FontSmoothingGamma"), 1400);
  EXPECT_EQ(DwordValue(desktop, L"FontSmoothingOrientation"), 1);

  BOOL smoothing = FALSE;
  UINT type = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0));
  EXPECT_TRUE(smoothing);
  EXPECT_EQ(type, static_cast<UINT>(FE_FONTSMOOTHINGCLEARTYPE));
}

TEST(DesktopFonts, ChineseTextInEachFaceIsDrawnSmoothedWithTheSubstitute) {
  HFONT substitute = Font(kSubstitute, 14);
  const std::vector<BYTE> expected = Outlines(substitute);
  ASSERT_FALSE(expected.empty());
  for (const wchar_t* face : kFaces) {
    HFONT font = Font(face, 14);
    EXPECT_EQ(Outlines(font), expected) << Utf8(face) << " is drawn in another font";
    EXPECT_GT(ColoursOfSample(font), 2u) << Utf8(face) << " is not smoothed";
    DeleteObject(font);
  }
  // The log's own font: the system's default GUI font, as it stands.
  LOGFONTW guiFont = {};
  ASSERT_TRUE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof guiFont, &guiFont));
  HFONT sameSize = Font(kSubstitute, guiFont.lfHeight < 0 ? -guiFont.lfHeight : guiFont.lfHeight);
  auto* stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(Outlines(stock), Outlines(sameSize)) << Utf8(guiFont.lfFaceName);
  EXPECT_GT(ColoursOfSample(stock), 2u);
  DeleteObject(sameSize);
  DeleteObject(substitute);
}

}  // namespace
