/* Measures how a desktop treats a bare Win32 program: the time ShowWindow
   takes to hide a window, DestroyWindow to destroy one, and a message box to
   close after its OK is pressed, and which window is in front afterwards.
     desktop_probe            the times, one "name seconds" line each
     desktop_probe unowned    the same with a box that has no owner and is
                              modal to the task, as a bare program shows it
     desktop_probe flash N    a window that flashes its taskbar button while
                              another is in front, for N seconds */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static double Now(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart / (double)f.QuadPart;
}

static void Pump(int ms) {
  DWORD end = GetTickCount() + (DWORD)ms;
  MSG msg;
  while ((int)(end - GetTickCount()) > 0) {
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

/* As a dialog does, the window hands the focus it gets to its edit box. */
static HWND g_edit;
static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SETFOCUS && g_edit) {
    SetFocus(g_edit);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

static HWND Make(const wchar_t* title, int x) {
  HWND w = CreateWindowExW(0, L"ProbeWindow", title, WS_OVERLAPPEDWINDOW, x, 200, 400, 300, NULL, NULL,
                           GetModuleHandleW(NULL), NULL);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  SetForegroundWindow(w);
  Pump(300);
  return w;
}

static double g_pressed;
static BOOL CALLBACK FindBox(HWND w, LPARAM found) {
  wchar_t cls[16];
  DWORD pid;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId() && GetClassNameW(w, cls, 16) && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w)) {
    *(HWND*)found = w;
    return FALSE;
  }
  return TRUE;
}
static DWORD WINAPI PressOk(LPVOID unused) {
  HWND box = NULL;
  (void)unused;
  while (!box) {
    EnumWindows(FindBox, (LPARAM)&box);
    Sleep(20);
  }
  Sleep(500);
  g_pressed = Now();
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  return 0;
}

int main(int argc, char** argv) {
  WNDCLASSW wc = {0};
  HWND w, edit;
  double t;
  char typed[32];
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"ProbeWindow";
  RegisterClassW(&wc);
  if (argc > 2 && strcmp(argv[1], "flash") == 0) {
    FLASHWINFO fi = {sizeof fi, NULL, 0, 0, 0};
    HWND other;
    w = Make(L"probe-flash", 100);
    other = Make(L"probe-front", 600);
    fi.hwnd = w;
    fi.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    FlashWindowEx(&fi);
    printf("flashing\n");
    fflush(stdout);
    Pump(atoi(argv[2]) * 1000);
    DestroyWindow(other);
    DestroyWindow(w);
    return 0;
  }
  w = Make(L"probe", 100);
  t = Now();
  ShowWindow(w, SW_HIDE);
  printf("hide %.3f\n", Now() - t);
  fflush(stdout);
  ShowWindow(w, SW_SHOW);
  Pump(300);
  t = Now();
  DestroyWindow(w);
  printf("destroy %.3f\n", Now() - t);
  w = Make(L"probe-owner", 100);
  edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, w, NULL,
                         GetModuleHandleW(NULL), NULL);
  g_edit = edit;
  SetFocus(edit);
  CloseHandle(CreateThread(NULL, 0, PressOk, NULL, 0, NULL));
  if (argc > 1 && strcmp(argv[1], "unowned") == 0) {
    MessageBoxW(NULL, L"probe", L"\x4FE1\x606F\xFF1A", MB_OK | MB_TASKMODAL);
  } else {
    MessageBoxW(w, L"probe", L"\x4FE1\x606F\xFF1A", MB_OK | MB_ICONINFORMATION);
  }
  printf("box-close %.3f\n", Now() - g_pressed);
  Pump(500);
  printf("foreground-after-box %s\n", GetForegroundWindow() == w ? "owner" : GetForegroundWindow() ? "other" : "none");
  printf("focus-after-box %s\n", GetFocus() == edit ? "edit" : GetFocus() ? "other" : "none");
  /* Whoever runs the probe types a key now (xdotool type k): does it land? */
  printf("type-now\n");
  fflush(stdout);
  Pump(3000);
  GetWindowTextA(edit, typed, sizeof typed);
  printf("typed-after-box '%s'\n", typed);
  DestroyWindow(w);
  return 0;
}
