// The reactions of the number and operation areas. They keep no state of
// their own: the chosen project is the caption of 项目ID and the check of
// 选择框1 (ui/project_area.h), everything else is in the controls.
#include "ui/number_area.h"

#include <cstdlib>

#include "protocol/dispatch.h"
#include "protocol/requests.h"
#include "ui/clipboard.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
#include "ui/info_box.h"

namespace {

using namespace MainControl;

// clang-format off
constexpr const char* k移动[] = {"134", "135", "136", "137", "138", "139", "147", "150", "151", "152",
                                 "157", "158", "159", "178", "182", "183", "184", "187", "188"};
constexpr const char* k联通[] = {"130", "131", "132", "155", "156", "185", "186", "145", "176"};
constexpr const char* k电信[] = {"133", "153", "177", "180", "181", "189"};
// clang-format on

std::string TextOf(HWND window, int id) { return WindowText(FindControl(window, id)); }

bool IsChecked(HWND window, int id) {
  return SendMessageA(FindControl(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Uncheck(HWND window, int id) { SendMessageA(FindControl(window, id), BM_SETCHECK, BST_UNCHECKED, 0); }

// The information boxes of this area have no owner.
void Tell(const char* text) { ShowInformationBox(text, nullptr); }

// The selected item of 列表框1, if one is selected.
bool SelectedNumber(HWND window, std::string& number) {
  HWND list = FindControl(window, 列表框1);
  LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return false;
  number = ListBoxItemText(list, static_cast<int>(index));
  return true;
}

// The random segment: seeded afresh with the uptime on every click, so two
// clicks within one reading of the counter pick the same prefix.
std::string RandomCarrierPrefix(HWND window) {
  int carrier = static_cast<int>(SendMessageA(FindControl(window, 组合框2), CB_GETCURSEL, 0, 0));
  std::srand(static_cast<unsigned>(GetTickCount()));
  return PickCarrierPrefix(carrier, static_cast<unsigned>(std::rand()));
}

}  // namespace

std::span<const char* const> CarrierPrefixes(int carrierIndex) {
  switch (carrierIndex) {
    case 0:
      return k移动;
    case 1:
      return k联通;
    default:
      return k电信;
  }
}

const char* PickCarrierPrefix(int carrierIndex, unsigned r) {
  std::span<const char* const> prefixes = CarrierPrefixes(carrierIndex);
  return prefixes[r % prefixes.size()];
}

void On选择框3Clicked(const ControlEvent& event) {
  if (IsChecked(event.window, 选择框3)) Uncheck(event.window, 选择框4);
}

void On选择框4Clicked(const ControlEvent& event) {
  if (IsChecked(event.window, 选择框4)) Uncheck(event.window, 选择框3);
}

void On按钮_取手机号Clicked(const ControlEvent& event) {
  std::string pid = TextOf(event.window, 项目ID);
  if (pid.empty()) return Tell("请先选择所要操作的项目！");
  std::string segment;
  if (IsChecked(event.window, 选择框4)) {
    segment = TextOf(event.window, 编辑框2);
  } else if (IsChecked(event.window, 选择框3)) {
    segment = RandomCarrierPrefix(event.window);
  }
  RequestNumber(g_uid, pid, "", segment);
}

void On按钮_指定取手机号Clicked(const ControlEvent& event) {
  std::string pid = TextOf(event.window, 项目ID);
  if (pid.empty()) return Tell("请先选择所要操作的项目！");
  std::string number = TextOf(event.window, 编辑框7);
  if (number.empty()) return Tell(kMissingNumberText);
  RequestNumber(g_uid, pid, number, "");
}

void On列表框1SelectionChanged(const ControlEvent& event) {
  std::string number;
  if (!IsChecked(event.window, 选择框2) || !SelectedNumber(event.window, number)) return;
  PutClipboardText(event.window, number);
  // What the clipboard now holds, which is the number unless another program
  // held the clipboard.
  ShowInformationBox(ClipboardText(event.window), nullptr);
}

void On按钮_清空手机号Clicked(const ControlEvent& event) {
  SendMessageA(FindControl(event.window, 列表框1), LB_RESETCONTENT, 0, 0);
}

void On按钮_使用此手机号操作Clicked(const ControlEvent& event) {
  std::string number;
  if (!SelectedNumber(event.window, number)) return Tell("请在号码列表选择需要用到的手机号");
  std::string pid = TextOf(event.window, 项目ID);
  if (!IsChecked(event.window, 选择框1)) return UseNumber(g_uid, pid, number, "");
  std::string sms = TextOf(event.window, 编辑框1);
  if (sms.empty()) return Tell("此项目为发送短信项目，请先编辑好短信！");
  UseNumber(g_uid, pid, number, sms);
}
