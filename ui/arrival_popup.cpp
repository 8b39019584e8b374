// The popup's clicks come to its window procedure from statics: a press on
// one with SS_NOTIFY is its STN_CLICKED (the code and "复制"); the others
// answer HTTRANSPARENT, so a press on them reaches the popup itself, as a
// press on its background does.
//
// The click that brings MainWindow forward may end MainWindow while the
// popup's procedure is still on the stack (a reaction to its activation),
// and with it this object: the click does everything it needs of this
// object first and touches nothing of it after activating MainWindow.
#include "ui/arrival_popup.h"

#include <commctrl.h>

#include <algorithm>

#include "protocol/gbk.h"
#include "protocol/server_text.h"
#include "protocol/sms_code.h"
#include "ui/clipboard.h"
#include "ui/control_ids.h"
#include "ui/project_area.h"
#include "ui/sms_list.h"
#include "ui/sms_list_extras.h"

namespace {

using namespace PopupControl;

constexpr int kPopupWidth = 300;
constexpr int kPopupHeight = 118;
constexpr UINT_PTR kHideTimerId = 1;
// While the pointer rests on the popup, it looks again this often.
constexpr UINT kHoverMilliseconds = 250;
// Posted to the popup by its own click: it goes once the click is over.
constexpr UINT kHideMessage = WM_APP + 1;

MessageBeepCall g_beep = MessageBeep;
ATOM g_popupClass = 0;

// clang-format off
const ControlSpec kPopupControls[] = {
    //      id        kind         x    y    w    h
    Control(项目,     Kind::Label, 10,   8, 190,  18).Style(SS_NOPREFIX | SS_ENDELLIPSIS).Font(ControlFont::YaHei14),
    Control(号码,     Kind::Label, 200,  8,  88,  18).Style(SS_NOPREFIX | SS_RIGHT).Font(ControlFont::YaHei14),
    Control(验证码,   Kind::Label, 10,  30, 216,  40).Style(SS_NOPREFIX | SS_NOTIFY | SS_CENTERIMAGE),
    Control(复制,     Kind::Label, 232, 38,  56,  24).Text(kPopupCopyText)
        .Style(SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE | WS_BORDER).Font(ControlFont::YaHei16),
    Control(另有,     Kind::Label, 10,  74, 278,  18).Style(SS_NOPREFIX).Font(ControlFont::YaHei14),
    Control(提示,     Kind::Label, 10,  94, 278,  18).Style(SS_NOPREFIX | SS_ENDELLIPSIS).Font(ControlFont::YaHei14),
};
// clang-format on

Arrivals* ArrivalsOf(HWND popup) { return reinterpret_cast<Arrivals*>(GetWindowLongPtrA(popup, GWLP_USERDATA)); }

void OnCodeClicked(const ControlEvent& event) {
  if (Arrivals* arrivals = ArrivalsOf(event.window)) arrivals->CopyShownCode();
}

// clang-format off
constexpr Reaction kPopupReactions[] = {
    //  control   notification  reaction
    {验证码,      Clicked,      OnCodeClicked},
    {复制,        Clicked,      OnCodeClicked},
};
// clang-format on

bool PointerOver(HWND window) {
  POINT pointer;
  RECT bounds;
  return GetCursorPos(&pointer) && GetWindowRect(window, &bounds) && PtInRect(&bounds, pointer);
}

// Character lengths of a GBK text, in order.
std::vector<std::size_t> CharacterLengths(const std::string& text) {
  std::vector<std::size_t> lengths;
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  for (const unsigned char* at = begin; at < end;) {
    lengths.push_back(GbkCharLength(at, end));
    at += lengths.back();
  }
  return lengths;
}

}  // namespace

std::string MoreArrivalsText(std::size_t more) {
  return more ? "另有 " + std::to_string(more) + " 条新短信" : std::string();
}

std::string LastCharacters(const std::string& text, std::size_t count) {
  std::vector<std::size_t> lengths = CharacterLengths(text);
  std::size_t bytes = 0;
  for (std::size_t i = lengths.size(); i > 0 && lengths.size() - i < count; --i) bytes += lengths[i - 1];
  return text.substr(text.size() - bytes);
}

