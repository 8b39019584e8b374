// Picking a project fills the captions from the entry's pieces; opening the
// list or picking anything empties 列表框1 first, so that it only holds
// numbers obtained while the current project was shown.
#include "ui/project_area.h"

#include "protocol/gbk.h"
#include "protocol/requests.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
#include "ui/item_draw.h"
#include "common/owners.h"

namespace {

using namespace MainControl;

void SetCaptions(HWND window, const std::string& id, const std::string& name) {
  SetWindowTextA(FindControl(window, 项目ID), id.c_str());
  SetWindowTextA(FindControl(window, 项目名称), name.c_str());
}

}  // namespace

std::vector<std::string> SplitProjectEntry(const std::string& entry) { return SplitGbk(entry, "[-]"); }

std::string ProjectDetails(const std::vector<std::string>& pieces) { return pieces[0] + " · " + pieces[2]; }

void DrawProjectItem(const DRAWITEMSTRUCT& item) {
  if (!DrawItemBackground(item)) return;
  HDC dc = item.hDC;
  SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0)));
  std::string entry = ItemText(item);
  std::vector<std::string> pieces = SplitProjectEntry(entry);
  RECT room = ItemTextRoom(item);
  COLORREF text = GetTextColor(dc);
  if (item.itemID == 0 || pieces.size() < 3) {
    DrawItemText(dc, entry, room, text);
    return;
  }
  // The name first, cut to leave the details some room when it is long.
  RECT nameRoom = room;
  nameRoom.right = std::max(room.left, room.right - (room.right - room.left) / 3);
  int nameWidth = DrawItemText(dc, pieces[1], nameRoom, text);
  room.left += nameWidth + (nameWidth ? 12 : 0);
  DrawItemText(dc, ProjectDetails(pieces), room, SecondaryTextColour(dc));
}

void On组合框1ListAboutToDropDown(const ControlEvent& event) {
  SetCaptions(event.window, "", "");
  SendMessageA(FindControl(event.window, 列表框1), LB_RESETCONTENT, 0, 0);
}

void On组合框1ItemPicked(const ControlEvent& event) {
  SendMessageA(FindControl(event.window, 列表框1), LB_RESETCONTENT, 0, 0);
  LRESULT index = SendMessageA(event.control, CB_GETCURSEL, 0, 0);
  // The prompt, or nothing picked: no project; 选择框1 keeps its state.
  if (index <= 0) {
    SetCaptions(event.window, "", "");
    return;
  }
  std::vector<std::string> pieces = SplitProjectEntry(ComboItemText(event.control, static_cast<int>(index)));
  // An entry of fewer than three pieces names no project: treated as the prompt.
  if (pieces.size() < 3) {
    SetCaptions(event.window, "", "");
    return;
  }
  SetCaptions(event.window, pieces[0], pieces[1]);
  bool sending = pieces[2] == kSendingKind;
  SendMessageA(FindControl(event.window, 选择框1), BM_SETCHECK, sending ? BST_CHECKED : BST_UNCHECKED, 0);
}

void On组合框1SelectionChanged(const ControlEvent& event) {
  if (!SendMessageA(event.control, CB_GETDROPPEDSTATE, 0, 0)) On组合框1ItemPicked(event);
}

void On按钮_更新项目Clicked(const ControlEvent&) { RequestProjectList(); }
