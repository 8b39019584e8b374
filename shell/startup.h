// The start-up sequence, run by MainWindow's creation.
#pragma once

#include <windows.h>

void RunStartUpSequence(HWND mainWindow);
