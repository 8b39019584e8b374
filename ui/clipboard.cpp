#include "ui/clipboard.h"

#include <cstring>

namespace {

// Holds the clipboard open for one scope.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

}  // namespace

bool PutClipboardText(HWND owner, const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return false;
  // A block that could not be written is never handed over: the clipboard
  // would show whatever the allocation held.
  void* bytes = GlobalLock(block);
  if (!bytes) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  OpenedClipboard clipboard(owner);
  // Once SetClipboardData takes the block, the system owns it.
  if (!clipboard || !EmptyClipboard() || !SetClipboardData(CF_TEXT, block)) {
    GlobalFree(block);
    return false;
  }
  return true;
}

std::string ClipboardText(HWND owner) {
  OpenedClipboard clipboard(owner);
  if (!clipboard) return {};
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return {};
  const char* bytes = static_cast<const char*>(GlobalLock(data));
  if (!bytes) return {};
  // Never past the block, even when it holds no terminating zero.
  std::string text(bytes, strnlen(bytes, GlobalSize(data)));
  GlobalUnlock(data);
  return text;
}
