// The real mosun.exe under test: started from a fresh copy of dist/ in a
// temporary folder with its own settings file, driven through its window tree
// (windows by class name, controls by ID) and real input at the X level.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/pump_and_capture.h"

// The log mirror file the test settings name, in the client's folder.
inline constexpr char kLogMirrorFile[] = "activity.log";

struct ClientOptions {
  std::string serverAddress = "127.0.0.1";
  bool withNetworkLibrary = true;
  // A file copied in place of the folder's HPSocket4C-SSL.dll, when not empty.
  std::string networkLibrary;
  // The folder whose files make the fresh copy (an unpacked release); empty: dist/.
  std::string programFolder;
  // When set, the copy of the network library lacks this exported function:
  // its name in the export table is changed, so that looking it up fails.
  std::string missingFunction;
  // Extra lines for user配置.ini (GBK), after the [server] and [diagnostics] sections.
  std::string extraSettings;
  // The name the copy of mosun.exe takes in the folder (GBK).
  std::string programFile = "mosun.exe";
};

class ClientProcess {
 public:
  explicit ClientProcess(const std::string& testName);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Prepare, then Launch.
  bool Start(const ClientOptions& options);
  // Fills the folder (the program's files and the settings) without starting.
  bool Prepare(const ClientOptions& options);
  // Starts mosun.exe in the prepared folder.
  bool Launch();
  // Ends the running client and starts it again in the same folder, with the
  // settings file it left behind: the next run of the same installation.
  bool StartAgain();
  const std::string& Folder() const { return folder_; }
  DWORD ProcessId() const { return process_.dwProcessId; }
  // The paths (lower case) of the modules loaded in the running client.
  std::vector<std::string> LoadedModules();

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

  std::vector<std::string> ComboItems(HWND combo);
  // 超级列表框1 and its kin, read through a buffer inside the program.
  int ListViewCount(HWND list);
  std::string ListViewText(HWND list, int row, int column);
  // The row's bounds on the screen (LVIR_BOUNDS), or an empty rectangle.
  RECT ListViewRowOnScreen(HWND list, int row);
  // The selected row, or -1.
  int ListViewSelection(HWND list);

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

  // Runs a Unix shell command line and waits until it has finished.
  bool RunShell(const std::string& command, int seconds = 20);

  // Real input through the X server.
  bool XRun(const std::string& xdotoolArguments);
  bool ClickAt(int x, int y, int button = 1);
  // Moves the pointer into the window, 10 pixels in from its top-left
  // corner. Without a window manager a window the program activates by
  // itself does not always get the X focus, and keys then go to the window
  // under the pointer: a test that types without clicking points first.
  bool PointInto(HWND window);
  // Clicks the middle of the control and waits until it has the focus.
  bool ClickControl(HWND control, int button = 1);
  bool WaitForFocus(HWND control, int seconds = 20);
  // The control of the client that has the keyboard focus, or null.
  HWND Focus(HWND anyWindowOfTheClient);
  bool Key(const std::string& keys);
  // Types ASCII text with real keys (xdotool type) where the focus is.
  bool Type(const std::string& text);
  // Opens the drop-down list with a real click and clicks its item.
  bool PickComboItem(HWND combo, int index);
  void Screenshot(const std::string& name);

 private:
  // Ends the client; false (and a failure) when it has not ended in time.
  bool Stop();
  void ReadNewLogLines();  // with logMutex_ held

  std::string name_;
  std::string folder_;
  std::string programFile_ = "mosun.exe";
  PROCESS_INFORMATION process_ = {};
  HANDLE job_ = nullptr;  // kills the client when the test program ends
  std::mutex logMutex_;
  std::vector<std::string> logHistory_;
  long long logOffset_ = 0;
  std::string partialLine_;  // read before its CR LF was written
};

// What the screen shows in the window's rectangle, as 0x00RRGGBB, top row
// first (read from the screen, so covered parts show what covers them).
inline std::vector<std::uint32_t> ScreenPixels(HWND window) { return CaptureScreen(window).data; }

// Waits until no TCP connection to address:port is open on this machine any
// more: the client has closed its end. The pack socket library reads and
// reports everything that arrived before it closes its socket, so by then
// every receive event has been posted to the program's window.
bool WaitForConnectionsTo(const std::string& address, int port, int seconds = 30);

// Starts a command of /bin/sh -c and returns without waiting for it (Wine
// cannot wait for a Unix program).
bool StartShell(const std::string& shellCommand);

// A whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Windows paths under Wine map Z: to the Unix root: the Unix form of one.
std::string UnixPath(const std::string& windowsPath);

// The clipboard as text (CF_TEXT, GBK), from this process.
std::string ClipboardText();
bool SetClipboardText(const std::string& text);

// Sends a message to a window of the client, as SendMessageW does, and waits
// for the answer at most `seconds`. A client that stops answering (hung, or
// gone while its windows still stand) fails the test naming the message,
// instead of holding the test until ctest's time-out. Returns the answer, or
// 0 when there is none.
LRESULT SendToClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* name, int seconds = 20);
