// MainWindowView: the ReplyView through which the reply dispatcher changes
// MainWindow (balance, numbers, SMS rows, the project list, the log, 时钟1).
//
// Replies come in drains of the network event queue, and a burst of pushed
// SMS is thousands of rows and log lines in one drain. Repainting after each
// would cost a frame each, so over a drain the log's redraw is off and the
// SMS list's count waits; both are shown once at the end of the drain, and
// before any information box a reaction shows, so the box sees the windows
// drawn.
//
// The view belongs to MainWindow's state (ui/main_window_state.h), which
// hands it to each drain. The window may end while a drain is under way (in
// the message loop of a box a reaction shows): the state is then freed and
// detaches the view, which the drain still holds and which from then on does
// nothing and answers as an empty window.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "protocol/reply_view.h"

struct MainWindowState;

class MainWindowView final : public ReplyView {
 public:
  explicit MainWindowView(MainWindowState& state) : state_(&state) {}

  int NumberCount() override;
  std::string NumberAt(int index) override;
  void ClearNumbers() override;
  void AppendNumber(const std::string& number) override;
  void AppendSmsRow(const std::string& pid, const std::string& number, const std::string& text) override;
  void RefillProjects(const std::vector<std::string>& items) override;
  void SetBalance(const std::string& money) override;
  void ShowMainWindow() override;
  void HideLoginWindow() override;
  void InformationBox(const std::string& text, bool ownedByLogin) override;
  void AppendLog(const std::string& message) override;
  void SetTimerPeriod(int milliseconds) override;
  void ShowAnswer(const std::string& msg) override;
  void ShowConnectionState(bool connected) override;
  // The library refused to start the connection while none is up.
  void ShowStartRefused();

  // Around every drain of the network events; drains nest when a reaction's
  // message box pumps messages, and only the outermost end shows the changes
  // (and repaints the log only when the drain performed something).
  void BeginDrain();
  void EndDrain(bool performed);

  // The state is gone: nothing of the window is reached any more.
  void Detach() { state_ = nullptr; }

 private:
  HWND Control(int id) const;
  bool LoginWindowsSpeak() const;
  // The log's repaint and the login windows' status lines wait until
  // ShowChanges.
  void HoldChanges();
  void ShowChanges(bool logChanged);

  MainWindowState* state_;
  int drainDepth_ = 0;
  bool logSuspended_ = false;
};

// Timer id of 时钟1.
inline constexpr unsigned kClock1TimerId = 1;
// Makes the rest of MainWindow once LoginWindow has painted.
inline constexpr unsigned kCompletionTimerId = 2;
