#include "tests/windows/support/picture_host.h"

Received g_received;

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      g_received.commands.emplace_back(wParam, lParam);
      return 0;
    case WM_CTLCOLOREDIT:
      if (g_received.editBrush) {
        return reinterpret_cast<LRESULT>(g_received.editBrush);
      }
      break;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) {
        ++g_received.captionPresses;
        return 0;  // no move loop in a test
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void Host::SetUp() {
  g_received = {};
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = "PictureTestHost";
  RegisterClassExA(&wc);
  int left = GetSystemMetrics(SM_CXSCREEN) - kWidth - 10;
  window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "PictureTestHost", "",
                            WS_POPUP | WS_CLIPCHILDREN, left, 10, kWidth, kHeight, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window_, nullptr);
}

void Host::TearDown() {
  if (window_) {
    DestroyWindow(window_);
  }
  if (g_received.editBrush) {
    DeleteObject(g_received.editBrush);
  }
}

void Host::Show() {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
}

::testing::AssertionResult OneClickFrom(HWND button, int id) {
  if (g_received.commands.size() != 1) {
    return ::testing::AssertionFailure() << g_received.commands.size() << " commands, not one";
  }
  auto [wParam, lParam] = g_received.commands[0];
  if (wParam != MAKEWPARAM(id, BN_CLICKED) || lParam != reinterpret_cast<LPARAM>(button)) {
    return ::testing::AssertionFailure() << "command " << std::hex << wParam << " from " << lParam << ", not BN_CLICKED "
                                         << id << " from " << button;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::uint32_t> PictureArea(const Image& image, int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(image.Pixel(x, y) & 0xFFFFFF);
    }
  }
  return pixels;
}

bool Shows(HWND window, const Image& picture, int width, int height) {
  Pixels shown = Capture(window);
  if (shown.width < width || shown.height < height) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shown.At(x, y) != (picture.Pixel(x, y) & 0xFFFFFF)) return false;
    }
  }
  return true;
}
