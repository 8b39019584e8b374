// The one routine that makes a window's controls from its table, the colours
// answered from it, and the router of the reaction table.
#include "ui/window_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/common_controls.h"
#include "ui/picture_box.h"
#include "ui/picture_label.h"
#include "ui/window_chain.h"

namespace {

// A transparent label paints nothing behind its text, so a new text would
// land on the old one: what lies below is drawn again first.
LRESULT TransparentLabelProc(ChainLink& link, HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_SETTEXT) return CallNext(link, label, message, wParam, lParam);
  LRESULT result = CallNext(link, label, message, wParam, lParam);
  if (link.gone) return result;
  HWND parent = GetParent(label);
  RECT place;
  GetWindowRect(label, &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  RedrawWindow(parent, &place, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return result;
}

// A group box draws its frame and caption only, and the window, which clips
// its children, paints nothing below it: the group box fills its own inside
// with the window's colour (the controls on it are clipped out).
LRESULT GroupBoxProc(ChainLink& link, HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(box, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return CallNext(link, box, message, wParam, lParam);
}

// The closed height of a drop-down list follows its font; the field's item
// height is set so that the whole closed control has the listed height.
void SetClosedHeight(HWND combo, int height) {
  // The frame around the field is the control's own affair (and what the
  // control reports back as the field's height is not always what was set):
  // measure, move the field's height by what is missing, measure again.
  LRESULT field = SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (field == CB_ERR) return;
  int set = static_cast<int>(field);
  for (int attempt = 0; attempt < 4; ++attempt) {
    RECT closed;
    GetWindowRect(combo, &closed);
    int missing = height - (closed.bottom - closed.top);
    if (missing == 0 || set + missing <= 0) return;
    set += missing;
    SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), set);
  }
}

void FillItems(HWND control, const ControlSpec& row, UINT add, UINT select) {
  for (const char* item : row.items) SendMessageA(control, add, 0, reinterpret_cast<LPARAM>(item));
  if (row.selection >= 0) SendMessageA(control, select, row.selection, 0);
}

void SetUpListView(HWND list, const ControlSpec& row) {
  if (row.listViewExStyle) ListView_SetExtendedListViewStyle(list, row.listViewExStyle);
  int index = 0;
  for (const ColumnSpec& spec : row.columns) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = spec.format;
    column.cx = spec.width;
    column.pszText = const_cast<char*>(spec.title);
    column.iSubItem = index;
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
    ++index;
  }
  if (row.textColour != kNoColour) ListView_SetTextColor(list, row.textColour);
  if (row.backColour != kNoColour) ListView_SetTextBkColor(list, row.backColour);
  if (row.fillColour != kNoColour) ListView_SetBkColor(list, row.fillColour);
}

// ---- what each kind is: one row per kind, in the order of Kind

HWND MakePictureBox(HWND parent, const ControlSpec& row, int x, int y) {
  return CreatePictureBox(parent, row.id, x, y, row.w, row.h, row.picture.value_or(Picture::MainTitle));
}
HWND MakePictureButton(HWND parent, const ControlSpec& row, int x, int y) {
  return CreatePictureButton(parent, row.id, x, y, row.w, row.h, row.faces);
}
void SetUpTransparentLabel(HWND label, const ControlSpec&) { ChainWindowProc(label, TransparentLabelProc); }
void SetUpGroupBox(HWND box, const ControlSpec&) { ChainWindowProc(box, GroupBoxProc); }
void SetUpCheckBox(HWND box, const ControlSpec& row) {
  if (row.checked) SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
}
// The height of a line of the control's font: what a list gives its items
// when it draws them itself, and so what an owner-drawn one is given.
int LineHeight(HWND control) {
  HDC dc = GetDC(control);
  TEXTMETRICA metrics = {};
  {
    SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    GetTextMetricsA(dc, &metrics);
  }
  ReleaseDC(control, dc);
  return metrics.tmHeight > 0 ? metrics.tmHeight : 16;
}
void SetUpComboList(HWND combo, const ControlSpec& row) {
  if (row.drawItem) SendMessageA(combo, CB_SETITEMHEIGHT, 0, LineHeight(combo));
  SetClosedHeight(combo, row.h);
  FillItems(combo, row, CB_ADDSTRING, CB_SETCURSEL);
}
void SetUpListBox(HWND list, const ControlSpec& row) {
  if (row.drawItem) SendMessageA(list, LB_SETITEMHEIGHT, 0, LineHeight(list));
  FillItems(list, row, LB_ADDSTRING, LB_SETCURSEL);
}
// A label on a picture paints itself, its text clear of the picture's bar.
void SetUpLabel(HWND label, const ControlSpec& row) {
  if (row.picture) ChainPictureLabel(label);
}