std::string FirstCharacters(const std::string& text, std::size_t count) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  std::size_t bytes = 0;
  for (std::size_t characters = 0; characters < count && begin + bytes < end; ++characters) {
    bytes += GbkCharLength(begin + bytes, end);
  }
  return WithoutControlBytes(std::string_view(text).substr(0, bytes));
}

POINT PopupPlace(const RECT& monitor, const RECT& work, SIZE popup) {
  bool taskbarLeft = work.left > monitor.left;
  return {taskbarLeft ? work.left : work.right - popup.cx, work.bottom - popup.cy};
}

void SetMessageBeepCall(MessageBeepCall call) { g_beep = call ? call : MessageBeep; }

void Arrivals::Attach(HWND mainWindow, const SmsList& rows, const ArrivalSettings& settings) {
  main_ = mainWindow;
  rows_ = &rows;
  settings_ = settings;
}

void Arrivals::SetProjects(const std::vector<std::string>& entries) {
  projectNames_.clear();
  for (const std::string& entry : entries) {
    std::vector<std::string> pieces = SplitProjectEntry(entry);
    if (pieces.size() >= 2 && !pieces[0].empty()) projectNames_[pieces[0]] = pieces[1];
  }
}

void Arrivals::BatchEnded() {
  auto fresh = static_cast<std::size_t>(added_ - announced_);
  announced_ = added_;
  if (!fresh || !main_ || !rows_ || rows_->Count() == 0) return;
  std::string notice = settings_.autocopy ? CopyNewestCode(fresh) : std::string();
  // Before the login nobody waits for a code.
  if (!IsWindowVisible(main_)) return;
  if (settings_.sound) PlaySoundAtMost1PerSecond();
  if (settings_.popup && (PopupShown() || UserLooksElsewhere())) ShowPopup(fresh, notice);
}

bool Arrivals::UserLooksElsewhere() const {
  if (IsIconic(main_)) return true;
  DWORD process = 0;
  HWND front = GetForegroundWindow();
  return !front || !GetWindowThreadProcessId(front, &process) || process != GetCurrentProcessId();
}

void Arrivals::PlaySoundAtMost1PerSecond() {
  unsigned long long now = GetTickCount64();
  if (sounded_ && now - lastSound_ < kSoundMilliseconds) return;
  sounded_ = true;
  lastSound_ = now;
  g_beep(MB_ICONINFORMATION);
}

// The newest code among the batch's rows that the list still holds; the
// clipboard is left alone when none has one.
std::string Arrivals::CopyNewestCode(std::size_t fresh) const {
  int newest = static_cast<int>(rows_->Count()) - 1;
  int oldest = std::max(0, newest + 1 - static_cast<int>(std::min(fresh, rows_->Count())));
  for (int row = newest; row >= oldest; --row) {
    std::string code = FindVerificationCode(rows_->RowAt(row)->text);
    if (code.empty()) continue;
    return PutClipboardText(main_, code) ? kAutoCopiedNotice : kClipboardBusyNotice;
  }
  return {};
}

int Arrivals::RowIndex(unsigned long long serial) const {
  int newest = static_cast<int>(rows_->Count()) - 1;
  if (serial < dropped_) return newest;
  return static_cast<int>(std::min<unsigned long long>(serial - dropped_, static_cast<unsigned long long>(newest)));
}

bool Arrivals::MakePopup() {
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(main_, GWLP_HINSTANCE));
  if (!g_popupClass) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PopupProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_HAND);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kArrivalPopupClass;
    g_popupClass = RegisterClassExA(&windowClass);
  }
  // Owned by no window, with no taskbar button.
  popup_.reset(CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kArrivalPopupClass,
                               "墨隼验证码平台", WS_POPUP | WS_BORDER, 0, 0, kPopupWidth, kPopupHeight, nullptr,
                               nullptr, instance, this));
  if (!popup_) return false;
  CreateControls(popup_.get(), kPopupControls, resources_);
  codeFont_.reset(CreateFontA(-28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "微软雅黑"));
  return true;
}

