// Windows are described, not coded. A window is two tables:
//
// - its controls, one row per control (id, kind, place, size, then whatever
//   the layout gives it: text, pictures, font, colours, initial state, list
//   items or list-view columns), from which CreateControls makes them all;
// - its reactions, one row per {control, notification, reaction}, through
//   which RouteNotification hands WM_COMMAND and WM_NOTIFY alike to the one
//   short function that handles the event.
//
// A row is written as Control(id, kind, x, y, w, h) followed by named
// settings (.Text("..."), .Font(ControlFont::YaHei16), .Checked(), ...), so every
// row reads like the line of the layout table it mirrors. The fonts and
// brushes the rows name belong to the window's ControlResources, which the
// window's state holds and frees with it; WM_CTLCOLOR* is answered from the
// table through AnswerControlColour.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/owners.h"
#include "ui/picture_button.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"

enum class Kind {
  Label,
  TransparentLabel,
  GroupBox,
  PictureBox,
  PictureButton,
  Button,
  CheckBox,
  ComboList,
  Edit,
  MultiLineEdit,
  Password,
  ListBox,
  ListView,
};
inline constexpr size_t kKindCount = 13;

// The fonts the windows' layouts name. Default is the system's default GUI
// font, for every control without a font of its own.
enum class ControlFont {
  Default,
  YaHei16,       // "微软雅黑", 16 pixels high
  YaHei14,       // "微软雅黑", 14 pixels high
  Underlined12,  // underlined, 12 pixels high
};
inline constexpr int kFontCount = 4;

// A colour the row does not set.
inline constexpr COLORREF kNoColour = CLR_INVALID;

// One column of a report-style list view.
struct ColumnSpec {
  const char* title;
  int width;
  int format;  // LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_RIGHT
};

// A copy of a table's row with one member set: the named settings of the
// rows below.
template <typename Row, typename T, typename V>
constexpr Row WithMember(const Row& row, T Row::*member, V value) {
  Row changed = row;
  changed.*member = value;
  return changed;
}

// Places are relative to the parent's client area. `parent` names an earlier
// row: under a group box (which forwards no notification of its children) a
// control is a child of the window at the group's place plus its own; under a
// picture box it is a real child of the picture box.
struct ControlSpec {
  int id = 0;
  Kind kind = Kind::Label;
  int x = 0, y = 0, w = 0, h = 0;
  const char* text = "";
  ButtonFaces faces = {};  // picture buttons only
  // A picture box's picture, or the background picture of a label (cut from
  // its top-left corner to the label's size).
  std::optional<Picture> picture;
  int parent = 0;
  DWORD style = 0;  // added to the kind's own styles
  DWORD exStyle = 0;
  DWORD listViewExStyle = 0;  // LVS_EX_*
  ControlFont font = ControlFont::Default;
  COLORREF textColour = kNoColour;
  COLORREF backColour = kNoColour;  // behind the text
  COLORREF fillColour = kNoColour;  // a list view's own background
  bool checked = false;
  bool disabled = false;
  std::span<const char* const> items;  // combo and list boxes
  int selection = -1;                  // the item selected at start
  std::span<const ColumnSpec> columns;
  // A drop-down list or list box whose items the program draws (owner-drawn
  // fixed, keeping its strings): WM_DRAWITEM goes to this routine.
  void (*drawItem)(const DRAWITEMSTRUCT& item) = nullptr;

