// The network library check on DLLs built for the tests with crafted version
// resources (tests/windows/version_dlls), beside this program.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "env/network_library.h"
#include "tests/windows/guarded/guarded_heap.h"

namespace {

std::string Beside(const std::string& name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1) + name;
}

std::string Fixture(const char* name) { return Beside(std::string("version_") + name + ".dll"); }

std::string LanguageName(unsigned language) {
  char name[255] = {};
  VerLanguageNameA(language, name, sizeof name);
  return name;
}

TEST(TrimVersionText, RemovesAsciiAndFullWidthSpacesAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"3.5.2", "3.5.2"},
      {"  3.5.2  ", "3.5.2"},
      {"\xA1\xA1 3.5.2\xA1\xA1", "3.5.2"},
      {"3. 5\xA1\xA1" "2", "3. 5\xA1\xA1" "2"},  // inside: kept
      {"\t3.5.2\t", "\t3.5.2\t"},                 // tabs are no spaces
      {"   ", ""},
      {"\xA1\xA1\xA1\xA1", ""},
      {"", ""},
      // The pair A1 A1 as trail and lead of two characters is no space: the
      // text is read by characters. B0 A1 is one character, A1 alone another.
      {"\xB0\xA1\xA1", "\xB0\xA1\xA1"},
      {"\xA1\xA1\xB0\xA1 ", "\xB0\xA1"},
      {"\xA1", "\xA1"},  // a lone lead byte at the end
  };
  for (const Case& c : cases) EXPECT_EQ(TrimVersionText(c.text), c.trimmed) << c.text;
}

TEST(ReadVersionInfo, ReadsTheTrimmedStringsOfTheFirstTranslation) {
  VersionInfoRecord record;
  ASSERT_TRUE(ReadVersionInfo(Fixture("padded"), record));
  EXPECT_EQ(record.FileVersion, "3.5.2");
  EXPECT_EQ(record.CompanyName, "墨隼团队");
  EXPECT_EQ(record.FileDescription, "\t网络通信库");
  EXPECT_EQ(record.InternalName, "HPSocket4C-SSL");
  EXPECT_EQ(record.LegalCopyright, "版权所有 (C) 墨隼团队");
  EXPECT_EQ(record.LanguageName, LanguageName(0x0804));
  EXPECT_FALSE(record.LanguageName.empty());
}

TEST(ReadVersionInfo, AMissingStringGivesAnEmptyFieldAndTrue) {
  VersionInfoRecord record;
  record.CompanyName = "left from before";
  ASSERT_TRUE(ReadVersionInfo(Fixture("no_company"), record));
  EXPECT_EQ(record.CompanyName, "");
  EXPECT_EQ(record.FileVersion, "3.5.2");
  EXPECT_EQ(record.FileDescription, "网络通信库");
  EXPECT_EQ(record.InternalName, "HPSocket4C-SSL");
  EXPECT_EQ(record.LegalCopyright, "版权所有 (C) 墨隼团队");
  EXPECT_EQ(record.LanguageName, LanguageName(0x0409));
}

TEST(ReadVersionInfo, AKeyOfFewerThanEightDigitsIsZeroPadded) {
  // Language 0 and code page 04B0 give the key 4B0, read as 000004B0; an
  // unpadded key would find no strings at all.
  VersionInfoRecord record;
  ASSERT_TRUE(ReadVersionInfo(Fixture("short_key"), record));
  EXPECT_EQ(record.FileVersion, "3.5.2");
  EXPECT_EQ(record.CompanyName, "墨隼团队");
  EXPECT_EQ(record.LanguageName, LanguageName(0x0000));
}

TEST(ReadVersionInfo, OnlyTheFirstTranslationIsRead) {
  // Strings under the second translation only: the first has none.
  VersionInfoRecord record{"a", "b", "c", "d", "e", "f"};
  ASSERT_TRUE(ReadVersionInfo(Fixture("second_translation"), record));
  EXPECT_EQ(record.FileVersion, "");
  EXPECT_EQ(record.CompanyName, "");
  EXPECT_EQ(record.LanguageName, LanguageName(0x0409));
}

