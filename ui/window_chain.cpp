// The program's chain, made on first use: controls are chained from the
// first window on, and nothing chains before main.
#include "ui/window_chain.h"

WindowChain& ProgramChain() {
  static WindowChain chain("MosunChainLink");
  return chain;
}

bool ChainWindowProc(HWND window, ChainedProc proc, void* data, void (*release)(void*)) {
  return ProgramChain().Chain(window, proc, data, release);
}

void UnchainWindowProc(HWND window) { ProgramChain().Unchain(window); }

size_t ChainLinkCount() { return ProgramChain().LinkCount(); }
