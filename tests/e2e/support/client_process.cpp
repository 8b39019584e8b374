#include "tests/e2e/support/client_process.h"

#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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

}  // namespace

std::string UnixPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path = path.substr(2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

namespace {

// Changes the last letter of the function's name in the library's export
// table to the one before it, which keeps the table sorted for the loader's
// binary search and leaves no export of the old name.
bool RemoveExport(const std::string& library, const std::string& function) {
  std::string bytes = ReadFileBytes(library);
  std::string name = std::string(1, '\0') + function + std::string(1, '\0');
  size_t at = bytes.find(name);
  if (at == std::string::npos || bytes.find(name, at + 1) != std::string::npos) return false;
  --bytes[at + function.size()];
  return WriteFileBytes(library, bytes);
}

}  // namespace

LRESULT SendToClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* name, int seconds) {
  DWORD_PTR answer = 0;
  SetLastError(0);
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, static_cast<UINT>(seconds) * 1000, &answer)) {
    return static_cast<LRESULT>(answer);
  }
  // A window that is gone answers nothing, as with SendMessageW.
  DWORD error = GetLastError();
  if (IsWindow(window)) {
    ADD_FAILURE() << name << " to window " << window << " got no answer within " << seconds << " s (error " << error
                  << ")";
  }
  return 0;
}

namespace {

// The machine's TCP table, every process's connections and listeners.
std::vector<MIB_TCPROW> TcpRows() {
  ULONG size = 0;
  GetTcpTable(nullptr, &size, FALSE);
  std::vector<char> buffer(size + 4096);
  size = static_cast<ULONG>(buffer.size());
  auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
  if (GetTcpTable(table, &size, FALSE) != NO_ERROR) return {};
  return std::vector<MIB_TCPROW>(table->table, table->table + table->dwNumEntries);
}

bool Matches(DWORD rowAddress, DWORD rowPort, const std::string& address, int port) {
  in_addr wanted = {};
  inet_pton(AF_INET, address.c_str(), &wanted);
  return rowAddress == wanted.s_addr && ntohs(static_cast<u_short>(rowPort)) == port;
}

}  // namespace

bool WaitForConnectionsTo(const std::string& address, int port, int seconds) {
  auto open = [&] {
    for (const MIB_TCPROW& row : TcpRows()) {
      if (!Matches(row.dwRemoteAddr, row.dwRemotePort, address, port)) continue;
      if (row.dwState == MIB_TCP_STATE_ESTAB || row.dwState == MIB_TCP_STATE_CLOSE_WAIT ||
          row.dwState == MIB_TCP_STATE_SYN_SENT) {
        return true;
      }
    }
    return false;
  };
  return WaitUntil([&] { return !open(); }, seconds);
}

ClientProcess::ClientProcess(const std::string& testName) : name_(testName) {
  // The test's name ends the folder's, so that a test can name the folder
  // the program runs from.
  folder_ = std::string(MOSUN_E2E_RUNS_DIR) + "\\" + std::to_string(GetCurrentProcessId()) + "-" + testName;
  RemoveFolder(folder_);
  CreateDirectoryA(folder_.c_str(), nullptr);
}

ClientProcess::~ClientProcess() {
  Stop();
  RemoveFolder(folder_);
}

bool ClientProcess::Stop() {
  bool ended = true;
  if (process_.hProcess) {
    if (Running()) {
      TerminateProcess(process_.hProcess, 1);
      if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
        ended = false;
        ADD_FAILURE() << "the client (process " << process_.dwProcessId << ") had not ended 10 s after "
                      << "TerminateProcess";
      }
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  process_ = {};
  if (job_) CloseHandle(job_);
  job_ = nullptr;
  // The program appends to its log mirror: a next run's history starts
  // after what this run wrote.
  std::lock_guard<std::mutex> lock(logMutex_);
  ReadNewLogLines();
  logHistory_.clear();
  partialLine_.clear();
  return ended;
}

bool ClientProcess::StartAgain() {
  // A second client beside one that did not end would share its folder.
  return Stop() && Launch();
}

bool ClientProcess::Start(const ClientOptions& options) { return Prepare(options) && Launch(); }

bool ClientProcess::Prepare(const ClientOptions& options) {
  const std::string dist = options.programFolder.empty() ? std::string(MOSUN_DIST_DIR) : options.programFolder;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dist + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!options.withNetworkLibrary && lstrcmpiA(name.c_str(), "HPSocket4C-SSL.dll") == 0) continue;
    std::string from = dist + "\\" + name;
    std::string to = folder_ + "\\" + (lstrcmpiA(name.c_str(), "mosun.exe") == 0 ? options.programFile : name);
    if (!options.networkLibrary.empty() && lstrcmpiA(name.c_str(), "HPSocket4C-SSL.dll") == 0) {
      from = options.networkLibrary;
    }
    CopyFileA(from.c_str(), to.c_str(), FALSE);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  programFile_ = options.programFile;
  if (!options.missingFunction.empty() && !RemoveExport(folder_ + "\\HPSocket4C-SSL.dll", options.missingFunction)) {
    return false;
  }
  std::string settings = "[server]\r\naddress=" + options.serverAddress +
                         "\r\n[diagnostics]\r\nlogfile=" + kLogMirrorFile + "\r\n" + options.extraSettings;
  return WriteFileBytes(folder_ + "\\user配置.ini", settings);
}

