// What the program does when SMS arrive while the user looks elsewhere:
// the arrival popup with the code, one short sound, and (when the settings
// ask for it, ui/arrival_settings.h) the code straight to the clipboard.
//
// Rows come in batches: one drain slice of the network events may add
// thousands of them. MainWindow's view counts the rows as they are added
// and calls BatchEnded once at the end of each slice (and after a row added
// outside any drain); everything here acts once per batch, never per row.
//
// The popup is a small topmost tool window at the bottom corner of the work
// area of MainWindow's monitor, on the taskbar's side. The user types
// somewhere else while it shows, so it never takes the activation or the
// focus: it is made WS_EX_NOACTIVATE, shown with SWP_NOACTIVATE, answers
// WM_MOUSEACTIVATE with MA_NOACTIVATE, and its clickable parts are statics
// with SS_NOTIFY (a BUTTON sets the focus to itself when pressed, which
// would make the popup active). It is owned by no window: an owned window
// hides while its owner is minimised, and that is when the popup matters
// most. MainWindow destroys it when it is destroyed itself.
//
// It shows the project's name (from the project list, else the pid), the
// number's last four characters and the code in large type, or for an SMS
// without a code its first characters. A click on the code or on "复制"
// copies the code; a click anywhere else brings MainWindow forward with the
// popup's row selected. It goes kPopupMilliseconds after the latest batch,
// and not while the pointer is over it or an information box is open.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/owners.h"
#include "ui/arrival_settings.h"
#include "ui/window_table.h"

class SmsList;

inline constexpr char kArrivalPopupClass[] = "MosunArrivalPopup";

// The popup's controls.
namespace PopupControl {
enum : int {
  项目 = 1,  // the project's name
  号码,      // the number's last four characters
  验证码,    // the code, or the start of an SMS without one
  复制,
  另有,      // "另有 N 条新短信"
  提示,      // what the last copy did
};
}  // namespace PopupControl

inline constexpr char kPopupCopyText[] = "复制";
inline constexpr char kAutoCopiedNotice[] = "已复制";
inline constexpr UINT kPopupMilliseconds = 8000;
// What the popup shows of an SMS without a code, in characters.
inline constexpr std::size_t kPopupTextCharacters = 20;
// At most one sound in this time.
inline constexpr unsigned long long kSoundMilliseconds = 1000;

// "另有 N 条新短信", or empty for none.
std::string MoreArrivalsText(std::size_t more);
// The last `count` characters of a GBK text, or all of it.
std::string LastCharacters(const std::string& text, std::size_t count);
// The first `count` characters of a GBK text, control bytes as spaces.
std::string FirstCharacters(const std::string& text, std::size_t count);

// Where the popup goes: the bottom corner of the work area on the taskbar's
// side (the left one when the work area starts right of the monitor's left
// edge, else the right one).
POINT PopupPlace(const RECT& monitor, const RECT& work, SIZE popup);

// How the sound is made: MessageBeep, unless a test puts a recorder here
// (nothing can be heard under the test display). Null puts MessageBeep back.
using MessageBeepCall = BOOL(WINAPI*)(UINT type);
void SetMessageBeepCall(MessageBeepCall call);

class Arrivals {
 public:
  Arrivals() = default;
  ~Arrivals() { Close(); }
  Arrivals(const Arrivals&) = delete;
  Arrivals& operator=(const Arrivals&) = delete;

  // At MainWindow's creation, with the settings read once for the run.
  void Attach(HWND mainWindow, const SmsList& rows, const ArrivalSettings& settings);
  ArrivalSettings& Settings() { return settings_; }

  // The names the popup gives a pid: the project list's entries, at each
  // refill of it.
  void SetProjects(const std::vector<std::string>& entries);
  // A row was added to the SMS list; rows were dropped from its front.
  void RowAdded() { ++added_; }
  void RowsDropped(std::size_t count) { dropped_ += count; }
  // The end of a batch: the rows added since the last one are shown.
  void BatchEnded();
  // Around an information box: the popup stays while it is open, and its
  // time starts again when it closes.
  void BoxOpening();
  void BoxClosed();
  // MainWindow's WM_DESTROY: the popup goes with it.
  void Close();

  // The popup's clicks: its code to the clipboard, with the notice of the
  // double-click on a row; MainWindow forward at the popup's row (the
  // newest row when that one was dropped since).
  void CopyShownCode();
  void OpenMainWindowAtRow();

  HWND Popup() const { return popup_.get(); }
  bool PopupShown() const { return popup_ && IsWindowVisible(popup_.get()); }

 private:
  static LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool UserLooksElsewhere() const;
  bool MakePopup();
  void ShowPopup(std::size_t fresh, const std::string& notice);
  void PlaySoundAtMost1PerSecond();
  std::string CopyNewestCode(std::size_t fresh) const;
  void HidePopup();
  void OnTimer();
  int RowIndex(unsigned long long serial) const;

  HWND main_ = nullptr;
  const SmsList* rows_ = nullptr;
  ArrivalSettings settings_;
  std::unordered_map<std::string, std::string> projectNames_;
  // Rows counted since the program started: a row is known by its serial
  // (the count before it was added), which the bound on the list's rows
  // does not shift as it shifts the rows' indices. 64 bits: a server
  // pushing for days passes 2^32 rows on the 32-bit build.
  unsigned long long added_ = 0;
  unsigned long long dropped_ = 0;
  unsigned long long announced_ = 0;  // added_ at the last batch's end
  unsigned long long shownSerial_ = 0;
  std::size_t sinceShown_ = 0;  // rows announced while the popup shows
  std::string shownCode_;
  int boxes_ = 0;
  bool sounded_ = false;
  unsigned long long lastSound_ = 0;
  UniqueWindow popup_;
  UniqueFont codeFont_;
  ControlResources resources_;
};