void Arrivals::ShowPopup(std::size_t fresh, const std::string& notice) {
  if (!popup_ && !MakePopup()) return;
  HWND popup = popup_.get();
  sinceShown_ = PopupShown() ? sinceShown_ + fresh : fresh;
  shownSerial_ = added_ - 1;
  const SmsRow& row = *rows_->RowAt(static_cast<int>(rows_->Count()) - 1);
  shownCode_ = FindVerificationCode(row.text);
  auto name = projectNames_.find(row.pid);
  SetWindowTextA(FindControl(popup, 项目), (name != projectNames_.end() ? name->second : row.pid).c_str());
  SetWindowTextA(FindControl(popup, 号码), ("尾号 " + LastCharacters(row.number, 4)).c_str());
  HWND shown = FindControl(popup, 验证码);
  HFONT font = shownCode_.empty() ? resources_.FontFor(ControlFont::YaHei14) : codeFont_.get();
  SendMessageA(shown, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowTextA(shown, (shownCode_.empty() ? FirstCharacters(row.text, kPopupTextCharacters) : shownCode_).c_str());
  // The start of an SMS without a code has nothing to copy: a press on it
  // goes through to the popup, as one on the other texts does.
  LONG style = GetWindowLongA(shown, GWL_STYLE);
  SetWindowLongA(shown, GWL_STYLE, shownCode_.empty() ? style & ~SS_NOTIFY : style | SS_NOTIFY);
  ShowWindow(FindControl(popup, 复制), shownCode_.empty() ? SW_HIDE : SW_SHOWNA);
  SetWindowTextA(FindControl(popup, 另有), MoreArrivalsText(sinceShown_ - 1).c_str());
  SetWindowTextA(FindControl(popup, 提示), notice.c_str());
  MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
  POINT place = {0, 0};
  if (GetMonitorInfoA(MonitorFromWindow(main_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    place = PopupPlace(monitor.rcMonitor, monitor.rcWork, {kPopupWidth, kPopupHeight});
  }
  SetWindowPos(popup, HWND_TOPMOST, place.x, place.y, kPopupWidth, kPopupHeight,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(popup, nullptr, TRUE);
  if (boxes_ == 0) SetTimer(popup, kHideTimerId, kPopupMilliseconds, nullptr);
}

void Arrivals::CopyShownCode() {
  if (!popup_ || shownCode_.empty()) return;
  bool copied = PutClipboardText(popup_.get(), shownCode_);
  SetWindowTextA(FindControl(popup_.get(), 提示), copied ? (kCodeCopiedNotice + shownCode_).c_str() : kClipboardBusyNotice);
}

void Arrivals::OpenMainWindowAtRow() {
  HWND main = main_;
  if (HWND list = FindControl(main, MainControl::超级列表框1); list && rows_->Count() > 0) {
    int row = RowIndex(shownSerial_);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
  }
  PostMessageA(popup_.get(), kHideMessage, 0, 0);
  // Inside the click's handler, where the system lets a program take the
  // foreground. Nothing of this object is touched from here on.
  if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
  SetForegroundWindow(main);
}

void Arrivals::HidePopup() {
  if (!popup_) return;
  KillTimer(popup_.get(), kHideTimerId);
  sinceShown_ = 0;
  SetWindowPos(popup_.get(), nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void Arrivals::OnTimer() {
  if (!popup_) return;
  if (boxes_ > 0) {
    KillTimer(popup_.get(), kHideTimerId);
  } else if (PointerOver(popup_.get())) {
    SetTimer(popup_.get(), kHideTimerId, kHoverMilliseconds, nullptr);
  } else {
    HidePopup();
  }
}

void Arrivals::BoxOpening() {
  ++boxes_;
  if (popup_) KillTimer(popup_.get(), kHideTimerId);
}

void Arrivals::BoxClosed() {
  if (boxes_ > 0) --boxes_;
  if (boxes_ == 0 && PopupShown()) SetTimer(popup_.get(), kHideTimerId, kPopupMilliseconds, nullptr);
}

void Arrivals::Close() { popup_.reset(); }

LRESULT CALLBACK Arrivals::PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  Arrivals* self = ArrivalsOf(window);
  if (auto answer = AnswerFromTables(kPopupReactions, kPopupControls, self ? &self->resources_ : nullptr, window,
                                     message, wParam, lParam)) {
    return *answer;
  }
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONUP:
      if (self) self->OpenMainWindowAtRow();
      return 0;
    case WM_TIMER:
      if (self && wParam == kHideTimerId) self->OnTimer();
      return 0;
    case kHideMessage:
      if (self) self->HidePopup();
      return 0;
    case WM_NCDESTROY:
      // Destroyed by anyone: the object no longer holds the window.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      if (self) static_cast<void>(self->popup_.release());
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
