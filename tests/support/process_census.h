// What the running process holds, counted from the outside view the system
// keeps of it: its handles and its threads. For tests that show a long run
// releases what each cycle takes.
//
// Under Wine GetProcessHandleCount is a stub that answers 0, so handles are
// counted in the system's handle table (NtQuerySystemInformation with
// SystemHandleInformation), filtered by this process's id; threads in a
// Toolhelp snapshot. Both answer -1 when the system refuses the query.
#pragma once

int CountOwnHandles();
int CountOwnThreads();
