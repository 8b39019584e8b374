// Program-wide state: the one connection, the user id (protocol/dispatch.h)
// and the connection flag. Used on the window thread only.
#pragma once

// 1 from the connect event, 0 from the close event; read by the reconnection timer.
extern int g_connected;
