// The network library check at start-up, end to end. Every start copies its
// library into the prefix's system directory, so these tests run alone
// (RUN_SERIAL: no other test starts a client meanwhile) and put the system
// directory's file back as they found it.
#include <gtest/gtest.h>

#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

constexpr char kMissingText[] = "错误！DLL核心文件目录不存在！";
constexpr char kVersionText[] = "错误！DLL核心文件版本错误！当前版本：3.5.2";

// Keeps the system directory's HPSocket4C-SSL.dll (file, directory or
// nothing) and restores it when the test ends.
class SystemLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = SystemDirectoryFile("HPSocket4C-SSL.dll");
    RemoveDirectoryA(path_.c_str());
    saved_ = ReadWhole(path_);
  }
  void TearDown() override {
    RemoveDirectoryA(path_.c_str());
    DeleteFileA(path_.c_str());
    if (saved_ != "<none>") WriteWhole(path_, saved_);
  }
  std::string path_;
  std::string saved_;
};

// A scripted server and a client not yet started, pointed at it.
struct Start {
  Start(const std::string& name, const std::string& address) : server(address), client(name) {
    options.serverAddress = address;
  }
  ScriptedServer server;
  ClientProcess client;
  ClientOptions options;
};

// A start whose check fails: one box, captioned "错误" with the stop icon and
// no owner, and nothing else; OK ends the program with exit code 0; the
// server never sees a connection and the system directory is left alone.
void ExpectRefusedStart(Start& run, const char* text, const std::string& systemFile, const std::string& saved) {
  HWND box = run.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(run.client.MessageBoxText(box), text);
  EXPECT_EQ(run.client.Text(box), "错误");
  EXPECT_TRUE(BoxHasIcon(box));
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  EXPECT_EQ(run.client.FindWindowOfClass(kLoginWindowClass), nullptr);
  HWND main = run.client.FindWindowOfClass(kMainWindowClass);
  EXPECT_FALSE(main && IsWindowVisible(main));
  // Nor does MainWindow make more than its log for a program that is ending,
  // however long the box has been open.
  EXPECT_EQ(main ? GetDlgItem(main, MainControl::组合框1) : nullptr, nullptr);
  run.client.PressOk(box);
  EXPECT_EQ(run.client.WaitForExit(), 0);
  EXPECT_EQ(run.server.ConnectionCount(), 0);
  EXPECT_EQ(ReadWhole(systemFile), saved);
}

TEST_F(SystemLibrary, NoLibraryShowsOnlyThePresenceBox) {
  Start run("nolib", NextTestAddress());
  run.options.withNetworkLibrary = false;
  ASSERT_TRUE(run.client.Start(run.options));
  ExpectRefusedStart(run, kMissingText, path_, saved_);
}

TEST_F(SystemLibrary, ADirectoryOfThatNameGetsTheVersionBox) {
  Start run("libdir", NextTestAddress());
  run.options.withNetworkLibrary = false;
  ASSERT_TRUE(run.client.Prepare(run.options));
  ASSERT_TRUE(CreateDirectoryA((run.client.Folder() + "\\HPSocket4C-SSL.dll").c_str(), nullptr));
  ASSERT_TRUE(run.client.Launch());
  ExpectRefusedStart(run, kVersionText, path_, saved_);
}

TEST_F(SystemLibrary, AWrongVersionGetsTheVersionBoxNamingThreeFiveTwo) {
  for (const char* fixture : {"version_four_parts.dll", "version_commas.dll", "version_none.dll"}) {
    SCOPED_TRACE(fixture);
    Start run(std::string("wrongversion-") + fixture, NextTestAddress());
    run.options.networkLibrary = BesideTest(fixture);
    ASSERT_TRUE(run.client.Start(run.options));
    ExpectRefusedStart(run, kVersionText, path_, saved_);
  }
}

TEST_F(SystemLibrary, AGoodLibraryReplacesAnOlderCopyInTheSystemDirectory) {
  std::string older = ReadWhole(BesideTest("version_four_parts.dll"));
  ASSERT_TRUE(WriteWhole(path_, older));
  Session s("copy", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  ASSERT_NE(s.client.WaitForWindow(kLoginWindowClass), nullptr);
  std::string library = ReadWhole(s.client.Folder() + "\\HPSocket4C-SSL.dll");
  EXPECT_EQ(ReadWhole(path_), library);
  EXPECT_NE(library, older);
}

TEST_F(SystemLibrary, AFailedCopyLetsStartUpGoOnWithoutAMessage) {
  // As root every file can be written: a directory of that name stops the copy.
  DeleteFileA(path_.c_str());
  ASSERT_TRUE(CreateDirectoryA(path_.c_str(), nullptr));
  Session s("copyfails", NextTestAddress());
  ASSERT_TRUE(s.Connected());
  HWND login = s.client.WaitForWindow(kLoginWindowClass);
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(login) != FALSE; }));
  EXPECT_EQ(s.client.FindWindowOfClass("#32770"), nullptr);
  EXPECT_NE(GetFileAttributesA(path_.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(SystemLibrary, ALibraryLackingAFunctionEndsWithTheFatalBoxAndMinusOne) {
  // The right version ("3.5.2" between spaces), but none of the functions.
  Start run("nofunction", NextTestAddress());
  run.options.networkLibrary = BesideTest("version_padded.dll");
  ASSERT_TRUE(run.client.Start(run.options));
  HWND box = run.client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(run.client.MessageBoxText(box).find("HPSocket4C-SSL.dll"), std::string::npos);
  run.client.PressOk(box);
  EXPECT_EQ(run.client.WaitForExit(), static_cast<long>(0xFFFFFFFF));
  EXPECT_EQ(run.server.ConnectionCount(), 0);
}

}  // namespace
