// Where one start's time goes, measured inside one process of the start-up
// benchmark: comctl32 and crypt32 (loaded late by the client, measured here
// first, while neither is loaded), the network library check with and
// without the copy into the system directory, the network library's load, the decoding of every picture,
// MainWindow's table made into a shown window and LoginWindow loaded, the
// skin engine's load, SkinH_AttachRes with those windows there (the repaint
// included), and MainWindow's table made again under the skin.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/startup_clock.h"
#include "env/network_library.h"
#include "env/program_files.h"
#include "ui/common_controls.h"
#include "ui/login_window.h"
#include "ui/main_window_layout.h"
#include "ui/png_image.h"
#include "ui/window_table.h"

namespace {

double Ms() {
  return SecondsNow() * 1000.0;
}

void Paint(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  GdiFlush();
}

ControlResources g_resources;

HWND MainTableWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "StartupPartsMain";
    RegisterClassExA(&wc);
    registered = true;
  }
  HWND window = CreateWindowExA(0, "StartupPartsMain", "", WS_POPUP | WS_CLIPCHILDREN, 225, 194, 829, 635, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  CreateControls(window, MainWindowControls(), g_resources);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  Paint(window);
  return window;
}

std::vector<unsigned char> Skin30() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(30), MAKEINTRESOURCEA(10));
  auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  return std::vector<unsigned char>(bytes, bytes + SizeofResource(module, found));
}

}  // namespace

int RunParts(const char* file) {
  std::vector<std::pair<const char*, double>> parts;
  double t = Ms();
  LoadCommonControls();
  parts.emplace_back("comctl32 load and InitCommonControlsEx", Ms() - t);
  t = Ms();
  LoadLibraryA("crypt32.dll");
  parts.emplace_back("crypt32 load", Ms() - t);

  std::string library = ProgramDirectory() + "\\HPSocket4C-SSL.dll";
  CheckNetworkLibrary(library);  // the system directory's copy is now identical
  t = Ms();
  CheckNetworkLibrary(library);
  parts.emplace_back("network library check, its copy already there", Ms() - t);
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  std::string copy = std::string(system) + "\\HPSocket4C-SSL.dll";
  t = Ms();
  CopyLibraryFile(library, copy);
  parts.emplace_back("  of which finding the copy there the same", Ms() - t);
  t = Ms();
  CopyFileA(library.c_str(), copy.c_str(), FALSE);
  parts.emplace_back("the copy into the system directory, done again", Ms() - t);

  t = Ms();
  LoadLibraryA("HPSocket4C-SSL.dll");
  parts.emplace_back("network library load", Ms() - t);

  t = Ms();
  for (int id = MOSUN_PNG_LOGIN_BACKGROUND; id <= MOSUN_PNG_LOGIN_BACKGROUND + 40; ++id) {
    LoadPicture(static_cast<Picture>(id));
  }
  parts.emplace_back("decoding every picture once", Ms() - t);

  DestroyWindow(MainTableWindow());  // warms fonts and classes
  t = Ms();
  HWND main = MainTableWindow();
  parts.emplace_back("MainWindow's table, shown and painted", Ms() - t);
  ShowWindow(main, SW_HIDE);
  t = Ms();
  HWND login = LoadLoginWindow(main);
  Paint(login);
  parts.emplace_back("LoginWindow loaded and painted", Ms() - t);
  ShowWindow(main, SW_SHOWNOACTIVATE);
  Paint(main);

  t = Ms();
  HMODULE engine = LoadLibraryA("SkinH_EL.dll");
  using Attach = int(__stdcall*)(const unsigned char*, unsigned, const char*, int, int, int);
  auto attach = reinterpret_cast<Attach>(reinterpret_cast<void*>(GetProcAddress(engine, "SkinH_AttachRes")));
  parts.emplace_back("skin engine load", Ms() - t);
  std::vector<unsigned char> skin = Skin30();
  t = Ms();
  if (attach) attach(skin.data(), static_cast<unsigned>(skin.size()), "", 0, 0, 0);
  double call = Ms() - t;
  Paint(main);
  Paint(login);
  parts.emplace_back("SkinH_AttachRes call (both windows there)", call);
  parts.emplace_back("SkinH_AttachRes call and the repaint of both", Ms() - t);

  t = Ms();
  MainTableWindow();
  parts.emplace_back("MainWindow's table again, under the skin", Ms() - t);

  FILE* f = std::fopen(file, "wb");
  if (!f) return 1;
  for (const auto& [name, ms] : parts) std::fprintf(f, "%s=%.3f\n", name, ms);
  std::fclose(f);
  return 0;
}
