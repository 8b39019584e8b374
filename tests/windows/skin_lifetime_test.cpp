// The skin engine's per-window state against windows destroyed while the
// engine's procedure is still on the stack: a push button whose click ends
// its window, a window ended from inside its own painting, an owner-drawn
// child's WM_DRAWITEM or a list view's custom draw, a field's focus loss, a
// combo box's drop-down list, a message box's OK, and all of these from
// several engine frames deep (a click that paints another control that asks
// the window). Also a second skin attached from inside such a call, and a
// window that the program's own chain holds too.
//
// The engine's code is built into this program (not loaded as SkinH_EL.dll),
// so that the guarded allocations (guarded/guarded_heap.h) reach its state:
// any read of a state freed too early ends the program with
// "FAILED: memory used after it was freed".
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "skinengine/skin_file.h"
#include "tests/windows/guarded/guarded_heap.h"
#include "ui/window_chain.h"
#include "tests/windows/support/skin_gallery.h"

extern "C" int __stdcall SkinH_AttachRes(const unsigned char* data, unsigned length, const char* key, int hue,
                                         int saturation, int brightness);

namespace {

constexpr int kDarkSkin = 21;
constexpr int kProgramsSkin = 30;
constexpr char kHostClass[] = "SkinLifetimeHost";

enum : int { kButton = 11, kOwnerDrawn, kList, kEdit, kCombo, kOther, kOwnerList };

// What ends the host window, and what the host's click runs (the deeper paths).
std::function<bool(UINT, WPARAM, LPARAM)> g_endWhen;
std::function<void()> g_onClick;
// What the host answered the message it sends itself in its WM_NCDESTROY.
constexpr UINT kLastWords = WM_APP + 1;
LRESULT g_lastWords = 0;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_endWhen && g_endWhen(message, wParam, lParam)) {
    DestroyWindow(window);
    // A custom draw ended so tells the control to draw no more (a list view
    // destroyed inside its custom draw and told to go on fails an assertion
    // of Wine's own).
    if (message == WM_NOTIFY) return CDRF_SKIPDEFAULT;
    return message == WM_DRAWITEM ? TRUE : 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED && g_onClick) {
    g_onClick();
    return 0;
  }
  if (message == WM_NCDESTROY) {
    // As a window that tells its own parts it is going.
    g_lastWords = SendMessageA(window, kLastWords, 0, 0);
    return 0;
  }
  if (message == kLastWords) return 42;
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Host {
  HWND window = nullptr;
  HWND button = nullptr;
  HWND ownerDrawn = nullptr;
  HWND list = nullptr;
  HWND edit = nullptr;
  HWND combo = nullptr;
  HWND ownerList = nullptr;  // owner-drawn, and skinned all the same (a field)
};

