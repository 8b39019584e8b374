#include "tests/e2e/support/client_process.h"

#include "tests/e2e/support/scripted_server.h"

#include <algorithm>
#include <cstdio>

#include "ui/control_ids.h"

namespace {

std::string ToGbk(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// Windows paths under Wine map Z: to the Unix root.
std::string UnixPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path = path.substr(2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

ClientProcess::ClientProcess(const std::string& testName) : name_(testName) {
  folder_ = std::string(MOSUN_E2E_RUNS_DIR) + "\\" + testName + "-" + std::to_string(GetCurrentProcessId());
  RemoveFolder(folder_);
  CreateDirectoryA(folder_.c_str(), nullptr);
}

ClientProcess::~ClientProcess() {
  StopWatching();
  CloseProcess();
  RemoveFolder(folder_);
}

void ClientProcess::StopWatching() {
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    stopWatching_ = true;
  }
  if (watcher_.joinable()) watcher_.join();
  stopWatching_ = false;
}

void ClientProcess::CloseProcess() {
  if (process_.hProcess) {
    if (Running()) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  process_ = {};
}

bool ClientProcess::Start(const ClientOptions& options) { return Prepare(options) && Launch(); }

bool ClientProcess::Prepare(const ClientOptions& options) {
  const std::string dist = MOSUN_DIST_DIR;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dist + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!options.withNetworkLibrary && lstrcmpiA(name.c_str(), "HPSocket4C-SSL.dll") == 0) continue;
    std::string from = dist + "\\" + name;
    if (!options.networkLibrary.empty() && lstrcmpiA(name.c_str(), "HPSocket4C-SSL.dll") == 0) {
      from = options.networkLibrary;
    }
    CopyFileA(from.c_str(), (folder_ + "\\" + name).c_str(), FALSE);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::string settings = "[server]\r\naddress=" + TestAddress(options.serverAddress) + "\r\n" + options.extraSettings;
  return WriteFileBytes(folder_ + "\\user配置.ini", settings);
}

bool ClientProcess::Launch() {
  StopWatching();
  CloseProcess();

  std::string command = "\"" + folder_ + "\\mosun.exe\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                      &process_)) {
    return false;
  }
  watcher_ = std::thread([this] { WatchLog(); });
  return true;
}

bool ClientProcess::Running() {
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

long ClientProcess::WaitForExit(int seconds) {
  if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) return -2;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<long>(code);
}

HWND ClientProcess::FindWindowOfClass(const char* className) {
  struct Search {
    DWORD pid;
    const char* className;
    HWND found;
  } search = {process_.dwProcessId, className, nullptr};
  struct Visit {
    static BOOL CALLBACK Window(HWND window, LPARAM data) {
      auto* s = reinterpret_cast<Search*>(data);
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      char name[64] = {};
      GetClassNameA(window, name, sizeof name);
      if (pid == s->pid && lstrcmpA(name, s->className) == 0) {
        s->found = window;
        return FALSE;
      }
      return TRUE;
    }
  };
  EnumWindows(&Visit::Window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ClientProcess::WaitForWindow(const char* className, int seconds) {
  HWND window = nullptr;
  WaitUntil([&] { return (window = FindWindowOfClass(className)) != nullptr; }, seconds);
  return window;
}

namespace {

HWND FindChild(HWND window, int id) {
  if (HWND direct = GetDlgItem(window, id)) return direct;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (HWND inner = GetDlgItem(child, id)) return inner;
  }
  return nullptr;
}

}  // namespace

HWND ClientProcess::Control(HWND window, int id) {
  // A window is found as soon as it exists, before its creation has made its
  // controls: wait for the control.
  HWND control = nullptr;
  WaitUntil([&] { return (control = FindChild(window, id)) != nullptr || !IsWindow(window); }, 10);
  return control;
}

std::string ClientProcess::Text(HWND window) {
  wchar_t text[4096] = {};
  SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
  return ToGbk(text);
}

std::vector<std::string> ClientProcess::ListBoxItems(HWND listBox) {
  std::vector<std::string> items;
  LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendMessageW(listBox, LB_GETTEXTLEN, i, 0);
    if (length < 0) break;
    // Across processes the length comes back in bytes of the ANSI text, more
    // than the characters LB_GETTEXT then copies: keep what it says it copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    if (copied < 0) break;
    text.resize(static_cast<size_t>(copied));
    items.push_back(ToGbk(text));
  }
  return items;
}

void ClientProcess::WatchLog() {
  HWND log = nullptr;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(logMutex_);
      if (stopWatching_) return;
    }
    if (!log || !IsWindow(log)) {
      HWND main = FindWindowOfClass(kMainWindowClass);
      log = main ? FindChild(main, MainControl::列表框_输出) : nullptr;
    }
    if (log) {
      std::vector<std::string> snapshot = ListBoxItems(log);
      std::lock_guard<std::mutex> lock(logMutex_);
      // The log only appends or empties itself: what extends the last
      // snapshot is new, anything else followed an emptying.
      bool extends = snapshot.size() >= lastSnapshot_.size() &&
                     std::equal(lastSnapshot_.begin(), lastSnapshot_.end(), snapshot.begin());
      size_t from = extends ? lastSnapshot_.size() : 0;
      for (size_t i = from; i < snapshot.size(); ++i) logHistory_.push_back(snapshot[i]);
      lastSnapshot_ = snapshot;
    }
    Sleep(2);
  }
}

