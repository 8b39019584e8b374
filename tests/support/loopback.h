// Loopback addresses for tests, handed out so that no two tests of one run
// share one, however ctest spreads them over processes.
//
// An address is 127.K.S.B: K is this build tree's network (MOSUN_TEST_NET,
// 1 to 254; 0 without it), so the test runs of separate trees on one machine
// never meet; S is the test program's own slot (MOSUN_TEST_PROGRAM_SLOT, set
// per program by the build); B numbers the addresses of one test, from the
// test's place in its program's list of tests (the same in every process,
// whatever the filter) and a count of the addresses it asked for so far.
// Every GoogleTest case may take up to kAddressesPerTest addresses.
#pragma once

#include <string>

#ifndef MOSUN_TEST_PROGRAM_SLOT
#error "the build sets MOSUN_TEST_PROGRAM_SLOT for every test program"
#endif

constexpr int kAddressesPerTest = 4;

// The next free address of the running test for the program in `slot`;
// empty, with a test failure, when the test has used up its addresses.
std::string HandOutTestAddress(int slot);

// The next loopback address that belongs to the running test alone.
inline std::string NextTestAddress() { return HandOutTestAddress(MOSUN_TEST_PROGRAM_SLOT); }

// For a program that runs no GoogleTest cases (a benchmark): the first
// address of its own slot, which no other program's tests share; empty for a
// slot out of range.
std::string ProgramAddress(int slot);
inline std::string OwnProgramAddress() { return ProgramAddress(MOSUN_TEST_PROGRAM_SLOT); }
