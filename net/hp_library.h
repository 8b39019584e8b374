// The pack socket library as a table of function pointers. Every entry starts
// as a binder that loads HPSocket4C-SSL.dll, looks its function up by name,
// stores it in the table and calls it; later calls go straight through.
// Tests swap the whole table for a recording fake.
#pragma once

#include "packsocket/packsocket.h"

// One entry per exported function, from the library's own list.
#define MOSUN_HP_FUNCTIONS(X) PACKSOCKET_EXPORTS(X)

struct HpLibrary {
#define MOSUN_HP_FIELD(R, N, P, A) R(HPCALL* N) P;
  MOSUN_HP_FUNCTIONS(MOSUN_HP_FIELD)
#undef MOSUN_HP_FIELD
};

// The table every PackClient call goes through.
HpLibrary& Hp();

// The table of late binders, as it is before any call.
HpLibrary LateBoundHpLibrary();
