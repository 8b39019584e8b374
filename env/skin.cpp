// Installing the skin engine and applying a skin. The engine is bound late by
// name, like every outside library: its first call loads SkinH_EL.dll (found
// beside the program first) and a file that cannot be loaded, or lacks
// SkinH_AttachRes, ends the program with the fatal library error.
#include "env/skin.h"

#include <windows.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "env/program_files.h"
#include "env/skin_resources.h"
#include "shell/late_binding.h"

namespace {

using AttachResFunction = int(__stdcall*)(const unsigned char* data, unsigned length, const char* text, int, int,
                                          int);

struct ResourceBytes {
  const unsigned char* data = nullptr;
  DWORD size = 0;
};

// Resources of the program file stay mapped for the life of the process.
ResourceBytes FindDataResource(int number) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const unsigned char*>(bytes), SizeofResource(module, found)};
}

bool WriteWhole(const std::string& path, ResourceBytes bytes) {
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || file.get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data, bytes.size, &written, nullptr) && written == bytes.size;
}

FileAttributeSetter g_setAttributes = &SetFileAttributesA;

}  // namespace

void SetSkinEngineAttributeSetter(FileAttributeSetter setter) {
  g_setAttributes = setter ? setter : &SetFileAttributesA;
}

void InstallSkinEngine() {
  // Without the program's folder the path would name the drive's root.
  std::string directory = ProgramDirectory();
  if (directory.empty()) return;
  std::string path = directory + "\\SkinH_EL.dll";
  if (FoundByName(path)) return;
  ResourceBytes engine = FindDataResource(MOSUN_SKIN_ENGINE_RESOURCE);
  if (!engine.data || !WriteWhole(path, engine)) {
    // A cut-off file would be found and used at every later start: leave
    // none, so the next start writes it again.
    DeleteFileA(path.c_str());
    return;
  }
  g_setAttributes(path.c_str(), FILE_ATTRIBUTE_HIDDEN);  // hidden alone, archive and all others cleared
}

void ApplySkin(int number) {
  InstallSkinEngine();
  // The engine takes its own copy inside the call; this one goes right after.
  std::vector<unsigned char> skin;
  if (number >= MOSUN_SKIN_FIRST && number <= MOSUN_SKIN_LAST) {
    ResourceBytes bytes = FindDataResource(number);
    skin.assign(bytes.data, bytes.data + bytes.size);
  }
  auto attach = reinterpret_cast<AttachResFunction>(BindLibraryFunction("SkinH_EL.dll", "SkinH_AttachRes"));
  attach(skin.empty() ? nullptr : skin.data(), static_cast<unsigned>(skin.size()), "", 0, 0, 0);
}