constexpr KindSpec Made(Kind kind, const char* className, DWORD style) {
  KindSpec spec;
  spec.kind = kind;
  spec.className = className;
  spec.style = style;
  return spec;
}
constexpr KindSpec Own(Kind kind, HWND (*make)(HWND, const ControlSpec&, int, int)) {
  KindSpec spec;
  spec.kind = kind;
  spec.make = make;
  return spec;
}

// clang-format off
constexpr KindSpec kKinds[] = {
    // No SS_NOTIFY: a press on a label falls through to the window, which
    // drags itself. A label may show a picture behind its text.
    Made(Kind::Label,            "STATIC",    SS_LEFT).PictureBehindText().SetUp(SetUpLabel),
    // Not clipped out of the window nor of the controls below it, which
    // paint first; the label then draws its text only.
    Made(Kind::TransparentLabel, "STATIC",    SS_LEFT).ExStyle(WS_EX_TRANSPARENT).Ground(KindGround::None)
        .SetUp(SetUpTransparentLabel),
    Made(Kind::GroupBox,         "BUTTON",    BS_GROUPBOX | WS_CLIPSIBLINGS).Background().SetUp(SetUpGroupBox),
    Own(Kind::PictureBox,        MakePictureBox).Background(),
    Own(Kind::PictureButton,     MakePictureButton).TakesFocus(),
    Made(Kind::Button,           "BUTTON",    BS_PUSHBUTTON | WS_TABSTOP).TakesFocus(),
    Made(Kind::CheckBox,         "BUTTON",    BS_AUTOCHECKBOX | WS_TABSTOP).TakesFocus().SetUp(SetUpCheckBox),
    // Created with room for its list; the table gives the closed height.
    Made(Kind::ComboList,        "COMBOBOX",  CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP).TakesFocus()
        .ListRoom(200).SetUp(SetUpComboList),
    Made(Kind::Edit,             "EDIT",      ES_AUTOHSCROLL | WS_TABSTOP).TakesFocus().Ground(KindGround::Field),
    Made(Kind::MultiLineEdit,    "EDIT",      ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP)
        .TakesFocus().Ground(KindGround::Field),
    Made(Kind::Password,         "EDIT",      ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP).TakesFocus()
        .Ground(KindGround::Field),
    // Without LBS_NOINTEGRALHEIGHT a list box shrinks to whole lines.
    Made(Kind::ListBox,          "LISTBOX",   LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP).TakesFocus()
        .Ground(KindGround::Field).SetUp(SetUpListBox),
    // A report list view stands on its own colours (SetUpListView).
    Made(Kind::ListView,         WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP).TakesFocus()
        .CommonControl().SetUp(SetUpListView),
};
// clang-format on

constexpr bool InKindOrder() {
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i].kind != static_cast<Kind>(i)) return false;
  }
  return std::size(kKinds) == kKindCount;
}
static_assert(InKindOrder(), "one row per kind, in the order of Kind");

HWND CreateOne(HWND window, HWND parent, const ControlSpec& row, int x, int y, ControlResources& resources) {
  const KindSpec& kind = KindOf(row.kind);
  if (kind.make) return kind.make(parent, row, x, y);
  if (kind.commonControl) LoadCommonControls();
  DWORD style = WS_CHILD | WS_VISIBLE | kind.style | row.style | (row.disabled ? WS_DISABLED : 0);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  HWND control = CreateWindowExA(kind.exStyle | row.exStyle, kind.className, row.text, style, x, y, row.w,
                                 row.h + kind.listRoom, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)),
                                 instance, nullptr);
  if (!control) return nullptr;
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(resources.FontFor(row.font)), FALSE);
  if (kind.setUp) kind.setUp(control, row);
  return control;
}

}  // namespace

