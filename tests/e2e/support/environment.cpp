#include "tests/e2e/support/environment.h"

#include <cstdio>

#include "tests/e2e/support/client_process.h"

std::string BesideTest(const std::string& name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1) + name;
}

std::string SystemDirectoryFile(const std::string& name) {
  char directory[MAX_PATH] = {};
  GetSystemDirectoryA(directory, MAX_PATH);
  return std::string(directory) + "\\" + name;
}

std::string ReadWhole(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<none>";
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

bool BoxHasIcon(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child)) {
      return true;
    }
  }
  return false;
}

bool ShootWindow(ClientProcess& client, HWND window, const std::string& name) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  // Taken once the window has drawn what it was just told.
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  client.Screenshot(name + "-screen");
  std::string artifacts = MOSUN_ARTIFACTS_DIR;
  if (artifacts.size() > 2 && artifacts[1] == ':') artifacts = artifacts.substr(2);
  for (char& c : artifacts) {
    if (c == '\\') c = '/';
  }
  std::string geometry = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                         std::to_string(r.left) + "+" + std::to_string(r.top);
  std::string marker = client.Folder() + "\\crop-done";
  std::string unixMarker = marker.substr(2);
  for (char& c : unixMarker) {
    if (c == '\\') c = '/';
  }
  std::string command = "/bin/sh -c \"convert '" + artifacts + "/" + name + "-screen.png' -crop " + geometry +
                        " +repage '" + artifacts + "/" + name + ".png' && rm -f '" + artifacts + "/" + name +
                        "-screen.png'; echo done > '" + unixMarker + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  bool done = WaitUntil([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30);
  DeleteFileA(marker.c_str());
  return done;
}
