// The program's own window chain (common/window_chain.h): the one its
// controls put their procedures in front of the system's with. The skin
// engine keeps a chain of its own; the two never see each other's links.
//
// One chained procedure per window, on the window's own thread only.
#pragma once

#include "common/window_chain.h"

// The program's chain.
WindowChain& ProgramChain();

// Puts proc in front of the window's procedure with data (WindowChain::Chain).
bool ChainWindowProc(HWND window, ChainedProc proc, void* data = nullptr, void (*release)(void*) = nullptr);

// Makes the window's link pass every message straight on; its data is not
// released (the caller keeps it). Does nothing for a window without a link.
void UnchainWindowProc(HWND window);

// How many links the program's table holds (for the tests and benchmarks).
size_t ChainLinkCount();
