// The program's folder and a path's folder, read by characters of the code
// page: paths whose characters end in the byte of the backslash, and a
// module deeper than 260 characters.
#include "env/program_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "protocol/gbk.h"
#include "tests/windows/support/program_copy.h"

namespace {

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

}  // namespace
