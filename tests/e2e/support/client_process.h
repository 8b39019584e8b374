// The real mosun.exe under test: started from a fresh copy of dist/ in a
// temporary folder with its own settings file, driven through its window tree
// (windows by class name, controls by ID) and real input at the X level.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

// The log mirror file the test settings name, in the client's folder.
inline constexpr char kLogMirrorFile[] = "activity.log";

struct ClientOptions {
  std::string serverAddress = "127.0.0.1";
  bool withNetworkLibrary = true;
  // The folder whose files make the fresh copy (an unpacked release); empty: dist/.
  std::string programFolder;
  // When set, the copy of the network library lacks this exported function:
  // its name in the export table is changed, so that looking it up fails.
  std::string missingFunction;
  // Extra lines for user配置.ini (GBK), after the [server] and [diagnostics] sections.
  std::string extraSettings;
};

class ClientProcess {
 public:
  explicit ClientProcess(const std::string& testName);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool Start(const ClientOptions& options);
  const std::string& Folder() const { return folder_; }

  // Waits for the process to end; returns its exit code, or -2 on time-out.
  long WaitForExit(int seconds = 30);
  bool Running();

  // A top-level window of the process with the class name, or null; all of them.
  HWND FindWindowOfClass(const char* className);
  std::vector<HWND> WindowsOfClass(const char* className);
  HWND WaitForWindow(const char* className, int seconds = 30);
  HWND Control(HWND window, int id);

  // Texts read with the W messages and converted to GBK.
  std::string Text(HWND window);
  std::vector<std::string> ListBoxItems(HWND listBox);

  // Every activity-log line since the start, oldest first, read from the
  // program's own mirror of its log (the settings always turn it on): the
  // list box holds three lines at most, and lines added and emptied within
  // one drain never show there.
  std::vector<std::string> LogHistory();
  // The message parts (after "]-") of LogHistory.
  std::vector<std::string> LogMessages();
  bool WaitForLogMessage(const std::string& message, int seconds = 30, size_t occurrences = 1);

  // A message box (#32770) of the process, its text, and OK.
  HWND WaitForMessageBox(int seconds = 30);
  int MessageBoxCount();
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
  void ReadNewLogLines();  // with logMutex_ held

  std::string name_;
  std::string folder_;
  PROCESS_INFORMATION process_ = {};
  std::mutex logMutex_;
  std::vector<std::string> logHistory_;
  long long logOffset_ = 0;
  std::string partialLine_;  // read before its CR LF was written
};

// Waits until no TCP connection to address:port is open on this machine any
// more: the client has closed its end. The pack socket library reads and
// reports everything that arrived before it closes its socket, so by then
// every receive event has been posted to the program's window.
bool WaitForConnectionsTo(const std::string& address, int port, int seconds = 30);

// Sends a message to a window of the client, as SendMessageW does, and waits
// for the answer at most `seconds`. A client that stops answering (hung, or
// gone while its windows still stand) fails the test naming the message,
// instead of holding the test until ctest's time-out. Returns the answer, or
// 0 when there is none.
LRESULT SendToClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* name, int seconds = 20);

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
