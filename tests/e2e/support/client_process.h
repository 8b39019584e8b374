// The real mosun.exe under test: started from a fresh copy of dist/ in a
// temporary folder with its own settings file, driven through its window tree
// (windows by class name, controls by ID) and real input at the X level.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ClientOptions {
  std::string serverAddress = "127.0.0.1";
  bool withNetworkLibrary = true;
  // A file copied in place of dist's HPSocket4C-SSL.dll, when not empty.
  std::string networkLibrary;
  // Extra lines for user配置.ini (GBK), after the [server] section.
  std::string extraSettings;
};

class ClientProcess {
 public:
  explicit ClientProcess(const std::string& testName);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Prepare (the folder: dist's files and the settings) and Launch.
  bool Start(const ClientOptions& options);
  bool Prepare(const ClientOptions& options);
  // Starts mosun.exe in the folder; again after it has ended, too.
  bool Launch();
  const std::string& Folder() const { return folder_; }

  // Waits for the process to end; returns its exit code, or -2 on time-out.
  long WaitForExit(int seconds = 30);
  bool Running();

  // A top-level window of the process with the class name, or null.
  HWND FindWindowOfClass(const char* className);
  HWND WaitForWindow(const char* className, int seconds = 30);
  HWND Control(HWND window, int id);

  // Texts read with the W messages and converted to GBK.
  std::string Text(HWND window);
  std::vector<std::string> ListBoxItems(HWND listBox);

  // Every activity-log line seen since the start, oldest first, gathered by
  // watching 列表框_输出 (the log itself holds three lines at most).
  std::vector<std::string> LogHistory();
  // The message parts (after "]-") of LogHistory.
  std::vector<std::string> LogMessages();
  bool WaitForLogMessage(const std::string& message, int seconds = 30, size_t occurrences = 1);

  // A message box (#32770) of the process, its text, and OK.
  HWND WaitForMessageBox(int seconds = 30);
  std::string MessageBoxText(HWND box);
  void PressOk(HWND box);

  // Real input through the X server.
  bool XRun(const std::string& xdotoolArguments);
  bool ClickAt(int x, int y, int button = 1);
  // Clicks the middle of the control and waits until it has the focus.
  bool ClickControl(HWND control, int button = 1);
  bool WaitForFocus(HWND control, int seconds = 20);
  bool Key(const std::string& keys);
  void Screenshot(const std::string& name);

 private:
  void WatchLog();
  void StopWatching();
  void CloseProcess();

  std::string name_;
  std::string folder_;
  PROCESS_INFORMATION process_ = {};
  std::thread watcher_;
  std::mutex logMutex_;
  std::vector<std::string> logHistory_;
  std::vector<std::string> lastSnapshot_;
  bool stopWatching_ = false;
};

// Waits for a condition, polling, with a generous deadline.
template <typename Predicate>
bool WaitUntil(Predicate predicate, int seconds = 30) {
  DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  for (;;) {
    if (predicate()) return true;
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) return false;
    Sleep(10);
  }
}
