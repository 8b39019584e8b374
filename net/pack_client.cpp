// The three layers of PackClient. Operations pass their own layer's handle;
// after the hand-down these are the same library client. Start, Stop and
// FreeExtra ask HasStarted and GetExtra through the virtual operations.
// No operation reaches the library with an empty handle: on a client that was
// never created, whose Create failed, or that has been destroyed, every call
// is refused (false, 0 or empty text).
#include "net/pack_client.h"

#include <windows.h>

#include "net/hp_library.h"

namespace {

const uint8_t* DataOf(std::string_view bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(bytes.data());
}

// The library reads as many bytes as a record's length says: a length past
// the record's bytes, or a negative one (read as a huge unsigned length),
// would have it read memory that is not the caller's.
bool LengthWithinBytes(const BufferRecord& record) {
  return record.length >= 0 && static_cast<size_t>(record.length) <= record.data.size();
}

HP_WsaBuf EntryOf(BufferRecord& record) {
  HP_WsaBuf entry;
  entry.len = static_cast<unsigned long>(record.length);
  entry.buf = record.data.empty() ? nullptr : record.data.data();
  return entry;
}

}  // namespace

// ---- BasicClient

BasicClient::~BasicClient() = default;

void BasicClient::SetClientState(HP_Client client, int bindAny) {
  client_ = client;
  bindAny_ = bindAny;
}

bool BasicClient::Start(const std::string& address, int port, bool async) {
  if (!client_) return false;
  if (HasStarted()) return false;
  return Hp().HP_Client_Start(client_, address.c_str(), static_cast<unsigned short>(port), async);
}

bool BasicClient::StartWithBindAddress(const std::string& address, int port, bool async,
                                       std::optional<std::string> bindAddress) {
  if (!client_) return false;
  if (HasStarted()) return false;
  if (!bindAddress && bindAny_ == 1) bindAddress = "0.0.0.0";
  return Hp().HP_Client_StartWithBindAddress(client_, address.c_str(), static_cast<unsigned short>(port), async,
                                             bindAddress ? bindAddress->c_str() : nullptr);
}

bool BasicClient::Stop() {
  if (!HasStarted()) return false;
  return Hp().HP_Client_Stop(client_);
}

bool BasicClient::Send(std::string_view bytes) {
  if (!client_) return false;
  return Hp().HP_Client_Send(client_, DataOf(bytes), static_cast<int>(bytes.size()));
}

bool BasicClient::SendPart(std::string_view bytes, int offset) {
  if (!client_) return false;
  // The library sends `length` bytes from data + offset: the length is what
  // lies after the offset, and an offset outside the bytes is refused.
  if (offset < 0 || static_cast<size_t>(offset) > bytes.size()) return false;
  return Hp().HP_Client_SendPart(client_, DataOf(bytes), static_cast<int>(bytes.size() - offset), offset);
}

bool BasicClient::SendPackets(std::vector<BufferRecord>& records, int count) {
  if (!client_) return false;
  // The library reads `count` entries: a count past the records would have
  // it read entries that are not there.
  if (count > static_cast<int>(records.size())) return false;
  for (int i = 0; i < count; ++i) {
    if (!LengthWithinBytes(records[static_cast<size_t>(i)])) return false;
  }
  std::vector<HP_WsaBuf> entries;
  for (BufferRecord& record : records) entries.push_back(EntryOf(record));
  bool sent = Hp().HP_Client_SendPackets(client_, entries.empty() ? nullptr : entries.data(), count);
  for (size_t i = 0; i < records.size(); ++i) records[i].length = static_cast<int>(entries[i].len);
  return sent;
}

void BasicClient::SetExtra(uintptr_t value) {
  if (!client_) return;
  Hp().HP_Client_SetExtra(client_, reinterpret_cast<void*>(value));
}

uintptr_t BasicClient::GetExtra() {
  if (!client_) return {};
  return reinterpret_cast<uintptr_t>(Hp().HP_Client_GetExtra(client_));
}

void BasicClient::FreeExtra() {
  uintptr_t extra = GetExtra();
  if (extra != 0) HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(extra));
}

