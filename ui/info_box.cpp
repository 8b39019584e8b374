#include "ui/info_box.h"

#include <cstring>
#include <vector>

#include "ui/window_chain.h"

namespace {

// A box without an owner, modal to the task: while it is up, the thread's
// windows are disabled, and MessageBoxA enables them again only once the box
// is gone. When the box hides, no window of the program can take the
// activation (nor, under a window manager, the X focus, which goes to
// neither a disabled window nor one that asks for no input), so none is
// active afterwards and typed keys go nowhere. As EndDialog does for an
// owned box, the windows are enabled again as the box is told to close, just
// before it hides: the window that was active before it gets the activation
// back.
struct TaskModalBox {
  std::vector<HWND> disabled;  // the thread's windows the box disables
  HWND box = nullptr;
};
thread_local TaskModalBox* t_opening = nullptr;  // the call whose box is being made

BOOL CALLBACK NoteEnabled(HWND window, LPARAM list) {
  if (IsWindowEnabled(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

LRESULT BoxProc(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    auto& call = *static_cast<TaskModalBox*>(link.data);
    for (HWND disabled : call.disabled) {
      if (IsWindow(disabled)) EnableWindow(disabled, TRUE);
    }
    call.disabled.clear();
  }
  return CallNext(link, window, message, wParam, lParam);
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_opening && !t_opening->box) {
    auto window = reinterpret_cast<HWND>(wParam);
    char className[8];
    if (GetClassNameA(window, className, sizeof className) && std::strcmp(className, "#32770") == 0) {
      t_opening->box = window;
      ChainWindowProc(window, BoxProc, t_opening);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowInformationBox(const std::string& text, HWND owner) {
  if (owner) {
    MessageBoxA(owner, text.c_str(), "信息：", MB_OK | MB_APPLMODAL);
    return;
  }
  TaskModalBox call;
  EnumThreadWindows(GetCurrentThreadId(), NoteEnabled, reinterpret_cast<LPARAM>(&call.disabled));
  // A box shown from within this one's (a timer's, a reply's) is watched by
  // its own call; this one's is watched again once that has returned.
  TaskModalBox* outer = t_opening;
  t_opening = &call;
  HHOOK hook = SetWindowsHookExA(WH_CBT, WatchForTheBox, nullptr, GetCurrentThreadId());
  MessageBoxA(nullptr, text.c_str(), "信息：", MB_OK | MB_TASKMODAL);
  if (hook) UnhookWindowsHookEx(hook);
  t_opening = outer;
}
