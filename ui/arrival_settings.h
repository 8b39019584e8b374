// What the program does when SMS arrive, from section "sms" of the settings
// file (shell/settings_file.h): "popup", "sound" and "autocopy", each "0" or
// "1". Anything else, the key missing included, means the default. Read once
// at start-up; the program never writes them.
#pragma once

#include <string>

struct ArrivalSettings {
  bool popup = true;      // the arrival popup (ui/arrival_popup.h)
  bool sound = true;      // one short sound per arrival, at most one a second
  bool autocopy = false;  // the newest code of each batch straight to the clipboard
};

ArrivalSettings ReadArrivalSettings(const std::string& settingsFile);