HWND Child(HWND parent, const char* className, const char* text, DWORD style, int id, int x, int y, int w, int h) {
  return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// A program window with one of each control on the paths above, made after
// the skin was attached (so the engine's hook skins every one of them).
Host MakeHost(bool shown) {
  static bool registered = [] {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kHostClass;
    return RegisterClassExA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  Host h;
  POINT at = CellOrigin(GalleryCell::G);
  h.window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kHostClass, "", WS_POPUP, at.x,
                             at.y, 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  h.button = Child(h.window, "BUTTON", "确定", BS_DEFPUSHBUTTON, kButton, 10, 10, 80, 28);
  h.ownerDrawn = Child(h.window, "BUTTON", "", BS_OWNERDRAW, kOwnerDrawn, 100, 10, 35, 35);
  h.list = Child(h.window, WC_LISTVIEWA, "", LVS_REPORT | WS_BORDER | WS_VSCROLL, kList, 10, 60, 250, 120);
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 200;
  column.pszText = const_cast<char*>("短信");
  SendMessageA(h.list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 12; ++i) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    std::string text = "第" + std::to_string(i) + "条";
    item.pszText = text.data();
    SendMessageA(h.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  h.edit = Child(h.window, "EDIT", "13800000000", WS_BORDER | ES_AUTOHSCROLL, kEdit, 10, 190, 150, 24);
  h.combo = Child(h.window, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, kCombo, 170, 190, 150, 200);
  for (const char* project : {"项目一", "项目二", "项目三"}) {
    SendMessageA(h.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(project));
  }
  SendMessageA(h.combo, CB_SETCURSEL, 0, 0);
  Child(h.window, "BUTTON", "其他", BS_PUSHBUTTON, kOther, 10, 230, 80, 28);
  h.ownerList = Child(h.window, "LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL,
                      kOwnerList, 270, 60, 120, 120);
  for (const char* number : {"13800000000", "13900000000"}) {
    SendMessageA(h.ownerList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
  }
  if (shown) {
    ShowWindow(h.window, SW_SHOWNOACTIVATE);
    UpdateWindow(h.window);
  }
  return h;
}

// Paints a control: a shown one through WM_PAINT, a hidden one into a memory
// DC through WM_PRINTCLIENT (its painting and notifications run in full).
void PaintControl(HWND control) {
  if (IsWindowVisible(control)) {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    return;
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

bool IsCustomDrawOf(LPARAM lParam, int id, DWORD stage) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  return header->idFrom == static_cast<UINT_PTR>(id) && header->code == static_cast<UINT>(NM_CUSTOMDRAW) &&
         reinterpret_cast<NMCUSTOMDRAW*>(lParam)->dwDrawStage == stage;
}

bool IsCommand(UINT message, WPARAM wParam, int id, int code) {
  return message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == code;
}

// Opens the combo box's drop-down list; the list once it shows, or null.
HWND OpenDropDown(HWND combo) {
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(combo, &info)) return nullptr;
  HWND list = info.hwndList;
  return PumpUntil([&] { return IsWindowVisible(list) != FALSE; }) ? list : nullptr;
}

class SkinLifetime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void SetUp() override { ASSERT_EQ(AttachCopy(&SkinH_AttachRes, SkinBytes(kDarkSkin)), 1); }
  void TearDown() override {
    g_endWhen = nullptr;
    g_onClick = nullptr;
  }
};

struct EndCase {
  const char* name;
  std::function<bool(UINT, WPARAM, LPARAM)> endWhen;
  // Drives the host towards its end; with throughClick, from inside the
  // engine's button click and the host's WM_COMMAND.
  std::function<void(const Host&)> drive;
  bool throughClick = false;
};

TEST_F(SkinLifetime, WindowsEndedInsideTheirOwnHandlersTouchNoFreedState) {
  auto onClick = [](UINT m, WPARAM w, LPARAM) { return IsCommand(m, w, kButton, BN_CLICKED); };
  auto onPaint = [](UINT m, WPARAM, LPARAM) { return m == WM_PAINT; };
  auto onDrawItem = [](UINT m, WPARAM w, LPARAM) { return m == WM_DRAWITEM && w == kOwnerDrawn; };
  auto onListDrawItem = [](UINT m, WPARAM w, LPARAM) { return m == WM_DRAWITEM && w == kOwnerList; };
  auto onRowDraw = [](UINT m, WPARAM, LPARAM l) { return m == WM_NOTIFY && IsCustomDrawOf(l, kList, CDDS_PREPAINT); };
  auto onFocusLoss = [](UINT m, WPARAM w, LPARAM) { return IsCommand(m, w, kEdit, EN_KILLFOCUS); };
  auto onDropDown = [](UINT m, WPARAM w, LPARAM) { return IsCommand(m, w, kCombo, CBN_DROPDOWN); };
  auto click = [](const Host& h) { SendMessageA(h.button, BM_CLICK, 0, 0); };
  auto spaceBar = [](const Host& h) {  // a push button clicks on the release, inside its WM_KEYUP
    SendMessageA(h.button, WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageA(h.button, WM_KEYUP, VK_SPACE, 0xC0390001);
  };
  auto paintHost = [](const Host& h) {
    InvalidateRect(h.window, nullptr, TRUE);
    SendMessageA(h.window, WM_PAINT, 0, 0);
  };
  auto paintOwnerDrawn = [](const Host& h) { PaintControl(h.ownerDrawn); };
  auto paintOwnerList = [](const Host& h) { PaintControl(h.ownerList); };
  auto paintList = [](const Host& h) { PaintControl(h.list); };
  auto focusLoss = [](const Host& h) { SendMessageA(h.edit, WM_KILLFOCUS, 0, 0); };
  auto dropDown = [](const Host& h) { SendMessageA(h.combo, CB_SHOWDROPDOWN, TRUE, 0); };
  const EndCase cases[] = {
      {"click", onClick, click},
      {"space bar", onClick, spaceBar},
      {"own WM_PAINT", onPaint, paintHost},
      {"owner-drawn child's WM_DRAWITEM", onDrawItem, paintOwnerDrawn},
      // The list box is skinned: its own frame is in the engine too.
      {"skinned owner-drawn list box's WM_DRAWITEM", onListDrawItem, paintOwnerList},
      {"list view's row custom draw", onRowDraw, paintList},
      {"edit's focus loss", onFocusLoss, focusLoss},
      {"combo box opening its list", onDropDown, dropDown},
      // The button, the host, the other control (the owner-drawn one is not
      // skinned) and the host again: three or four engine frames deep.
      {"click, then WM_DRAWITEM", onDrawItem, paintOwnerDrawn, true},
      {"click, then the list box's WM_DRAWITEM", onListDrawItem, paintOwnerList, true},
      {"click, then row custom draw", onRowDraw, paintList, true},
      {"click, then focus loss", onFocusLoss, focusLoss, true},
      {"click, then the list opening", onDropDown, dropDown, true},
  };
  for (const EndCase& c : cases) {
    for (bool shown : {false, true}) {
      std::string what = std::string("a window ended in its ") + c.name + (shown ? ", shown" : ", hidden");
      SCOPED_TRACE(what);
      GuardedAllocations guard(what.c_str());
      Host h = MakeHost(shown);
      ASSERT_TRUE(IsWindow(h.window));
      g_endWhen = c.endWhen;
      if (c.throughClick) {
        g_onClick = [&] { c.drive(h); };
        SendMessageA(h.button, BM_CLICK, 0, 0);
      } else {
        c.drive(h);
      }
      EXPECT_FALSE(IsWindow(h.window));
      EXPECT_FALSE(IsWindow(h.button));
      // Its own procedure still answered what it sent itself as it went.
      EXPECT_EQ(g_lastWords, 42);
      g_lastWords = 0;
      g_endWhen = nullptr;
      g_onClick = nullptr;
      // Whatever the destruction left queued runs now, with the state gone.
      PumpUntil([] { return false; }, 0);
      std::vector<std::string> churn(32, std::string(40, 'x'));
    }
  }
}

TEST_F(SkinLifetime, AControlDestroyedWhileItsDropDownListIsOpen) {
  for (bool wholeWindow : {false, true}) {
    const char* what = wholeWindow ? "the window of an open drop-down list destroyed"
                                   : "a combo box destroyed with its list open";
    SCOPED_TRACE(what);
    GuardedAllocations guard(what);
    Host h = MakeHost(true);
    HWND dropDown = OpenDropDown(h.combo);
    ASSERT_NE(dropDown, nullptr);
    // The pointer over the open list, as the user's would be.
    SendMessageA(dropDown, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    DestroyWindow(wholeWindow ? h.window : h.combo);
    EXPECT_FALSE(IsWindow(dropDown));
    PumpUntil([] { return false; }, 0);
    if (!wholeWindow) DestroyWindow(h.window);
  }
}

TEST_F(SkinLifetime, AnItemPickedInTheOpenListThatEndsTheWindow) {
  // The user picks a project and the window closes on the choice: the list
  // (ComboLBox), the combo box and the host are all inside their handlers.
  GuardedAllocations guard("a window ended by an item picked in its open list");
  Host h = MakeHost(true);
  g_endWhen = [](UINT m, WPARAM w, LPARAM) { return IsCommand(m, w, kCombo, CBN_SELENDOK); };
  HWND dropDown = OpenDropDown(h.combo);
  ASSERT_NE(dropDown, nullptr);
  RECT item = {};
  SendMessageA(dropDown, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  LPARAM at = MAKELPARAM(item.left + 5, item.top + 2);
  SendMessageA(dropDown, WM_MOUSEMOVE, 0, at);
  SendMessageA(dropDown, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(dropDown, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h.window); }));
  EXPECT_FALSE(IsWindow(dropDown));
  PumpUntil([] { return false; }, 0);
}

BOOL CALLBACK FindBox(HWND w, LPARAM found) {
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (lstrcmpA(name, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(found) = w;
  return FALSE;
}

void CALLBACK PressOk(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  // The box's OK, skinned, clicked as the mouse would: its click ends the box.
  HWND ok = GetDlgItem(box, IDOK);
  SendMessageA(ok, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  SendMessageA(ok, BM_CLICK, 0, 0);
}

TEST_F(SkinLifetime, AMessageBoxEndedByItsOkButton) {
  for (int round = 0; round < 3; ++round) {
    GuardedAllocations guard("a message box ended by its OK");
    SetTimer(nullptr, 0, 50, PressOk);
    EXPECT_EQ(MessageBoxA(nullptr, "短信已收到", "信息：", MB_OK | MB_TASKMODAL), IDOK) << round;
    PumpUntil([] { return false; }, 0);
  }
}

TEST_F(SkinLifetime, ASecondSkinAttachedInsideTheEnginesCallsTakesOverSoundly) {
  std::vector<unsigned char> programs = SkinBytes(kProgramsSkin);
  Skin second;
  ASSERT_TRUE(ParseSkin(programs.data(), programs.size(), second));
  GuardedAllocations guard("a second skin attached inside the engine's calls");
  // The first skin's state made under the guard too.
  ASSERT_EQ(AttachCopy(&SkinH_AttachRes, SkinBytes(kDarkSkin)), 1);
  Host h = MakeHost(true);
  // From inside the edit's focus loss, itself inside the button's click:
  // engine frames that began under the first skin are still running.
  g_onClick = [&] { SendMessageA(h.edit, WM_KILLFOCUS, 0, 0); };
  g_endWhen = [&](UINT m, WPARAM w, LPARAM) {
    if (IsCommand(m, w, kEdit, EN_KILLFOCUS)) {
      EXPECT_EQ(AttachCopy(&SkinH_AttachRes, programs), 1);
      EXPECT_EQ(AttachCopy(&SkinH_AttachRes, {'.', 'S', 'H', 'E', 0}), 0);  // cut short: refused
    }
    return false;
  };
  SendMessageA(h.button, BM_CLICK, 0, 0);
  g_onClick = nullptr;
  g_endWhen = nullptr;
  // The second skin is in force on the host, and the engine still skins
  // windows made afterwards.
  PaintNow(h.window);
  EXPECT_EQ(Capture(h.window).At(395, 295), AsPixel(second.Colour(SkinColour::Window)));
  Host later = MakeHost(true);
  PaintNow(later.window);
  EXPECT_EQ(Capture(later.window).At(395, 295), AsPixel(second.Colour(SkinColour::Window)));
  DestroyWindow(later.window);
  DestroyWindow(h.window);
  PumpUntil([] { return false; }, 0);
  // Back to the dark skin for the tests that follow.
  ASSERT_EQ(AttachCopy(&SkinH_AttachRes, SkinBytes(kDarkSkin)), 1);
}

struct ThreadSeen {
  bool attached = false;
  bool skinned = false;
  HWND window = nullptr;
};

DWORD WINAPI SkinOnAThread(void* data) {
  auto* seen = static_cast<ThreadSeen*>(data);
  seen->attached = AttachCopy(&SkinH_AttachRes, SkinBytes(kDarkSkin)) == 1;
  Host h = MakeHost(false);
  seen->window = h.window;
  seen->skinned = GetWindowLongPtrA(h.window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&HostProc);
  return 0;  // the thread ends with its windows and its hook still there
}

TEST_F(SkinLifetime, AThreadThatEndsWithSkinnedWindowsTakesTheirStateAlong) {
  // The system tears the thread's hook down and destroys its windows as it
  // ends, without their WM_NCDESTROY.
  GuardedAllocations guard("a thread that ended with skinned windows");
  for (int round = 0; round < 2; ++round) {
    ThreadSeen seen;
    HANDLE thread = CreateThread(nullptr, 0, SkinOnAThread, &seen, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(seen.attached) << round;
    EXPECT_TRUE(seen.skinned) << round;
    EXPECT_FALSE(IsWindow(seen.window)) << round;
  }
  // This thread's hook and windows are untouched by the other threads' end.
  Host h = MakeHost(true);
  EXPECT_NE(GetWindowLongPtrA(h.window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&HostProc));
  PaintNow(h.window);
  Skin dark;
  std::vector<unsigned char> bytes = SkinBytes(kDarkSkin);
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), dark));
  EXPECT_EQ(Capture(h.window).At(395, 295), AsPixel(dark.Colour(SkinColour::Window)));
  DestroyWindow(h.window);
}

void MakeAndDestroyHosts(int hosts);

// The program's own link on a window the engine skins: its data is a heap
// block, read after every call it passed on, so that data freed while a call
// is under way faults under the guard.
int g_programReleases = 0;
int g_programReleasesInside = -1;

LRESULT ProgramsLink(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CallNext(link, window, message, wParam, lParam);
  ++*static_cast<int*>(link.data);
  if (link.gone && message != WM_NCDESTROY) g_programReleasesInside = g_programReleases;
  return result;
}

void ReleaseProgramsLink(void* data) {
  ++g_programReleases;
  delete static_cast<int*>(data);
}

TEST_F(SkinLifetime, AWindowInBothChainsKeepsBothLinksThroughTheirSweepsAndEndsSoundly) {
  GuardedAllocations guard("a window chained by the program and skinned by the engine");
  g_programReleases = 0;
  g_programReleasesInside = -1;
  Host h = MakeHost(true);  // skinned as it was made
  auto* seen = new int(0);
  ASSERT_TRUE(ChainWindowProc(h.window, ProgramsLink, seen, ReleaseProgramsLink))
      << "the engine's link was taken for the program's";
  Skin dark;
  std::vector<unsigned char> bytes = SkinBytes(kDarkSkin);
  ASSERT_TRUE(ParseSkin(bytes.data(), bytes.size(), dark));

  // Enough windows chained and gone in each chain for each to sweep its
  // table more than once: neither takes the window's link for a stale one.
  for (int i = 0; i < 200; ++i) {
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_POPUP | BS_OWNERDRAW, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(ChainWindowProc(button, ProgramsLink, new int(0), ReleaseProgramsLink)) << i;
    DestroyWindow(button);
  }
  MakeAndDestroyHosts(100);
  int before = *seen;
  InvalidateRect(h.window, nullptr, TRUE);
  PaintNow(h.window);
  EXPECT_GT(*seen, before) << "the program's link no longer sees the window's messages";
  EXPECT_EQ(Capture(h.window).At(395, 295), AsPixel(dark.Colour(SkinColour::Window))) << "the skin came off";
  EXPECT_EQ(SendMessageA(h.window, kLastWords, 0, 0), 42) << "the window's own procedure was passed over";

  // Ended from its own click: both links are under way around the end.
  g_programReleases = 0;
  g_endWhen = [](UINT m, WPARAM w, LPARAM) { return IsCommand(m, w, kButton, BN_CLICKED); };
  SendMessageA(h.button, BM_CLICK, 0, 0);
  g_endWhen = nullptr;
  EXPECT_FALSE(IsWindow(h.window));
  EXPECT_EQ(g_programReleasesInside, 0) << "the program's data was released while a call was under way";
  EXPECT_EQ(g_programReleases, 1);
  PumpUntil([] { return false; }, 0);
}

}  // namespace

namespace {

// Makes and destroys hosts (eight skinned windows each) and pumps what
// their ends left queued.
void MakeAndDestroyHosts(int hosts) {
  for (int i = 0; i < hosts; ++i) {
    Host h = MakeHost(i % 2 == 0);
    DestroyWindow(h.window);
  }
  PumpUntil([] { return false; }, 0);
}

TEST_F(SkinLifetime, WindowsMadeAndDestroyedByTheThousandLeaveNothingBehind) {
  // The first round sizes the engine's table; afterwards it holds as much as
  // before every further round: each window's state left with the window.
  MakeAndDestroyHosts(50);
  long before = LiveAllocations();
  MakeAndDestroyHosts(250);
  EXPECT_EQ(LiveAllocations(), before);
}

struct ThreadOfWindows {
  HANDLE attached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND window = nullptr;
};

DWORD WINAPI MakeWindowsAndEnd(void* data) {
  auto* seen = static_cast<ThreadOfWindows*>(data);
  AttachCopy(&SkinH_AttachRes, SkinBytes(kDarkSkin));
  SetEvent(seen->attached);
  WaitForSingleObject(seen->go, 60000);
  for (int i = 0; i < 20; ++i) seen->window = MakeHost(false).window;
  return 0;  // the thread ends with its windows still there
}

TEST_F(SkinLifetime, AThreadThatEndsWithSkinnedWindowsLeavesNoStateBehind) {
  {  // The engine's table sized for as many windows as the thread makes.
    std::vector<HWND> hosts;
    for (int i = 0; i < 25; ++i) hosts.push_back(MakeHost(false).window);
    for (HWND host : hosts) DestroyWindow(host);
  }
  for (int round = 0; round < 2; ++round) {
    ThreadOfWindows seen;
    HANDLE thread = CreateThread(nullptr, 0, MakeWindowsAndEnd, &seen, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(seen.attached, 60000), WAIT_OBJECT_0);
    long before = LiveAllocations();
    SetEvent(seen.go);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(IsWindow(seen.window)) << round;
    // Windows made on this thread afterwards clear what the ended one left.
    MakeAndDestroyHosts(30);
    EXPECT_EQ(LiveAllocations(), before) << round;
    CloseHandle(seen.attached);
    CloseHandle(seen.go);
  }
}

}  // namespace
