// Reconnection and automatic login: the tick of MainWindow's timer 时钟1.
//
// The close reaction starts the timer with a period of 5000 ms and any login
// reply stops it. Each tick starts the connection again (ConnectServer); a
// tick that finds the connection up (the connect event is performed on this
// thread, so at the earliest on the tick after the one that started it)
// leaves it one second, handling messages meanwhile, then sends the login
// request with the account stored in the settings file.
#pragma once

#include <string>

// The stored account, as the window layer reads it from the settings file
// (the password in clear).
struct StoredAccount {
  std::string username;
  std::string password;
};
using StoredAccountReader = StoredAccount (*)();
void SetStoredAccountReader(StoredAccountReader reader);

// One tick of 时钟1, on the window thread.
void ReconnectionTick();
