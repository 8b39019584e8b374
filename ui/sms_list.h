// 超级列表框1, the received SMS: an owner-data report list view. The rows
// live here, in the program; the list view only asks for the texts it
// draws (LVN_GETDISPINFO). Rows arrive in bursts (every "receive" push is one
// row), and a visible list view repaints on every change of its item count,
// so the count is set once per batch of rows (Publish), not once per row.
//
// The list keeps at most kMaxRows rows and kMaxRowBytes of them, dropping the
// oldest first: a server pushing without end must not end the program. A
// publish that follows drops moves the selection and the focus up with their
// rows and keeps the rows the user was reading in view; when the newest row
// was in view it stays in view, so a user waiting for a code sees it arrive.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

struct SmsRow {
  std::string pid;
  std::string number;
  std::string text;
};

// The line the activity log gets when older rows start to be dropped, and
// then at most once every kDropNoticeMilliseconds while they still are.
inline constexpr char kRowsDroppedNotice[] = ">[较早的短信已移出列表]";
inline constexpr unsigned long long kDropNoticeMilliseconds = 60000;

class SmsList {
 public:
  // What a row keeps of each text, cut on a character boundary: a pack may
  // carry 4 MiB. An SMS is far shorter.
  static constexpr std::size_t kMaxIdBytes = 256;     // "pid" and "number"
  static constexpr std::size_t kMaxTextBytes = 65536;  // "msg"
  // What the list keeps at most. With the network event queue's 64 MiB, the
  // activity log and the project list this leaves most of a 32-bit
  // program's 2 GB free; 5,000 rows are far more than a user reads.
  static constexpr std::size_t kMaxRows = 5000;
  static constexpr std::size_t kMaxRowBytes = 64u << 20;

  // What one publish did.
  struct Published {
    bool shown = false;        // the list shows new rows
    std::size_t dropped = 0;   // this many of the oldest rows went since the last publish
    explicit operator bool() const { return shown; }
  };

  // Takes the list; the SMS column's width in it now is the one it keeps
  // while no vertical scroll bar shows.
  void Attach(HWND list);
  // Appends, dropping the oldest rows past the bounds; the list shows the
  // change at the next Publish. True when rows were dropped.
  bool Append(SmsRow row);
  Published Publish();
  std::size_t Count() const { return rows_.size(); }
  std::size_t Bytes() const { return bytes_; }
  // After a drop: true for the first, and then when the last notice is
  // kDropNoticeMilliseconds or more before now (milliseconds of a steady
  // clock); the notice counts as given from now.
  bool DropNoticeDue(unsigned long long now);

  // LVN_GETDISPINFO: the text of one cell, cut on a character boundary to
  // the list view's buffer.
  void FillItemText(NMLVDISPINFOA& info) const;
  // A row the list shows, or null; its SMS text, or null.
  const SmsRow* RowAt(int row) const;
  const std::string* TextAt(int row) const;

 private:
  void MoveMark(int row, UINT mark, std::size_t dropped);
  void ScrollToTop(int top);
  void FitSmsColumn(bool bar);
  bool HasVerticalBar() const;

  HWND list_ = nullptr;
  std::deque<SmsRow> rows_;
  std::size_t bytes_ = 0;     // RowCost of rows_
  std::size_t shown_ = 0;     // the list's item count
  std::size_t dropped_ = 0;   // rows dropped since the last publish
  bool noticed_ = false;      // a drop notice was given, at lastNotice_
  unsigned long long lastNotice_ = 0;
  // The widths of the columns as the program last set them; once the user
  // has changed any, the program leaves them alone.
  int columnWidths_[3] = {};
  int smsColumnWidth_ = 0;    // the SMS column without a vertical scroll bar
  bool userSizedColumns_ = false;
};
