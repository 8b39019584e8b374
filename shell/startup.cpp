// The start-up sequence, in its fixed order. The results of Create and
// BindEvents are not looked at: a client whose Create failed refuses every
// later operation (PackClient never reaches the library without a client).
#include "shell/startup.h"

#include <string>

#include "env/network_library.h"
#include "env/program_files.h"
#include "env/skin.h"
#include "net/connection.h"
#include "net/pack_client.h"
#include "net/reconnection.h"
#include "protocol/requests.h"
#include "shell/program_state.h"
#include "ui/login_settings.h"
#include "ui/login_window.h"
#include "ui/main_window_state.h"

namespace {

// Every request goes out as one pack through the one client.
bool SendThroughClient(std::string_view bytes) { return g_client && g_client->Send(bytes); }

// The reconnection timer logs in with the account of the settings file.
StoredAccount ReadStoredAccount() {
  LoginSettings settings = ReadLoginSettings();
  return {settings.username, settings.password};
}

HWND g_mainWindow = nullptr;

// A refused start leaves no connection event to come: while MainWindow is
// hidden the login windows say at once that the server cannot be reached.
void SayStartRefused() {
  if (MainWindowState* state = MainWindowStateOf(g_mainWindow)) state->view->ShowStartRefused();
}

}  // namespace

void RunStartUpSequence(HWND mainWindow) {
  g_mainWindow = mainWindow;
  SetStartRefusedReaction(&SayStartRefused);
  // 1. Returns only when the library is good; otherwise the program has ended.
  CheckNetworkLibrary(ProgramDirectory() + "\\HPSocket4C-SSL.dll");
  // 2.-3. The library objects and the four event reactions.
  g_client->Create();
  BindNetworkEvents(*g_client);
  // 4.-5. Buffer pools.
  g_client->SetFreeBufferPoolSize(10);
  g_client->SetFreeBufferPoolHold(30);
  // 6. The asynchronous connection.
  ConnectServer();
  // 7. At once, without waiting for the connect event. The connection is
  // normally not up yet and the library refuses it; the first connection
  // then sends it, so that 组合框1 is filled by the time the user logs in.
  SetRequestSender(&SendThroughClient);
  SetStoredAccountReader(&ReadStoredAccount);
  if (!RequestProjectList()) SendProjectListAtFirstConnection();
  // 8. The only window the user sees.
  LoadLoginWindow(mainWindow);
  // 9. MainWindow (still inside its creation) and LoginWindow exist: the
  // engine finds and skins them, and every window made later.
  ApplySkin(30);
}
