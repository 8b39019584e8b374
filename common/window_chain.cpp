// The links of a chain live in its table keyed by window. A message finds
// its link under the table's lock held shared and takes a hold on it before
// letting go of the lock; a link enters and leaves the table under the lock
// held alone. Nothing is called out of the chain (a chained procedure, a
// release function) with the lock held: either may send messages.
//
// Each chain is given a slot when it is made: a pair of window procedures
// (ANSI and Unicode) that know their chain without any look-up, so that two
// chains on one window each find their own link.
#include "common/window_chain.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {


std::atomic<WindowChain*> g_slots[WindowChain::kMostChains] = {};

// Lets go of one hold; the last one frees the link.
void LetGo(ChainLink* link) {
  if (link->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (link->release) link->release(link->data);
  delete link;
}

// The table's lock held for a scope: shared to look, alone to change.
template <bool kShared>
class Held {
 public:
  explicit Held(SRWLOCK& lock) : lock_(lock) {
    if (kShared) {
      AcquireSRWLockShared(&lock_);
    } else {
      AcquireSRWLockExclusive(&lock_);
    }
  }
  ~Held() {
    if (kShared) {
      ReleaseSRWLockShared(&lock_);
    } else {
      ReleaseSRWLockExclusive(&lock_);
    }
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  SRWLOCK& lock_;
};
using SharedLock = Held<true>;
using SoleLock = Held<false>;

}  // namespace

// The slots' window procedures.
struct ChainSlots {
  template <int kSlot, bool kUnicode>
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return g_slots[kSlot].load(std::memory_order_acquire)->Handle(window, message, wParam, lParam, kUnicode);
  }

  static WNDPROC For(int slot, bool unicode) {
    static constexpr WNDPROC kProcs[WindowChain::kMostChains][2] = {
        {Proc<0, false>, Proc<0, true>},
        {Proc<1, false>, Proc<1, true>},
        {Proc<2, false>, Proc<2, true>},
        {Proc<3, false>, Proc<3, true>},
    };
    return kProcs[slot][unicode ? 1 : 0];
  }
};

LRESULT CallNext(const ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return link.unicode ? CallWindowProcW(link.next, window, message, wParam, lParam)
                      : CallWindowProcA(link.next, window, message, wParam, lParam);
}

WindowChain::WindowChain(const char* markName) : markName_(markName) {
  for (int i = 0; i < kMostChains && slot_ < 0; ++i) {
    WindowChain* none = nullptr;
    if (g_slots[i].compare_exchange_strong(none, this, std::memory_order_acq_rel)) slot_ = i;
  }
}

ChainLink* WindowChain::Find(HWND window) const {
  SharedLock shared(lock_);
  auto found = links_.find(window);
  return found == links_.end() ? nullptr : found->second;
}

// The handle names no window now, or a window without this link's mark.
bool WindowChain::IsStale(HWND window, const ChainLink* link) const {
  return !IsWindow(window) || GetPropA(window, markName_) != link;
}

// Out of the table, as its window's end would take it; only by whoever
// finds it still there, so the table's hold is let go of once.
void WindowChain::TakeOut(HWND window, ChainLink* link) {
  bool tookOut = false;
  {
    SoleLock sole(lock_);
    auto found = links_.find(window);
    if (found != links_.end() && found->second == link) {
      links_.erase(found);
      tookOut = true;
    }
  }
  if (!tookOut) return;
  link->gone = true;
  LetGo(link);
}

void WindowChain::Sweep() {
  std::vector<ChainLink*> stale;
  {
    SoleLock sole(lock_);
    for (auto it = links_.begin(); it != links_.end();) {
      if (IsStale(it->first, it->second)) {
        it->second->gone = true;
        stale.push_back(it->second);
        it = links_.erase(it);
      } else {
        ++it;
      }
    }
    // The next after as many chainings as links are left.
    sweepAfter_ = std::max(kFewestBeforeSweeping, links_.size());
  }
  for (ChainLink* link : stale) LetGo(link);
}

bool WindowChain::Chain(HWND window, ChainedProc proc, void* data, void (*release)(void*), bool wide) {
  if (!window || !proc || slot_ < 0 || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    return false;
  }
  // Only this thread frees a live link of its own window: no hold needed.
  if (ChainLink* existing = Find(window)) {
    if (IsStale(window, existing)) {
      TakeOut(window, existing);
    } else {
      if (existing->proc) return false;
      existing->proc = proc;
      existing->data = data;
      existing->release = release;
      return true;
    }
  }
  bool sweep = false;
  {
    SoleLock sole(lock_);
    sweep = ++chainedSinceSweep_ >= sweepAfter_;
    if (sweep) chainedSinceSweep_ = 0;
  }
  if (sweep) Sweep();

  auto* link = new ChainLink;
  link->proc = proc;
  link->data = data;
  link->release = release;
  link->unicode = wide || IsWindowUnicode(window) != FALSE;
  // Complete and in the table first: the window may be sent a message as
  // soon as its procedure is ours.
  link->next = reinterpret_cast<WNDPROC>(link->unicode ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                       : GetWindowLongPtrA(window, GWLP_WNDPROC));
  if (!SetPropA(window, markName_, link)) {
    delete link;
    return false;
  }
  {
    SoleLock sole(lock_);
    links_[window] = link;
  }
  auto ours = reinterpret_cast<LONG_PTR>(ChainSlots::For(slot_, link->unicode));
  LONG_PTR previous = link->unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, ours)
                                    : SetWindowLongPtrA(window, GWLP_WNDPROC, ours);
  if (!previous) {
    RemovePropA(window, markName_);
    link->release = nullptr;  // the caller keeps its data when chaining fails
    TakeOut(window, link);
    return false;
  }
  link->next = reinterpret_cast<WNDPROC>(previous);
  return true;
}

void WindowChain::Unchain(HWND window) {
  if (ChainLink* link = Find(window)) {
    link->proc = nullptr;
    link->data = nullptr;
    link->release = nullptr;
  }
}

void* WindowChain::DataOf(HWND window) const {
  ChainLink* link = Find(window);
  return link ? link->data : nullptr;
}

size_t WindowChain::LinkCount() const {
  SharedLock shared(lock_);
  return links_.size();
}

LRESULT WindowChain::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  ChainLink* link = nullptr;
  {
    SharedLock shared(lock_);
    auto found = links_.find(window);
    if (found != links_.end()) {
      link = found->second;
      link->holds.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (!link) {  // cannot happen: the procedure is set only with its link
    return unicode ? DefWindowProcW(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
  }
  const bool ending = message == WM_NCDESTROY;
  if (ending) link->gone = true;
  LRESULT result = link->proc ? link->proc(*link, window, message, wParam, lParam)
                              : CallNext(*link, window, message, wParam, lParam);
  if (ending) {
    // Out of the table only once the window's handling of its end is over.
    // The handle names no other window before this message has returned.
    RemovePropA(window, markName_);
    TakeOut(window, link);
  }
  LetGo(link);
  return result;
}