TEST(ReadVersionInfo, AFileWithoutVersionResourceGivesFalseAndLeavesTheRecord) {
  for (std::string path : {Fixture("none"), Beside("no such file.dll"), Beside("")}) {
    VersionInfoRecord record{"a", "b", "c", "d", "e", "f"};
    EXPECT_FALSE(ReadVersionInfo(path, record)) << path;
    EXPECT_EQ(record.FileVersion, "a");
    EXPECT_EQ(record.InternalName, "b");
    EXPECT_EQ(record.CompanyName, "c");
    EXPECT_EQ(record.LegalCopyright, "d");
    EXPECT_EQ(record.FileDescription, "e");
    EXPECT_EQ(record.LanguageName, "f");
  }
}

// A copy of a fixture with one 16-bit field of one block of its version
// resource set to value (field 0: the block's length, 1: its value's, 2: its
// type), the block found by its key. The lengths come from the file, and the
// platform's reader trusts them when it converts a string into the caller's
// buffer.
std::string PatchedCopy(const char* fixture, const std::wstring& key, int field, unsigned value, const char* name,
                        int secondField = -1, unsigned secondValue = 0) {
  std::string path = Beside(name);
  CopyFileA(Fixture(fixture).c_str(), path.c_str(), FALSE);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
  if (file == INVALID_HANDLE_VALUE) return path;
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD done = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  std::string needle(reinterpret_cast<const char*>(key.c_str()), key.size() * 2);
  needle.append(2, '\0');  // the key's end: "Odd" is not "Odder"
  size_t at = bytes.find(needle);
  EXPECT_TRUE(at != std::string::npos && at >= 6) << name;
  if (at != std::string::npos && at >= 6) {
    size_t offset = at - 6 + 2 * field;
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    if (secondField >= 0) {
      offset = at - 6 + 2 * secondField;
      bytes[offset] = static_cast<char>(secondValue & 0xFF);
      bytes[offset + 1] = static_cast<char>(secondValue >> 8);
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  }
  CloseHandle(file);
  return path;
}

TEST(ReadVersionInfo, LengthsOfSixtyFourKiBInTheFileDoNoHarm) {
  struct Case {
    const wchar_t* key;
    int field;  // 0: the block's length, 1: its value's
    const char* name;
  } cases[] = {
      {L"VS_VERSION_INFO", 0, "hostile_root.dll"},
      {L"StringFileInfo", 0, "hostile_table.dll"},
      {L"FileVersion", 0, "hostile_string.dll"},
      {L"FileVersion", 1, "hostile_value.dll"},
  };
  for (const Case& c : cases) {
    std::string path = PatchedCopy("padded", c.key, c.field, 0xFFFF, c.name);
    for (int round = 0; round < 20; ++round) {
      VersionInfoRecord record;
      // Refused, or read as written: never bytes from beyond the resource.
      if (ReadVersionInfo(path, record)) {
        EXPECT_TRUE(record.FileVersion.empty() || record.FileVersion == "3.5.2") << c.name;
      }
      // Blocks around the reader's buffer: an overrun shows as a heap fault.
      std::vector<std::string> churn(64, std::string(1000, 'x'));
      EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << c.name;
    }
    DeleteFileA(path.c_str());
  }
}

// version_raw.dll's resource is 328 bytes: root (0), StringFileInfo (92),
// its table 080403A8 (128), FileVersion (152) and CompanyName (196),
// VarFileInfo (240), Odd (272, 19 bytes long) and Translation (292).
TEST(ReadVersionInfo, EveryLengthIsBoundByTheBytesHeld) {
  struct Case {
    const char* name;
    const wchar_t* key;
    int field;  // 0: the block's length, 1: its value's, 2: its type
    unsigned value;
    bool read;  // whether the file is read (as written, "3.5.2") or refused
    int secondField = -1;  // and a second field of the same block
    unsigned secondValue = 0;
    const char* fixture = "raw";
  } cases[] = {
      {"as built", L"VS_VERSION_INFO", 0, 328, true},
      // The root claims more than the resource holds: by a byte, by the
      // room the reader converts texts into, and by all 16 bits.
      {"root one past", L"VS_VERSION_INFO", 0, 329, false},
      {"root twice over", L"VS_VERSION_INFO", 0, 660, false},
      {"root 65535", L"VS_VERSION_INFO", 0, 0xFFFF, false},
      {"root ends inside a child", L"VS_VERSION_INFO", 0, 200, false},
      // version_empty_last.dll's resource (346 bytes) ends two bytes short of
      // a 4-byte boundary, so that a root two bytes longer has no child past
      // the resource: it is the resource's size that refuses it.
      {"root two past an unaligned end", L"VS_VERSION_INFO", 0, 348, false, -1, 0, "empty_last"},
      {"unaligned root as built", L"VS_VERSION_INFO", 0, 346, true, -1, 0, "empty_last"},
      {"root zero", L"VS_VERSION_INFO", 0, 0, false},
      {"root shorter than its header", L"VS_VERSION_INFO", 0, 5, false},
      {"root's value past the root", L"VS_VERSION_INFO", 1, 300, false},
      // Children that run past their parents.
      {"string table past the root", L"StringFileInfo", 0, 240, false},
      {"string block past its table", L"080403A8", 0, 113, false},
      {"string past its block", L"FileVersion", 0, 0x100, false},
      {"translation past its block", L"Translation", 0, 37, false},
      {"string table cut one byte short", L"StringFileInfo", 0, 147, false},
      // Zero and header-less lengths of children.
      {"string zero", L"FileVersion", 0, 0, false},
      {"translations zero", L"VarFileInfo", 0, 0, false},
      {"string shorter than its header", L"FileVersion", 0, 4, false},
      // Values that run past their block, or a text without its end.
      // A text's length past its block, as a length in bytes would be, is
      // read to the text's zero; past the buffer it is refused.
      {"text value past its block", L"FileVersion", 1, 7, true},
      {"text length counted in bytes", L"FileVersion", 1, 12, true},
      {"text value of 32767 characters", L"FileVersion", 1, 0x7FFF, false},
      {"text length short of its zero", L"FileVersion", 1, 5, true},
      {"text without its zero in the block", L"FileVersion", 0, 42, false, 1, 5},
      {"translation value 65535", L"Translation", 1, 0xFFFF, false},
      {"a type that is neither", L"FileVersion", 2, 2, false},
      // Odd lengths: the next block starts on the 4-byte boundary after.
      {"odd block read through", L"Odd", 0, 19, true},
      {"odd block rounded onto the next", L"Odd", 0, 21, false},
      {"odd block whose value bytes become a child", L"Odd", 1, 0, false},
  };
  for (const Case& c : cases) {
    std::string path =
        PatchedCopy(c.fixture, c.key, c.field, c.value, "version_patched.dll", c.secondField, c.secondValue);
    VersionInfoRecord record;
    record.FileVersion = "untouched";
    EXPECT_EQ(ReadVersionInfo(path, record), c.read) << c.name;
    EXPECT_EQ(record.FileVersion, c.read ? "3.5.2" : "untouched") << c.name;
    if (c.read) {
      EXPECT_EQ(record.CompanyName, "Mosun") << c.name;
    }
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << c.name;
    DeleteFileA(path.c_str());
  }
}

// Every layout a resource compiler writes is read, under guarded allocations:
// the version data in pages of their own, so that a read past the buffer
// faults and ends the program.
TEST(ReadVersionInfo, ReadsEveryLayoutTheToolsWriteWithinTheBuffer) {
  struct Case {
    std::string path;
    const char* fileVersion;
    const char* companyName;
    const char* fileDescription;
  } cases[] = {
      {Fixture("padded"), "3.5.2", "墨隼团队", "\t网络通信库"},                // windres
      {Beside("HPSocket4C-SSL.dll"), "3.5.2", "墨隼团队", "墨隼验证码平台网络通信库"},
      {Beside("mosun.exe"), "1.0.0", "墨隼团队", "墨隼验证码平台客户端"},
      {Fixture("raw"), "3.5.2", "Mosun", ""},
      {Fixture("byte_counts"), "3.5.2", "Mosun", ""},  // texts counted in bytes
      {Fixture("empty_last"), "3.5.2", "Mosun", ""},   // the last value's place past the buffer
  };
  for (const Case& c : cases) {
    GuardedAllocations guard(c.path.c_str());
    VersionInfoRecord record;
    ASSERT_TRUE(ReadVersionInfo(c.path, record)) << c.path;
    EXPECT_EQ(record.FileVersion, c.fileVersion) << c.path;
    EXPECT_EQ(record.CompanyName, c.companyName) << c.path;
    EXPECT_EQ(record.FileDescription, c.fileDescription) << c.path;
  }
}

TEST(FindNetworkLibraryFault, OnlyExactlyThreeFiveTwoPasses) {
  // A directory of the library's name passes the presence test.
  std::string directory = Beside("version_directory.dll");
  CreateDirectoryA(directory.c_str(), nullptr);
  struct Case {
    std::string path;
    NetworkLibraryFault fault;
  } cases[] = {
      {Beside("HPSocket4C-SSL.dll"), NetworkLibraryFault::None},  // our own library
      {Fixture("padded"), NetworkLibraryFault::None},
      {Fixture("no_company"), NetworkLibraryFault::None},
      {Fixture("raw"), NetworkLibraryFault::None},
      {Fixture("four_parts"), NetworkLibraryFault::WrongVersion},
      {Fixture("commas"), NetworkLibraryFault::WrongVersion},
      {Fixture("second_translation"), NetworkLibraryFault::WrongVersion},
      {Fixture("none"), NetworkLibraryFault::WrongVersion},
      {directory, NetworkLibraryFault::WrongVersion},
      {Beside("missing.dll"), NetworkLibraryFault::Missing},
  };
  for (const Case& c : cases) EXPECT_EQ(FindNetworkLibraryFault(c.path), c.fault) << c.path;
  RemoveDirectoryA(directory.c_str());
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// 2001-01-01: a write time no copy made today has.
constexpr ULONGLONG kOldTime = 126227808000000000ull;

void SetWriteTime(const std::string& path, ULONGLONG time) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file, nullptr, nullptr, &t);
  CloseHandle(file);
}