bool ClientProcess::Launch() {
  std::string command = "\"" + folder_ + "\\" + programFile_ + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // In a job that ends with this test program: a test killed on its
  // time-out leaves no client behind to reconnect to a later test's server.
  job_ = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_) SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder_.c_str(),
                      &startup, &process_)) {
    return false;
  }
  if (job_) AssignProcessToJobObject(job_, process_.hProcess);
  ResumeThread(process_.hThread);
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

std::vector<HWND> ClientProcess::WindowsOfClass(const char* className) {
  struct Search {
    DWORD pid;
    const char* className;
    std::vector<HWND> found;
  } search = {process_.dwProcessId, className, {}};
  struct Visit {
    static BOOL CALLBACK Window(HWND window, LPARAM data) {
      auto* s = reinterpret_cast<Search*>(data);
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      char name[64] = {};
      GetClassNameA(window, name, sizeof name);
      if (pid == s->pid && lstrcmpA(name, s->className) == 0) s->found.push_back(window);
      return TRUE;
    }
  };
  EnumWindows(&Visit::Window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ClientProcess::FindWindowOfClass(const char* className) {
  std::vector<HWND> windows = WindowsOfClass(className);
  return windows.empty() ? nullptr : windows.front();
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
  SendToClient(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), "WM_GETTEXT");
  return ToGbk(text);
}

namespace {

// The items of a list or combo box, read with the W messages.
std::vector<std::string> ItemsOf(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage) {
  std::vector<std::string> items;
  LRESULT count = SendToClient(control, countMessage, 0, 0, "the item count");
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendToClient(control, lengthMessage, i, 0, "an item length");
    if (length < 0) break;
    // Across processes the length comes back in bytes of the ANSI text, more
    // than the characters the copy then gives: keep what it says it copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = SendToClient(control, textMessage, i, reinterpret_cast<LPARAM>(text.data()), "an item text");
    if (copied < 0) break;
    text.resize(static_cast<size_t>(copied));
    items.push_back(ToGbk(text));
  }
  return items;
}

}  // namespace

