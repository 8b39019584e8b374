#include "ui/sms_list.h"

#include <algorithm>
#include <cstring>

#include "protocol/gbk.h"

namespace {

// The length of the longest run of whole characters at the start of text
// that fits in room bytes.
std::size_t WholeCharactersWithin(const std::string& text, std::size_t room) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  std::size_t length = 0;
  while (begin + length < end) {
    std::size_t next = GbkCharLength(begin + length, end);
    if (length + next > room) break;
    length += next;
  }
  return length;
}

// Cut to what fits, in storage of its own: a resized string keeps all of
// its old storage (and shrink_to_fit need not give it back).
void Cut(std::string& text, std::size_t room) {
  if (text.size() <= room) return;
  text = std::string(text.data(), WholeCharactersWithin(text, room));
}

// What a row costs the program: its texts' storage and the row itself, with
// a share for each heap block.
std::size_t RowCost(const SmsRow& row) {
  return row.pid.capacity() + row.number.capacity() + row.text.capacity() + sizeof(SmsRow) + 3 * 16;
}

constexpr int kSmsColumn = 2;

}  // namespace

void SmsList::Attach(HWND list) {
  list_ = list;
  for (int column = 0; column < 3; ++column) columnWidths_[column] = ListView_GetColumnWidth(list, column);
  smsColumnWidth_ = columnWidths_[kSmsColumn];
  userSizedColumns_ = false;
}

bool SmsList::Append(SmsRow row) {
  Cut(row.pid, kMaxIdBytes);
  Cut(row.number, kMaxIdBytes);
  Cut(row.text, kMaxTextBytes);
  bytes_ += RowCost(row);
  rows_.push_back(std::move(row));
  bool dropped = false;
  while (rows_.size() > 1 && (rows_.size() > kMaxRows || bytes_ > kMaxRowBytes)) {
    bytes_ -= RowCost(rows_.front());
    rows_.pop_front();
    ++dropped_;
    dropped = true;
  }
  return dropped;
}

bool SmsList::DropNoticeDue(unsigned long long now) {
  if (noticed_ && now - lastNotice_ < kDropNoticeMilliseconds) return false;
  noticed_ = true;
  lastNotice_ = now;
  return true;
}

SmsList::Published SmsList::Publish() {
  if (!list_ || (shown_ == rows_.size() && dropped_ == 0)) return {};
  // Where the user is, in the list's rows as they were.
  int count = static_cast<int>(shown_);
  int top = ListView_GetTopIndex(list_);
  bool newestInView = top + ListView_GetCountPerPage(list_) >= count;
  int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  Published published{true, dropped_};
  shown_ = rows_.size();
  dropped_ = 0;
  // The view is placed below, once per publish, not by the count. At the
  // bound the count stays while the rows move up: the rows are repainted
  // only, which costs far less than setting the count again (its scroll
  // bar and every row's state).
  if (static_cast<int>(shown_) != count) {
    // The column is fitted first, to the bar the new count brings: fitted
    // after the bar has come, a horizontal bar would come with it and go
    // again, each a new layout of the list (under Wine 10-17 ms each).
    FitSmsColumn(static_cast<int>(shown_) > ListView_GetCountPerPage(list_));
    ListView_SetItemCountEx(list_, static_cast<int>(shown_), LVSICF_NOSCROLL);
  } else {
    InvalidateRect(list_, nullptr, FALSE);
  }
  if (published.dropped > 0) {
    MoveMark(selected, LVIS_SELECTED, published.dropped);
    MoveMark(focused, LVIS_FOCUSED, published.dropped);
  }
  FitSmsColumn(HasVerticalBar());
  if (newestInView) {
    ListView_EnsureVisible(list_, static_cast<int>(shown_) - 1, FALSE);
  } else if (published.dropped > 0) {
    // The rows the user was reading moved up by the dropped ones.
    // (Moving the focus may have scrolled the list already.)
    std::size_t moved = std::min<std::size_t>(published.dropped, static_cast<std::size_t>(top));
    ScrollToTop(top - static_cast<int>(moved));
  }
  return published;
}

bool SmsList::HasVerticalBar() const { return (GetWindowLongA(list_, GWL_STYLE) & WS_VSCROLL) != 0; }

// LVM_SCROLL counts pixels in a report view.
void SmsList::ScrollToTop(int top) {
  int rows = top - ListView_GetTopIndex(list_);
  RECT row = {LVIR_BOUNDS, 0, 0, 0};
  if (rows == 0 || !ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS)) return;
  ListView_Scroll(list_, 0, rows * (row.bottom - row.top));
}

// A mark (selection or focus) of a row before the drop, to the same row
// after it, or gone with the row.
void SmsList::MoveMark(int row, UINT mark, std::size_t dropped) {
  if (row < 0) return;
  ListView_SetItemState(list_, row, 0, mark);
  if (static_cast<std::size_t>(row) >= dropped) {
    ListView_SetItemState(list_, row - static_cast<int>(dropped), mark, mark);
  }
}

// While the vertical scroll bar shows (bar), the SMS column gives it its
// width: the columns then still fit the list, and no horizontal bar covers
// the newest row.
void SmsList::FitSmsColumn(bool bar) {
  if (userSizedColumns_) return;
  for (int column = 0; column < 3; ++column) {
    if (ListView_GetColumnWidth(list_, column) != columnWidths_[column]) userSizedColumns_ = true;
  }
  if (userSizedColumns_) return;
  int width = smsColumnWidth_ - (bar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  if (width == columnWidths_[kSmsColumn]) return;
  ListView_SetColumnWidth(list_, kSmsColumn, width);
  columnWidths_[kSmsColumn] = ListView_GetColumnWidth(list_, kSmsColumn);
}

const SmsRow* SmsList::RowAt(int row) const {
  // Rows dropped since the last publish still count in the list's numbering.
  if (row < 0 || static_cast<std::size_t>(row) >= shown_) return nullptr;
  std::size_t index = static_cast<std::size_t>(row);
  if (index < dropped_ || index - dropped_ >= rows_.size()) return nullptr;
  return &rows_[index - dropped_];
}

void SmsList::FillItemText(NMLVDISPINFOA& info) const {
  LVITEMA& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  item.pszText[0] = '\0';
  const SmsRow* row = RowAt(item.iItem);
  if (!row) return;
  const std::string* cell = item.iSubItem == 0 ? &row->pid
                            : item.iSubItem == 1 ? &row->number
                            : item.iSubItem == 2 ? &row->text
                                                 : nullptr;
  if (!cell) return;
  // Whole characters only, and room for the terminating zero.
  std::size_t length = WholeCharactersWithin(*cell, static_cast<std::size_t>(item.cchTextMax) - 1);
  std::memcpy(item.pszText, cell->data(), length);
  item.pszText[length] = '\0';
}

const std::string* SmsList::TextAt(int row) const {
  const SmsRow* found = RowAt(row);
  return found ? &found->text : nullptr;
}
