// The TCP pack client: Start, Stop and Send on the caller's thread; the
// connection itself on one worker thread per session (see socket_client.h).
//
// The worker waits on two events: the socket's (WSAEventSelect: connect, read,
// write, close) and the session's wake event, which Send sets when it queues a
// pack and Stop sets when it asks the session to end. Send only queues: the
// worker writes the queue, gathering several packs per write, and fires OnSend
// for each pack once its last byte has been handed to the socket. Stop never
// waits for anything but the workers themselves; from inside a handler on the
// session's own worker it closes the session on the spot instead of joining.
#include "packsocket/socket_client.h"

#include <ws2tcpip.h>
#include <mstcpip.h>

#include <algorithm>
#include <cstring>

namespace packsocket {
namespace {

std::atomic<HP_CONNID> g_nextConnectionId{1};

constexpr int kReadsPerTurn = 16;   // reads before the worker looks at its queue again
constexpr int kPacksPerWrite = 64;  // packs gathered into one WSASend
constexpr int kStopped = -1;        // Connect: the session was asked to stop

bool ParseIpv4(const char* text, in_addr* out) {
  return text != nullptr && inet_pton(AF_INET, text, out) == 1;
}

void ApplyKeepAlive(SOCKET s, unsigned long time, unsigned long interval) {
  BOOL on = time > 0 ? TRUE : FALSE;
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  if (!on) return;
  tcp_keepalive values{1, time, interval > 0 ? interval : kDefaultKeepAliveInterval};
  DWORD returned = 0;
  WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
}

}  // namespace

const char* ErrorText(int code) {
  switch (code) {
    case SE_OK: return "success";
    case SE_ILLEGAL_STATE: return "illegal state";
    case SE_INVALID_PARAM: return "invalid parameter";
    case SE_SOCKET_CREATE: return "socket creation failed";
    case SE_SOCKET_BIND: return "binding the local address failed";
    case SE_SOCKET_PREPARE: return "socket preparation failed";
    case SE_WORKER_THREAD_CREATE: return "worker thread creation failed";
    case SE_CONNECT_SERVER: return "connection to the server failed";
    case SE_NETWORK: return "network error";
    case SE_DATA_PROC: return "received data broke the pack framing";
    case SE_DATA_SEND: return "sending failed";
  }
  return "unknown error";
}

SocketClient::SocketClient(Listener* listener) : listener_(listener), lastErrorDesc_(ErrorText(SE_OK)) {
  WSADATA data;
  winsockReady_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketClient::~SocketClient() {
  if (winsockReady_) WSACleanup();
}

void SocketClient::SetError(int code) {
  lastError_.store(code);
  lastErrorDesc_.store(ErrorText(code));
}

// ---- caller's side ----

bool SocketClient::Start(const char* address, unsigned short port, bool asyncConnect, const char* bindAddress) {
  std::unique_lock lock(mutex_);
  // Refused once Destroy has begun, so that a close handler that starts again
  // cannot open a session behind Destroy's back.
  if (state_ != SS_STOPPED || destroying_) {
    SetError(SE_ILLEGAL_STATE);
    return false;
  }
  const unsigned long maxSize = maxPackSize.load();
  const unsigned short flag = packHeaderFlag.load();
  in_addr remote{}, local{};
  const bool bind = bindAddress != nullptr && bindAddress[0] != '\0';
  if (!winsockReady_ || maxSize == 0 || maxSize > pack::kMaxPackSizeLimit || flag > pack::kMaxFlag ||
      !ParseIpv4(address, &remote) || (bind && !ParseIpv4(bindAddress, &local))) {
    SetError(SE_INVALID_PARAM);
    return false;
  }

  auto s = std::make_shared<Session>();
  s->client = this;
  s->id = g_nextConnectionId.fetch_add(1);
  s->remote.sin_family = AF_INET;
  s->remote.sin_addr = remote;
  s->remote.sin_port = htons(port);
  s->asyncConnect = asyncConnect;
  s->flag = flag;
  s->maxPackSize = std::uint32_t(maxSize);
  s->readSize = std::clamp<unsigned long>(socketBufferSize.load(), 1024, pack::kMaxPackSizeLimit + 1);
  s->decoder.Reset(flag, std::uint32_t(maxSize));

  s->socket.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s->socket) {
    SetError(SE_SOCKET_CREATE);
    return false;
  }
  ApplyKeepAlive(s->socket.get(), keepAliveTime.load(), keepAliveInterval.load());
  if (bind) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr = local;
    if (::bind(s->socket.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      SetError(SE_SOCKET_BIND);
      return false;
    }
  }
  s->netEvent.reset(WSACreateEvent());
  s->wake.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  s->connectDone.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!s->netEvent || !s->wake || !s->connectDone ||
      WSAEventSelect(s->socket.get(), s->netEvent.get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    SetError(SE_SOCKET_PREPARE);
    return false;
  }

  s->previous = current_;
  s->thread.reset(CreateThread(nullptr, 0, &SocketClient::WorkerMain, s.get(), CREATE_SUSPENDED, &s->threadId));
  if (!s->thread) {
    SetError(SE_WORKER_THREAD_CREATE);
    return false;
  }
  sessions_.push_back(s);
  current_ = s;
  state_ = SS_STARTING;
  ResumeThread(s->thread.get());
  SetError(SE_OK);
  if (asyncConnect) return true;

  // A synchronous Start waits for the connect (or for a Stop) outside the lock.
  lock.unlock();
  WaitForSingleObject(s->connectDone.get(), INFINITE);
  lock.lock();
  if (s->connectError == 0) return true;
  SetError(SE_CONNECT_SERVER);
  return false;
}

bool SocketClient::Stop() {
  std::shared_ptr<Session> s;
  std::vector<std::shared_ptr<Session>> others;
  {
    std::lock_guard lock(mutex_);
    if (state_ == SS_STOPPED || !current_) {
      SetError(SE_ILLEGAL_STATE);
      return false;
    }
    s = current_;
    s->stopRequested = true;
    SetEvent(s->wake.get());
    for (const auto& o : sessions_)
      if (o->threadId != GetCurrentThreadId()) others.push_back(o);
  }
  // From inside a handler on the session's own worker: end the session here;
  // the worker sees it ended when the handler returns.
  if (s->threadId == GetCurrentThreadId()) CloseSession(*s, SO_CLOSE, 0, SE_OK);
  JoinOthers(others);
  return true;
}

void SocketClient::JoinOthers(const std::vector<std::shared_ptr<Session>>& sessions) {
  // Each worker takes its session off the list as it ends (WorkerMain).
  for (const auto& o : sessions) WaitForSingleObject(o->thread.get(), INFINITE);
}

void SocketClient::Destroy(SocketClient* client) {
  {
    // From here on no Start is accepted, so the sessions that exist now are
    // all there will be: the current one is stopped, and the others (closed
    // sessions whose close handler is still running) end by themselves.
    std::lock_guard lock(client->mutex_);
    client->destroying_ = true;
  }
  client->Stop();
  std::vector<std::shared_ptr<Session>> others;
  bool onWorker = false;
  {
    std::lock_guard lock(client->mutex_);
    for (const auto& o : client->sessions_) {
      if (o->threadId == GetCurrentThreadId()) onWorker = true;
      else others.push_back(o);
    }
  }
  client->JoinOthers(others);
  if (onWorker) {
    // Called from a handler: the worker frees the client once the handler
    // has returned (WorkerMain).
    std::lock_guard lock(client->mutex_);
    client->destroyPending_ = true;
    return;
  }
  delete client;
}

bool SocketClient::SendPack(std::span<const pack::Bytes> parts) {
  // Summed in 64 bits: on the 32-bit build 1,024 parts of 4 MiB and one of
  // 10 bytes would otherwise pass as a pack of 10 bytes.
  std::uint64_t total = 0;
  for (const pack::Bytes& p : parts) total += p.size();
  std::unique_lock lock(mutex_);
  std::shared_ptr<Session> s = current_;
  if (!s || !s->connected || s->stopRequested || s->closed) {
    SetError(SE_ILLEGAL_STATE);
    return false;
  }
  if (total > pack::kMaxPackSizeLimit || !pack::ValidLength(std::size_t(total), s->maxPackSize)) {
    SetError(SE_INVALID_PARAM);
    return false;
  }
  lock.unlock();
  // Framing copies the body outside the lock; a pack of 4 MB takes a while.
  std::vector<std::uint8_t> framed;
  framed.reserve(pack::kHeaderSize + std::size_t(total));
  framed.resize(pack::kHeaderSize);
  pack::EncodeHeader(s->flag, std::size_t(total), framed.data(), s->maxPackSize);
  for (const pack::Bytes& p : parts) framed.insert(framed.end(), p.begin(), p.end());
  lock.lock();
  // The session may have ended meanwhile; then the pack is dropped, as for
  // a Send after the close.
  if (current_ != s || !s->connected || s->stopRequested || s->closed) {
    SetError(SE_ILLEGAL_STATE);
    return false;
  }
  s->pending += framed.size();
  s->queue.push_back(std::move(framed));
  SetEvent(s->wake.get());
  return true;
}

bool SocketClient::SendSmallFile(const char* path, const HP_WsaBuf* head, const HP_WsaBuf* tail) {
  if (path == nullptr || (head && head->len && !head->buf) || (tail && tail->len && !tail->buf)) {
    SetError(SE_INVALID_PARAM);
    return false;
  }
  UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    SetError(SE_INVALID_PARAM);
    return false;
  }
  LARGE_INTEGER size{};
  // In 64 bits, as in SendPack: two lengths near 4 GiB must not wrap to a
  // small pack.
  const std::uint64_t around = std::uint64_t(head ? head->len : 0) + (tail ? tail->len : 0);
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      std::uint64_t(size.QuadPart) + around > pack::kMaxPackSizeLimit ||
      !pack::ValidLength(std::size_t(size.QuadPart + around), maxPackSize.load())) {
    SetError(SE_INVALID_PARAM);
    return false;
  }
  std::vector<std::uint8_t> body(std::size_t(size.QuadPart));
  DWORD read = 0;
  if (!body.empty() && (!ReadFile(file.get(), body.data(), DWORD(body.size()), &read, nullptr) || read != body.size())) {
    SetError(SE_INVALID_PARAM);
    return false;
  }
  const pack::Bytes parts[] = {
      head ? pack::Bytes(reinterpret_cast<const std::uint8_t*>(head->buf), head->len) : pack::Bytes(),
      pack::Bytes(body),
      tail ? pack::Bytes(reinterpret_cast<const std::uint8_t*>(tail->buf), tail->len) : pack::Bytes(),
  };
  return SendPack(parts);
}

