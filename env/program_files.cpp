#include "env/program_files.h"

#include <vector>

#include "protocol/gbk.h"

namespace {

// The module's file name, read into a buffer that grows until the whole name
// fits. The name is cut when the answer fills the buffer, and also when it
// fills all but one byte: the system converts its Unicode name into the
// code page and stops before a double-byte character that would not fit.
std::string ModuleFile(HMODULE module) {
  // A Unicode path holds at most 32767 characters, each at most two bytes.
  constexpr size_t kLongest = 65536;
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length + 1 < buffer.size()) return std::string(buffer.data(), length);
    if (buffer.size() >= kLongest) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const auto* begin = reinterpret_cast<const unsigned char*>(path.data());
  const auto* end = begin + path.size();
  size_t separator = std::string::npos;
  for (const unsigned char* p = begin; p < end; p += GbkCharLength(p, end)) {
    if (*p == '\\' || *p == '/') separator = static_cast<size_t>(p - begin);
  }
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string ModuleDirectory(HMODULE module) { return DirectoryOf(ModuleFile(module)); }

std::string ProgramDirectory() { return ModuleDirectory(nullptr); }

bool FoundByName(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}