const KindSpec& KindOf(Kind kind) { return kKinds[static_cast<size_t>(kind)]; }

HFONT ControlResources::FontFor(ControlFont font) {
  if (font == ControlFont::Default) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  UniqueFont& slot = fonts_[static_cast<size_t>(font)];
  if (!slot) {
    int height = font == ControlFont::YaHei16 ? 16 : font == ControlFont::YaHei14 ? 14 : 12;
    bool underlined = font == ControlFont::Underlined12;
    // The underlined balance font has no face of its own: the default GUI
    // font's Chinese face, 宋体.
    const char* face = underlined ? "宋体" : "微软雅黑";
    slot.reset(CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, underlined, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face));
  }
  return slot.get();
}

HBRUSH ControlResources::SolidBrush(COLORREF colour) {
  for (auto& [made, brush] : solid_) {
    if (made == colour) return brush.get();
  }
  solid_.emplace_back(colour, UniqueBrush(CreateSolidBrush(colour)));
  return solid_.back().second.get();
}

HBRUSH ControlResources::PictureBrush(Picture picture) {
  for (auto& [made, brush] : pictures_) {
    if (made == picture) return brush.get();
  }
  // The brush keeps a copy of the bitmap; the decoded picture may go.
  Image image = LoadPicture(picture);
  pictures_.emplace_back(picture, UniqueBrush(image ? CreatePatternBrush(image.Bitmap()) : nullptr));
  return pictures_.back().second.get();
}

const ControlSpec* FindRow(std::span<const ControlSpec> table, int id) {
  for (const ControlSpec& row : table) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

namespace {

// Makes the rows from `from` on in table order, but for those whose IDs are
// held already, until one made takes the clock past the deadline; `next`
// gets the row after the last one looked at.
bool CreateRows(HWND window, std::span<const ControlSpec> table, ControlResources& resources,
                const std::vector<int>& held, size_t from = 0, ULONGLONG deadline = 0, size_t* next = nullptr) {
  bool all = true;
  size_t index = from;
  for (; index < table.size(); ++index) {
    if (deadline && index > from && GetTickCount64() >= deadline) break;
    const ControlSpec& row = table[index];
    if (std::find(held.begin(), held.end(), row.id) != held.end()) continue;
    int x = row.x;
    int y = row.y;
    HWND parent = window;
    if (const ControlSpec* above = row.parent ? FindRow(table, row.parent) : nullptr) {
      if (above->kind == Kind::GroupBox) {
        x += above->x;
        y += above->y;
      } else {
        parent = FindControl(window, row.parent);
      }
    }
    if (!CreateOne(window, parent, row, x, y, resources)) all = false;
  }
  if (next) *next = index;
  return all;
}

constexpr UINT kZOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

// New children are linked below their earlier siblings: once all exist, the
// backgrounds go to the bottom.
void SinkBackgrounds(HWND window, std::span<const ControlSpec> table) {
  for (const ControlSpec& row : table) {
    if (KindOf(row.kind).background) SetWindowPos(FindControl(window, row.id), HWND_BOTTOM, 0, 0, 0, 0, kZOrderOnly);
  }
}

// The IDs of the window's controls, at every depth, in one enumeration (a
// search by ID per row would walk the children once for each missing row).
BOOL CALLBACK HoldId(HWND child, LPARAM ids) {
  reinterpret_cast<std::vector<int>*>(ids)->push_back(GetDlgCtrlID(child));
  return TRUE;
}

std::vector<int> HeldIds(HWND window) {
  std::vector<int> ids;
  EnumChildWindows(window, HoldId, reinterpret_cast<LPARAM>(&ids));
  return ids;
}

}  // namespace

bool CreateControls(HWND window, std::span<const ControlSpec> table, ControlResources& resources) {
  bool all = CreateRows(window, table, resources, {});
  SinkBackgrounds(window, table);
  return all;
}

bool CompleteControls(HWND window, std::span<const ControlSpec> table, ControlResources& resources) {
  std::vector<int> held = HeldIds(window);
  bool all = CreateRows(window, table, resources, held);
  PlaceEarlyControls(window, table, held);
  return all;
}

size_t CreateControlsUntil(HWND window, std::span<const ControlSpec> table, ControlResources& resources, size_t from,
                           ULONGLONG deadline) {
  size_t next = table.size();
  CreateRows(window, table, resources, HeldIds(window), from, deadline, &next);
  return next;
}

void PlaceEarlyControls(HWND window, std::span<const ControlSpec> table, std::span<const int> early) {
  // The controls made later lie below the early ones, in table order among
  // themselves: each early control goes behind the control of the nearest
  // earlier row with the same parent, or to the top when there is none.
  for (size_t i = 0; i < table.size(); ++i) {
    if (std::find(early.begin(), early.end(), table[i].id) == early.end()) continue;
    HWND control = FindControl(window, table[i].id);
    if (!control) continue;
    HWND after = HWND_TOP;
    for (size_t j = i; j-- > 0;) {
      HWND before = FindControl(window, table[j].id);
      if (before && GetParent(before) == GetParent(control)) {
        after = before;
        break;
      }
    }
    SetWindowPos(control, after, 0, 0, 0, 0, kZOrderOnly);
  }
  SinkBackgrounds(window, table);
}

HWND FindControl(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  // Controls parented by a picture box are one level down.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HWND inner = GetDlgItem(child, id)) return inner;
  }
  return nullptr;
}

