// Late binders for the pack socket library: one small function per entry,
// generated from the list in the header.
#include "net/hp_library.h"

#include "shell/late_binding.h"

namespace {

constexpr char kLibraryFile[] = "HPSocket4C-SSL.dll";

HpLibrary g_table = LateBoundHpLibrary();

#define MOSUN_HP_BINDER(R, N, P, A)                                                  \
  R HPCALL Bind_##N P {                                                              \
    g_table.N = reinterpret_cast<R(HPCALL*) P>(BindLibraryFunction(kLibraryFile, #N)); \
    return g_table.N A;                                                              \
  }
MOSUN_HP_FUNCTIONS(MOSUN_HP_BINDER)
#undef MOSUN_HP_BINDER

}  // namespace

HpLibrary& Hp() { return g_table; }

HpLibrary LateBoundHpLibrary() {
  HpLibrary table;
#define MOSUN_HP_INIT(R, N, P, A) table.N = &Bind_##N;
  MOSUN_HP_FUNCTIONS(MOSUN_HP_INIT)
#undef MOSUN_HP_INIT
  return table;
}
