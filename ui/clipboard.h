// The clipboard as plain text (CF_TEXT, GBK). Both routines fail quietly
// when another program holds the clipboard open.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's content with the text; false when it could not.
bool PutClipboardText(HWND owner, const std::string& text);
// The clipboard's text, or empty.
std::string ClipboardText(HWND owner);