bool SocketClient::HasStarted() {
  std::lock_guard lock(mutex_);
  return state_ == SS_STARTING || state_ == SS_STARTED;
}

int SocketClient::GetState() {
  std::lock_guard lock(mutex_);
  return state_;
}

HP_CONNID SocketClient::GetConnectionID() {
  std::lock_guard lock(mutex_);
  return current_ ? current_->id : 0;
}

bool SocketClient::GetLocalAddress(char* address, int* addressLength, unsigned short* port) {
  if (!address || !addressLength || !port) {
    SetError(SE_INVALID_PARAM);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!current_ || !current_->connected) {
    SetError(SE_ILLEGAL_STATE);
    return false;
  }
  const int length = int(std::strlen(current_->localAddress));
  if (*addressLength <= length) {
    *addressLength = length + 1;
    SetError(SE_INVALID_PARAM);
    return false;
  }
  std::memcpy(address, current_->localAddress, length + 1);
  *addressLength = length;
  *port = current_->localPort;
  return true;
}

bool SocketClient::GetPendingDataLength(int* pending) {
  if (!pending) return false;
  std::lock_guard lock(mutex_);
  if (!current_ || !current_->connected) {
    *pending = 0;
    SetError(SE_ILLEGAL_STATE);
    return false;
  }
  *pending = int(current_->pending);
  return true;
}

