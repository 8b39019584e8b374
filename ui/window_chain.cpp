// The links live in one table keyed by window, touched only on the window
// thread. A link leaves the table at WM_NCDESTROY (a new window may get the
// same handle at once) and is freed by the last of its calls to return.
#include "ui/window_chain.h"

#include <unordered_map>

namespace {

std::unordered_map<HWND, ChainLink*> g_links;

ChainLink* LinkOf(HWND window) {
  auto found = g_links.find(window);
  return found == g_links.end() ? nullptr : found->second;
}

void EndCall(ChainLink* link) {
  if (--link->calls != 0 || !link->gone) return;
  if (link->release) link->release(link->data);
  delete link;
}

LRESULT Chained(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  ChainLink* link = LinkOf(window);
  if (!link) {  // cannot happen: the procedure is set only with its link
    return unicode ? DefWindowProcW(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
  }
  ++link->calls;
  if (message == WM_NCDESTROY) {
    g_links.erase(window);
    link->gone = true;
  }
  LRESULT result = link->proc ? link->proc(*link, window, message, wParam, lParam)
                              : CallNext(*link, window, message, wParam, lParam);
  EndCall(link);
  return result;
}

LRESULT CALLBACK ChainedA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Chained(window, message, wParam, lParam, false);
}

LRESULT CALLBACK ChainedW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Chained(window, message, wParam, lParam, true);
}

}  // namespace

bool ChainWindowProc(HWND window, ChainedProc proc, void* data, void (*release)(void*)) {
  if (!window || !proc || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return false;
  if (ChainLink* existing = LinkOf(window)) {
    if (existing->proc) return false;
    existing->proc = proc;
    existing->data = data;
    existing->release = release;
    return true;
  }
  auto* link = new ChainLink;
  link->proc = proc;
  link->data = data;
  link->release = release;
  link->unicode = IsWindowUnicode(window) != FALSE;
  // Complete and in the table first: the window may be sent a message as
  // soon as its procedure is ours.
  link->next = reinterpret_cast<WNDPROC>(link->unicode ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                       : GetWindowLongPtrA(window, GWLP_WNDPROC));
  g_links[window] = link;
  LONG_PTR previous = link->unicode
                          ? SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainedW))
                          : SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainedA));
  if (!previous) {
    g_links.erase(window);
    delete link;
    return false;
  }
  link->next = reinterpret_cast<WNDPROC>(previous);
  return true;
}

void UnchainWindowProc(HWND window) {
  if (ChainLink* link = LinkOf(window)) {
    link->proc = nullptr;
    link->data = nullptr;
    link->release = nullptr;
  }
}

LRESULT CallNext(const ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return link.unicode ? CallWindowProcW(link.next, window, message, wParam, lParam)
                      : CallWindowProcA(link.next, window, message, wParam, lParam);
}
