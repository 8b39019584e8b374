#include "shell/program_state.h"

#include <windows.h>

#include "net/pack_client.h"
#include "protocol/dispatch.h"

int g_connected = 0;
std::unique_ptr<PackClient> g_client;

namespace {

int g_openWindows = 0;

}  // namespace

void ReleaseProgramState() {
  g_client.reset();
  g_uid.clear();
  g_uid.shrink_to_fit();
}

void ProgramWindowOpened() { ++g_openWindows; }

void ProgramWindowClosed() {
  if (--g_openWindows <= 0) PostQuitMessage(0);
}
