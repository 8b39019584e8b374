// The objects behind the library's handles: the listener that holds the event
// handlers, and SocketClient, the TCP pack client behind an HP_Client handle,
// with its connection sessions. (PackClient is the program's class over the
// library's C interface, net/pack_client.h; nothing here is shared with it.)
//
// Every accepted Start opens one session: a socket, a worker thread and a
// send queue. The worker connects, reads, cuts the stream into packs and
// writes the queue; it fires every event of its session, so events of one
// session never overlap. A session ends in exactly one close event (a failed
// connect, the peer's close, a protocol or socket error, or Stop), and the
// client reads as stopped before that event is fired, so its handler may Start
// again at once. A new session's worker first waits for the previous worker to
// end, so a close event always comes before the next connection's events.
#ifndef MOSUN_PACKSOCKET_SOCKET_CLIENT_H
#define MOSUN_PACKSOCKET_SOCKET_CLIENT_H

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/owners.h"
#include "packsocket/pack_codec.h"
#include "packsocket/packsocket.h"

namespace packsocket {

constexpr unsigned long kDefaultKeepAliveTime = 30000;
constexpr unsigned long kDefaultKeepAliveInterval = 10000;
constexpr unsigned long kDefaultSocketBufferSize = 16 * 1024;
constexpr unsigned long kDefaultFreeBufferPoolSize = 150;
constexpr unsigned long kDefaultFreeBufferPoolHold = 600;

// Close-event error codes of the library's own (the others are Winsock's).
constexpr int kErrorFlagMismatch = ERROR_INVALID_DATA;  // 13: a header with another flag
constexpr int kErrorBadLength = ERROR_BAD_LENGTH;       // 24: a header announcing 0 or too many bytes
constexpr int kErrorTruncatedPack = ERROR_HANDLE_EOF;   // 38: the peer closed inside a pack
constexpr int kErrorHandlerRefused = ERROR_CANCELLED;   // 1223: a handler returned HR_ERROR

struct Listener {
  std::atomic<HP_FN_Client_OnPrepareConnect> onPrepareConnect{nullptr};
  std::atomic<HP_FN_Client_OnConnect> onConnect{nullptr};
  std::atomic<HP_FN_Client_OnHandShake> onHandShake{nullptr};
  std::atomic<HP_FN_Client_OnSend> onSend{nullptr};
  std::atomic<HP_FN_Client_OnReceive> onReceive{nullptr};
  std::atomic<HP_FN_Client_OnPullReceive> onPullReceive{nullptr};
  std::atomic<HP_FN_Client_OnClose> onClose{nullptr};
};

// A lock that holds no handle: std::mutex of this toolchain (winpthreads)
// creates an event the first time it is contended and keeps it, which makes
// the library's handle count depend on thread timing. An SRW lock needs none.
class SlimLock {
 public:
  SlimLock() = default;
  SlimLock(const SlimLock&) = delete;
  SlimLock& operator=(const SlimLock&) = delete;
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class SocketClient;

// One connection, from an accepted Start to its close event.
struct Session {
  SocketClient* client = nullptr;
  HP_CONNID id = 0;
  sockaddr_in remote{};
  bool asyncConnect = true;
  std::uint32_t flag = 0;
  std::uint32_t maxPackSize = 0;
  std::size_t readSize = 0;

  // Touched only by the worker (and by a Stop made from inside a handler,
  // which runs on the worker too).
  UniqueSocket socket;
  UniqueHandle netEvent;  // WSAEventSelect's event
  std::shared_ptr<Session> previous;
  pack::Decoder decoder;
  std::unique_ptr<std::uint8_t[]> readBuffer;
  std::size_t frontSent = 0;  // bytes of the queue's first pack already written
  int peerCloseError = 0;     // FD_CLOSE's error code

  // Set once at Start.
  UniqueHandle wake;         // auto-reset: Send and Stop
  UniqueHandle connectDone;  // manual-reset: a synchronous Start waits on it
  UniqueHandle thread;
  DWORD threadId = 0;

  // Guarded by the client's mutex.
  bool connected = false;  // Send is accepted
  bool stopRequested = false;
  bool closed = false;
  int connectError = WSAEINTR;  // a synchronous Start's outcome; 0 once connected
  std::deque<std::vector<std::uint8_t>> queue;  // whole packs, header included
  std::size_t pending = 0;                       // bytes not yet handed to the socket
  char localAddress[16] = {};
  unsigned short localPort = 0;
};

class SocketClient {
 public:
  explicit SocketClient(Listener* listener);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  bool Start(const char* address, unsigned short port, bool asyncConnect, const char* bindAddress);
  bool Stop();
  // Sends the concatenation of `parts` as one pack.
  bool SendPack(std::span<const pack::Bytes> parts);
  bool SendSmallFile(const char* path, const HP_WsaBuf* head, const HP_WsaBuf* tail);

  bool HasStarted();
  int GetState();
  HP_CONNID GetConnectionID();
  bool GetLocalAddress(char* address, int* addressLength, unsigned short* port);
  bool GetPendingDataLength(int* pending);

  void SetError(int code);
  int LastError() const { return lastError_.load(); }
  const char* LastErrorDesc() const { return lastErrorDesc_.load(); }

  // Settings: stored at once, taken by the next Start.
  std::atomic<void*> extra{nullptr};
  std::atomic<unsigned long> maxPackSize{pack::kDefaultMaxPackSize};
  std::atomic<unsigned short> packHeaderFlag{pack::kDefaultFlag};
  std::atomic<unsigned long> freeBufferPoolSize{kDefaultFreeBufferPoolSize};
  std::atomic<unsigned long> freeBufferPoolHold{kDefaultFreeBufferPoolHold};
  std::atomic<unsigned long> keepAliveTime{kDefaultKeepAliveTime};
  std::atomic<unsigned long> keepAliveInterval{kDefaultKeepAliveInterval};
  std::atomic<unsigned long> socketBufferSize{kDefaultSocketBufferSize};

  // Destroy_HP_TcpPackClient: stops, waits for every worker but the calling
  // one, and frees the client, or leaves that to the calling worker when it
  // is one of this client's (Destroy from inside a handler).
  static void Destroy(SocketClient* client);

 private:
  static DWORD WINAPI WorkerMain(void* param);
  void Run(Session& s);
  void WaitForPrevious(Session& s);
  int Connect(Session& s);
  void Exchange(Session& s);
  enum class Step { kOk, kBlocked, kEnded };
  Step Flush(Session& s);
  Step ReadSome(Session& s, bool peerClosing);
  // Ends the session with its one close event. False when it had ended already.
  bool CloseSession(Session& s, int operation, int errorCode, int libraryError);
  bool Ended(Session& s);
  bool StopRequested(Session& s);
  // After a handler: true when the session ended inside it or must end now.
  bool EndedByHandler(Session& s, int result, int operation, int libraryError);
  void JoinOthers(const std::vector<std::shared_ptr<Session>>& sessions);

  Listener* listener_;
  bool winsockReady_ = false;
  std::atomic<int> lastError_{SE_OK};
  std::atomic<const char*> lastErrorDesc_;

  SlimLock mutex_;
  int state_ = SS_STOPPED;
  std::shared_ptr<Session> current_;                // the last session started
  std::vector<std::shared_ptr<Session>> sessions_;  // every session whose worker is running
  bool destroying_ = false;      // Destroy has begun: Start is refused
  bool destroyPending_ = false;
};

const char* ErrorText(int code);

}  // namespace packsocket

#endif
