// The fatal error of a late-bound library met a second time while its box is
// up: a copy of this program, started as a child, shows the fatal box and,
// from a timer that the box's message loop dispatches, meets the fatal error
// again. It must end there with exit code -1, without a second box. The
// child records every dialog box created on its thread in a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "shell/late_binding.h"

namespace {

constexpr char kChild[] = "--fatal-child=";
std::string g_record;

void Record(const char* what) {
  HANDLE file = CreateFileA(g_record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, what, static_cast<DWORD>(strlen(what)), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char name[16] = {};
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    if (lstrcmpA(name, "#32770") == 0) Record("box\n");
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK SecondFatalError(HWND, UINT, UINT_PTR, DWORD) {
  Record("second\n");
  FatalLibraryError("second");
}

const bool kChildModeChecked = [] {
  std::string commandLine = GetCommandLineA();
  size_t at = commandLine.find(kChild);
  if (at == std::string::npos) return false;
  g_record = commandLine.substr(at + sizeof kChild - 1);
  SetWindowsHookExA(WH_CBT, &WatchBoxes, nullptr, GetCurrentThreadId());
  SetTimer(nullptr, 0, 300, &SecondFatalError);
  FatalLibraryError("first");
}();

TEST(FatalLibraryError, ASecondOneWhileTheBoxIsUpEndsTheProgramWithoutASecondBox) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string record = std::string(temp) + "mosun-fatal-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(record.c_str());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string command = "\"" + std::string(self) + "\" " + kChild + record;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  // Until the child ends, or has shown a second box.
  auto recorded = [&] {
    std::string bytes;
    if (FILE* f = std::fopen(record.c_str(), "rb")) {
      char buffer[256];
      bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
      std::fclose(f);
    }
    return bytes;
  };
  DWORD waited = WAIT_TIMEOUT;
  for (int i = 0; i < 600 && waited == WAIT_TIMEOUT; ++i) {
    if (recorded().find("box\nsecond\nbox") != std::string::npos) break;
    waited = WaitForSingleObject(child.hProcess, 100);
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the child kept its box up: " << recorded();
  EXPECT_EQ(code, 0xFFFFFFFFu);
  std::string bytes = recorded();
  DeleteFileA(record.c_str());
  EXPECT_EQ(bytes, "box\nsecond\n");
}

}  // namespace
