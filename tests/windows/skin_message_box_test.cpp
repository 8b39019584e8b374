// A message box under the skin: its colours and buttons are the skin's, and
// its default button keeps Enter. A message box takes the activation, which
// moves the focus (and the default) when another program's window takes it
// back, and Wine then holds up other programs' cross-process calls: this
// test runs alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "skinengine/skin_file.h"
#include "tests/windows/support/skin_gallery.h"

namespace {

constexpr int kDarkSkin = 21;

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

BOOL CALLBACK FindDialog(HWND w, LPARAM data) {
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0 && IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(data) = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindThreadDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct BoxSeen {
  bool seen = false;
  std::uint32_t background = 0;
  std::uint32_t defaultFace = 0;
  LONG defaultStyle = 0;
  LRESULT defaultId = 0;
  LRESULT defaultCode = 0;
  LONG okStyle = 0;
};
BoxSeen g_box;

void CALLBACK InspectBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = FindThreadDialog();
  if (!box || g_box.seen) return;
  KillTimer(nullptr, timer);
  g_box.seen = true;
  PaintNow(box);
  g_box.background = Capture(box).At(3, 3);
  HWND cancel = GetDlgItem(box, IDCANCEL);
  g_box.defaultStyle = GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK;
  // What Enter acts on: the focused push button, or the dialog's default.
  g_box.defaultId = LOWORD(SendMessageA(box, DM_GETDEFID, 0, 0));
  g_box.defaultCode = SendMessageA(cancel, WM_GETDLGCODE, 0, 0);
  g_box.okStyle = GetWindowLongA(GetDlgItem(box, IDOK), GWL_STYLE) & BS_TYPEMASK;
  Pixels face = Capture(cancel);
  g_box.defaultFace = face.At(4, face.height - 5);
  // Keys go to the focus, as the keyboard's would.
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
}

// Shows the box, lets the timer look at it and press Enter; the answer.
int ShowBox() {
  g_box = {};
  // The pointer away from the box, which shows in the middle of the screen:
  // an end-to-end test may have left it there, and the button under it
  // would show its hover face.
  SetCursorPos(0, 0);
  SetTimer(nullptr, 0, 50, InspectBox);
  return MessageBoxA(nullptr, "短信已收到", "信息：", MB_OKCANCEL | MB_DEFBUTTON2 | MB_TASKMODAL);
}

TEST(SkinMessageBox, IsSkinnedAndEnterDoesWhatItDidBefore) {
  // The same box before and after the skin: everything Enter depends on is
  // unchanged, and only the colours are the skin's.
  int plainAnswer = ShowBox();
  BoxSeen plain = g_box;
  ASSERT_TRUE(plain.seen);
  ASSERT_EQ(AttachCopy(LoadSkinEngine(), SkinBytes(kDarkSkin)), 1);
  int skinnedAnswer = ShowBox();
  BoxSeen skinned = g_box;
  ASSERT_TRUE(skinned.seen);
  EXPECT_EQ(skinnedAnswer, plainAnswer);
  EXPECT_NE(skinnedAnswer, 0);
  EXPECT_EQ(skinned.defaultStyle, BS_DEFPUSHBUTTON);
  EXPECT_EQ(skinned.okStyle, plain.okStyle);
  EXPECT_EQ(skinned.defaultId, plain.defaultId);
  EXPECT_EQ(skinned.defaultCode, plain.defaultCode);
  EXPECT_TRUE(skinned.defaultCode & DLGC_DEFPUSHBUTTON);
  std::vector<unsigned char> bytes = SkinBytes(kDarkSkin);
  Skin skin;
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), skin));
  EXPECT_EQ(plain.background, AsPixel(GetSysColor(COLOR_BTNFACE)));
  EXPECT_TRUE(Near(skinned.background, AsPixel(skin.Colour(SkinColour::Window)), 2)) << skinned.background;
  EXPECT_TRUE(Near(skinned.defaultFace, AsPixel(skin.Colour(SkinColour::Control)), 24)) << skinned.defaultFace;
}

}  // namespace
