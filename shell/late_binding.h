// Late binding of the outside libraries (the pack socket library, the skin
// engine) and of the system libraries that start-up does not need
// (comctl32, crypt32): a library is loaded at the first call of any of its
// functions, and each function is looked up by its exported name at its own
// first call. A library that cannot be loaded, or lacks the function, ends
// the program at that call with a fatal error box and exit code -1.
#pragma once

#include <string>

// Never returns null: on failure it shows the box and ends the program.
void* BindLibraryFunction(const char* library, const char* function);

// The same for a library of the system: loaded from the system directory
// only, never from the program's folder or the current directory.
void* BindSystemFunction(const char* library, const char* function);

// Typed, for a function whose declaration is at hand:
//   static auto* protect = BindSystem<decltype(CryptProtectData)>("crypt32.dll", "CryptProtectData");
template <typename Function>
Function* BindSystem(const char* library, const char* function) {
  return reinterpret_cast<Function*>(BindSystemFunction(library, function));
}

// The fatal end for an outside library that is missing or incomplete; every
// late binder ends this way. Such a library is found out at its first call,
// which may come long after Start has set the network worker running, so:
//  1. the network events are stopped on the program's side first (queued
//     ones dropped, later ones refused), without calling the library, whose
//     missing function may be Stop itself; nothing then runs behind the box;
//  2. one error box, task-modal;
//  3. the end-of-program release;
//  4. the process ends at once with exit code -1, as TerminateProcess ends
//     it: no static destructor and no library code runs while a worker
//     thread may still be queueing events.
// A second fatal error while the first is being handled (from inside the
// box's message loop, or from the release) shows no second box: the process
// ends there with exit code -1.
[[noreturn]] void FatalLibraryError(const std::string& text);
