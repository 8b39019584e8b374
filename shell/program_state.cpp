#include "shell/program_state.h"

int g_connected = 0;