std::vector<std::string> ClientProcess::LogHistory() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return logHistory_;
}

std::vector<std::string> ClientProcess::LogMessages() {
  std::vector<std::string> messages;
  for (const std::string& line : LogHistory()) {
    size_t at = line.find("]-");
    messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  return messages;
}

bool ClientProcess::WaitForLogMessage(const std::string& message, int seconds, size_t occurrences) {
  return WaitUntil(
      [&] {
        std::vector<std::string> messages = LogMessages();
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message)) >= occurrences;
      },
      seconds);
}

HWND ClientProcess::WaitForMessageBox(int seconds) {
  // Shown once its controls are made.
  HWND box = nullptr;
  WaitUntil([&] { return (box = FindWindowOfClass("#32770")) != nullptr && IsWindowVisible(box); }, seconds);
  return box;
}

std::string ClientProcess::MessageBoxText(HWND box) {
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0) text += Text(child);
  }
  return text;
}

void ClientProcess::PressOk(HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

bool ClientProcess::XRun(const std::string& xdotoolArguments) {
  // Wine starts Unix programs but cannot wait for them: the shell leaves a
  // marker file when xdotool has finished.
  static int counter = 0;
  std::string marker = folder_ + "\\x-done-" + std::to_string(++counter);
  std::string command = "/bin/sh -c \"xdotool " + xdotoolArguments + "; echo $? > '" + UnixPath(marker) + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  bool done = WaitUntil([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20);
  DeleteFileA(marker.c_str());
  return done;
}

bool ClientProcess::ClickAt(int x, int y, int button) {
  // Wine takes the first event after the pointer arrives as an enter: move,
  // let it settle, then press.
  return XRun("mousemove " + std::to_string(x) + " " + std::to_string(y)) && XRun("sleep 0.2") &&
         XRun("click " + std::to_string(button));
}

bool ClientProcess::ClickControl(HWND control, int button) {
  RECT r;
  GetWindowRect(control, &r);
  // Keys typed next go wherever the focus is once Wine has handled the click.
  // The first click on a window that is not yet active may only activate it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, button)) return false;
    if (WaitForFocus(control, 5)) return true;
  }
  return false;
}

bool ClientProcess::WaitForFocus(HWND control, int seconds) {
  DWORD thread = GetWindowThreadProcessId(control, nullptr);
  return WaitUntil(
      [&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
      },
      seconds);
}

bool ClientProcess::Key(const std::string& keys) { return XRun("key --clearmodifiers " + keys); }

void ClientProcess::Screenshot(const std::string& name) {
  std::string command = "/bin/sh -c \"import -window root '" + UnixPath(MOSUN_ARTIFACTS_DIR) + "/" + name +
                        ".png'; echo done > '" + UnixPath(folder_ + "\\shot-done") + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    if (info.hProcess) CloseHandle(info.hProcess);
    if (info.hThread) CloseHandle(info.hThread);
    std::string marker = folder_ + "\\shot-done";
    WaitUntil([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30);
    DeleteFileA(marker.c_str());
  }
}
