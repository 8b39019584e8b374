// The scripted server and its peers (scripted_server.h).
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

struct WinsockInit {
  WinsockInit() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
WinsockInit g_winsock;

bool SendAllOn(SOCKET s, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const int n = send(s, data + sent, static_cast<int>(std::min<size_t>(size - sent, 1 << 20)), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// select() on one socket for reading, up to `timeoutMs`.
bool Readable(SOCKET s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &tv) == 1;
}

}  // namespace

// ---- ScriptedPeer

ScriptedPeer::ScriptedPeer(SOCKET s) : s_(s) {
  // No read or write of the server hangs the test for good.
  DWORD timeout = kScriptDeadlineMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
}

ScriptedPeer::ScriptedPeer(ScriptedPeer&& o) noexcept
    : s_(std::move(o.s_)), decoder_(std::move(o.decoder_)), packs_(std::move(o.packs_)) {}

ScriptedPeer& ScriptedPeer::operator=(ScriptedPeer&& o) noexcept {
  s_ = std::move(o.s_);
  decoder_ = std::move(o.decoder_);
  packs_ = std::move(o.packs_);
  return *this;
}

void ScriptedPeer::Close() {
  s_.Reset();
}

bool ScriptedPeer::SendAll(const Bytes& bytes) {
  return SendAllOn(s_.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool ScriptedPeer::SendPack(std::string_view body, uint32_t flag) { return SendAll(pack::FramePack(body, flag)); }

int ScriptedPeer::ReadSome(uint8_t* out, int size, int timeoutMs) {
  if (!Readable(s_.get(), timeoutMs)) return -1;
  return recv(s_.get(), reinterpret_cast<char*>(out), size, 0);
}

bool ScriptedPeer::ReadExactly(size_t size, Bytes& out) {
  out.resize(size);
  size_t at = 0;
  while (at < size) {
    const int n = ReadSome(out.data() + at, static_cast<int>(size - at));
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

bool ScriptedPeer::NextPack(Bytes& body) {
  static thread_local std::vector<uint8_t> chunk(1 << 16);
  while (packs_.empty()) {
    const int n = ReadSome(chunk.data(), static_cast<int>(chunk.size()));
    if (n <= 0) return false;
    if (!decoder_.Feed(pack::Bytes(chunk.data(), static_cast<size_t>(n)),
                       [&](pack::Bytes b) { packs_.emplace_back(b.begin(), b.end()); }))
      return false;
  }
  body = std::move(packs_.front());
  packs_.pop_front();
  return true;
}

bool ScriptedPeer::WaitClosed() {
  uint8_t sink[4096];
  for (;;) {
    if (!Readable(s_.get(), kScriptDeadlineMs)) return false;
    if (recv(s_.get(), reinterpret_cast<char*>(sink), sizeof sink, 0) <= 0) return true;
  }
}

// ---- ScriptedServer

ScriptedServer::ScriptedServer(const std::string& address, int port, Mode mode) : address_(address) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL reuse = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<u_short>(port));
  int length = sizeof where;
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      listen(s, mode == Mode::kHeld ? 0 : 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    closesocket(s);
    return;
  }
  listener_ = s;
  port_ = ntohs(where.sin_port);
  if (mode == Mode::kRecording) acceptThread_ = std::thread([this] { AcceptLoop(); });
  if (mode == Mode::kHeld) {
    // A backlog of 0 queues one connection: this one, never accepted until
    // ReleaseHeld.
    filler_.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (connect(filler_.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) filler_.Reset();
  }
}

void ScriptedServer::ReleaseHeld() {
  if (!filler_ || acceptThread_.joinable()) return;
  closesocket(accept(listener_, nullptr, nullptr));
  filler_.Reset();
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Every connection still open, not only the latest: the end of the
    // stream tells each client to close its end, which ends that read.
    for (SOCKET connection : open_) shutdown(connection, SD_BOTH);
    current_ = INVALID_SOCKET;
  }
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  bool accepting = acceptThread_.joinable();
  if (!WaitFor(10, [&] { return (!accepting || acceptEnded_) && open_.empty(); })) {
    // A client's end can stay open after its process has ended: now and
    // then the wineserver keeps the socket of a client that TerminateProcess
    // ended, with no handle left to it in any process, until the server
    // itself ends. The reads still open give up (each polls abandoned_) and
    // close their ends, so that the test goes on; an accept thread that has
    // not ended is a fault of this server.
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
    if (accepting && !acceptEnded_) {
      ADD_FAILURE() << "the scripted server on " << address_ << ":" << port_
                    << " still had its accept thread running 10 s after its close";
    }
    if (!open_.empty()) {
      std::fprintf(stderr, "note: the scripted server on %s:%u closed %zu connection(s) whose client end was still "
                   "open 10 s after the server's end of the stream\n", address_.c_str(), port_, open_.size());
    }
  }
  if (accepting) acceptThread_.join();
  for (std::thread& t : readThreads_) t.join();
}

ScriptedPeer ScriptedServer::Accept(int timeoutMs) {
  if (listener_ == INVALID_SOCKET || !Readable(listener_, timeoutMs)) return ScriptedPeer();
  return ScriptedPeer(accept(listener_, nullptr, nullptr));
}

void ScriptedServer::AcceptLoop() {
  for (;;) {
    SOCKET connection = accept(listener_, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection == INVALID_SOCKET || stopping_) {
      if (connection != INVALID_SOCKET) closesocket(connection);
      acceptEnded_ = true;
      changed_.notify_all();
      return;
    }
    current_ = connection;
    open_.push_back(connection);
    ++connections_;
    readThreads_.emplace_back([this, connection] { ReadLoop(connection); });
    changed_.notify_all();
  }
}

void ScriptedServer::ReadLoop(SOCKET connection) {
  char buffer[65536];
  for (;;) {
    // Waits in short steps, so that a read whose client never closes its end
    // can be given up (see the destructor).
    int n = 1;
    bool ready = Readable(connection, 100);
    if (ready) n = recv(connection, buffer, sizeof buffer, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0 || abandoned_) {
      ++closes_;
      if (current_ == connection) current_ = INVALID_SOCKET;
      open_.erase(std::find(open_.begin(), open_.end(), connection));
      closesocket(connection);
      changed_.notify_all();
      return;
    }
    if (!ready) continue;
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
  const std::string bytes = ReceivedBytes();
  std::vector<std::string> packs;
  size_t at = 0;
  while (bytes.size() - at >= pack::kHeaderSize) {
    const pack::Header header = pack::ReadHeader(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    if (header.flag != 1023 || bytes.size() - at - pack::kHeaderSize < header.length) break;
    packs.push_back(bytes.substr(at + pack::kHeaderSize, header.length));
    at += pack::kHeaderSize + header.length;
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
  // Built by hand, not by the codec: tests frame packs the codec refuses
  // (empty bodies, any flag bits).
  const uint32_t header = (flag << 22) | static_cast<uint32_t>(body.size());
  std::string bytes(pack::kHeaderSize, '\0');
  for (size_t i = 0; i < pack::kHeaderSize; ++i) bytes[i] = static_cast<char>((header >> (8 * i)) & 0xFF);
  return bytes + body;
}

bool ScriptedServer::SendPack(const std::string& body, uint32_t flag) { return SendRaw(Frame(body, flag)); }

bool ScriptedServer::SendRaw(const std::string& bytes) {
  SOCKET s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s = current_;
  }
  return s != INVALID_SOCKET && SendAllOn(s, bytes.data(), bytes.size());
}

void ScriptedServer::CloseConnection() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the sending side: the read loop goes on until the client closes its
  // end, so that WaitForClientClose sees the client's own close.
  if (current_ != INVALID_SOCKET) shutdown(current_, SD_SEND);
}
