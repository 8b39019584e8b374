// The skin engine (SkinH_EL.dll) on windows built for the test from the
// gallery's control table: skins existing and later windows, keeps every
// control's class, ID, text and answers, refuses malformed skins, leaves the
// program's own colours and picture buttons alone, and skins message boxes.
//
// Pixel checks use skin 21 (a dark skin, none of whose colours is a system
// colour), so a control the engine missed shows as a wrong colour.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "skinengine/skin_file.h"
#include "tests/windows/support/skin_gallery.h"

namespace {

namespace G = Gallery;

constexpr int kDarkSkin = 21;

Skin ParsedSkin(int number) {
  std::vector<unsigned char> bytes = SkinBytes(number);
  Skin skin;
  EXPECT_TRUE(ParseSkin(bytes.data(), bytes.size(), skin)) << number;
  return skin;
}

std::uint32_t Expected(const Skin& skin, SkinColour c) { return AsPixel(skin.Colour(c)); }

// Every channel within tolerance: a gradient or anti-aliasing may move a
// colour a little, a missed control moves it far.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

std::string UnixPath(std::string path) {
  if (path.size() > 2 && path[1] == ':') path = path.substr(2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string Hex(std::uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", p);
  return text;
}

// The pixel of window's client area at x, y.
std::uint32_t PixelOf(HWND window, int x, int y) { return Capture(window).At(x, y); }

// What a control is and answers: class, ID, text, styles, place, font, and
// the answers of its class's queries.
std::string Describe(HWND control) {
  char className[64] = {};
  GetClassNameA(control, className, sizeof className);
  char text[256] = {};
  GetWindowTextA(control, text, sizeof text);
  RECT r;
  GetWindowRect(control, &r);
  std::string d = std::string(className) + " id=" + std::to_string(GetDlgCtrlID(control)) + " text=" + text +
                  " style=" + Hex(GetWindowLongA(control, GWL_STYLE)) +
                  " ex=" + Hex(GetWindowLongA(control, GWL_EXSTYLE)) + " size=" + std::to_string(r.right - r.left) +
                  "x" + std::to_string(r.bottom - r.top) +
                  " font=" + std::to_string(SendMessageA(control, WM_GETFONT, 0, 0) != 0) +
                  " dlgcode=" + std::to_string(SendMessageA(control, WM_GETDLGCODE, 0, 0));
  auto ask = [&](const char* name, UINT message, WPARAM w = 0, LPARAM l = 0) {
    d += std::string(" ") + name + "=" + std::to_string(SendMessageA(control, message, w, l));
  };
  std::string cls = className;
  if (cls == "Button") {
    ask("check", BM_GETCHECK);
    ask("state", BM_GETSTATE);
  } else if (cls == "ComboBox") {
    ask("count", CB_GETCOUNT);
    ask("sel", CB_GETCURSEL);
    ask("itemheight", CB_GETITEMHEIGHT, static_cast<WPARAM>(-1));
    ask("dropped", CB_GETDROPPEDSTATE);
    char item[64] = {};
    SendMessageA(control, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    d += std::string(" item2=") + item;
  } else if (cls == "ListBox" || cls == "ComboLBox") {
    ask("count", LB_GETCOUNT);
    ask("sel", LB_GETCURSEL);
    ask("top", LB_GETTOPINDEX);
    ask("itemheight", LB_GETITEMHEIGHT);
  } else if (cls == "Edit") {
    ask("lines", EM_GETLINECOUNT);
    ask("passwordchar", EM_GETPASSWORDCHAR);
    ask("limit", EM_GETLIMITTEXT);
  } else if (cls == "SysListView32") {
    ask("items", LVM_GETITEMCOUNT);
    ask("selected", LVM_GETSELECTEDCOUNT);
    ask("bk", LVM_GETBKCOLOR);
    ask("text", LVM_GETTEXTCOLOR);
    ask("textbk", LVM_GETTEXTBKCOLOR);
    ask("exstyle", LVM_GETEXTENDEDLISTVIEWSTYLE);
  } else if (cls == "ScrollBar") {
    ask("pos", SBM_GETPOS);
  }
  return d;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  return TRUE;
}

std::vector<std::string> DescribeAll(HWND window) {
  std::vector<std::string> all;
  std::vector<HWND> controls;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&controls));
  COMBOBOXINFO combo = {};
  combo.cbSize = sizeof combo;
  if (GetComboBoxInfo(GetDlgItem(window, G::Combo), &combo)) controls.push_back(combo.hwndList);
  for (HWND control : controls) all.push_back(Describe(control));
  return all;
}

// The places of the gallery's table where each skinned colour shows. An
// edit box that Wine made before the skin draws its own frame inside its
// client area, in the system's colour: only a later one has the skin's.
void ExpectSkinned(HWND window, const Skin& skin, bool madeAfterTheSkin = false) {
  PaintNow(window);
  Pixels p = Capture(window);
  struct Spot {
    const char* what;
    int x, y;
    SkinColour colour;
  } spots[] = {
      {"window background", 205, 4, SkinColour::Window},
      {"push button face", 226, 31, SkinColour::Control},
      {"disabled button face", 226, 67, SkinColour::DisabledFace},
      {"edit background", 410, 102, SkinColour::Field},
      {"group box line", 10, 100, SkinColour::GroupLine},
      {"drop-down list text area", 150, 128, SkinColour::Field},
      {"list box background", 180, 176, SkinColour::Field},
      {"list view header, right of its text", 274, 211, SkinColour::Header},
      {"scroll bar track", 200, 289, SkinColour::ScrollTrack},
  };
  for (const Spot& s : spots) {
    EXPECT_TRUE(Near(p.At(s.x, s.y), Expected(skin, s.colour)))
        << s.what << " at " << s.x << "," << s.y << ": " << Hex(p.At(s.x, s.y)) << " where the skin has "
        << Hex(Expected(skin, s.colour));
  }
  if (madeAfterTheSkin) {
    EXPECT_TRUE(Near(p.At(222, 102), Expected(skin, SkinColour::FieldBorder))) << "edit frame " << Hex(p.At(222, 102));
  }
  EXPECT_TRUE(Near(p.At(10, 200), Expected(skin, SkinColour::FieldBorder))) << "list box frame " << Hex(p.At(10, 200));
}

// A window class of the test program with the system's face colour.
void RegisterTestClass(const char* name, WNDPROC procedure) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

class SkinEngine : public ::testing::Test {
 protected:
  void SetUp() override { attach_ = LoadSkinEngine(); }
  void TearDown() override {
    for (HWND w : windows_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
  }
  HWND Gallery(GalleryCell cell) {
    HWND w = CreateGalleryWindow(cell);
    windows_.push_back(w);
    return w;
  }
  AttachResFunction attach_ = nullptr;
  std::vector<HWND> windows_;
};

TEST_F(SkinEngine, SkinsExistingWindowsAndKeepsEveryControlsAnswers) {
  HWND window = Gallery(GalleryCell::A);
  ASSERT_NE(window, nullptr);
  std::vector<std::string> before = DescribeAll(window);
  Pixels pictureBefore = Capture(GetDlgItem(window, G::PictureButton));
  ASSERT_EQ(AttachCopy(attach_, SkinBytes(kDarkSkin)), 1);
  ExpectSkinned(window, ParsedSkin(kDarkSkin));
  EXPECT_EQ(DescribeAll(window), before);
  // The program's picture button draws itself.
  EXPECT_EQ(Capture(GetDlgItem(window, G::PictureButton)).data, pictureBefore.data);

  // Behaviour is the controls' own.
  HWND check = GetDlgItem(window, G::Check);
  SendMessageA(check, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  HWND radio = GetDlgItem(window, G::Radio);
  SendMessageA(radio, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
  HWND combo = GetDlgItem(window, G::Combo);
  SendMessageA(combo, CB_SETCURSEL, 3, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
  char item[32] = {};
  SendMessageA(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, "电信");
  EXPECT_EQ(GetWindowLongA(GetDlgItem(window, G::Default), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST_F(SkinEngine, SkinsWindowsMadeAfterTheCall) {
  ASSERT_EQ(AttachCopy(attach_, SkinBytes(kDarkSkin)), 1);
  HWND window = Gallery(GalleryCell::B);
  ASSERT_NE(window, nullptr);
  ExpectSkinned(window, ParsedSkin(kDarkSkin), true);
  EXPECT_EQ(SendMessageA(GetDlgItem(window, G::Check), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(GetDlgItem(window, G::ListView), LVM_GETITEMCOUNT, 0, 0), 6);
}

TEST_F(SkinEngine, TheDropDownListIsSkinnedToo) {
  ASSERT_EQ(AttachCopy(attach_, SkinBytes(kDarkSkin)), 1);
  HWND window = Gallery(GalleryCell::C);
  HWND combo = GetDlgItem(window, G::Combo);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }));
  PaintNow(info.hwndList);
  Pixels list = Capture(info.hwndList);
  Skin skin = ParsedSkin(kDarkSkin);
  // The last item, away from its text.
  EXPECT_TRUE(Near(list.At(list.width - 6, list.height - 4), Expected(skin, SkinColour::Field)))
      << Hex(list.At(list.width - 6, list.height - 4));
  // Its frame too: a top-level window that child enumeration misses.
  Pixels whole = Capture(info.hwndList, true);
  EXPECT_TRUE(Near(whole.At(0, whole.height / 2), Expected(skin, SkinColour::FieldBorder)))
      << Hex(whole.At(0, whole.height / 2));
  EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCOUNT, 0, 0), 4);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(SkinEngine, RefusesMalformedSkinsAndLeavesEverythingAsItWas) {
  std::vector<unsigned char> good = SkinBytes(kDarkSkin);
  ASSERT_GT(good.size(), 40u);
  auto with = [&](std::function<void(std::vector<unsigned char>&)> change) {
    std::vector<unsigned char> bad = good;
    change(bad);
    return bad;
  };
  auto put32 = [](std::vector<unsigned char>& b, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"nothing", {}},
      {"bad magic", with([](auto& b) { b[0] = 'X'; })},
      {"lower-case magic", with([](auto& b) { b[1] = 's'; })},
      {"cut to the header", std::vector<unsigned char>(good.begin(), good.begin() + 32)},
      {"cut by one byte", std::vector<unsigned char>(good.begin(), good.end() - 1)},
      {"one byte more", with([](auto& b) { b.push_back(0); })},
      {"three bytes", std::vector<unsigned char>(good.begin(), good.begin() + 3)},
      {"file size 4 GB", with([&](auto& b) { put32(b, 8, 0xFFFFFFFFu); })},
      {"colour count 65535", with([](auto& b) { b[16] = 0xFF; b[17] = 0xFF; })},
      {"no name", with([](auto& b) { b[20] = 0; b[21] = 0; })},
      {"a colour byte changed", with([](auto& b) { b[40] ^= 1; })},
      {"version 2", with([](auto& b) { b[4] = 2; })},
  };
  HWND window = Gallery(GalleryCell::D);
  for (const Case& c : cases) {
    EXPECT_EQ(AttachCopy(attach_, c.bytes), 0) << c.what;
  }
  // A length with no data, and data with a length far past it.
  EXPECT_EQ(attach_(nullptr, 100, "", 0, 0, 0), 0);
  EXPECT_EQ(attach_(good.data(), 0xFFFFFFF0u, "", 0, 0, 0), 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  PaintNow(window);
  EXPECT_EQ(PixelOf(window, 205, 4), AsPixel(GetSysColor(COLOR_BTNFACE)));
  // The good skin still goes through afterwards.
  EXPECT_EQ(AttachCopy(attach_, good), 1);
  ExpectSkinned(window, ParsedSkin(kDarkSkin));
}

// A window whose labels take their colours from the program.
LRESULT CALLBACK ColourfulProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static HBRUSH own = CreateSolidBrush(RGB(200, 30, 30));
  if (message == WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    if (id == 1) {  // all its own
      SetBkColor(dc, RGB(200, 30, 30));
      SetTextColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(own);
    }
    if (id == 2) {  // its own text colour on the system's brush
      SetTextColor(dc, RGB(255, 0, 0));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(SkinEngine, TheProgramsOwnColoursWin) {
  RegisterTestClass("SkinColourful", ColourfulProc);
  ASSERT_EQ(AttachCopy(attach_, SkinBytes(kDarkSkin)), 1);
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "SkinColourful", "", WS_POPUP,
                                CellOrigin(GalleryCell::E).x, CellOrigin(GalleryCell::E).y, 300, 140, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  windows_.push_back(window);
  for (int id = 1; id <= 3; ++id) {
    CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 10, 10 + (id - 1) * 28, 200, 24, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  }
  // A list view whose rows have the program's colours, another with none,
  // and one whose rows the program made the system's window colour: its
  // colours still, not the skin's field and stripes.
  for (int id = 4; id <= 6; ++id) {
    POINT at = id < 6 ? POINT{220, 10 + (id - 4) * 40} : POINT{10, 95};
    HWND view = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER,
                                at.x, at.y, 70, 40, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 60;
    SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    LVITEMA row = {};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<char*>("x");
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
    if (id == 4) {
      SendMessageA(view, LVM_SETTEXTCOLOR, 0, RGB(255, 0, 0));
      SendMessageA(view, LVM_SETTEXTBKCOLOR, 0, RGB(160, 160, 160));
    }
    if (id == 6) {
      SendMessageA(view, LVM_SETTEXTCOLOR, 0, RGB(255, 0, 0));
      SendMessageA(view, LVM_SETTEXTBKCOLOR, 0, GetSysColor(COLOR_WINDOW));
      SendMessageA(view, LVM_SETBKCOLOR, 0, GetSysColor(COLOR_WINDOW));
    }
  }
  ShowWindow(window, SW_SHOWNOACTIVATE);
  PaintNow(window);
  Skin skin = ParsedSkin(kDarkSkin);
  Pixels p = Capture(window);
  Pixels own = Capture(GetDlgItem(window, 4));
  Pixels plain = Capture(GetDlgItem(window, 5));
  EXPECT_EQ(own.At(50, 6), AsPixel(RGB(160, 160, 160)));  // the program's grey row
  EXPECT_TRUE(Near(plain.At(50, 6), Expected(skin, SkinColour::Field), 2)) << Hex(plain.At(50, 6));
  Pixels white = Capture(GetDlgItem(window, 6));
  RECT second = {LVIR_BOUNDS, 0, 0, 0};
  SendMessageA(GetDlgItem(window, 6), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(white.At(50, 6), AsPixel(GetSysColor(COLOR_WINDOW)));                   // an even row
  EXPECT_EQ(white.At(50, second.top + 3), AsPixel(GetSysColor(COLOR_WINDOW)));      // an odd row
  EXPECT_EQ(white.At(50, 38), AsPixel(GetSysColor(COLOR_WINDOW)));                  // below the rows
  EXPECT_EQ(p.At(190, 20), AsPixel(RGB(200, 30, 30)));                        // the program's brush
  EXPECT_TRUE(Near(p.At(190, 48), Expected(skin, SkinColour::Window), 2));     // the skin's brush
  EXPECT_TRUE(Near(p.At(190, 76), Expected(skin, SkinColour::Window), 2));     // all the skin's
  EXPECT_TRUE(Near(p.At(250, 90), Expected(skin, SkinColour::Window), 2));     // the window itself
  // What the window answers for each label.
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    int id;
    COLORREF text;
  } cases[] = {{1, RGB(255, 255, 255)}, {2, RGB(255, 0, 0)}, {3, skin.Colour(SkinColour::WindowText)}};
  for (const Case& c : cases) {
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, c.id)));
    EXPECT_EQ(GetTextColor(dc), c.text) << c.id;
  }
  DeleteDC(dc);
}

// A window that destroys itself when its button is clicked: the button is
// destroyed inside its own click.
LRESULT CALLBACK SelfClosingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(SkinEngine, AWindowDestroyedInsideItsOwnHandlerLeavesTheEngineSound) {
  RegisterTestClass("SkinSelfClosing", SelfClosingProc);
  ASSERT_EQ(AttachCopy(attach_, SkinBytes(kDarkSkin)), 1);
  // Hidden windows: destroying a shown one takes Wine about 2 s here.
  for (int round = 0; round < 40; ++round) {
    HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "SkinSelfClosing", "",
                                  WS_POPUP, CellOrigin(GalleryCell::F).x, CellOrigin(GalleryCell::F).y, 200, 60, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "确定", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 10, 80, 28,
                                  window, reinterpret_cast<HMENU>(IDOK), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(button, BM_CLICK, 0, 0);
    ASSERT_FALSE(IsWindow(window)) << round;
    // Heap blocks freed too early would now be reused by these.
    std::vector<std::string> churn(64, std::string(40, 'x'));
  }
  HWND later = Gallery(GalleryCell::F);
  ExpectSkinned(later, ParsedSkin(kDarkSkin), true);
}

// Waits for a shell command run through Wine's Unix side.
bool RunShell(const std::string& command) {
  std::string marker = std::string(MOSUN_ARTIFACTS_DIR) + "\\shell-done";
  DeleteFileA(marker.c_str());
  std::string line = "/bin/sh -c \"" + command + "; echo done > '" + UnixPath(marker) + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  bool done = PumpUntil([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60);
  DeleteFileA(marker.c_str());
  return done;
}

TEST_F(SkinEngine, AllThirtyThreeSkinsLookDifferentOnTheGallery) {
  // Also the contact sheet for review: build/artifacts/skin-contact-sheet.png.
  HWND window = Gallery(GalleryCell::G);
  std::string folder = std::string(MOSUN_ARTIFACTS_DIR) + "\\skins";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::set<std::vector<std::uint32_t>> looks;
  std::string names;
  for (int number = 1; number <= 33; ++number) {
    ASSERT_EQ(AttachCopy(attach_, SkinBytes(number)), 1) << number;
    PaintNow(window);
    Pixels p = Capture(window);
    looks.insert(p.data);
    char name[32];
    std::snprintf(name, sizeof name, "skin%02d.bmp", number);
    ASSERT_TRUE(WriteBmp(p, folder + "\\" + name));
    names += std::string(" -label '") + std::to_string(number) + " " + ParsedSkin(number).name + "' '" +
             UnixPath(folder) + "/" + name + "'";
  }
  EXPECT_EQ(looks.size(), 33u);
  EXPECT_TRUE(RunShell("montage" + names + " -tile 6x -geometry +6+6 -pointsize 14 '" +
                       UnixPath(MOSUN_ARTIFACTS_DIR) + "/skin-contact-sheet.png'"));
}

}  // namespace
