#include "tests/windows/support/recording_library.h"

std::vector<std::string> g_calls;
std::map<std::string, uintptr_t> g_results;

#define MOSUN_FAKE_HP(R, N, P, A) \
  R HPCALL Fake_##N P {           \
    Recorder{#N} A;               \
    return ResultOf<R>(#N);       \
  }
MOSUN_HP_FUNCTIONS(MOSUN_FAKE_HP)
#undef MOSUN_FAKE_HP

void InstallRecordingLibrary() {
#define MOSUN_USE_FAKE(R, N, P, A) Hp().N = &Fake_##N;
  MOSUN_HP_FUNCTIONS(MOSUN_USE_FAKE)
#undef MOSUN_USE_FAKE
}
