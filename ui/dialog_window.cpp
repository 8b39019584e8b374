#include "ui/dialog_window.h"

#include "ui/control_text.h"
#include "ui/picture_ids.h"
#include "ui/png_image.h"
#include "ui/window_table.h"

HWND CreateDialogWindow(const char* className, WNDPROC procedure, HWND owner, DWORD exStyle, void* parameter) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExA(instance, className, &windowClass)) {
    windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hIcon = ProgramIcon(false);
    windowClass.hIconSm = ProgramIcon(true);
    // The 1-pixel frame around 图片框1. A class brush lives as long as the
    // class, which is the program's life.
    windowClass.hbrBackground = CreateSolidBrush(kDialogFrameColour);
    windowClass.lpszClassName = className;
    RegisterClassExA(&windowClass);
  }
  int left = (GetSystemMetrics(SM_CXSCREEN) - kDialogWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - kDialogHeight) / 2;
  return CreateWindowExA(exStyle, className, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, left, top, kDialogWidth,
                         kDialogHeight, owner, nullptr, instance, parameter);
}

void RestoreFocusOnActivate(HWND window, WPARAM state, HWND& remembered, int firstField) {
  if (LOWORD(state) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) remembered = focus;
    return;
  }
  if (!remembered || !IsWindow(remembered)) remembered = FindControl(window, firstField);
  SetFocus(remembered);
}

std::string FieldText(HWND window, int id) { return WindowText(FindControl(window, id)); }
