// Late binding of the outside libraries (the pack socket library, the skin
// engine): a library is loaded at the first call of any of its functions, and
// each function is looked up by its exported name at its own first call. A
// library that cannot be loaded, or lacks the function, ends the program at
// that call with a fatal error box and exit code -1.
#pragma once

// Never returns null: on failure it shows the box and ends the program.
void* BindLibraryFunction(const char* library, const char* function);
