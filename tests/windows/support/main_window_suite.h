// A test suite on MainWindow made in this process: the empty client it
// starts with, the window loaded once for the whole suite (hidden, as the
// program loads it) and destroyed after the last test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

class MainWindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static HWND main_;
};
