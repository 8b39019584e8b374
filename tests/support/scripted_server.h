// The scripted server of the pack socket library's tests and the end-to-end
// tests: a TCP listener on a loopback address (see loopback.h) that plays
// the platform server's side of the wire byte for byte.
//
// It runs in one of two ways. Recording (the end-to-end tests): the server
// accepts every connection itself on its own threads, records every byte it
// receives, and sends what the test tells it to, as packs or raw bytes, on
// the latest connection. Accepted by the test (the library's tests): the
// test takes each connection with Accept and drives it as a ScriptedPeer,
// with blocking reads and writes bounded by deadlines.
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/owners.h"
#include "packsocket/pack_codec.h"
#include "tests/support/loopback.h"

constexpr int kScriptDeadlineMs = 30000;

// One accepted connection, driven by the test.
class ScriptedPeer {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit ScriptedPeer(SOCKET s = INVALID_SOCKET);
  ScriptedPeer(ScriptedPeer&& o) noexcept;
  ScriptedPeer& operator=(ScriptedPeer&& o) noexcept;
  explicit operator bool() const { return static_cast<bool>(s_); }
  SOCKET get() const { return s_.get(); }

  void Close();
  bool SendAll(const Bytes& bytes);
  bool SendPack(std::string_view body, uint32_t flag = 1023);
  // Reads up to `size` bytes: their count, 0 at the peer's close, -1 on an
  // error or after the deadline.
  int ReadSome(uint8_t* out, int size, int timeoutMs = kScriptDeadlineMs);
  bool ReadExactly(size_t size, Bytes& out);
  // The next whole pack's body (any flag), cut from the stream by the codec.
  bool NextPack(Bytes& body);
  // True once the client has closed the connection (end of stream or reset).
  bool WaitClosed();

 private:
  UniqueSocket s_;
  pack::Decoder decoder_{0, pack::kMaxPackSizeLimit};
  std::deque<Bytes> packs_;
};

class ScriptedServer {
 public:
  // kHeld: recording, but the listener's accept queue is kept full by a
  // connection of the server's own until ReleaseHeld, so that a client's
  // connection attempts stay unanswered (their SYNs are dropped and sent
  // again about 1 s and 3 s later): "not yet connected" made certain.
  enum class Mode { kRecording, kAcceptedByTest, kHeld };

  // Listens on address:port; port 0 takes a free one (see Port()).
  explicit ScriptedServer(const std::string& address, int port = 5555, Mode mode = Mode::kRecording);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool Listening() const { return listener_ != INVALID_SOCKET; }
  const std::string& Address() const { return address_; }
  unsigned short Port() const { return port_; }

  // ---- accepted by the test ----
  // The next connection, or an empty peer after the deadline.
  ScriptedPeer Accept(int timeoutMs = kScriptDeadlineMs);

  // ---- recording ----
  // Waits for the next connection (the first, or one after a close).
  bool WaitForConnection(int seconds = 30);
  int ConnectionCount();
  // Waits until the current connection has been closed by the client.
  bool WaitForClientClose(int seconds = 30);
  // Everything the client sent on all connections, in order.
  std::string ReceivedBytes();
  // The pack bodies received, parsed with flag 1023.
  std::vector<std::string> Packs();
  bool WaitForPacks(size_t count, int seconds = 30);
  bool SendPack(const std::string& body, uint32_t flag = 1023);
  bool SendRaw(const std::string& bytes);
  // Closes the current connection from the server's side: sends the end of
  // the stream and keeps reading until the client closes its end (see
  // WaitForClientClose).
  void CloseConnection();

  // kHeld: empties the accept queue and starts recording connections.
  void ReleaseHeld();

  static std::string Frame(const std::string& body, uint32_t flag = 1023);

 private:
  void AcceptLoop();
  void ReadLoop(SOCKET connection);
  template <typename Predicate>
  bool WaitFor(int seconds, Predicate predicate);

  std::string address_;
  unsigned short port_ = 0;
  SOCKET listener_ = INVALID_SOCKET;
  UniqueSocket filler_;  // kHeld: the connection that fills the accept queue
  std::thread acceptThread_;
  std::vector<std::thread> readThreads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SOCKET current_ = INVALID_SOCKET;
  std::vector<SOCKET> open_;  // accepted, not yet closed
  int connections_ = 0;
  int closes_ = 0;
  std::string received_;
  bool stopping_ = false;
  bool acceptEnded_ = false;
  bool abandoned_ = false;  // the close gave up waiting for the clients' ends
};
