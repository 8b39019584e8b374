// A window procedure of a module's own in front of a window's: the window's
// procedure is replaced with SetWindowLongPtr (here, and nowhere else in the
// program or its libraries), and the chained procedure hands every message
// on to the one it replaced through CallNext.
//
// Not SetWindowSubclass: that one finds its data through a window property,
// which under Wine is a server round trip for every message, and it lives in
// comctl32.dll, which the program loads only when it first makes a common
// control. Here the data is found in a table of the chain's own.
//
// A WindowChain is one module's chain: the program has one for its controls,
// the skin engine another. Each has its own table, its own window
// procedures and its own property name, so a window may carry a link of
// each and neither chain ever reads the other's links or marks. Chains live
// as long as the program (a window keeps the chain's procedure until it is
// destroyed); a program holds at most kMostChains of them.
//
// Anything may chain its own procedure in front of a link later; so a link
// is never taken out of the window's chain: it stays until the window is
// gone, and Unchain only makes it pass every message straight on.
//
// Lifetime: a message can destroy the window while it is being handled (a
// click whose reaction destroys the window). The link counts the calls under
// way; WM_NCDESTROY marks it gone, it leaves the table once WM_NCDESTROY has
// returned (what the window sends itself meanwhile still reaches the link and
// the control behind it), and when the last call returns the link is freed
// and its release function, when there is one, is given the data. So a
// chained procedure may use its data until it returns, and after any call
// that may have destroyed the window checks link.gone.
//
// Windows that end without WM_NCDESTROY reaching the link: a later
// subclasser may keep it to itself, and a thread that ends takes its windows
// along without any. Such links are spotted by the window's mark: each link
// sets a property (the chain's name) on its window naming the link, so a
// link whose handle names no window, or names a window without that very
// mark (a new window under a reused handle), is stale. The mark is checked,
// rather than the window's thread as well, because it names the one window:
// a handle reused on the same thread, or by a thread that got an ended
// thread's id, lacks the mark all the same. It costs one property per
// chained window and a look at it only when chaining and sweeping, never per
// message. A stale link is taken out when its handle is chained again, and
// by a sweep of the whole table once as many windows have been chained as
// the last sweep left in it, or 64: stale links never outnumber those, and
// each sweep is paid for by as many chainings as it looks at links.
//
// Threads: windows of any thread may be chained, each link on its window's
// own thread. The table is shared between threads under a lock; a link is
// freed by whoever lets go of it last (its last call, or whoever took it out
// of the table).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <unordered_map>

struct ChainLink;

// The chained procedure: link.data is what Chain was given.
using ChainedProc = LRESULT (*)(ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct ChainLink {
  ChainedProc proc = nullptr;  // nullptr: unchained, messages go straight on
  void* data = nullptr;
  void (*release)(void*) = nullptr;
  WNDPROC next = nullptr;  // the procedure this one replaced
  // The character set of the chained procedure: the window's, or Unicode
  // where the chainer asked for it. Under Wine a text message that has to
  // change character sets on its way into a window procedure goes through a
  // buffer of 512 characters for LB_GETTEXT and CB_GETLBTEXT, whatever the
  // item's length: a longer item overruns the stack. A list that the system
  // itself asks in Unicode (a combo box's list, for its face) is therefore
  // chained in Unicode, and its texts are read in Unicode.
  bool unicode = false;
  std::atomic<bool> gone{false};  // WM_NCDESTROY has been seen, or the window went unseen
  // The table's hold (one while the link is in it) and the calls under way.
  std::atomic<int> holds{1};
};

// The procedure the link replaced, with the message.
LRESULT CallNext(const ChainLink& link, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class WindowChain {
 public:
  static constexpr int kMostChains = 4;

  // markName names the property on this chain's windows; each chain its own.
  explicit WindowChain(const char* markName);
  WindowChain(const WindowChain&) = delete;
  WindowChain& operator=(const WindowChain&) = delete;

  // Puts proc in front of the window's procedure with data. A window that was
  // chained before and unchained gets proc in its link again. Returns false
  // when the window is not this thread's, already has a chained procedure
  // in this chain, or its procedure cannot be replaced; then nothing has
  // changed. The chained procedure takes the window's character set, or
  // Unicode when wide is set (see ChainLink::unicode).
  bool Chain(HWND window, ChainedProc proc, void* data = nullptr, void (*release)(void*) = nullptr,
             bool wide = false);

  // Makes the window's link pass every message straight on; its data is not
  // released (the caller keeps it). Does nothing for a window without a link.
  void Unchain(HWND window);

  // The data of the window's link as the table holds it, or null. Meant for
  // a window whose message is in hand (its link cannot be stale then); for
  // the calling thread's windows only.
  void* DataOf(HWND window) const;

  // How many links the table holds (for the tests and benchmarks).
  size_t LinkCount() const;

 private:
  friend struct ChainSlots;  // the slots' window procedures, which call Handle

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode);
  ChainLink* Find(HWND window) const;
  bool IsStale(HWND window, const ChainLink* link) const;
  void TakeOut(HWND window, ChainLink* link);
  void Sweep();

  const char* markName_;
  int slot_ = -1;  // which of the slots' window procedures are this chain's
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_map<HWND, ChainLink*> links_;
  static constexpr size_t kFewestBeforeSweeping = 64;
  size_t chainedSinceSweep_ = 0;
  size_t sweepAfter_ = kFewestBeforeSweeping;
};