std::vector<std::string> ClientProcess::ListBoxItems(HWND listBox) {
  return ItemsOf(listBox, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

std::vector<std::string> ClientProcess::ComboItems(HWND combo) {
  return ItemsOf(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

void ClientProcess::ReadNewLogLines() {
  HANDLE file = CreateFileA((folder_ + "\\" + kLogMirrorFile).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER offset;
  offset.QuadPart = logOffset_;
  SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    partialLine_.append(buffer, read);
    logOffset_ += read;
  }
  CloseHandle(file);
  for (size_t end; (end = partialLine_.find("\r\n")) != std::string::npos; partialLine_.erase(0, end + 2)) {
    logHistory_.push_back(partialLine_.substr(0, end));
  }
}

std::vector<std::string> ClientProcess::LogHistory() {
  std::lock_guard<std::mutex> lock(logMutex_);
  ReadNewLogLines();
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

int ClientProcess::MessageBoxCount() { return static_cast<int>(WindowsOfClass("#32770").size()); }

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

bool StartShell(const std::string& shellCommand) {
  std::string command = "/bin/sh -c \"" + shellCommand + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  // For a Unix program Wine gives no process handle and leaves whatever was
  // on its stack in hThread: closing that could close one of ours (the log
  // watcher's thread, say). Only a real process comes with real handles.
  if (info.hProcess) {
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  return true;
}

bool ClientProcess::RunShell(const std::string& shellCommand, int seconds) {
  // Wine starts Unix programs but cannot wait for them: the shell leaves a
  // marker file when the command has finished.
  static int counter = 0;
  std::string marker = folder_ + "\\x-done-" + std::to_string(++counter);
  if (!StartShell(shellCommand + "; echo $? > '" + UnixPath(marker) + "'")) return false;
  bool done = WaitUntil([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, seconds);
  DeleteFileA(marker.c_str());
  return done;
}

bool ClientProcess::XRun(const std::string& xdotoolArguments) { return RunShell("xdotool " + xdotoolArguments); }

bool ClientProcess::ClickAt(int x, int y, int button) {
  // Wine takes the first event after the pointer arrives as an enter: move,
  // let it settle, then press.
  return XRun("mousemove " + std::to_string(x) + " " + std::to_string(y)) && XRun("sleep 0.2") &&
         XRun("click " + std::to_string(button));
}

bool ClientProcess::PointInto(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return XRun("mousemove " + std::to_string(r.left + 10) + " " + std::to_string(r.top + 10)) && XRun("sleep 0.2");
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

HWND ClientProcess::Focus(HWND anyWindowOfTheClient) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(anyWindowOfTheClient, nullptr);
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool ClientProcess::Key(const std::string& keys) { return XRun("key --clearmodifiers " + keys); }

void ClientProcess::Screenshot(const std::string& name) {
  RunShell("import -window root '" + UnixPath(MOSUN_ARTIFACTS_DIR) + "/" + name + ".png'", 30);
}

namespace {

// A block of memory inside another process, for the list-view messages whose
// structures Wine does not carry across processes.
class RemoteBlock {
 public:
  RemoteBlock(HANDLE process, size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteBlock() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  char* At(size_t offset) const { return static_cast<char*>(address_) + offset; }
  bool Write(size_t offset, const void* data, size_t size) const {
    return address_ && WriteProcessMemory(process_, At(offset), data, size, nullptr);
  }
  bool Read(size_t offset, void* data, size_t size) const {
    return address_ && ReadProcessMemory(process_, At(offset), data, size, nullptr);
  }

 private:
  HANDLE process_;
  void* address_;
};

}  // namespace

int ClientProcess::ListViewCount(HWND list) { return static_cast<int>(SendToClient(list, LVM_GETITEMCOUNT, 0, 0, "LVM_GETITEMCOUNT")); }

std::string ClientProcess::ListViewText(HWND list, int row, int column) {
  constexpr size_t kTextSize = 4096;
  RemoteBlock block(process_.hProcess, sizeof(LVITEMA) + kTextSize);
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = block.At(sizeof(LVITEMA));
  item.cchTextMax = static_cast<int>(kTextSize);
  if (!block.Write(0, &item, sizeof item)) return {};
  LRESULT length = SendToClient(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(block.At(0)), "LVM_GETITEMTEXTA");
  std::string text(kTextSize, '\0');
  if (!block.Read(sizeof(LVITEMA), text.data(), kTextSize)) return {};
  text.resize(std::min(strnlen(text.data(), kTextSize), static_cast<size_t>(std::max<LRESULT>(length, 0))));
  return text;
}

RECT ClientProcess::ListViewRowOnScreen(HWND list, int row) {
  RECT bounds = {LVIR_BOUNDS, 0, 0, 0};
  RemoteBlock block(process_.hProcess, sizeof bounds);
  if (!block.Write(0, &bounds, sizeof bounds) ||
      !SendToClient(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(block.At(0)), "LVM_GETITEMRECT") ||
      !block.Read(0, &bounds, sizeof bounds)) {
    return RECT{};
  }
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

int ClientProcess::ListViewSelection(HWND list) {
  return static_cast<int>(SendToClient(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED, "LVM_GETNEXTITEM"));
}

bool ClientProcess::Type(const std::string& text) { return XRun("type --delay 30 '" + text + "'"); }

bool ClientProcess::PickComboItem(HWND combo, int index) {
  RECT closed;
  GetWindowRect(combo, &closed);
  HWND list = nullptr;
  // The dropped list is a top-level window of the program's own.
  auto droppedList = [&] {
    list = FindWindowOfClass("ComboLBox");
    return list && IsWindowVisible(list);
  };
  for (int attempt = 0; attempt < 3 && !droppedList(); ++attempt) {
    if (!ClickAt((closed.left + closed.right) / 2, (closed.top + closed.bottom) / 2)) return false;
    WaitUntil(droppedList, 5);
  }
  if (!list || !IsWindowVisible(list)) return false;
  LRESULT top = SendToClient(list, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX");
  LRESULT itemHeight = SendToClient(list, LB_GETITEMHEIGHT, index, 0, "LB_GETITEMHEIGHT");
  RECT client;
  GetClientRect(list, &client);
  LRESULT visible = itemHeight > 0 ? client.bottom / itemHeight : 0;
  // Scrolled by message: a place in the list, not a choice.
  if (index < top || index >= top + visible) {
    SendToClient(list, LB_SETTOPINDEX, index, 0, "LB_SETTOPINDEX");
    WaitUntil([&] { return SendToClient(list, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX") != top; }, 5);
    top = SendToClient(list, LB_GETTOPINDEX, 0, 0, "LB_GETTOPINDEX");
  }
  POINT point = {client.right / 2, static_cast<LONG>((index - top) * itemHeight + itemHeight / 2)};
  ClientToScreen(list, &point);
  return ClickAt(point.x, point.y) && WaitUntil([&] { return !IsWindowVisible(list); }, 10);
}

std::string ClipboardText() {
  std::string text;
  bool opened = false;
  for (int attempt = 0; attempt < 50 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
  if (!opened) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      text.assign(bytes, strnlen(bytes, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return false;
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  bool opened = false;
  for (int attempt = 0; attempt < 50 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
  bool set = opened && EmptyClipboard() && SetClipboardData(CF_TEXT, block);
  if (opened) CloseClipboard();
  if (!set) GlobalFree(block);
  return set;
}

std::vector<std::string> ClientProcess::LoadedModules() {
  std::vector<std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_.dwProcessId);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  MODULEENTRY32 module = {};
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
    std::string name = module.szExePath;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  CloseHandle(snapshot);
  return names;
}
