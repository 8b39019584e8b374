// Copies of the test program in folders of their own: a temporary folder
// removed with its contents, a copy started there and waited for, and the
// files it leaves. For the tests of what the program finds beside itself.
#pragma once

#include <windows.h>

#include <string>

// A whole file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Creates or replaces the file with the bytes; false when not all are written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Deletes the folder with everything in it, hidden files included.
void RemoveTree(const std::string& folder);

// A folder of its own under the temporary directory, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Copies this test program to the path; false when the copy fails.
bool CopyThisProgram(const std::string& program);

// Starts the program with the argument, in the working folder, and waits for
// it to end: its exit code, 1000 when it cannot be started, 1001 when it has
// not ended within a minute.
DWORD RunProgram(const std::string& program, const std::string& argument, const std::string& workingFolder);
