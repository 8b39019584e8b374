// MainWindow's control table: every control of the window with its place,
// size, text and settings, one row per line of the window's layout.
#pragma once

#include <span>

#include "ui/window_table.h"

std::span<const ControlSpec> MainWindowControls();
