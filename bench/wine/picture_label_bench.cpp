// What a paint of a label on the bar picture (ui/picture_label) costs with a
// short value and with a server's value of a megabyte, against a plain
// static of the system painting the same texts in the same run. Not a test:
// run it by hand,
//   build/win32/wine-run build/win32/bin/picture_label_bench.exe
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/pump_and_capture.h"
#include "tests/windows/support/test_window.h"
#include "ui/window_table.h"

namespace {

enum : int { kLabel = 101, kPeer = 102 };

// clang-format off
constexpr ControlSpec kControls[] = {
    Control(kLabel, Kind::Label, 0,  0, 112, 24).Shows(Picture::LabelBackground),
    Control(kPeer,  Kind::Label, 0, 30, 112, 24).Style(SS_ENDELLIPSIS),
};
// clang-format on

// Milliseconds a paint of the control takes, over some paints.
double PaintMilliseconds(HWND control, const std::string& text) {
  SetWindowTextA(control, text.c_str());
  UpdateWindow(control);
  constexpr int kPaints = 50;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (int i = 0; i < kPaints; ++i) {
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
  }
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart) /
         kPaints;
}

}  // namespace

int main() {
  ControlResources resources;
  HWND window = CreateTableTestWindow("PictureLabelBench", kControls, resources);
  if (!window) return 1;
  SetWindowPos(window, HWND_TOP, 0, 0, 200, 60, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  PaintNow(window);
  std::string digits(1u << 20, '9');
  std::string doubleByte;
  while (doubleByte.size() < (1u << 20)) doubleByte += "\xBA\xBA";  // 汉
  const struct {
    const char* name;
    const std::string& text;
  } values[] = {{"\"10.00\"", "10.00"}, {"1 MB of digits", digits}, {"1 MB of double-byte characters", doubleByte}};
  std::printf("ms a paint: picture label / plain static (the peer)\n");
  for (const auto& v : values) {
    std::printf("  %-32s %.3f / %.3f\n", v.name, PaintMilliseconds(GetDlgItem(window, kLabel), v.text),
                PaintMilliseconds(GetDlgItem(window, kPeer), v.text));
  }
  DestroyWindow(window);
  return 0;
}
