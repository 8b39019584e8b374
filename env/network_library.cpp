// The network library check: presence by FindFirstFileA (so a directory of
// that name passes it and then fails the version test), the version text of
// the first translation, and the copy into the system directory, whose
// failure is not looked at.
#include "env/network_library.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/owners.h"
#include "env/program_files.h"
#include "protocol/gbk.h"

namespace {

constexpr char kRequiredVersion[] = "3.5.2";
constexpr char kLibraryName[] = "HPSocket4C-SSL.dll";
constexpr DWORD kMaxVersionInfoSize = 16u << 20;

bool IsSpaceAt(const std::string& text, size_t at, size_t length) {
  if (length == 1) return text[at] == ' ';
  return static_cast<unsigned char>(text[at]) == 0xA1 && static_cast<unsigned char>(text[at + 1]) == 0xA1;
}

// The string a successful VerQueryValueA points at, read no further than the
// end of the version data. A text of no value at the resource's very end
// has its place past the buffer (the platform points there all the same):
// no text then.
std::string StringAt(const char* value, const std::vector<char>& data) {
  const char* begin = data.data();
  const char* end = begin + data.size();
  if (value >= begin && value < end) return std::string(value, strnlen(value, static_cast<size_t>(end - value)));
  return std::string();
}

// The version data is a tree of blocks, each: WORD wLength (the whole
// block, its children included), WORD wValueLength, WORD wType (1: a text
// value; 0: binary, in bytes), the key in WCHARs up to a zero, the value on
// the next 4-byte boundary, then the children, each on a 4-byte boundary.
// Every length comes from the file, and the platform's reader follows them
// as they are: a block is read only once each of its lengths keeps inside
// its parent. A text's length is in WCHARs as windres and Microsoft's
// compiler write it, or in bytes as others do (and as the format was meant):
// the platform converts that many WCHARs either way, and finds the children
// past them, so a text may claim more than its block holds as long as its
// zero is inside the block and all it claims is inside the buffer.
constexpr size_t kBlockHeader = 6;
constexpr int kMaxBlockDepth = 8;  // the deepest real block (a string) is at depth 3

size_t Aligned4(size_t offset) { return (offset + 3) & ~size_t{3}; }

size_t WordAt(const unsigned char* data, size_t at) { return data[at] | static_cast<size_t>(data[at + 1]) << 8; }

// Whether the block at begin, within a parent that ends at parentEnd, and
// all of its children keep within their bounds; readable: the buffer's size.
bool BlockHolds(const unsigned char* data, size_t begin, size_t parentEnd, size_t readable, int depth) {
  if (depth > kMaxBlockDepth || begin > parentEnd || parentEnd - begin < kBlockHeader) return false;
  size_t length = WordAt(data, begin);
  if (length < kBlockHeader || length > parentEnd - begin) return false;
  size_t end = begin + length;
  size_t valueLength = WordAt(data, begin + 2);
  size_t type = WordAt(data, begin + 4);
  if (type > 1) return false;
  size_t at = begin + kBlockHeader;
  for (;; at += 2) {  // the key and its zero, inside the block
    if (end - at < 2) return false;
    if (WordAt(data, at) == 0) break;
  }
  size_t value = Aligned4(at + 2);
  size_t valueBytes = valueLength * (type == 1 ? 2 : 1);
  if (valueBytes > 0) {
    if (value > end) return false;
    if (type == 0 && valueBytes > end - value) return false;
    if (type == 1 && valueBytes > readable - value) return false;
    // The text itself ends at its zero, whatever its length says (some tools
    // count the zero, some do not, some count bytes): that zero must be
    // inside the block.
    if (type == 1) {
      bool ended = false;
      for (size_t c = value; end - c >= 2 && !ended; c += 2) ended = WordAt(data, c) == 0;
      if (!ended) return false;
    }
  }
  for (size_t child = Aligned4(value + valueBytes); child < end; child = Aligned4(child + WordAt(data, child))) {
    if (!BlockHolds(data, child, end, readable, depth + 1)) return false;
  }
  return true;
}

// Whether the version data GetFileVersionInfoA filled in can be read. size
// is GetFileVersionInfoSizeA's answer: the resource, then as many bytes
// again and four more, where VerQueryValueA puts the texts it converts (at
// the root's length past the start, as many bytes as the root claims). A
// root that claims more than the resource's share would have the platform
// write past the buffer.
bool VersionBlocksHold(const std::vector<char>& data, DWORD size) {
  if (size < 4) return false;
  size_t held = (static_cast<size_t>(size) - 4) / 2;
  return BlockHolds(reinterpret_cast<const unsigned char*>(data.data()), 0, held, data.size(), 0);
}

[[noreturn]] void StartUpError(const char* text) {
  MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  // exit, not ExitProcess: the end-of-program release is an atexit handler.
  std::exit(0);
}

UniqueHandle OpenForReading(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// True only when both files can be read whole and hold the same bytes.
bool SameContents(const std::string& first, const std::string& second) {
  UniqueHandle a = OpenForReading(first);
  UniqueHandle b = OpenForReading(second);
  if (!a || !b) return false;
  LARGE_INTEGER sizeA{}, sizeB{};
  if (!GetFileSizeEx(a.get(), &sizeA) || !GetFileSizeEx(b.get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart) {
    return false;
  }
  constexpr DWORD kChunk = 64 * 1024;
  std::vector<char> bufferA(kChunk), bufferB(kChunk);
  LONGLONG left = sizeA.QuadPart;
  while (left > 0) {
    DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    DWORD gotA = 0, gotB = 0;
    if (!ReadFile(a.get(), bufferA.data(), want, &gotA, nullptr) || gotA != want) return false;
    if (!ReadFile(b.get(), bufferB.data(), want, &gotB, nullptr) || gotB != want) return false;
    if (std::memcmp(bufferA.data(), bufferB.data(), want) != 0) return false;
    left -= want;
  }
  return true;
}

}  // namespace

void CopyLibraryFile(const std::string& source, const std::string& destination) {
  // Most starts find their own earlier copy: comparing reads the two files,
  // where copying would write the whole file again (and a file of that name
  // that differs, older or not, is replaced).
  if (SameContents(source, destination)) return;
  CopyFileA(source.c_str(), destination.c_str(), FALSE);
}

void CopyIntoSystemDirectory(const std::string& libraryPath) {
  char directory[260] = {};
  UINT length = GetSystemDirectoryA(directory, sizeof directory);
  // Without a system directory the destination would be a bare file name in
  // the current directory: no copy then.
  if (length == 0 || length >= sizeof directory) return;
  std::string destination(directory, length);
  if (destination.back() != '\\') destination += '\\';
  destination += kLibraryName;
  CopyLibraryFile(libraryPath, destination);
}

std::string TrimVersionText(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = bytes + text.size();
  size_t first = text.size();
  size_t last = 0;  // one past the last character that is not a space
  for (size_t at = 0; at < text.size();) {
    size_t length = GbkCharLength(bytes + at, end);
    if (!IsSpaceAt(text, at, length)) {
      if (first == text.size()) first = at;
      last = at + length;
    }
    at += length;
  }
  return first < last ? text.substr(first, last - first) : std::string();
}

bool ReadVersionInfo(const std::string& path, VersionInfoRecord& record) {
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  // size + 1 must not wrap on the 32-bit build; no version resource is
  // anywhere near this big.
  if (size < 1 || size > kMaxVersionInfoSize) return false;
  std::vector<char> data(static_cast<size_t>(size) + 1, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size + 1, data.data())) return false;
  if (!VersionBlocksHold(data, size)) return false;
  void* translation = nullptr;
  UINT translationLength = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translation, &translationLength) || !translation) {
    return false;
  }
  unsigned char b[4] = {};
  std::memcpy(b, translation, translationLength < 4 ? translationLength : 4);
  unsigned language = b[0] + b[1] * 256u;
  unsigned long key = b[2] + b[3] * 256ul + b[0] * 65536ul + b[1] * 16777216ul;
  char keyText[16];
  std::snprintf(keyText, sizeof keyText, "%08lX", key);

  char languageName[255] = {};
  VerLanguageNameA(language, languageName, sizeof languageName);

  auto field = [&](const char* name) {
    std::string block = std::string("\\StringFileInfo\\") + keyText + "\\" + name;
    void* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(data.data(), block.c_str(), &value, &valueLength) || !value) return std::string();
    return TrimVersionText(StringAt(static_cast<const char*>(value), data));
  };
  std::string fileVersion = field("FileVersion");
  std::string internalName = field("InternalName");
  std::string companyName = field("CompanyName");
  std::string legalCopyright = field("LegalCopyright");
  std::string fileDescription = field("FileDescription");

  record.FileVersion = fileVersion;
  record.InternalName = internalName;
  record.CompanyName = companyName;
  record.LegalCopyright = legalCopyright;
  record.FileDescription = fileDescription;
  record.LanguageName = TrimVersionText(languageName);
  return true;
}

NetworkLibraryFault FindNetworkLibraryFault(const std::string& libraryPath) {
  if (!FoundByName(libraryPath)) return NetworkLibraryFault::Missing;
  VersionInfoRecord record;
  if (!ReadVersionInfo(libraryPath, record) || record.FileVersion != kRequiredVersion) {
    return NetworkLibraryFault::WrongVersion;
  }
  return NetworkLibraryFault::None;
}

void CheckNetworkLibrary(const std::string& libraryPath) {
  switch (FindNetworkLibraryFault(libraryPath)) {
    case NetworkLibraryFault::Missing:
      StartUpError("错误！DLL核心文件目录不存在！");
    case NetworkLibraryFault::WrongVersion:
      StartUpError("错误！DLL核心文件版本错误！当前版本：3.5.2");
    case NetworkLibraryFault::None:
      break;
  }
  CopyIntoSystemDirectory(libraryPath);
}
