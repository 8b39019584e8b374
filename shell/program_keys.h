// The program's keys, one routine for every message loop: Esc, Tab and
// Shift+Tab, and the characters a window takes before its controls see them
// (the log's "c"), for each window of the program. The main loop (shell/
// main.cpp) and the wait of a reconnection tick (net/wait_pumping.h), which
// the entry routine hands this routine to, both ask it before translating a
// message.
#pragma once

#include <windows.h>

// True when a window of the program took the key; the message then goes no
// further.
bool TranslateProgramKeys(const MSG& message);
