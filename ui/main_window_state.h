// What MainWindow holds while it exists: its handle, the fonts and brushes of
// its controls, the rows of 超级列表框1 with its extras (the copied code, the
// arrival flash, the tips), what arrivals show (the popup, the sound), the
// period of 时钟1 and the view replies act through. Made when the window is created and freed with it, at
// WM_NCDESTROY; the window keeps it in its own extra bytes, so it is reached
// from the window's handle and from nowhere else. Used on the window thread
// only.
#pragma once

#include <windows.h>

#include <memory>

#include "common/owners.h"
#include "ui/arrival_popup.h"
#include "ui/main_window_view.h"
#include "ui/sms_list.h"
#include "ui/sms_list_extras.h"
#include "ui/window_table.h"

struct MainWindowState {
  explicit MainWindowState(HWND mainWindow) : window(mainWindow) {}
  // The view outlives the state when a drain is under way at WM_NCDESTROY
  // (the window may end inside a message box a reaction shows): from here
  // on it acts on nothing.
  ~MainWindowState() { view->Detach(); }
  MainWindowState(const MainWindowState&) = delete;
  MainWindowState& operator=(const MainWindowState&) = delete;

  HWND window = nullptr;
  ControlResources resources;
  SmsList sms;
  SmsListExtras smsExtras;  // after sms, which it reads: it goes first
  Arrivals arrivals;        // the same
  int timerPeriod = 0;  // 时钟1; 0 = stopped
  UniqueWindow logTip;  // on 列表框_输出 (ui/log_window.h)
  bool complete = false;  // every control made (see CompleteMainWindow)
  bool closing = false;   // from WM_DESTROY on: nothing more is made
  size_t nextRow = 0;     // of the control table, while not complete
  // Shared with the drain under way, which holds it until its end.
  std::shared_ptr<MainWindowView> view = std::make_shared<MainWindowView>(*this);
};

// Makes the controls of MainWindow not made yet, all of them now: whatever
// writes to a control other than the log, or shows the window, asks first.
// Nothing once the window is being destroyed.
void CompleteMainWindow(MainWindowState& state);

// The state of a MainWindow, or null for any other window and once the
// window's WM_NCDESTROY has begun.
MainWindowState* MainWindowStateOf(HWND window);