ULONGLONG WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

TEST(CopyLibraryFile, LeavesAnIdenticalFileAsItIsAndReplacesEveryOther) {
  // Longer than the comparison's 64 KiB chunk and not a multiple of it.
  std::string library(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < library.size(); ++i) library[i] = static_cast<char>(i * 31 + i / 977);
  std::string lastByteOff = library;
  lastByteOff.back() ^= 1;
  std::string firstByteOff = library;
  firstByteOff.front() ^= 1;
  std::string middleByteOff = library;
  middleByteOff[64 * 1024 + 5] ^= 1;  // in the second chunk only
  std::string longer = library + "tail";
  std::string source = Beside("copy_source.dll");
  WriteAll(source, library);
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file there
    bool replaced;
  } cases[] = {
      {"no file there", std::nullopt, true},
      {"the same bytes", library, false},
      {"one byte off at the end, same size", lastByteOff, true},
      {"one byte off at the start, same size", firstByteOff, true},
      {"one byte off past the first 64 KiB, same size", middleByteOff, true},
      {"the same bytes and more after them", longer, true},
      {"a shorter, older library", "MZ old", true},
      {"an empty file", "", true},
  };
  for (const Case& c : cases) {
    std::string destination = Beside("copy_destination.dll");
    DeleteFileA(destination.c_str());
    if (c.before) {
      WriteAll(destination, *c.before);
      SetWriteTime(destination, kOldTime);
    }
    CopyLibraryFile(source, destination);
    EXPECT_TRUE(ReadAll(destination) == library) << c.name << ": not the library's bytes";
    if (c.replaced) {
      EXPECT_NE(WriteTime(destination), kOldTime) << c.name << ": not written";
    } else {
      EXPECT_EQ(WriteTime(destination), kOldTime) << c.name << ": written again";
    }
    DeleteFileA(destination.c_str());
  }
  // A directory of that name: the copy fails, and nothing else happens.
  std::string directory = Beside("copy_directory.dll");
  CreateDirectoryA(directory.c_str(), nullptr);
  CopyLibraryFile(source, directory);
  EXPECT_EQ(GetFileAttributesA(directory.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryA(directory.c_str());
  DeleteFileA(source.c_str());
}

}  // namespace
