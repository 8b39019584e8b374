// Picking a project fills the captions from the entry's pieces; opening the
// list or picking anything empties 列表框1 first, so that it only holds
// numbers obtained while the current project was shown.
#include "ui/project_area.h"

#include "protocol/gbk.h"
#include "protocol/requests.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"

namespace {

using namespace MainControl;

void SetCaptions(HWND window, const std::string& id, const std::string& name) {
  SetWindowTextA(FindControl(window, 项目ID), id.c_str());
  SetWindowTextA(FindControl(window, 项目名称), name.c_str());
}

}  // namespace

std::vector<std::string> SplitProjectEntry(const std::string& entry) { return SplitGbk(entry, "[-]"); }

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

void On按钮_更新项目Clicked(const ControlEvent&) { RequestProjectList(); }