bool BasicClient::HasStarted() {
  // No library call without a client: a destroyed or never-created client
  // has not started.
  if (!client_) return false;
  return Hp().HP_Client_HasStarted(client_);
}

int BasicClient::GetState() {
  if (!client_) return {};
  return Hp().HP_Client_GetState(client_);
}

int BasicClient::GetLastError() {
  if (!client_) return {};
  return Hp().HP_Client_GetLastError(client_);
}

std::string BasicClient::GetLastErrorDesc() {
  if (!client_) return {};
  const char* text = Hp().HP_Client_GetLastErrorDesc(client_);
  return text ? std::string(text) : std::string();
}

HP_CONNID BasicClient::GetConnectionID() {
  if (!client_) return {};
  return Hp().HP_Client_GetConnectionID(client_);
}

bool BasicClient::GetLocalAddress(LocalAddressRecord& record) {
  if (!client_) return false;
  record.address.assign(20, ' ');
  record.addressLength = 20;
  bool ok = Hp().HP_Client_GetLocalAddress(client_, record.address.data(), &record.addressLength, &record.port);
  // The library writes a zero-terminated text into the room of blanks: the
  // address is what comes before the zero, never the zero and the blanks.
  // After a refusal the room holds no address at all.
  if (!ok) {
    record.address.clear();
  } else if (size_t end = record.address.find('\0'); end != std::string::npos) {
    record.address.resize(end);
  }
  return ok;
}

bool BasicClient::GetPendingDataLength(int& length) {
  if (!client_) return false;
  return Hp().HP_Client_GetPendingDataLength(client_, &length);
}

void BasicClient::SetFreeBufferPoolSize(int size) {
  if (!client_) return;
  Hp().HP_Client_SetFreeBufferPoolSize(client_, static_cast<unsigned long>(size));
}

void BasicClient::SetFreeBufferPoolHold(int count) {
  if (!client_) return;
  Hp().HP_Client_SetFreeBufferPoolHold(client_, static_cast<unsigned long>(count));
}

int BasicClient::GetFreeBufferPoolSize() {
  if (!client_) return {};
  return static_cast<int>(Hp().HP_Client_GetFreeBufferPoolSize(client_));
}

int BasicClient::GetFreeBufferPoolHold() {
  if (!client_) return {};
  return static_cast<int>(Hp().HP_Client_GetFreeBufferPoolHold(client_));
}

// ---- TcpClient

void TcpClient::SetTcpState(HP_TcpClientListener listener, HP_Client client, int created, int ssl,
                            int receiveMode) {
  listener_ = listener;
  client_ = client;
  created_ = created;
  ssl_ = ssl;
  receiveMode_ = receiveMode;
  SetClientState(client, 0);
}

bool TcpClient::BindEvents(HP_FN_Client_OnPrepareConnect prepareConnect, HP_FN_Client_OnConnect connect,
                           HP_FN_Client_OnHandShake handShake, HP_FN_Client_OnSend send,
                           HP_FN_Client_OnReceive receive, HP_FN_Client_OnClose close, std::string& errorText) {
  if (!listener_) return false;
  HpLibrary& hp = Hp();
  if (prepareConnect) hp.HP_Set_FN_Client_OnPrepareConnect(listener_, prepareConnect);
  if (connect) hp.HP_Set_FN_Client_OnConnect(listener_, connect);
  if (send) hp.HP_Set_FN_Client_OnSend(listener_, send);
  if (receiveMode_ == 1) {
    // Pull mode: the library reports only how much arrived. The one receive
    // handler is bound as given; a caller in pull mode passes a pull handler.
    hp.HP_Set_FN_Client_OnPullReceive(
        listener_, reinterpret_cast<HP_FN_Client_OnPullReceive>(reinterpret_cast<void (*)()>(receive)));
  } else if (receiveMode_ == 0) {
    hp.HP_Set_FN_Client_OnReceive(listener_, receive);
  }
  if (close) hp.HP_Set_FN_Client_OnClose(listener_, close);
  if (handShake && ssl_ == 1) hp.HP_Set_FN_Client_OnHandShake(listener_, handShake);
  if (!handShake && ssl_ == 1) {
    errorText = "SSL组件需要设置SSL握手成功事件";
    return false;
  }
  return true;
}

