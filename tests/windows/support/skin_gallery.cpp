#include "tests/windows/support/skin_gallery.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/picture_button.h"
#include "ui/window_table.h"

namespace {

namespace G = Gallery;

constexpr const char* kCarriers[] = {"全部运营商", "移动", "联通", "电信"};

constexpr ControlSpec kGalleryControls[] = {
    Control(G::Label,         Kind::Label,           10,   8, 180,  20).Text("标签：墨隼验证码平台"),
    Control(G::Group,         Kind::GroupBox,        10,  32, 200, 128).Text("分组框"),
    Control(G::Check,         Kind::CheckBox,        12,  22, 170,  22).Under(G::Group).Text("选择框 移动").Checked(),
    Control(G::Radio,         Kind::Button,          12,  48, 170,  22).Under(G::Group).Text("单选 联通")
        .Style(BS_AUTORADIOBUTTON),
    Control(G::Combo,         Kind::ComboList,       12,  84, 170,  24).Under(G::Group).Items(kCarriers).Selected(1),
    Control(G::Push,          Kind::Button,         222,   8,  96,  28).Text("取手机号"),
    Control(G::Default,       Kind::Button,         326,   8,  96,  28).Text("默认按钮").Style(BS_DEFPUSHBUTTON),
    Control(G::Disabled,      Kind::Button,         222,  44,  96,  28).Text("不可用").Disabled(),
    Control(G::PictureButton, Kind::PictureButton,  326,  40, 103,  42).Faces(kLoginButtonFaces),
    Control(G::Edit,          Kind::Edit,           222,  90, 200,  24).Text("编辑框").Style(WS_BORDER),
    Control(G::Password,      Kind::Password,       222, 120, 200,  24).Text("secret").Style(WS_BORDER),
    Control(G::MultiLine,     Kind::MultiLineEdit,  222, 150, 200,  48).Text("多行编辑框\r\n第二行\r\n第三行\r\n第四行")
        .Style(WS_BORDER),
    Control(G::List,          Kind::ListBox,         10, 168, 200, 100).Style(WS_BORDER),
    Control(G::ListView,      Kind::ListView,       222, 206, 200,  96).Style(WS_BORDER),
};

// The table's fonts and brushes, for the life of the test program.
ControlResources g_resources;

LRESULT CALLBACK GalleryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void Fill(HWND window) {
  HWND list = GetDlgItem(window, G::List);
  for (int i = 0; i < 12; ++i) {
    std::string number = "1380013" + std::to_string(8000 + i);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number.c_str()));
  }
  SendMessageA(list, LB_SETCURSEL, 2, 0);
  HWND view = GetDlgItem(window, G::ListView);
  const char* columns[] = {"项目", "号码", "短信"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = i == 2 ? 70 : 60;
    column.pszText = const_cast<char*>(columns[i]);
    SendMessageA(view, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  for (int row = 0; row < 6; ++row) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    std::string project = "项目" + std::to_string(row + 1);
    item.pszText = project.data();
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    std::string number = "1390000" + std::to_string(1000 + row);
    item.iSubItem = 1;
    item.pszText = number.data();
    SendMessageA(view, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  }
  ListView_SetItemState(view, 1, LVIS_SELECTED, LVIS_SELECTED);
  HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 280, 200, 18, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(G::ScrollBar)), GetModuleHandleA(nullptr),
                             nullptr);
  SCROLLINFO info = {sizeof info, SIF_ALL, 0, 100, 20, 30, 0};
  SetScrollInfo(bar, SB_CTL, &info, TRUE);
}

}  // namespace

POINT CellOrigin(GalleryCell cell) {
  constexpr POINT kOrigins[] = {{0, 0}, {425, 0}, {0, 340}, {425, 340}, {850, 340}, {0, 680}, {425, 680}, {850, 680}};
  return kOrigins[static_cast<int>(cell)];
}

HWND CreateGalleryWindow(GalleryCell cell) {
  POINT at = CellOrigin(cell);
  int x = at.x;
  int y = at.y;
  static bool registered = false;
  if (!registered) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = GalleryProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "SkinGallery";
    RegisterClassExA(&wc);
    registered = true;
  }
  HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "SkinGallery", "",
                                WS_POPUP | WS_CLIPCHILDREN, x, y, Gallery::kWidth, Gallery::kHeight, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return nullptr;
  CreateControls(window, kGalleryControls, g_resources);
  Fill(window);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  PaintNow(window);
  return window;
}

AttachResFunction LoadSkinEngine() {
  HMODULE engine = LoadLibraryA("SkinH_EL.dll");
  auto attach = engine ? reinterpret_cast<AttachResFunction>(
                             reinterpret_cast<void*>(GetProcAddress(engine, "SkinH_AttachRes")))
                       : nullptr;
  if (!attach) {
    std::fprintf(stderr, "SkinH_EL.dll or its SkinH_AttachRes is missing\n");
    std::exit(3);
  }
  return attach;
}

std::vector<unsigned char> SkinBytes(int number) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(10));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  auto* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return {};
  return std::vector<unsigned char>(bytes, bytes + SizeofResource(module, found));
}

int AttachCopy(AttachResFunction attach, const std::vector<unsigned char>& bytes) {
  auto* copy = new unsigned char[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), copy);
  int result = attach(bytes.empty() ? nullptr : copy, static_cast<unsigned>(bytes.size()), "", 0, 0, 0);
  // Overwritten before freeing: an engine that kept the pointer would read junk.
  std::fill(copy, copy + bytes.size(), 0xCD);
  delete[] copy;
  return result;
}
