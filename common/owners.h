// Owners for every Windows resource the client, the two libraries and the
// tests hold: each closes or frees what it holds when it goes, so no error
// path has to remember a CloseHandle. Header only; includes nothing of ours.
//
// - UniqueHandle      kernel handles (CloseHandle)
// - UniqueModule      loaded libraries (FreeLibrary)
// - UniqueSocket      Winsock sockets (closesocket); needs <winsock2.h> first
// - UniqueGdi<T>      GDI objects: fonts, brushes, bitmaps, pens (DeleteObject)
// - UniqueWindow      a window of our own, such as a tooltip (DestroyWindow)
// - MemoryDc          a DC made with CreateCompatibleDC (DeleteDC)
// - WindowDc          a window's DC from GetDC or GetWindowDC (ReleaseDC)
// - SelectedObject    an object selected into a DC, the old one put back
// - LocalBlock        a LocalAlloc'd block, such as crypt32's results (LocalFree)
// - SecretLocalBlock  a LocalAlloc'd block that holds a secret (zeroed, then LocalFree)
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct ModuleFreer {
  void operator()(HMODULE module) const {
    if (module) FreeLibrary(module);
  }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

struct GdiObjectDeleter {
  void operator()(void* object) const {
    if (object) DeleteObject(static_cast<HGDIOBJ>(object));
  }
};
template <typename T>
using UniqueGdi = std::unique_ptr<std::remove_pointer_t<T>, GdiObjectDeleter>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniqueBitmap = UniqueGdi<HBITMAP>;

// A window the owner may already have destroyed (an owned window goes with
// its owner): destroyed only while it still exists.
struct WindowDestroyer {
  void operator()(HWND window) const {
    if (window && IsWindow(window)) DestroyWindow(window);
  }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct LocalFreer {
  void operator()(void* block) const {
    if (block) LocalFree(block);
  }
};
template <typename T = BYTE>
using LocalBlock = std::unique_ptr<T, LocalFreer>;

// A LocalAlloc'd block holding a secret (a password crypt32 unprotected):
// its bytes are zeroed before the block goes back to the heap, so the secret
// does not linger in freed memory.
class SecretLocalBlock {
 public:
  SecretLocalBlock(void* block, size_t size) : block_(block), size_(size) {}
  ~SecretLocalBlock() {
    if (!block_) return;
    SecureZeroMemory(block_, size_);
    LocalFree(block_);
  }
  SecretLocalBlock(const SecretLocalBlock&) = delete;
  SecretLocalBlock& operator=(const SecretLocalBlock&) = delete;

 private:
  void* block_;
  size_t size_;
};

// A memory DC compatible with another, deleted on the way out.
class MemoryDc {
 public:
  explicit MemoryDc(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
};

// A window's DC (the screen's for a null window), released on the way out.
// The client area's (GetDC), or with Whole the whole window's, frame
// included (GetWindowDC); ReleaseDC gives back either.
class WindowDc {
 public:
  enum Area { Client, Whole };
  explicit WindowDc(HWND window, Area area = Client)
      : window_(window), dc_(area == Whole ? GetWindowDC(window) : GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a DC; the object it displaced goes back on the way
// out, so the DC can be deleted or released with its own objects in it.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

#ifdef _WINSOCK2API_
// Owner of one socket.
class UniqueSocket {
 public:
  UniqueSocket() = default;
  explicit UniqueSocket(SOCKET s) : s_(s) {}
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  UniqueSocket(UniqueSocket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.s_, INVALID_SOCKET));
    return *this;
  }
  ~UniqueSocket() { Reset(); }
  SOCKET get() const { return s_; }
  explicit operator bool() const { return s_ != INVALID_SOCKET; }
  void Reset(SOCKET s = INVALID_SOCKET) {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = s;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
};
#endif
