#include "ui/sms_list.h"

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

}  // namespace

void SmsList::Append(SmsRow row) {
  Cut(row.pid, kMaxIdBytes);
  Cut(row.number, kMaxIdBytes);
  Cut(row.text, kMaxTextBytes);
  rows_.push_back(std::move(row));
}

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
  std::size_t length = WholeCharactersWithin(*cell, static_cast<std::size_t>(item.cchTextMax) - 1);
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

const SmsRow* SmsList::RowAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= shown_) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

const std::string* SmsList::TextAt(int row) const {
  const SmsRow* found = RowAt(row);
  return found ? &found->text : nullptr;
}
