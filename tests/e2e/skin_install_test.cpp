// Installing the skin engine at start-up, end to end: SkinH_EL.dll written
// beside the program from its resources on a first start, hidden; left as it
// is on later starts; and a foreign file of that name kept, which then ends
// the program with the fatal library error.
//
// Wine keeps the hidden attribute in the file's user.DOSATTRIB extended
// attribute: on a file system without extended attributes it is lost, and
// these tests say so rather than pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include "tests/e2e/support/environment.h"
#include "tests/e2e/support/session.h"
#include "ui/control_ids.h"

namespace {

struct FileState {
  std::string bytes;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  FILETIME written = {};
};

FileState StateOf(const std::string& path) {
  FileState state;
  state.bytes = ReadWhole(path);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    state.attributes = data.dwFileAttributes;
    state.written = data.ftLastWriteTime;
  }
  return state;
}

// Fails the test unless the folder's file system keeps the hidden attribute.
void RequireHiddenAttributeKept(const std::string& folder) {
  std::string probe = folder + "\\attribute-probe";
  ASSERT_TRUE(WriteWhole(probe, "x"));
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
  DWORD attributes = GetFileAttributesA(probe.c_str());
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(probe.c_str());
  ASSERT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u)
      << "the file system of " << folder
      << " does not keep Wine's user.DOSATTRIB extended attribute, so no hidden attribute can be checked here";
}

void CloseClient(Session& s) {
  HWND main = s.client.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  SendToClient(s.client.Control(main, MainControl::图形按钮1), BM_CLICK, 0, 0, "a click");
  EXPECT_EQ(s.client.WaitForExit(), 0);
}

TEST(SkinInstall, AFirstStartWritesTheEngineHiddenAndASecondLeavesIt) {
  Session s("skinfirst", NextTestAddress());
  std::string engine = s.client.Folder() + "\\SkinH_EL.dll";
  RequireHiddenAttributeKept(s.client.Folder());
  ASSERT_TRUE(s.Connected());
  ASSERT_NE(s.client.WaitForWindow(kLoginWindowClass), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return GetFileAttributesA(engine.c_str()) & FILE_ATTRIBUTE_HIDDEN; }));
  FileState first = StateOf(engine);
  EXPECT_EQ(first.bytes, ReadWhole(BesideTest("SkinH_EL.dll")));
  EXPECT_NE(first.attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(first.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), 0u);
  CloseClient(s);

  ASSERT_TRUE(s.client.StartAgain());
  ASSERT_TRUE(s.Connected());
  ASSERT_NE(s.client.WaitForWindow(kLoginWindowClass), nullptr);
  CloseClient(s);
  FileState second = StateOf(engine);
  EXPECT_EQ(second.bytes, first.bytes);
  EXPECT_EQ(second.attributes, first.attributes);
  EXPECT_EQ(CompareFileTime(&second.written, &first.written), 0);
}

TEST(SkinInstall, AForeignFileOfThatNameIsKeptAndEndsWithTheFatalBox) {
  std::string address = NextTestAddress();
  ScriptedServer server(address);
  ClientProcess client("skinforeign");
  ClientOptions options;
  options.serverAddress = address;
  ASSERT_TRUE(client.Prepare(options));
  std::string engine = client.Folder() + "\\SkinH_EL.dll";
  const std::string foreign = "not an engine, but ours to keep";
  ASSERT_TRUE(WriteWhole(engine, foreign));
  ASSERT_TRUE(client.Launch());
  HWND box = client.WaitForMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(client.MessageBoxText(box).find("SkinH_EL.dll"), std::string::npos) << client.MessageBoxText(box);
  client.PressOk(box);
  EXPECT_EQ(client.WaitForExit(), static_cast<long>(0xFFFFFFFF));
  EXPECT_EQ(ReadWhole(engine), foreign);
  EXPECT_EQ(GetFileAttributesA(engine.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

}  // namespace
