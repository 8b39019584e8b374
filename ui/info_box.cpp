#include "ui/info_box.h"

void ShowInformationBox(const std::string& text, HWND owner) {
  MessageBoxA(owner, text.c_str(), "信息：", MB_OK | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}
