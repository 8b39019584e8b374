// The network library check at start-up: HPSocket4C-SSL.dll must lie beside
// the program and carry the file version 3.5.2; a good file is copied into
// the system directory. ReadVersionInfo is the general reader of a file's
// version-resource strings that the check relies on.
#pragma once

#include <string>

struct VersionInfoRecord {
  std::string FileVersion;
  std::string InternalName;
  std::string CompanyName;
  std::string LegalCopyright;
  std::string FileDescription;
  std::string LanguageName;
};

// True when the file has a version resource with a translation table; then
// every field is set (a string the resource lacks gives an empty field).
// False leaves the record untouched.
bool ReadVersionInfo(const std::string& path, VersionInfoRecord& record);

// Removes ASCII spaces and the GBK full-width space (A1 A1) at both ends,
// reading the text by characters so that a trail byte is never taken for half
// of a space.
std::string TrimVersionText(const std::string& text);

enum class NetworkLibraryFault { None, Missing, WrongVersion };

// What the check finds at the path, without showing or copying anything.
NetworkLibraryFault FindNetworkLibraryFault(const std::string& libraryPath);

// Step 3 of the check: copies source over destination (fail-if-exists
// false), unless destination already holds the same bytes; then the file is
// left as it is, its time and attributes included. A failed copy is not
// reported.
void CopyLibraryFile(const std::string& source, const std::string& destination);
// The copy of libraryPath into the system directory; no copy when the system
// directory cannot be read.
void CopyIntoSystemDirectory(const std::string& libraryPath);

// Returns only when the library is present and of version 3.5.2, after the
// copy into the system directory; otherwise shows the error box and ends the
// program with exit code 0 (the end-of-program release runs).
void CheckNetworkLibrary(const std::string& libraryPath);
