// The tips are tracking tooltips (TTF_TRACK | TTF_ABSOLUTE): they show when
// told and where told, and never by themselves. The hover tip waits for the
// system's hover time (TrackMouseEvent), as a tooltip would, and goes when
// the pointer leaves the cell, the list scrolls or a button is pressed.
#include "ui/sms_list_extras.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "protocol/gbk.h"
#include "protocol/sms_code.h"
#include "ui/clipboard.h"
#include "ui/common_controls.h"
#include "ui/window_chain.h"

namespace {

constexpr UINT_PTR kNoticeTimerId = 0x4D534E54u;  // "MSNT"
constexpr UINT_PTR kTipToolId = 1;
constexpr int kSmsColumn = 2;
// A tip wraps its text at the SMS column's width.
constexpr int kTipWidth = 600;
// The gap between a row and the tip below (or above) it.
constexpr int kTipGap = 2;
// The list view draws a cell's text with a margin on either side, and at
// most this many bytes of it (the text it asks for is cut to its buffer).
constexpr int kCellTextMargins = 12;
constexpr std::size_t kCellTextLimit = 259;

FlashWindowCall g_flash = FlashWindowEx;

POINT PointOf(LPARAM lParam) {
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

TTTOOLINFOA ToolOf(HWND list, const char* text) {
  // The version 5 structure: the program runs with the common controls'
  // version 5, which refuses a larger one.
  TTTOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;
  // Transparent: a press on the tip goes to the window below it.
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
  tool.hwnd = list;
  tool.uId = kTipToolId;
  tool.lpszText = const_cast<char*>(text);
  return tool;
}

// The text cut to whole characters, at most kTipMaxCharacters of them.
std::string TipText(const std::string& text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  std::size_t length = 0;
  for (std::size_t characters = 0; begin + length < end; ++characters) {
    if (characters == kTipMaxCharacters) return text.substr(0, length) + "…";
    length += GbkCharLength(begin + length, end);
  }
  return text;
}

int TextWidth(HWND list, const std::string& text) {
  WindowDc dc(list);
  if (!dc) return 0;
  SelectedObject font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
  SIZE size = {};
  GetTextExtentPoint32A(dc.Get(), text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

LVHITTESTINFO HitAt(HWND list, POINT client) {
  LVHITTESTINFO hit = {};
  hit.pt = client;
  hit.iItem = -1;
  SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  return hit;
}

}  // namespace

void SetFlashWindowCall(FlashWindowCall call) { g_flash = call ? call : FlashWindowEx; }

// ---- TrackedTip

void TrackedTip::Create(HWND list) {
  list_ = list;
  // Owned by the list's window: it goes with the window, and hides when the
  // window is minimised. TTS_NOPREFIX: an "&" in an SMS is shown as it is.
  // Presses go through the tip to the window below it: TTF_TRANSPARENT on
  // the tool says so to the tooltip, the window itself to the window system.
  tip_.reset(CreatePassThroughTip(list));
  if (!tip_) return;
  TTTOOLINFOA tool = ToolOf(list, "");
  SendMessageA(tip_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tip_.get(), TTM_SETMAXTIPWIDTH, 0, kTipWidth);
}

void TrackedTip::Show(const std::string& text, POINT anchor, const RECT& avoid) {
  if (!tip_) return;
  // Off first: a tracking tip that is on takes a new text and place only
  // when it is switched on again.
  Hide();
  text_ = text;
  TTTOOLINFOA tool = ToolOf(list_, text_.c_str());
  SendMessageA(tip_.get(), TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  LRESULT size = SendMessageA(tip_.get(), TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&tool));
  int width = LOWORD(size);
  int height = HIWORD(size);
  MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
  if (GetMonitorInfoA(MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    if (anchor.y + height > work.bottom) anchor.y = avoid.top - kTipGap - height;
    anchor.x = std::max<LONG>(work.left, std::min<LONG>(anchor.x, work.right - width));
    anchor.y = std::max<LONG>(work.top, anchor.y);
  }
  SendMessageA(tip_.get(), TTM_TRACKPOSITION, 0, MAKELPARAM(anchor.x, anchor.y));
  SendMessageA(tip_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  shown_ = true;
}

void TrackedTip::Hide() {
  if (!tip_ || !shown_) return;
  TTTOOLINFOA tool = ToolOf(list_, nullptr);
  SendMessageA(tip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
  shown_ = false;
}

// ---- SmsListExtras

void SmsListExtras::Attach(HWND list, const SmsList& rows) {
  Detach();
  list_ = list;
  rows_ = &rows;
  notice_.Create(list);
  hover_.Create(list);
  ChainWindowProc(list, ListProc, this);
}

void SmsListExtras::Detach() {
  if (!list_) return;
  if (IsWindow(list_)) {
    KillTimer(list_, kNoticeTimerId);
    UnchainWindowProc(list_);
  }
  notice_ = TrackedTip();
  hover_ = TrackedTip();
  list_ = nullptr;
  rows_ = nullptr;
}

LRESULT SmsListExtras::ListProc(ChainLink& link, HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<SmsListExtras*>(link.data);
  switch (message) {
    case WM_MOUSEMOVE:
      self->OnMouseMove(PointOf(lParam));
      break;
    case WM_MOUSEHOVER:
      self->hoverAsked_ = false;
      self->OnHover(PointOf(lParam));
      break;
    case WM_MOUSELEAVE:
      self->hoverAsked_ = false;
      self->leaveAsked_ = false;
      self->HideHoverTip();
      break;
    // What moves the rows or starts something else ends the hover tip.
    case WM_RBUTTONDOWN:
      self->HideHoverTip();
      self->rightPressRow_ = HitAt(list, PointOf(lParam)).iItem;
      // Below the last row the list view would clear the selection: the
      // press is not its to take.
      if (!self->rows_->TextAt(self->rightPressRow_)) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_KEYDOWN:
      self->HideHoverTip();
      break;
    case WM_TIMER:
      if (wParam != kNoticeTimerId) break;
      KillTimer(list, kNoticeTimerId);
      self->HideNotice();
      return 0;
    case WM_NCDESTROY:
      self->Detach();
      break;
  }
  return CallNext(link, list, message, wParam, lParam);
}

RECT SmsListExtras::RowOnScreen(int row) const {
  RECT bounds = {LVIR_BOUNDS, 0, 0, 0};
  SendMessageA(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
  MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

void SmsListExtras::CopyCodeAtPointer() {
  if (!list_) return;
  DWORD at = GetMessagePos();
  POINT client = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  ScreenToClient(list_, &client);
  int row = HitAt(list_, client).iItem;
  const std::string* text = rows_->TextAt(row);
  if (!text) return;
  std::string code = FindVerificationCode(*text);
  if (code.empty()) {
    ShowNotice(kNoCodeNotice, row, client);
  } else if (PutClipboardText(list_, code)) {
    ShowNotice(kCodeCopiedNotice + code, row, client);
  } else {
    ShowNotice(kClipboardBusyNotice, row, client);
  }
}

void SmsListExtras::CopyTextAtRightPress(HWND window) {
  if (!list_) return;
  int row = std::exchange(rightPressRow_, -1);
  const std::string* text = rows_->TextAt(row);
  if (!text) return;
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  PutClipboardText(window, *text);
}

void SmsListExtras::HideNotice() {
  notice_.Hide();
  noticeRow_ = -1;
}

void SmsListExtras::ShowNotice(const std::string& text, int row, POINT client) {
  HideHoverTip();
  RECT band = RowOnScreen(row);
  POINT anchor = client;
  ClientToScreen(list_, &anchor);
  notice_.Show(text, {anchor.x, band.bottom + kTipGap}, band);
  noticeRow_ = row;
  // A later notice starts the time again.
  SetTimer(list_, kNoticeTimerId, kNoticeMilliseconds, nullptr);
}

void SmsListExtras::RowsShown(std::size_t dropped) {
  if (!list_) return;
  if (dropped > 0) {
    // The rows moved up by the dropped ones; a tip whose row went goes too.
    if (noticeRow_ >= 0 && static_cast<std::size_t>(noticeRow_) < dropped) HideNotice();
    if (noticeRow_ >= 0) noticeRow_ -= static_cast<int>(dropped);
    if (hoverRow_ >= 0 && static_cast<std::size_t>(hoverRow_) < dropped) HideHoverTip();
    if (hoverRow_ >= 0) hoverRow_ -= static_cast<int>(dropped);
    rightPressRow_ = rightPressRow_ >= 0 && static_cast<std::size_t>(rightPressRow_) >= dropped
                         ? rightPressRow_ - static_cast<int>(dropped)
                         : -1;
  }
  HWND window = GetAncestor(list_, GA_ROOT);
  if (!IsWindowVisible(window)) return;
  if (GetForegroundWindow() == window && !IsIconic(window)) {
    flashing_ = false;
    return;
  }
  if (flashing_) return;
  // The tray button only: the window is neither activated nor restored.
  FLASHWINFO flash = {sizeof flash, window, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  g_flash(&flash);
  flashing_ = true;
}

std::string SmsListExtras::HoverTextAt(POINT client) const {
  if (!list_) return {};
  LVHITTESTINFO hit = HitAt(list_, client);
  const std::string* text = rows_->TextAt(hit.iItem);
  if (!text || hit.iSubItem != kSmsColumn) return {};
  if (text->size() <= kCellTextLimit) {
    // What of the cell is in view: the columns may be scrolled.
    RECT cell = {LVIR_BOUNDS, kSmsColumn, 0, 0};
    SendMessageA(list_, LVM_GETSUBITEMRECT, hit.iItem, reinterpret_cast<LPARAM>(&cell));
    RECT view;
    GetClientRect(list_, &view);
    long room = std::min(cell.right, view.right) - std::max(cell.left, view.left);
    if (TextWidth(list_, *text) + kCellTextMargins <= room) return {};
  }
  return TipText(*text);
}

void SmsListExtras::OnMouseMove(POINT client) {
  if (!hoverAsked_ || !leaveAsked_) {
    TRACKMOUSEEVENT track = {sizeof track, TME_HOVER | TME_LEAVE, list_, HOVER_DEFAULT};
    if (TrackMouseEvent(&track)) hoverAsked_ = leaveAsked_ = true;
  }
  if (!hover_.Shown()) return;
  LVHITTESTINFO hit = HitAt(list_, client);
  if (hit.iItem != hoverRow_ || hit.iSubItem != kSmsColumn) HideHoverTip();
}

void SmsListExtras::OnHover(POINT client) {
  if (hover_.Shown()) return;
  std::string text = HoverTextAt(client);
  if (text.empty()) return;
  int row = HitAt(list_, client).iItem;
  RECT band = RowOnScreen(row);
  RECT cell = {LVIR_BOUNDS, kSmsColumn, 0, 0};
  SendMessageA(list_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
  RECT view;
  GetClientRect(list_, &view);
  POINT anchor = {std::max(cell.left, view.left), cell.bottom};
  ClientToScreen(list_, &anchor);
  anchor.y += kTipGap;
  hover_.Show(text, anchor, band);
  hoverRow_ = row;
}

void SmsListExtras::HideHoverTip() {
  hover_.Hide();
  hoverRow_ = -1;
}
