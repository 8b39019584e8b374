// 超级列表框1, the received SMS: an owner-data report list view. The rows
// live here, in the program; the list view only asks for the texts it
// draws (LVN_GETDISPINFO). Rows arrive in bursts (every "receive" push is one
// row), and a visible list view repaints on every change of its item count,
// so the count is set once per batch of rows (Publish), not once per row.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct SmsRow {
  std::string pid;
  std::string number;
  std::string text;
};

class SmsList {
 public:
  // What a row keeps of each text, cut on a character boundary. A pack may
  // carry 4 MiB, and rows are never removed: kept whole, a few hundred
  // oversized pushes would exhaust a 32-bit program. An SMS is far shorter.
  static constexpr std::size_t kMaxIdBytes = 256;     // "pid" and "number"
  static constexpr std::size_t kMaxTextBytes = 65536;  // "msg"

  void Attach(HWND list) { list_ = list; }
  // Rows are only ever appended; the list shows them at the next Publish.
  void Append(SmsRow row);
  // True when it showed new rows.
  bool Publish();
  std::size_t Count() const { return rows_.size(); }

  // LVN_GETDISPINFO: the text of one cell, cut on a character boundary to
  // the list view's buffer.
  void FillItemText(NMLVDISPINFOA& info) const;
  // The SMS text of the selected row, if a row is selected.
  bool SelectedText(std::string& text) const;
  // A row the list shows, or null; its SMS text, or null.
  const SmsRow* RowAt(int row) const;
  const std::string* TextAt(int row) const;

 private:
  HWND list_ = nullptr;
  std::vector<SmsRow> rows_;
  std::size_t shown_ = 0;
};
