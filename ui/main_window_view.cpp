#include "ui/main_window_view.h"

#include <windows.h>

#include "shell/activity_log.h"
#include "ui/control_ids.h"
#include "ui/control_text.h"
#include "ui/info_box.h"
#include "ui/login_window.h"
#include "ui/main_window_state.h"
#include "ui/status_line.h"

namespace {

using namespace MainControl;

void PublishSmsRows(MainWindowState& state) {
  SmsList::Published published = state.sms.Publish();
  state.arrivals.RowsDropped(published.dropped);
  if (published) state.smsExtras.RowsShown(published.dropped);
}

}  // namespace

HWND MainWindowView::Control(int id) const {
  if (!state_) return nullptr;
  if (id != 列表框_输出) CompleteMainWindow(*state_);
  return FindControl(state_->window, id);
}

int MainWindowView::NumberCount() {
  LRESULT count = SendMessageA(Control(列表框1), LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

std::string MainWindowView::NumberAt(int index) { return ListBoxItemText(Control(列表框1), index); }

void MainWindowView::ClearNumbers() { SendMessageA(Control(列表框1), LB_RESETCONTENT, 0, 0); }

void MainWindowView::AppendNumber(const std::string& number) {
  SendMessageA(Control(列表框1), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number.c_str()));
}

void MainWindowView::AppendSmsRow(const std::string& pid, const std::string& number, const std::string& text) {
  if (!state_) return;
  // The rows wait in the list's store; the list made later shows them at the
  // first drain's end after it is attached (before MainWindow is shown: the
  // show makes every control first).
  if (state_->sms.Append({pid, number, text}) && state_->sms.DropNoticeDue(GetTickCount64())) {
    ::AppendLog(kRowsDroppedNotice);
  }
  state_->arrivals.RowAdded();
  if (drainDepth_ == 0) ShowChanges(false);
}

void MainWindowView::RefillProjects(const std::vector<std::string>& items) {
  HWND combo = Control(组合框1);
  if (!combo) return;
  state_->arrivals.SetProjects(items);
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

void MainWindowView::SetBalance(const std::string& money) { SetWindowTextA(Control(余额), money.c_str()); }

void MainWindowView::ShowMainWindow() {
  if (!state_ || state_->closing) return;
  CompleteMainWindow(*state_);
  ShowWindow(state_->window, SW_SHOW);
}

void MainWindowView::HideLoginWindow() {
  if (!state_) return;
  if (HWND login = LoginWindowHandle()) ShowWindow(login, SW_HIDE);
}

void MainWindowView::InformationBox(const std::string& text, bool ownedByLogin) {
  if (!state_) return;
  ShowChanges(true);
  state_->arrivals.BoxOpening();
  ShowInformationBox(text, ownedByLogin ? LoginWindowHandle() : nullptr);
  // The rest of the drain is held again, unless the window ended inside the
  // box.
  if (!state_) return;
  state_->arrivals.BoxClosed();
  if (drainDepth_ > 0) HoldChanges();
}

void MainWindowView::AppendLog(const std::string& message) {
  if (state_) ::AppendLog(message);
}

void MainWindowView::SetTimerPeriod(int milliseconds) {
  // An equal period changes nothing: a running countdown is not restarted.
  if (!state_ || milliseconds == state_->timerPeriod) return;
  KillTimer(state_->window, kClock1TimerId);
  state_->timerPeriod = milliseconds;
  if (milliseconds > 0) SetTimer(state_->window, kClock1TimerId, static_cast<UINT>(milliseconds), nullptr);
}

// The login windows' status line speaks while MainWindow is hidden only.
bool MainWindowView::LoginWindowsSpeak() const { return state_ && !IsWindowVisible(state_->window); }

void MainWindowView::ShowAnswer(const std::string& msg) {
  if (LoginWindowsSpeak()) ShowServerAnswer(msg);
}

void MainWindowView::ShowConnectionState(bool connected) {
  if (LoginWindowsSpeak()) ::ShowConnectionState(connected);
}

void MainWindowView::ShowStartRefused() {
  if (LoginWindowsSpeak()) ::ShowStartRefused(state_->timerPeriod > 0);
}

void MainWindowView::BeginDrain() {
  if (drainDepth_++ == 0) HoldChanges();
}

void MainWindowView::EndDrain(bool performed) {
  if (drainDepth_ > 0) --drainDepth_;
  if (drainDepth_ == 0) ShowChanges(performed);
}

void MainWindowView::HoldChanges() {
  HoldActivityLog();
  HoldStatusLines(true);
  HWND log = Control(列表框_输出);
  if (logSuspended_ || !log) return;
  SendMessageA(log, WM_SETREDRAW, FALSE, 0);
  logSuspended_ = true;
}

// Outside any drain (the outermost one has ended) the rows shown are one
// batch of arrivals; before a box inside a drain they are not yet.
void MainWindowView::ShowChanges(bool logChanged) {
  FlushActivityLog();
  HoldStatusLines(false);
  if (!state_) return;
  PublishSmsRows(*state_);
  if (drainDepth_ == 0) state_->arrivals.BatchEnded();
  if (!logSuspended_) return;
  logSuspended_ = false;
  HWND log = Control(列表框_输出);
  SendMessageA(log, WM_SETREDRAW, TRUE, 0);
  if (logChanged) InvalidateRect(log, nullptr, TRUE);
}
