// The links live in one table keyed by window, touched only on the window
// thread. A link leaves the table when its WM_NCDESTROY returns (a new
// window may get the same handle at once) and is freed by the last of its
// calls to return.
#include "ui/window_chain.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The window's mark: the link it belongs to.
constexpr char kLinkProperty[] = "MosunChainLink";
constexpr size_t kFewestBeforeLookingOver = 64;

std::unordered_map<HWND, ChainLink*> g_links;
size_t g_lookOverAt = kFewestBeforeLookingOver;

ChainLink* LinkOf(HWND window) {
  auto found = g_links.find(window);
  return found == g_links.end() ? nullptr : found->second;
}

void FreeWhenIdle(ChainLink* link) {
  if (link->calls != 0 || !link->gone) return;
  if (link->release) link->release(link->data);
  delete link;
}

void EndCall(ChainLink* link) {
  --link->calls;
  FreeWhenIdle(link);
}

// False for a link whose window went without its WM_NCDESTROY reaching the
// link, whether the handle names nothing now or another window.
bool StillItsWindow(HWND window, const ChainLink* link) {
  return IsWindow(window) && GetPropA(window, kLinkProperty) == link;
}

// Takes out a link whose window is gone, as its WM_NCDESTROY would have.
void Forget(HWND window, ChainLink* link) {
  g_links.erase(window);
  link->gone = true;
  FreeWhenIdle(link);
}

void LookOver() {
  std::vector<std::pair<HWND, ChainLink*>> stale;
  for (const auto& [window, link] : g_links) {
    if (!StillItsWindow(window, link)) stale.emplace_back(window, link);
  }
  for (const auto& [window, link] : stale) Forget(window, link);
  g_lookOverAt = std::max(kFewestBeforeLookingOver, 2 * g_links.size());
}

LRESULT Chained(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  ChainLink* link = LinkOf(window);
  if (!link) {  // cannot happen: the procedure is set only with its link
    return unicode ? DefWindowProcW(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
  }
  ++link->calls;
  const bool ending = message == WM_NCDESTROY;
  if (ending) link->gone = true;
  LRESULT result = link->proc ? link->proc(*link, window, message, wParam, lParam)
                              : CallNext(*link, window, message, wParam, lParam);
  if (ending) {
    // Out of the table only once the window's handling of its end is over:
    // what it sends itself meanwhile still reaches the link and the
    // control behind it. The handle names no other window before this
    // message has returned.
    auto found = g_links.find(window);
    if (found != g_links.end() && found->second == link) g_links.erase(found);
    RemovePropA(window, kLinkProperty);
  }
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
  ChainLink* existing = LinkOf(window);
  if (existing && !StillItsWindow(window, existing)) {
    Forget(window, existing);
    existing = nullptr;
  }
  if (existing) {
    if (existing->proc) return false;
    existing->proc = proc;
    existing->data = data;
    existing->release = release;
    return true;
  }
  if (g_links.size() >= g_lookOverAt) LookOver();
  auto* link = new ChainLink;
  link->proc = proc;
  link->data = data;
  link->release = release;
  link->unicode = IsWindowUnicode(window) != FALSE;
  // Complete and in the table first: the window may be sent a message as
  // soon as its procedure is ours.
  link->next = reinterpret_cast<WNDPROC>(link->unicode ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                       : GetWindowLongPtrA(window, GWLP_WNDPROC));
  if (!SetPropA(window, kLinkProperty, link)) {
    delete link;
    return false;
  }
  g_links[window] = link;
  LONG_PTR previous = link->unicode
                          ? SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainedW))
                          : SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainedA));
  if (!previous) {
    g_links.erase(window);
    RemovePropA(window, kLinkProperty);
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

size_t ChainLinkCount() { return g_links.size(); }

LRESULT CallNext(const ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return link.unicode ? CallWindowProcW(link.next, window, message, wParam, lParam)
                      : CallWindowProcA(link.next, window, message, wParam, lParam);
}