  constexpr ControlSpec Text(const char* value) const { return With(&ControlSpec::text, value); }
  constexpr ControlSpec Faces(const ButtonFaces& value) const { return With(&ControlSpec::faces, value); }
  constexpr ControlSpec Shows(Picture value) const {
    return With(&ControlSpec::picture, std::optional<Picture>(value));
  }
  constexpr ControlSpec Under(int value) const { return With(&ControlSpec::parent, value); }
  constexpr ControlSpec Style(DWORD value) const { return With(&ControlSpec::style, style | value); }
  constexpr ControlSpec ExStyle(DWORD value) const { return With(&ControlSpec::exStyle, exStyle | value); }
  constexpr ControlSpec ListViewExStyle(DWORD value) const { return With(&ControlSpec::listViewExStyle, value); }
  constexpr ControlSpec Font(ControlFont value) const { return With(&ControlSpec::font, value); }
  constexpr ControlSpec TextColour(COLORREF value) const { return With(&ControlSpec::textColour, value); }
  constexpr ControlSpec BackColour(COLORREF value) const { return With(&ControlSpec::backColour, value); }
  constexpr ControlSpec FillColour(COLORREF value) const { return With(&ControlSpec::fillColour, value); }
  constexpr ControlSpec Checked() const { return With(&ControlSpec::checked, true); }
  constexpr ControlSpec Disabled() const { return With(&ControlSpec::disabled, true); }
  constexpr ControlSpec Items(std::span<const char* const> value) const { return With(&ControlSpec::items, value); }
  constexpr ControlSpec Selected(int value) const { return With(&ControlSpec::selection, value); }
  constexpr ControlSpec Columns(std::span<const ColumnSpec> value) const {
    return With(&ControlSpec::columns, value);
  }
  // The items drawn by the routine; the control keeps its strings, so
  // CB_GETLBTEXT and LB_GETTEXT still give them and the keyboard searches them.
  constexpr ControlSpec DrawsItems(void (*value)(const DRAWITEMSTRUCT&)) const {
    DWORD ownerDrawn = kind == Kind::ComboList ? CBS_OWNERDRAWFIXED | CBS_HASSTRINGS : LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    return With(&ControlSpec::drawItem, value).Style(ownerDrawn);
  }

 private:
  template <typename T, typename V>
  constexpr ControlSpec With(T ControlSpec::*member, V value) const {
    return WithMember(*this, member, value);
  }
};

constexpr ControlSpec Control(int id, Kind kind, int x, int y, int w, int h) {
  ControlSpec row;
  row.id = id;
  row.kind = kind;
  row.x = x;
  row.y = y;
  row.w = w;
  row.h = h;
  return row;
}

// What a kind of control is, one row per kind (the kind table in
// window_table.cpp): how it is made, what its text stands on when its row
// gives no colour, whether it lies below the controls placed on it, and
// whether the keyboard focuses it (ui/keyboard.h).
enum class KindGround {
  Face,   // the face colour, COLOR_BTNFACE
  Field,  // the window colour, COLOR_WINDOW: fields and lists
  None,   // nothing: the text alone, over what lies below
};

struct KindSpec {
  Kind kind = Kind::Label;
  // The window class and the kind's own styles; no class when the kind has
  // a routine of its own that makes it (`make`).
  const char* className = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND (*make)(HWND parent, const ControlSpec& row, int x, int y) = nullptr;
  // What follows the creation: the row's items, check, columns, procedure.
  void (*setUp)(HWND control, const ControlSpec& row) = nullptr;
  bool commonControl = false;  // its class is comctl32's
  int listRoom = 0;            // height added for a drop-down list
  KindGround ground = KindGround::Face;
  bool pictureBehindText = false;  // the row's picture, cut to the control's size
  bool background = false;  // goes to the bottom of the Z order, below the controls on it
  bool takesFocus = false;

  constexpr KindSpec ExStyle(DWORD value) const { return WithMember(*this, &KindSpec::exStyle, value); }
  constexpr KindSpec SetUp(void (*value)(HWND, const ControlSpec&)) const {
    return WithMember(*this, &KindSpec::setUp, value);
  }
  constexpr KindSpec CommonControl() const { return WithMember(*this, &KindSpec::commonControl, true); }
  constexpr KindSpec ListRoom(int value) const { return WithMember(*this, &KindSpec::listRoom, value); }
  constexpr KindSpec Ground(KindGround value) const { return WithMember(*this, &KindSpec::ground, value); }
  constexpr KindSpec PictureBehindText() const { return WithMember(*this, &KindSpec::pictureBehindText, true); }
  constexpr KindSpec Background() const { return WithMember(*this, &KindSpec::background, true); }
  constexpr KindSpec TakesFocus() const { return WithMember(*this, &KindSpec::takesFocus, true); }
};

const KindSpec& KindOf(Kind kind);

// The fonts and brushes a window's controls use, made on first use and
// freed with the window's state that holds them.
class ControlResources {
 public:
  HFONT FontFor(ControlFont font);
  HBRUSH SolidBrush(COLORREF colour);
  HBRUSH PictureBrush(Picture picture);

