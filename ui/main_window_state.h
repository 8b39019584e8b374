// What MainWindow holds while it exists: its handle, the fonts and brushes of
// its controls, the rows of 超级列表框1 with its extras (the copied code, the
// arrival flash, the tips) and the period of 时钟1. Made when the
// window is created and freed with it; used on the window thread only.
#pragma once

#include <windows.h>

#include "ui/sms_list.h"
#include "ui/sms_list_extras.h"
#include "ui/window_table.h"

struct MainWindowState {
  HWND window = nullptr;
  ControlResources resources;
  SmsList sms;
  SmsListExtras smsExtras;  // after sms, which it reads: it goes first
  int timerPeriod = 0;  // 时钟1; 0 = stopped
  bool complete = false;  // every control made (see CompleteMainWindow)
};

// MainWindow's state while the window exists, else null.
MainWindowState* MainState();
