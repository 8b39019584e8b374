// The system libraries a start does without: comctl32 is loaded when
// MainWindow's list view is made, after LoginWindow is shown, and crypt32
// only when a stored password is read. Seen from outside, in the modules
// of the running client.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

// The path of the loaded module of that file name, or empty.
std::string PathOf(const std::vector<std::string>& modules, const std::string& name) {
  for (const std::string& path : modules) {
    if (path.size() >= name.size() + 1 && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
        path[path.size() - name.size() - 1] == '\\') {
      return path;
    }
  }
  return {};
}

bool Has(const std::vector<std::string>& modules, const char* name) { return !PathOf(modules, name).empty(); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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

TEST(StartUpLibraries, AComctl32OrCrypt32BesideTheProgramIsNotTheOneLoaded) {
  // Files of those names in the program's folder (here a copy of the network
  // library, which has none of their functions): the system's are bound.
  std::string address = NextTestAddress();
  ScriptedServer server(address);
  ClientProcess client("libsplanted");
  ClientOptions options;
  options.serverAddress = address;
  options.extraSettings = "[login]\r\nusername=alice\r\npassword=s3cret\r\n";
  ASSERT_TRUE(client.Prepare(options));
  for (const char* name : {"crypt32.dll", "comctl32.dll"}) {
    ASSERT_TRUE(CopyFileA((client.Folder() + "\\HPSocket4C-SSL.dll").c_str(), (client.Folder() + "\\" + name).c_str(),
                          FALSE));
  }
  ASSERT_TRUE(client.Launch());
  HWND login = client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  HWND main = client.FindWindowOfClass(kMainWindowClass);
  ASSERT_TRUE(WaitUntil([&] { return client.Control(main, MainControl::超级列表框1) != nullptr; }));
  EXPECT_EQ(client.Text(client.Control(login, LoginControl::编辑框2)), "s3cret");
  EXPECT_EQ(client.MessageBoxCount(), 0);
  std::vector<std::string> modules = client.LoadedModules();
  std::string folder = Lower(client.Folder()) + "\\";
  for (const char* name : {"crypt32.dll", "comctl32.dll"}) {
    std::string path = PathOf(modules, name);
    EXPECT_FALSE(path.empty()) << name << ":" << Listed(modules);
    EXPECT_NE(path, folder + name) << Listed(modules);
  }
}

}  // namespace