 private:
  std::array<UniqueFont, kFontCount> fonts_;
  std::vector<std::pair<COLORREF, UniqueBrush>> solid_;
  std::vector<std::pair<Picture, UniqueBrush>> pictures_;
};

// Creates the controls in table order, each with its settings; returns false
// if one could not be made. Picture boxes and group boxes are backgrounds:
// they go to the bottom of the Z order, below the controls that lie on them.
bool CreateControls(HWND window, std::span<const ControlSpec> table, ControlResources& resources);

// Makes the controls of the table that the window does not hold yet (a window
// may make a few of its rows at once and the rest later), then gives the
// controls made before their places in the Z order, and so in the tab order,
// as if the whole table had been made at once. Returns false if one could not
// be made.
bool CompleteControls(HWND window, std::span<const ControlSpec> table, ControlResources& resources);

// CompleteControls in slices: makes the table's missing rows from row `from`
// on, in table order, until the clock (GetTickCount64) has passed the
// deadline after a row, and returns the row to go on from (the table's size
// once every row was looked at). Then PlaceEarlyControls gives the controls
// made before the first slice their places, as CompleteControls would.
size_t CreateControlsUntil(HWND window, std::span<const ControlSpec> table, ControlResources& resources, size_t from,
                           ULONGLONG deadline);
void PlaceEarlyControls(HWND window, std::span<const ControlSpec> table, std::span<const int> early);

// The control of the window (or of a picture box inside it) with the ID.
HWND FindControl(HWND window, int id);

// The row of the table with the ID, or null.
const ControlSpec* FindRow(std::span<const ControlSpec> table, int id);

// The answer to WM_CTLCOLOR* for a control of the table: its text colour,
// its background (colour, picture, or none for a transparent label) and the
// brush to paint it with. Nothing when the row sets none of them; the window
// then leaves the message to the default procedure.
std::optional<LRESULT> AnswerControlColour(std::span<const ControlSpec> table, ControlResources& resources,
                                           HDC dc, HWND control);

// ---- reactions

// A notification as it arrives: through WM_COMMAND (its code in the high word
// of wParam) or through WM_NOTIFY (NMHDR::code).
struct Notification {
  UINT message;
  UINT code;
  friend constexpr bool operator==(Notification, Notification) = default;
};
inline constexpr Notification Clicked{WM_COMMAND, BN_CLICKED};
inline constexpr Notification ListAboutToDropDown{WM_COMMAND, CBN_DROPDOWN};
inline constexpr Notification ItemPicked{WM_COMMAND, CBN_SELENDOK};
inline constexpr Notification ComboSelectionChanged{WM_COMMAND, CBN_SELCHANGE};
inline constexpr Notification SelectionChanged{WM_COMMAND, LBN_SELCHANGE};
inline constexpr Notification ListDoubleClicked{WM_COMMAND, LBN_DBLCLK};
inline constexpr Notification RightClicked{WM_NOTIFY, static_cast<UINT>(NM_RCLICK)};
inline constexpr Notification DoubleClicked{WM_NOTIFY, static_cast<UINT>(NM_DBLCLK)};
inline constexpr Notification ItemTextWanted{WM_NOTIFY, static_cast<UINT>(LVN_GETDISPINFOA)};

// What a reaction is told: the window, the control, and for WM_NOTIFY the
// notification's own structure.
struct ControlEvent {
  HWND window;
  HWND control;
  NMHDR* details;  // null for WM_COMMAND
};

struct Reaction {
  int control;
  Notification notification;
  void (*react)(const ControlEvent& event);
};

// Performs the reaction of the table that matches a WM_COMMAND or WM_NOTIFY;
// true when there was one. Any other message is no notification.
bool RouteNotification(std::span<const Reaction> reactions, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam);

// The tables' share of a window procedure: a notification performed through
// the reaction table (answer 0), a WM_CTLCOLOR* answered from the control
// table, a WM_DRAWITEM drawn by the row's routine (answer TRUE). Nothing for
// any other message, or when the tables leave it to the
// default procedure. Without resources (the window's state is gone) colours
// are left to the default procedure.
std::optional<LRESULT> AnswerFromTables(std::span<const Reaction> reactions, std::span<const ControlSpec> controls,
                                        ControlResources* resources, HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam);
