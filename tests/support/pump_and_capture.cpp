#include "tests/support/pump_and_capture.h"

#include <cstdio>

namespace {

// A width x height block of the DC from (x, y), through a 32-bit DIB.
Pixels CopyPixels(HDC source, int x, int y, int width, int height) {
  Pixels pixels;
  if (width <= 0 || height <= 0) return pixels;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    return pixels;
  }
  HDC memory = CreateCompatibleDC(source);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  GdiFlush();
  const auto* from = static_cast<const std::uint32_t*>(bits);
  pixels.width = width;
  pixels.height = height;
  pixels.data.assign(from, from + static_cast<size_t>(width) * height);
  for (auto& p : pixels.data) p &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(dib);
  return pixels;
}

BOOL CALLBACK NoteChildPaintPending(HWND child, LPARAM found) {
  if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

}  // namespace

bool PumpMessages() {
  bool quit = false;
  WPARAM code = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      code = msg.wParam;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (quit) PostQuitMessage(static_cast<int>(code));
  return quit;
}

long long PumpUntilQuit(int seconds) {
  MSG quit;
  auto waiting = [&] { return PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE; };
  if (!PumpUntil(waiting, seconds)) return -1;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return static_cast<long long>(quit.wParam);
}

void PaintNow(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
}

Pixels DrawnOnWhite(int width, int height, HFONT font, const std::function<void(HDC)>& draw) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Pixels drawn;
  if (!bitmap) {
    DeleteDC(dc);
    return drawn;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all = {0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  draw(dc);
  GdiFlush();
  drawn.width = width;
  drawn.height = height;
  const auto* p = static_cast<const std::uint32_t*>(bits);
  drawn.data.assign(p, p + static_cast<size_t>(width) * height);
  for (auto& pixel : drawn.data) pixel &= 0xFFFFFF;
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return drawn;
}

Pixels Capture(HWND window, bool whole) {
  RECT r;
  if (whole) {
    GetWindowRect(window, &r);
    OffsetRect(&r, -r.left, -r.top);
  } else {
    GetClientRect(window, &r);
  }
  HDC dc = whole ? GetWindowDC(window) : GetDC(window);
  Pixels pixels = CopyPixels(dc, 0, 0, r.right, r.bottom);
  ReleaseDC(window, dc);
  return pixels;
}

Pixels CaptureScreen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  HDC screen = GetDC(nullptr);
  Pixels pixels = CopyPixels(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ReleaseDC(nullptr, screen);
  return pixels;
}

bool PaintPending(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  bool pending = false;
  EnumChildWindows(window, NoteChildPaintPending, reinterpret_cast<LPARAM>(&pending));
  return pending;
}

bool WaitForStillScreen(HWND window, int seconds) {
  DWORD start = GetTickCount();
  Sleep(100);
  std::vector<std::uint32_t> last = CaptureScreen(window).data;
  int alike = 0;
  for (;;) {
    Sleep(100);
    std::vector<std::uint32_t> now = CaptureScreen(window).data;
    // A screen that stays the same while a repaint waits only shows the
    // window has not run it yet (a loaded machine), not that it is done.
    alike = now == last && !PaintPending(window) ? alike + 1 : 0;
    last = std::move(now);
    DWORD waited = GetTickCount() - start;
    if (alike >= 2 && waited >= 300) return true;
    if (waited > static_cast<DWORD>(seconds) * 1000) return false;
  }
}

bool WriteBmp(const Pixels& pixels, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  int rowBytes = (pixels.width * 3 + 3) & ~3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER head = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof head;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rowBytes) * pixels.height;
  head.biSize = sizeof head;
  head.biWidth = pixels.width;
  head.biHeight = pixels.height;
  head.biPlanes = 1;
  head.biBitCount = 24;
  std::fwrite(&file, sizeof file, 1, f);
  std::fwrite(&head, sizeof head, 1, f);
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
  for (int y = pixels.height - 1; y >= 0; --y) {
    for (int x = 0; x < pixels.width; ++x) {
      std::uint32_t p = pixels.At(x, y);
      row[x * 3] = p & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = (p >> 16) & 0xFF;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return true;
}
