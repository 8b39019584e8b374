#include "tests/e2e/support/demo_server.h"

#include <windows.h>

#include "common/owners.h"
#include "tests/e2e/support/client_process.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

constexpr char kListening[] = "listening on";

}  // namespace

DemoServer::DemoServer(const std::string& address, const std::string& options)
    : address_(address),
      options_(options),
      folder_(std::string(MOSUN_E2E_RUNS_DIR) + "\\demo-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(GetTickCount64())) {
  CreateDirectoryA(folder_.c_str(), nullptr);
  CreateDirectoryA(File("data").c_str(), nullptr);
}

DemoServer::~DemoServer() {
  Stop();
  StartShell("rm -rf '" + UnixPath(folder_) + "'");
}

bool DemoServer::Built() { return Exists(std::string("Z:") + MOSUN_DEMO_SERVER); }

bool DemoServer::Start() {
  if (running_) return true;
  DeleteFileA(File("stop").c_str());
  DeleteFileA(File("ended").c_str());
  const size_t before = Count(Log(), kListening);
  const std::string stop = UnixPath(File("stop"));
  if (!StartShell("timeout 300 '" MOSUN_DEMO_SERVER "' --address " + address_ + " --port 5555 --data '" +
                  UnixPath(File("data")) + "' " + options_ + " >> '" + UnixPath(File("server.log")) +
                  "' 2>&1 & s=$!; while [ ! -e '" + stop + "' ] && kill -0 $s 2>/dev/null; do sleep 0.05; done; kill $s " +
                  "2>/dev/null; wait $s; : > '" + UnixPath(File("ended")) + "'")) {
    return false;
  }
  running_ = true;
  // Ready once its log has one more "listening on" line; a server that
  // ends first (its address taken, say) has failed.
  return WaitUntil([&] { return Count(Log(), kListening) > before || Exists(File("ended")); }) &&
         !Exists(File("ended"));
}

bool DemoServer::Stop() {
  if (!running_) return true;
  UniqueHandle(CreateFileA(File("stop").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  if (!WaitUntil([&] { return Exists(File("ended")); })) return false;
  running_ = false;
  return true;
}

std::string DemoServer::Log() const { return ReadFileBytes(File("server.log")); }
