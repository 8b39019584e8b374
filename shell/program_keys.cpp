#include "shell/program_keys.h"

#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/register_window.h"

bool TranslateProgramKeys(const MSG& message) {
  return MainWindowTranslateKey(message) || LoginWindowTranslateKey(message) || RegisterWindowTranslateKey(message);
}