// ---- the worker ----

DWORD WINAPI SocketClient::WorkerMain(void* param) {
  Session* s = static_cast<Session*>(param);
  SocketClient* client = s->client;
  client->Run(*s);
  SetEvent(s->connectDone.get());  // a synchronous Start never waits forever
  // The session leaves the list as its worker ends, so what it holds (its
  // thread handle, events, buffers) goes as soon as nobody refers to it any
  // more, not at some later Start: a client that reconnects for days holds
  // the same after every cycle. The current session stays referred to (its
  // id); a Destroy or Stop waiting for this thread holds its own reference.
  std::shared_ptr<Session> self;
  bool destroy;
  {
    std::lock_guard lock(client->mutex_);
    destroy = client->destroyPending_;
    auto it = std::find_if(client->sessions_.begin(), client->sessions_.end(),
                           [&](const std::shared_ptr<Session>& x) { return x.get() == s; });
    if (it != client->sessions_.end()) {
      self = std::move(*it);
      client->sessions_.erase(it);
    }
  }
  self.reset();  // may close this thread's own handle; the thread runs on
  if (destroy) delete client;  // Destroy was called from one of this worker's handlers
  return 0;
}

bool SocketClient::Ended(Session& s) {
  std::lock_guard lock(mutex_);
  return s.closed;
}

bool SocketClient::StopRequested(Session& s) {
  std::lock_guard lock(mutex_);
  return s.stopRequested;
}

