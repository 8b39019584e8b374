#include "net/reconnection.h"

#include "net/connection.h"
#include "net/wait_pumping.h"
#include "protocol/requests.h"
#include "shell/program_state.h"

namespace {

StoredAccountReader g_readAccount = nullptr;

}  // namespace

void SetStoredAccountReader(StoredAccountReader reader) { g_readAccount = reader; }

void ReconnectionTick() {
  // Events stopped: MainWindow is being destroyed, or a fatal error is being
  // shown (a tick may arrive through the error box's message loop).
  if (NetworkEventsStopped()) return;
  ConnectServer();
  if (g_connected != 1) return;  // tested once, before the wait
  WaitPumping(1000);
  // MainWindow destroyed during the wait: the client has been destroyed with
  // it and nothing of the windows is left to act for.
  if (NetworkEventsStopped()) return;
  StoredAccount account = g_readAccount ? g_readAccount() : StoredAccount{};
  // Sent even if the connection ended during the wait: the send then fails,
  // and the close reaction has kept the timer running for the next tick.
  RequestLogin(account.username, account.password);
}
