// The program's folder and a path's folder, read by characters of the code
// page: paths whose characters end in the byte of the backslash, a module
// deeper than 260 characters, and the skin engine written beside a program
// named 淺.exe (a copy of this program, run as a child).
#include "env/program_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "env/skin.h"
#include "protocol/gbk.h"
#include "tests/windows/support/program_copy.h"

namespace {

constexpr char kInstallChild[] = "--install-child";
constexpr char kInstallRecord[] = "installed.txt";

std::string g_attributesCall;
BOOL WINAPI RecordAttributes(const char* path, DWORD attributes) {
  g_attributesCall = std::string(path) + "|" + std::to_string(attributes);
  return TRUE;
}

// A copy started with kInstallChild installs the engine beside itself with
// the attribute call recorded, and writes into its working folder the
// program's directory and that call ("path|attributes", empty when none).
const bool kChildModeChecked = [] {
  if (std::string(GetCommandLineA()).find(kInstallChild) != std::string::npos) {
    SetSkinEngineAttributeSetter(&RecordAttributes);
    InstallSkinEngine();
    WriteWholeFile(kInstallRecord, ProgramDirectory() + "\n" + g_attributesCall);
    ExitProcess(0);
  }
  return true;
}();

TEST(DirectoryOf, CutsAtTheLastSeparatorThatIsACharacter) {
  struct Case {
    const char* path;
    const char* directory;
  };
  const Case cases[] = {
      {"C:\\dist\\mosun.exe", "C:\\dist"},
      {"C:\\墨隼\\mosun.exe", "C:\\墨隼"},
      {"C:\\淺\\mosun.exe", "C:\\淺"},  // 淺 ends in the byte 0x5C
      {"C:\\tools\\淺.exe", "C:\\tools"},
      {"C:\\tools\\淺淺", "C:\\tools"},
      {"C:\\淺\\淺\\淺.exe", "C:\\淺\\淺"},
      {"C:\\乗\\a", "C:\\乗"},  // 乗 ends in 0x5C too
      {"\\\\server\\share\\mosun.exe", "\\\\server\\share"},
      {"C:/dist/mosun.exe", "C:/dist"},
      {"C:\\dist/sub\\mosun.exe", "C:\\dist/sub"},
      {"C:\\mosun.exe", "C:"},
      {"C:\\dist\\", "C:\\dist"},
      {"\\mosun.exe", ""},
      {"mosun.exe", ""},
      {"淺", ""},
      {"", ""},
      {"C:\\a\\\x81", "C:\\a"},  // a lead byte at the end stands alone
      {"C:\\a\x81\\b", "C:"},  // a lead byte takes the backslash after it
  };
  ASSERT_EQ(std::string("淺").back(), '\\');
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

// This program's own folder: the build's output folder, where the engine lies.
TEST(ProgramDirectory, IsTheFolderOfThisProgram) {
  char self[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string path(self, length);
  EXPECT_EQ(ProgramDirectory() + "\\", path.substr(0, path.rfind('\\') + 1));
  EXPECT_TRUE(FoundByName(ProgramDirectory() + "\\SkinH_EL.dll"));
}

std::string Ansi(const std::wstring& text) {
  std::string bytes(text.size() * 2, '\0');
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

std::wstring Wide(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                   static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// A module loaded from a folder deeper than 260 characters gives its whole
// folder. Its folders are made of 淺, after as many letters as put a 淺 at
// byte 259 of the module's path: a first buffer of MAX_PATH bytes has room
// for that character's first byte only, and the system's answer then stops
// one byte short of the buffer's end.
TEST(ModuleDirectory, IsWholeForAFolderDeeperThanTwoHundredSixtyCharacters) {
  TempFolder folder;
  const std::wstring part(60, L'\u6dfa');
  std::wstring folders;
  for (int letters = 0;; ++letters) {
    ASSERT_LT(letters, 4);
    folders = L"\\" + std::wstring(static_cast<size_t>(letters), L'a') + part + L"\\" + part + L"\\" + part +
              L"\\" + part;
    const std::string path = folder.Path() + Ansi(folders);
    const auto* p = reinterpret_cast<const unsigned char*>(path.data());
    const auto* end = p + path.size();
    size_t at = 0;
    while (at < MAX_PATH - 1) at += GbkCharLength(p + at, end);
    if (at == MAX_PATH - 1 && GbkCharLength(p + at, end) == 2) break;
  }
  // The prefix lets the folders be made past 260 characters; the system
  // names the module without it.
  const std::wstring deep = L"\\\\?\\" + Wide(folder.Path()) + folders;
  for (size_t slash = deep.find(L'\\', 4 + folder.Path().size()); slash != std::wstring::npos;
       slash = deep.find(L'\\', slash + 1)) {
    CreateDirectoryW(deep.substr(0, slash).c_str(), nullptr);
  }
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
  const std::wstring copy = deep + L"\\\u6dfa.dll";
  ASSERT_TRUE(CopyFileW(Wide(ProgramDirectory() + "\\version_none.dll").c_str(), copy.c_str(), FALSE))
      << GetLastError();
  HMODULE module = LoadLibraryW(copy.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  const std::string expected = folder.Path() + Ansi(folders);
  ASSERT_GT(expected.size(), 2u * MAX_PATH);
  EXPECT_EQ(ModuleDirectory(module), expected);
  FreeLibrary(module);
  DeleteFileW(copy.c_str());
  for (std::wstring inner = deep; inner.size() > 4 + folder.Path().size(); inner.resize(inner.rfind(L'\\'))) {
    RemoveDirectoryW(inner.c_str());
  }
}

// The engine is written beside a program named 淺.exe in a folder named with
// 淺, and marked hidden alone; a second start finds it and marks nothing.
TEST(InstallSkinEngine, WritesBesideAProgramWhoseNameEndsInTheBackslashByte) {
  TempFolder folder;
  const std::string programFolder = folder.File("程序淺");
  ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), nullptr));
  const std::string program = programFolder + "\\淺.exe";
  ASSERT_TRUE(CopyThisProgram(program));
  const std::string engine = programFolder + "\\SkinH_EL.dll";

  ASSERT_EQ(RunProgram(program, kInstallChild, folder.Path()), 0u);
  EXPECT_EQ(ReadWholeFile(folder.File(kInstallRecord)), programFolder + "\n" + engine + "|2");
  const std::string built = ReadWholeFile(ProgramDirectory() + "\\SkinH_EL.dll");
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(ReadWholeFile(engine), built);

  ASSERT_EQ(RunProgram(program, kInstallChild, folder.Path()), 0u);
  EXPECT_EQ(ReadWholeFile(folder.File(kInstallRecord)), programFolder + "\n");
}

}  // namespace
