// Hands out the loopback addresses of loopback.h.
#include "tests/support/loopback.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int TestNetwork() {
  char value[16] = {};
  const DWORD length = GetEnvironmentVariableA("MOSUN_TEST_NET", value, sizeof value);
  if (length == 0 || length >= sizeof value) return 0;
  const int net = std::atoi(value);
  return net >= 1 && net <= 254 ? net : 0;
}

// The running test's place among all tests of the program, filtered-out
// ones included, so that it is the same in every process; -1 outside a test.
int TestOrdinal() {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  const testing::TestInfo* current = unit.current_test_info();
  if (!current) return -1;
  int ordinal = 0;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j, ++ordinal)
      if (suite.GetTestInfo(j) == current) return ordinal;
  }
  return -1;
}

std::string Address(int slot, int host) {
  return "127." + std::to_string(TestNetwork()) + "." + std::to_string(slot) + "." + std::to_string(host);
}

}  // namespace

std::string HandOutTestAddress(int slot) {
  static const testing::TestInfo* lastTest = nullptr;
  static int handedOut = 0;
  const testing::TestInfo* current = testing::UnitTest::GetInstance()->current_test_info();
  if (current != lastTest) {
    lastTest = current;
    handedOut = 0;
  }
  const int ordinal = TestOrdinal();
  const int host = 1 + ordinal * kAddressesPerTest + handedOut;
  if (slot < 1 || slot > 254 || ordinal < 0 || handedOut >= kAddressesPerTest || host > 254) {
    ADD_FAILURE() << "no loopback address left for this test (program slot " << slot << ", test " << ordinal
                  << ", address " << handedOut + 1 << ")";
    return "";
  }
  ++handedOut;
  return Address(slot, host);
}

std::string ProgramAddress(int slot) { return slot >= 1 && slot <= 254 ? Address(slot, 1) : ""; }
