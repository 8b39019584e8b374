// What 超级列表框1 does beyond showing the received SMS (ui/sms_list.h):
//
// - A double-click on a row puts the verification code of its SMS alone on
//   the clipboard (protocol/sms_code.h) and says so in a tip at the row,
//   "已复制验证码：123456", or "未找到验证码" with the clipboard left as it
//   was; the tip goes by itself after a few seconds.
// - Rows that arrive while MainWindow is visible but not the foreground
//   window flash its taskbar button until the window is activated (minimised
//   counts as not in front). Nothing is activated or restored, so the focus
//   stays where the user has it.
// - Hovering the SMS cell of a row whose text the cell cannot show whole
//   shows the whole text in a tip below the row.
// - A right-click on a row selects it and puts its SMS text on the
//   clipboard, silently; a right-click below the last row changes nothing.
//
// The list has no full-row selection, so a click outside column 0 selects no
// row (a right press there even clears the selection): the row is always the
// one under the pointer, found with LVM_SUBITEMHITTEST. Every tip lets
// presses through to the list below it (TTF_TRANSPARENT), so a tip over the
// next row never takes the double-click meant for that row. The list view's own info tips serve column 0 only, so
// both tips are tooltips of our own, tracked and placed here. The list's
// mouse messages and the notice's timer reach this through a subclass of
// the list, removed when the list is destroyed.
#pragma once

#include <windows.h>

#include <string>

#include "common/owners.h"
#include "ui/sms_list.h"

struct ChainLink;

// The notice texts of the double-click.
inline constexpr char kCodeCopiedNotice[] = "已复制验证码：";  // followed by the code
inline constexpr char kNoCodeNotice[] = "未找到验证码";
inline constexpr char kClipboardBusyNotice[] = "剪贴板正被其他程序占用，验证码未能复制";
// How long the notice stays.
inline constexpr UINT kNoticeMilliseconds = 3000;
// The most characters a hover tip shows; a longer text is cut there and ends
// in "…" (a pack may carry megabytes of text, and the tip is one window).
inline constexpr std::size_t kTipMaxCharacters = 1000;

// A tooltip of our own that shows one text at a place we choose.
class TrackedTip {
 public:
  void Create(HWND list);
  // Shows the text with its top-left corner at the anchor (screen), kept on
  // the monitor's work area: above the avoided band when it does not fit
  // below it.
  void Show(const std::string& text, POINT anchor, const RECT& avoid);
  void Hide();
  bool Shown() const { return shown_; }
  HWND Window() const { return tip_.get(); }

 private:
  HWND list_ = nullptr;
  UniqueWindow tip_;
  std::string text_;  // the tool's text; the tooltip keeps its own copy too
  bool shown_ = false;
};

class SmsListExtras {
 public:
  SmsListExtras() = default;
  ~SmsListExtras() { Detach(); }
  SmsListExtras(const SmsListExtras&) = delete;
  SmsListExtras& operator=(const SmsListExtras&) = delete;

  void Attach(HWND list, const SmsList& rows);

  // NM_DBLCLK: the code of the row under the pointer to the clipboard, and
  // the notice that says what happened. Nothing below the last row.
  void CopyCodeAtPointer();
  // NM_RCLICK: the row under the right press selected and its SMS text to
  // the clipboard (owned by the window), silently.
  void CopyTextAtRightPress(HWND window);
  // After new rows were shown, the dropped oldest ones gone: the tips of
  // dropped rows close. A flash under way is not started again: rows that
  // keep arriving would hold the button in one state.
  void RowsShown(std::size_t dropped = 0);
  // MainWindow became the active window: its flash has ended.
  void WindowActivated() { flashing_ = false; }

  // The tip for the point (the list's client coordinates): the whole text
  // (cut to kTipMaxCharacters) when the point is on an SMS cell that cannot
  // show it whole, else empty.
  std::string HoverTextAt(POINT client) const;

  const TrackedTip& Notice() const { return notice_; }
  const TrackedTip& HoverTip() const { return hover_; }

 private:
  static LRESULT ListProc(ChainLink& link, HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();
  void ShowNotice(const std::string& text, int row, POINT client);
  void HideNotice();
  void OnMouseMove(POINT client);
  void OnHover(POINT client);
  void HideHoverTip();
  RECT RowOnScreen(int row) const;

  HWND list_ = nullptr;
  const SmsList* rows_ = nullptr;
  TrackedTip notice_;
  int noticeRow_ = -1;  // the row the notice is at
  POINT rightPress_ = {};  // the list's client coordinates
  TrackedTip hover_;
  // The cell the hover tip shows, and whether the list has asked for
  // WM_MOUSEHOVER and WM_MOUSELEAVE (each is asked once, then spent).
  int hoverRow_ = -1;
  bool hoverAsked_ = false;
  bool leaveAsked_ = false;
  bool flashing_ = false;
};

// How the taskbar button is flashed: FlashWindowEx, unless a test puts a
// recorder here (without a window manager a flash shows nowhere). Null puts
// FlashWindowEx back.
using FlashWindowCall = BOOL(WINAPI*)(PFLASHWINFO);
void SetFlashWindowCall(FlashWindowCall call);