bool SocketClient::CloseSession(Session& s, int operation, int errorCode, int libraryError) {
  {
    std::lock_guard lock(mutex_);
    if (s.closed) return false;
    s.closed = true;
    s.connected = false;
    s.queue.clear();
    s.pending = 0;
    if (current_.get() == &s) state_ = SS_STOPPED;
    if (libraryError != SE_OK) SetError(libraryError);
  }
  s.socket.Reset();
  if (auto fn = listener_->onClose.load()) fn(s.id, operation, errorCode);
  return true;
}

void SocketClient::WaitForPrevious(Session& s) {
  if (!s.previous) return;
  // The previous session's close event first, unless this one is asked to
  // stop meanwhile (its Stop may come from that very close handler).
  HANDLE waits[] = {s.previous->thread.get(), s.wake.get()};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
}

bool SocketClient::EndedByHandler(Session& s, int result, int operation, int libraryError) {
  bool closed, stop;
  {
    std::lock_guard lock(mutex_);
    closed = s.closed;
    stop = s.stopRequested;
  }
  if (closed) return true;
  if (stop) return CloseSession(s, SO_CLOSE, 0, SE_OK), true;
  if (result == HR_ERROR) return CloseSession(s, operation, kErrorHandlerRefused, libraryError), true;
  return false;
}

void SocketClient::Run(Session& s) {
  const bool sync = !s.asyncConnect;
  if (!sync) WaitForPrevious(s);
  int error = StopRequested(s) ? kStopped : 0;
  if (error == 0) {
    if (auto fn = listener_->onPrepareConnect.load()) {
      int result = fn(s.id, s.socket.get());
      if (Ended(s)) return;
      if (result == HR_ERROR) error = kErrorHandlerRefused;
    }
  }
  if (error == 0) error = Connect(s);
  if (error == 0) {
    sockaddr_in local{};
    int length = sizeof local;
    getsockname(s.socket.get(), reinterpret_cast<sockaddr*>(&local), &length);
    std::lock_guard lock(mutex_);
    inet_ntop(AF_INET, &local.sin_addr, s.localAddress, sizeof s.localAddress);
    s.localPort = ntohs(local.sin_port);
    s.connected = true;
    s.connectError = 0;
    if (current_.get() == &s) state_ = SS_STARTED;
  }
  if (sync) {
    if (error != 0) {
      // A synchronous Start reports the failure itself: no close event.
      std::lock_guard lock(mutex_);
      s.closed = true;
      if (current_.get() == &s) state_ = SS_STOPPED;
      SetError(SE_CONNECT_SERVER);
    }
    SetEvent(s.connectDone.get());
    if (error != 0) return;
    WaitForPrevious(s);
  }
  s.previous.reset();
  if (error == kStopped) {
    CloseSession(s, SO_CLOSE, 0, SE_OK);
    return;
  }
  if (error != 0) {
    CloseSession(s, SO_CONNECT, error, SE_CONNECT_SERVER);
    return;
  }
  if (auto fn = listener_->onConnect.load()) {
    if (EndedByHandler(s, fn(s.id), SO_CONNECT, SE_CONNECT_SERVER)) return;
  }
  Exchange(s);
}

int SocketClient::Connect(Session& s) {
  if (connect(s.socket.get(), reinterpret_cast<const sockaddr*>(&s.remote), sizeof s.remote) == 0) return 0;
  int error = WSAGetLastError();
  if (error != WSAEWOULDBLOCK) return error;
  for (;;) {
    if (StopRequested(s)) return kStopped;
    HANDLE waits[] = {s.wake.get(), s.netEvent.get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(s.socket.get(), s.netEvent.get(), &events) != 0) return WSAGetLastError();
    if (events.lNetworkEvents & FD_CONNECT) return events.iErrorCode[FD_CONNECT_BIT];
  }
}

// The connected session's loop; returns once the session has ended.
void SocketClient::Exchange(Session& s) {
  s.readBuffer.reset(new std::uint8_t[s.readSize]);
  bool readable = true;  // the connect's event check may have taken an FD_READ with it
  bool writable = true;
  bool peerClosing = false;
  for (;;) {
    if (StopRequested(s)) {
      CloseSession(s, SO_CLOSE, 0, SE_OK);
      return;
    }
    if (writable) {
      Step step = Flush(s);
      if (step == Step::kEnded) return;
      writable = step != Step::kBlocked;
    }
    if (readable || peerClosing) {
      Step step = ReadSome(s, peerClosing);
      if (step == Step::kEnded) return;
      readable = step == Step::kOk;  // kOk: it stopped for the queue's sake, more may wait
    }
    HANDLE waits[] = {s.wake.get(), s.netEvent.get()};
    WaitForMultipleObjects(2, waits, FALSE, readable ? 0 : INFINITE);
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(s.socket.get(), s.netEvent.get(), &events) != 0) {
      CloseSession(s, SO_UNKNOWN, WSAGetLastError(), SE_NETWORK);
      return;
    }
    if (events.lNetworkEvents & FD_READ) readable = true;
    if (events.lNetworkEvents & FD_WRITE) writable = true;
    if (events.lNetworkEvents & FD_CLOSE) {
      peerClosing = true;
      s.peerCloseError = events.iErrorCode[FD_CLOSE_BIT];
    }
  }
}

