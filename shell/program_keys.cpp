#include "shell/program_keys.h"

#include "ui/log_window.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/register_window.h"

bool TranslateProgramKeys(const MSG& message) {
  // The log window first: MainWindow owns it, and its Esc is its own.
  return LogWindowTranslateKey(message) || MainWindowTranslateKey(message) || LoginWindowTranslateKey(message) ||
         RegisterWindowTranslateKey(message);
}
