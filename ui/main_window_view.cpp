#include "ui/main_window_view.h"

#include <windows.h>

#include "shell/activity_log.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
#include "ui/info_box.h"
#include "ui/login_window.h"
#include "ui/main_window_state.h"

namespace {

using namespace MainControl;

HWND ControlOfMain(int id) {
  MainWindowState* state = MainState();
  return state ? FindControl(state->window, id) : nullptr;
}

void PublishSmsRows(MainWindowState& state) {
  if (SmsList::Published published = state.sms.Publish()) state.smsExtras.RowsShown(published.dropped);
}

}  // namespace

int MainWindowView::NumberCount() {
  LRESULT count = SendMessageA(ControlOfMain(列表框1), LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

std::string MainWindowView::NumberAt(int index) { return ListBoxItemText(ControlOfMain(列表框1), index); }

void MainWindowView::ClearNumbers() { SendMessageA(ControlOfMain(列表框1), LB_RESETCONTENT, 0, 0); }

void MainWindowView::AppendNumber(const std::string& number) {
  SendMessageA(ControlOfMain(列表框1), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number.c_str()));
}

void MainWindowView::AppendSmsRow(const std::string& pid, const std::string& number, const std::string& text) {
  MainWindowState* state = MainState();
  if (!state) return;
  if (state->sms.Append({pid, number, text}) && state->sms.DropNoticeDue(GetTickCount64())) {
    ::AppendLog(kRowsDroppedNotice);
  }
  if (drainDepth_ == 0) PublishSmsRows(*state);
}

void MainWindowView::RefillProjects(const std::vector<std::string>& items) {
  HWND combo = ControlOfMain(组合框1);
  if (!combo) return;
  // Thousands of items: no redraw while they go in, and the storage for all
  // of them reserved at once.
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size() + 1;
  SendMessageA(combo, CB_INITSTORAGE, items.size(), static_cast<LPARAM>(bytes));
  for (const std::string& item : items) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // Selected by message: no notification, so the chosen project stays.
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(combo, nullptr, TRUE);
}

void MainWindowView::SetBalance(const std::string& money) { SetWindowTextA(ControlOfMain(余额), money.c_str()); }

void MainWindowView::ShowMainWindow() {
  if (MainWindowState* state = MainState()) ShowWindow(state->window, SW_SHOW);
}

void MainWindowView::HideLoginWindow() {
  if (HWND login = LoginWindowHandle()) ShowWindow(login, SW_HIDE);
}

void MainWindowView::InformationBox(const std::string& text, bool ownedByLogin) {
  ShowChanges(true);
  ShowInformationBox(text, ownedByLogin ? LoginWindowHandle() : nullptr);
  // The rest of the drain is held again.
  if (drainDepth_ > 0) SuspendLog();
}

void MainWindowView::AppendLog(const std::string& message) { ::AppendLog(message); }

void MainWindowView::SetTimerPeriod(int milliseconds) {
  MainWindowState* state = MainState();
  // An equal period changes nothing: a running countdown is not restarted.
  if (!state || milliseconds == state->timerPeriod) return;
  KillTimer(state->window, kClock1TimerId);
  state->timerPeriod = milliseconds;
  if (milliseconds > 0) SetTimer(state->window, kClock1TimerId, static_cast<UINT>(milliseconds), nullptr);
}

void MainWindowView::BeginDrain() {
  if (drainDepth_++ == 0) SuspendLog();
}

void MainWindowView::EndDrain(bool performed) {
  if (drainDepth_ > 0) --drainDepth_;
  if (drainDepth_ == 0) ShowChanges(performed);
}

void MainWindowView::SuspendLog() {
  HoldActivityLog();
  if (logSuspended_ || !log_) return;
  SendMessageA(log_, WM_SETREDRAW, FALSE, 0);
  logSuspended_ = true;
}

void MainWindowView::ShowChanges(bool logChanged) {
  if (MainWindowState* state = MainState()) PublishSmsRows(*state);
  FlushActivityLog();
  if (!logSuspended_) return;
  logSuspended_ = false;
  SendMessageA(log_, WM_SETREDRAW, TRUE, 0);
  if (logChanged) InvalidateRect(log_, nullptr, TRUE);
}

MainWindowView& TheMainWindowView() {
  static MainWindowView view;
  return view;
}
