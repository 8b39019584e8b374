// What the running process holds, counted from the outside view the system
// keeps of it: its handles and its threads. For tests that show a long run
// releases what each cycle takes.
//
// Under Wine GetProcessHandleCount is a stub that answers 0, so handles are
// counted by asking about each handle value in turn (process_census.cpp);
// threads in a Toolhelp snapshot, which answers -1 when the system refuses.
#pragma once

int CountOwnHandles();
int CountOwnThreads();
