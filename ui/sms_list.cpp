#include "ui/sms_list.h"

#include <cstring>

#include "protocol/gbk.h"

bool SmsList::Publish() {
  if (!list_ || shown_ == rows_.size()) return false;
  shown_ = rows_.size();
  // No scrolling: the user's place in the list stays where it is.
  ListView_SetItemCountEx(list_, static_cast<int>(shown_), LVSICF_NOSCROLL);
  return true;
}

void SmsList::FillItemText(NMLVDISPINFOA& info) const {
  LVITEMA& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  item.pszText[0] = '\0';
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rows_.size()) return;
  const SmsRow& row = rows_[static_cast<std::size_t>(item.iItem)];
  const std::string* cell = item.iSubItem == 0 ? &row.pid
                            : item.iSubItem == 1 ? &row.number
                            : item.iSubItem == 2 ? &row.text
                                                 : nullptr;
  if (!cell) return;
  // Whole characters only, and room for the terminating zero.
  const auto* begin = reinterpret_cast<const unsigned char*>(cell->data());
  const auto* end = begin + cell->size();
  std::size_t room = static_cast<std::size_t>(item.cchTextMax) - 1;
  std::size_t length = 0;
  while (begin + length < end) {
    std::size_t next = GbkCharLength(begin + length, end);
    if (length + next > room) break;
    length += next;
  }
  std::memcpy(item.pszText, cell->data(), length);
  item.pszText[length] = '\0';
}

bool SmsList::SelectedText(std::string& text) const {
  if (!list_) return false;
  int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  if (selected < 0 || static_cast<std::size_t>(selected) >= rows_.size()) return false;
  text = rows_[static_cast<std::size_t>(selected)].text;
  return true;
}

const std::string* SmsList::TextAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= shown_) return nullptr;
  return &rows_[static_cast<std::size_t>(row)].text;
}