bool TcpClient::SendSmallFile(const std::string& path, BufferRecord& head, BufferRecord& tail) {
  if (!client_) return false;
  if (!LengthWithinBytes(head) || !LengthWithinBytes(tail)) return false;
  HP_WsaBuf headEntry = EntryOf(head);
  HP_WsaBuf tailEntry = EntryOf(tail);
  bool sent = Hp().HP_TcpClient_SendSmallFile(client_, path.c_str(), &headEntry, &tailEntry);
  head.length = static_cast<int>(headEntry.len);
  tail.length = static_cast<int>(tailEntry.len);
  return sent;
}

void TcpClient::SetSocketBufferSize(int size) {
  if (!client_) return;
  Hp().HP_TcpClient_SetSocketBufferSize(client_, static_cast<unsigned long>(size));
}

void TcpClient::SetKeepAliveTime(int time) {
  if (!client_) return;
  Hp().HP_TcpClient_SetKeepAliveTime(client_, static_cast<unsigned long>(time));
}

void TcpClient::SetKeepAliveInterval(int interval) {
  if (!client_) return;
  Hp().HP_TcpClient_SetKeepAliveInterval(client_, static_cast<unsigned long>(interval));
}

int TcpClient::GetKeepAliveInterval() {
  if (!client_) return {};
  return static_cast<int>(Hp().HP_TcpClient_GetKeepAliveInterval(client_));
}

int TcpClient::GetSocketBufferSize() {
  if (!client_) return {};
  return static_cast<int>(Hp().HP_TcpClient_GetSocketBufferSize(client_));
}

int TcpClient::GetKeepAliveTime() {
  if (!client_) return {};
  return static_cast<int>(Hp().HP_TcpClient_GetKeepAliveTime(client_));
}

// ---- PackClient

bool PackClient::Create() {
  if (created_ == 1 || listener_ || packClient_) return false;
  HpLibrary& hp = Hp();
  listener_ = hp.Create_HP_TcpClientListener();
  if (!listener_) return false;
  packClient_ = hp.Create_HP_TcpPackClient(listener_);
  // A failed pack client keeps the listener: every later Create is refused
  // until Destroy releases it.
  if (!packClient_) return false;
  created_ = 1;
  ssl_ = 0;
  receiveMode_ = 0;
  SetTcpState(listener_, packClient_, 1, 0, 0);
  return true;
}

void PackClient::Destroy() {
  Stop();
  HpLibrary& hp = Hp();
  if (packClient_) {
    hp.Destroy_HP_TcpPackClient(packClient_);
    packClient_ = nullptr;
  }
  if (listener_) {
    hp.Destroy_HP_TcpClientListener(listener_);
    listener_ = nullptr;
  }
  created_ = 0;
  ssl_ = 0;
  receiveMode_ = 0;
  SetTcpState(nullptr, nullptr, 0, 0, 0);
}

void PackClient::SetPackState(HP_TcpClientListener listener, HP_Client packClient, int created, int ssl,
                              int receiveMode) {
  listener_ = listener;
  packClient_ = packClient;
  created_ = created;
  ssl_ = ssl;
  receiveMode_ = receiveMode;
  SetTcpState(listener, packClient, created, ssl, receiveMode);
}

void PackClient::SetMaxPackSize(int size) {
  if (!packClient_) return;
  if (size >= kMaxPackSizeLimit) size = kMaxPackSizeLimit;
  Hp().HP_TcpPackClient_SetMaxPackSize(packClient_, static_cast<unsigned long>(size));
}

int PackClient::GetMaxPackSize() {
  if (!packClient_) return {};
  return static_cast<int>(Hp().HP_TcpPackClient_GetMaxPackSize(packClient_));
}

void PackClient::SetPackHeaderFlag(int flag) {
  if (!packClient_) return;
  if (flag >= kPackHeaderFlagLimit) flag = kPackHeaderFlagLimit;
  Hp().HP_TcpPackClient_SetPackHeaderFlag(packClient_, static_cast<unsigned short>(flag));
}

int PackClient::GetPackHeaderFlag() {
  if (!packClient_) return {};
  return Hp().HP_TcpPackClient_GetPackHeaderFlag(packClient_);
}
