// The system libraries a start does without: comctl32 is loaded when
// MainWindow's list view is made, after LoginWindow is shown, and crypt32
// only when a stored password is read. Seen from outside, in the modules
// of the running client.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

bool Has(const std::vector<std::string>& modules, const char* name) {
  return std::find(modules.begin(), modules.end(), name) != modules.end();
}

std::string Listed(const std::vector<std::string>& modules) {
  std::string all;
  for (const std::string& m : modules) all += " " + m;
  return all;
}

TEST(StartUpLibraries, Crypt32IsLoadedOnlyForAStoredPasswordAndComctl32ForTheListView) {
  struct Case {
    const char* name;
    const char* settings;
    bool crypt32;
  } cases[] = {
      {"libsnopassword", "", false},
      {"libsnoaccount", "[login]\r\nusername=alice\r\n", false},
      {"libspassword", "[login]\r\nusername=alice\r\npassword=s3cret\r\n", true},
  };
  for (const Case& c : cases) {
    Session s(c.name, NextTestAddress(), c.settings);
    HWND login = s.client.WaitForWindow(kLoginWindowClass);
    ASSERT_NE(login, nullptr) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; })) << c.name;
    // MainWindow's other controls, the list view among them, come once
    // LoginWindow has painted.
    HWND main = s.client.FindWindowOfClass(kMainWindowClass);
    ASSERT_TRUE(WaitUntil([&] { return s.client.Control(main, MainControl::超级列表框1) != nullptr; })) << c.name;
    std::vector<std::string> modules = s.client.LoadedModules();
    ASSERT_TRUE(Has(modules, "mosun.exe")) << c.name << ":" << Listed(modules);
    EXPECT_TRUE(Has(modules, "comctl32.dll")) << c.name << ":" << Listed(modules);
    EXPECT_EQ(Has(modules, "crypt32.dll"), c.crypt32) << c.name << ":" << Listed(modules);
  }
}

}  // namespace