std::optional<LRESULT> AnswerControlColour(std::span<const ControlSpec> table, ControlResources& resources,
                                           HDC dc, HWND control) {
  const ControlSpec* row = FindRow(table, GetDlgCtrlID(control));
  if (!row) return std::nullopt;
  const KindSpec& kind = KindOf(row->kind);
  bool transparent = kind.ground == KindGround::None;
  bool pictured = kind.pictureBehindText && row->picture;
  if (!transparent && !pictured && row->textColour == kNoColour && row->backColour == kNoColour) return std::nullopt;
  if (row->textColour != kNoColour) SetTextColor(dc, row->textColour);
  if (transparent) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
  }
  if (pictured) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(resources.PictureBrush(*row->picture));
  }
  if (row->backColour != kNoColour) {
    SetBkColor(dc, row->backColour);
    return reinterpret_cast<LRESULT>(resources.SolidBrush(row->backColour));
  }
  // A text colour alone (the red check boxes): the ground stays the
  // system's, with the system's own brush, which a skin replaces by its
  // own while it keeps the text colour. A brush of the program's own would
  // keep the system's colour under any skin.
  int ground = kind.ground == KindGround::Field ? COLOR_WINDOW : COLOR_BTNFACE;
  SetBkColor(dc, GetSysColor(ground));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(ground));
}

bool RouteNotification(std::span<const Reaction> reactions, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  ControlEvent event{window, nullptr, nullptr};
  int id = 0;
  Notification notification{message, 0};
  if (message == WM_COMMAND) {
    if (lParam == 0) return false;  // a menu or an accelerator
    id = LOWORD(wParam);
    notification.code = HIWORD(wParam);
    event.control = reinterpret_cast<HWND>(lParam);
  } else if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return false;
    id = static_cast<int>(header->idFrom);
    notification.code = header->code;
    event.control = header->hwndFrom;
    event.details = header;
  } else {
    return false;
  }
  for (const Reaction& reaction : reactions) {
    if (reaction.control == id && reaction.notification == notification) {
      reaction.react(event);
      return true;
    }
  }
  return false;
}

std::optional<LRESULT> AnswerFromTables(std::span<const Reaction> reactions, std::span<const ControlSpec> controls,
                                        ControlResources* resources, HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
  if (RouteNotification(reactions, window, message, wParam, lParam)) return 0;
  if (message == WM_DRAWITEM && lParam) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const ControlSpec* row = FindRow(controls, static_cast<int>(item.CtlID));
    if (!row || !row->drawItem) return std::nullopt;
    row->drawItem(item);
    return TRUE;
  }
  if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC || !resources) return std::nullopt;
  return AnswerControlColour(controls, *resources, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
}
