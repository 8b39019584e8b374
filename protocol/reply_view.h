// What the reply dispatcher may do to the windows. MainWindow implements it
// for the program; native tests implement it with a recording fake. Every
// call happens on the window thread.
#pragma once

#include <string>
#include <vector>

class ReplyView {
 public:
  virtual ~ReplyView() = default;

  // 列表框1, the phone numbers obtained.
  virtual int NumberCount() = 0;
  virtual std::string NumberAt(int index) = 0;
  virtual void ClearNumbers() = 0;
  virtual void AppendNumber(const std::string& number) = 0;

  // 超级列表框1, one row per received SMS.
  virtual void AppendSmsRow(const std::string& pid, const std::string& number, const std::string& text) = 0;

  // 组合框1: emptied, then filled with the items in order; item 0 selected
  // without running the reaction to a user's choice.
  virtual void RefillProjects(const std::vector<std::string>& items) = 0;

  // Caption of 余额.
  virtual void SetBalance(const std::string& money) = 0;

  virtual void ShowMainWindow() = 0;
  // Hides LoginWindow when it is open; does nothing otherwise.
  virtual void HideLoginWindow() = 0;

  // An information box (caption "信息：", OK only, no icon, task-modal).
  // With ownedByLogin, LoginWindow owns it when it is open.
  virtual void InformationBox(const std::string& text, bool ownedByLogin) = 0;

  // A line of the activity log.
  virtual void AppendLog(const std::string& message) = 0;

  // Period of 时钟1 in milliseconds; 0 stops it.
  virtual void SetTimerPeriod(int milliseconds) = 0;

  // The status line under the fields of the visible LoginWindow or
  // RegisterWindow, kept while MainWindow is hidden (nothing changes once it
  // is shown). A server's answer and the connection's state share the line,
  // the newer replacing the older. ShowAnswer: a "msg" as its log line
  // shows it (protocol/server_text.h: no control byte, at most 1 KiB and
  // "…"). ShowConnectionState:
  // connected (a connection state shown goes, an answer stays) or closed (the
  // server cannot be reached; the timer retries).
  virtual void ShowAnswer(const std::string& msg) = 0;
  virtual void ShowConnectionState(bool connected) = 0;
};
