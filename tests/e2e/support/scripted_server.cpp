#include "tests/e2e/support/scripted_server.h"

#include <ws2tcpip.h>

#include <cstdlib>
#include <string>

namespace {

struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
WinsockInit g_winsock;

bool SendAll(SOCKET s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string TestAddress(const std::string& address) {
  char value[16] = {};
  DWORD length = GetEnvironmentVariableA("MOSUN_TEST_NET", value, sizeof value);
  if (length == 0 || length >= sizeof value) return address;
  int net = atoi(value);
  if (net < 1 || net > 254 || address.rfind("127.0.", 0) != 0) return address;
  return "127." + std::to_string(net) + address.substr(5);
}

ScriptedServer::ScriptedServer(const std::string& requested, int port) : address_(TestAddress(requested)) {
  const std::string& address = address_;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL reuse = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<u_short>(port));
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(s, 4) != 0) {
    closesocket(s);
    return;
  }
  listener_ = s;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (current_ != INVALID_SOCKET) {
      shutdown(current_, SD_BOTH);
      closesocket(current_);
      current_ = INVALID_SOCKET;
    }
  }
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (acceptThread_.joinable()) acceptThread_.join();
  for (std::thread& t : readThreads_) t.join();
}

void ScriptedServer::AcceptLoop() {
  for (;;) {
    SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      closesocket(connection);
      return;
    }
    current_ = connection;
    ++connections_;
    readThreads_.emplace_back([this, connection] { ReadLoop(connection); });
    changed_.notify_all();
  }
}

void ScriptedServer::ReadLoop(SOCKET connection) {
  char buffer[65536];
  for (;;) {
    int n = recv(connection, buffer, sizeof buffer, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {
      ++closes_;
      if (current_ == connection) {
        closesocket(connection);
        current_ = INVALID_SOCKET;
      }
      changed_.notify_all();
      return;
    }
    received_.append(buffer, static_cast<size_t>(n));
    changed_.notify_all();
  }
}

template <typename Predicate>
bool ScriptedServer::WaitFor(int seconds, Predicate predicate) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(seconds), predicate);
}

bool ScriptedServer::WaitForConnection(int seconds) {
  int before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != INVALID_SOCKET) return true;
    before = connections_;
  }
  return WaitFor(seconds, [&] { return connections_ > before; });
}

int ScriptedServer::ConnectionCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool ScriptedServer::WaitForClientClose(int seconds) {
  return WaitFor(seconds, [&] { return current_ == INVALID_SOCKET && closes_ > 0; });
}

std::string ScriptedServer::ReceivedBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> ScriptedServer::Packs() {
  std::string bytes = ReceivedBytes();
  std::vector<std::string> packs;
  size_t at = 0;
  while (bytes.size() - at >= 4) {
    uint32_t header = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                      static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    uint32_t length = header & 0x3FFFFF;
    if ((header >> 22) != 1023 || bytes.size() - at - 4 < length) break;
    packs.push_back(bytes.substr(at + 4, length));
    at += 4 + length;
  }
  return packs;
}

bool ScriptedServer::WaitForPacks(size_t count, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (Packs().size() < count) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      lock.unlock();
      return Packs().size() >= count;
    }
  }
  return true;
}

std::string ScriptedServer::Frame(const std::string& body, uint32_t flag) {
  uint32_t header = (flag << 22) | static_cast<uint32_t>(body.size());
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((header >> (8 * i)) & 0xFF);
  return bytes + body;
}

bool ScriptedServer::SendPack(const std::string& body, uint32_t flag) { return SendRaw(Frame(body, flag)); }

bool ScriptedServer::SendRaw(const std::string& bytes) {
  SOCKET s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s = current_;
  }
  return s != INVALID_SOCKET && SendAll(s, bytes);
}

void ScriptedServer::CloseConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_ != INVALID_SOCKET) shutdown(current_, SD_BOTH);
}