// Writes as much of the queue as the socket takes.
SocketClient::Step SocketClient::Flush(Session& s) {
  auto onSend = listener_->onSend.load();
  for (;;) {
    WSABUF buffers[kPacksPerWrite];
    DWORD count = 0;
    {
      // Send only appends to the queue, which moves no queued pack, so the
      // buffers stay valid after the lock is left.
      std::lock_guard lock(mutex_);
      std::size_t skip = s.frontSent;
      for (auto it = s.queue.begin(); it != s.queue.end() && count < kPacksPerWrite; ++it, ++count) {
        buffers[count].buf = reinterpret_cast<char*>(it->data() + skip);
        buffers[count].len = ULONG(it->size() - skip);
        skip = 0;
      }
    }
    if (count == 0) return Step::kOk;
    DWORD sent = 0;
    if (WSASend(s.socket.get(), buffers, count, &sent, 0, nullptr, nullptr) != 0) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) return Step::kBlocked;
      CloseSession(s, SO_SEND, error, SE_DATA_SEND);
      return Step::kEnded;
    }
    std::vector<std::vector<std::uint8_t>> done;
    {
      std::lock_guard lock(mutex_);
      while (sent > 0 && !s.queue.empty()) {
        std::vector<std::uint8_t>& front = s.queue.front();
        const std::size_t left = front.size() - s.frontSent;
        if (sent < left) {
          s.frontSent += sent;
          s.pending -= sent;
          break;
        }
        sent -= DWORD(left);
        s.pending -= left;
        s.frontSent = 0;
        done.push_back(std::move(front));
        s.queue.pop_front();
      }
    }
    for (const std::vector<std::uint8_t>& sentPack : done) {
      if (!onSend) continue;
      int result = onSend(s.id, sentPack.data() + pack::kHeaderSize, int(sentPack.size() - pack::kHeaderSize));
      if (EndedByHandler(s, result, SO_SEND, SE_DATA_SEND)) return Step::kEnded;
    }
  }
}

// Reads and delivers packs: a few reads, or everything up to the end of the
// stream once the peer has closed.
SocketClient::Step SocketClient::ReadSome(Session& s, bool peerClosing) {
  for (int reads = 0; peerClosing || reads < kReadsPerTurn; ++reads) {
    const int n = recv(s.socket.get(), reinterpret_cast<char*>(s.readBuffer.get()), int(s.readSize), 0);
    if (n > 0) {
      pack::Bytes input(s.readBuffer.get(), std::size_t(n)), body;
      for (;;) {
        const pack::Decoder::Result r = s.decoder.Next(input, body);
        if (r == pack::Decoder::Result::kNeedMore) break;
        if (r == pack::Decoder::Result::kError) {
          const int code = s.decoder.error() == pack::DecodeError::kFlagMismatch ? kErrorFlagMismatch : kErrorBadLength;
          CloseSession(s, SO_RECEIVE, code, SE_DATA_PROC);
          return Step::kEnded;
        }
        if (auto fn = listener_->onReceive.load()) {
          if (EndedByHandler(s, fn(s.id, body.data(), int(body.size())), SO_RECEIVE, SE_DATA_PROC)) return Step::kEnded;
        } else if (StopRequested(s)) {
          CloseSession(s, SO_CLOSE, 0, SE_OK);
          return Step::kEnded;
        }
      }
      continue;
    }
    if (n == 0) {
      // The peer's orderly close: clean at a pack boundary, an error inside a pack.
      if (s.decoder.buffered() > 0) CloseSession(s, SO_RECEIVE, kErrorTruncatedPack, SE_NETWORK);
      else CloseSession(s, SO_CLOSE, 0, SE_OK);
      return Step::kEnded;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK && !peerClosing) return Step::kBlocked;
    if (error == WSAEWOULDBLOCK) {
      // Closed, yet no end of stream to read: the close carried an error.
      CloseSession(s, SO_RECEIVE, s.peerCloseError ? s.peerCloseError : WSAECONNRESET, SE_NETWORK);
    } else {
      CloseSession(s, SO_RECEIVE, error, SE_NETWORK);
    }
    return Step::kEnded;
  }
  return Step::kOk;
}

}  // namespace packsocket
