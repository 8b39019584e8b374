// The library's C interface (packsocket.h): thin functions over Listener and
// SocketClient. Handles are the objects' addresses; a null handle is refused
// (false, zero or nothing), never dereferenced. Each is declared
// and exported from the list in packsocket.h, under its plain name.
#include "packsocket/socket_client.h"

using packsocket::Listener;
using packsocket::SocketClient;

namespace {

SocketClient* AsClient(HP_Client c) { return static_cast<SocketClient*>(c); }
Listener* AsListener(HP_TcpClientListener l) { return static_cast<Listener*>(l); }

template <class Fn>
void SetHandler(HP_TcpClientListener l, std::atomic<Fn> Listener::*slot, Fn fn) {
  if (Listener* listener = AsListener(l)) (listener->*slot).store(fn);
}

pack::Bytes View(const uint8_t* data, std::size_t length) {
  return length > 0 && data ? pack::Bytes(data, length) : pack::Bytes();
}

}  // namespace

extern "C" {

HP_TcpClientListener HPCALL Create_HP_TcpClientListener(void) { return new Listener; }

HP_Client HPCALL Create_HP_TcpPackClient(HP_TcpClientListener pListener) {
  if (!pListener) return nullptr;
  return new SocketClient(AsListener(pListener));
}

void HPCALL Destroy_HP_TcpPackClient(HP_Client pClient) {
  if (pClient) SocketClient::Destroy(AsClient(pClient));
}

void HPCALL Destroy_HP_TcpClientListener(HP_TcpClientListener pListener) { delete AsListener(pListener); }

void HPCALL HP_Set_FN_Client_OnPrepareConnect(HP_TcpClientListener l, HP_FN_Client_OnPrepareConnect fn) {
  SetHandler(l, &Listener::onPrepareConnect, fn);
}
void HPCALL HP_Set_FN_Client_OnConnect(HP_TcpClientListener l, HP_FN_Client_OnConnect fn) {
  SetHandler(l, &Listener::onConnect, fn);
}
void HPCALL HP_Set_FN_Client_OnHandShake(HP_TcpClientListener l, HP_FN_Client_OnHandShake fn) {
  SetHandler(l, &Listener::onHandShake, fn);
}
void HPCALL HP_Set_FN_Client_OnSend(HP_TcpClientListener l, HP_FN_Client_OnSend fn) {
  SetHandler(l, &Listener::onSend, fn);
}
void HPCALL HP_Set_FN_Client_OnReceive(HP_TcpClientListener l, HP_FN_Client_OnReceive fn) {
  SetHandler(l, &Listener::onReceive, fn);
}
void HPCALL HP_Set_FN_Client_OnPullReceive(HP_TcpClientListener l, HP_FN_Client_OnPullReceive fn) {
  SetHandler(l, &Listener::onPullReceive, fn);
}
void HPCALL HP_Set_FN_Client_OnClose(HP_TcpClientListener l, HP_FN_Client_OnClose fn) {
  SetHandler(l, &Listener::onClose, fn);
}

HP_BOOL HPCALL HP_Client_Start(HP_Client c, const char* address, unsigned short port, HP_BOOL async) {
  return c && AsClient(c)->Start(address, port, async != 0, nullptr);
}

HP_BOOL HPCALL HP_Client_StartWithBindAddress(HP_Client c, const char* address, unsigned short port, HP_BOOL async,
                                              const char* bindAddress) {
  return c && AsClient(c)->Start(address, port, async != 0, bindAddress);
}

HP_BOOL HPCALL HP_Client_Stop(HP_Client c) { return c && AsClient(c)->Stop(); }

HP_BOOL HPCALL HP_Client_Send(HP_Client c, const uint8_t* buffer, int length) {
  if (!c) return false;
  if (length < 0 || (length > 0 && !buffer)) return AsClient(c)->SetError(SE_INVALID_PARAM), false;
  const pack::Bytes parts[] = {View(buffer, std::size_t(length))};
  return AsClient(c)->SendPack(parts);
}

HP_BOOL HPCALL HP_Client_SendPart(HP_Client c, const uint8_t* buffer, int length, int offset) {
  if (!c) return false;
  if (length < 0 || offset < 0 || (length > 0 && !buffer)) return AsClient(c)->SetError(SE_INVALID_PARAM), false;
  const pack::Bytes parts[] = {View(buffer ? buffer + offset : nullptr, std::size_t(length))};
  return AsClient(c)->SendPack(parts);
}

HP_BOOL HPCALL HP_Client_SendPackets(HP_Client c, const HP_WsaBuf buffers[], int count) {
  if (!c) return false;
  if (count <= 0 || !buffers) return AsClient(c)->SetError(SE_INVALID_PARAM), false;
  std::vector<pack::Bytes> parts;
  parts.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    if (buffers[i].len > 0 && !buffers[i].buf) return AsClient(c)->SetError(SE_INVALID_PARAM), false;
    parts.push_back(View(reinterpret_cast<const uint8_t*>(buffers[i].buf), buffers[i].len));
  }
  return AsClient(c)->SendPack(parts);
}

void HPCALL HP_Client_SetExtra(HP_Client c, void* extra) {
  if (c) AsClient(c)->extra.store(extra);
}
void* HPCALL HP_Client_GetExtra(HP_Client c) { return c ? AsClient(c)->extra.load() : nullptr; }

HP_BOOL HPCALL HP_Client_HasStarted(HP_Client c) { return c && AsClient(c)->HasStarted(); }
int HPCALL HP_Client_GetState(HP_Client c) { return c ? AsClient(c)->GetState() : SS_STOPPED; }
int HPCALL HP_Client_GetLastError(HP_Client c) { return c ? AsClient(c)->LastError() : SE_INVALID_PARAM; }
const char* HPCALL HP_Client_GetLastErrorDesc(HP_Client c) {
  return c ? AsClient(c)->LastErrorDesc() : packsocket::ErrorText(SE_INVALID_PARAM);
}
HP_CONNID HPCALL HP_Client_GetConnectionID(HP_Client c) { return c ? AsClient(c)->GetConnectionID() : 0; }

HP_BOOL HPCALL HP_Client_GetLocalAddress(HP_Client c, char address[], int* addressLength, unsigned short* port) {
  return c && AsClient(c)->GetLocalAddress(address, addressLength, port);
}

HP_BOOL HPCALL HP_Client_GetPendingDataLength(HP_Client c, int* pending) {
  return c && AsClient(c)->GetPendingDataLength(pending);
}

void HPCALL HP_Client_SetFreeBufferPoolSize(HP_Client c, unsigned long size) {
  if (c) AsClient(c)->freeBufferPoolSize.store(size);
}
void HPCALL HP_Client_SetFreeBufferPoolHold(HP_Client c, unsigned long hold) {
  if (c) AsClient(c)->freeBufferPoolHold.store(hold);
}
unsigned long HPCALL HP_Client_GetFreeBufferPoolSize(HP_Client c) {
  return c ? AsClient(c)->freeBufferPoolSize.load() : 0;
}
unsigned long HPCALL HP_Client_GetFreeBufferPoolHold(HP_Client c) {
  return c ? AsClient(c)->freeBufferPoolHold.load() : 0;
}

HP_BOOL HPCALL HP_TcpClient_SendSmallFile(HP_Client c, const char* fileName, const HP_WsaBuf* head,
                                          const HP_WsaBuf* tail) {
  return c && AsClient(c)->SendSmallFile(fileName, head, tail);
}

void HPCALL HP_TcpClient_SetSocketBufferSize(HP_Client c, unsigned long size) {
  if (c) AsClient(c)->socketBufferSize.store(size);
}
void HPCALL HP_TcpClient_SetKeepAliveTime(HP_Client c, unsigned long time) {
  if (c) AsClient(c)->keepAliveTime.store(time);
}
void HPCALL HP_TcpClient_SetKeepAliveInterval(HP_Client c, unsigned long interval) {
  if (c) AsClient(c)->keepAliveInterval.store(interval);
}
unsigned long HPCALL HP_TcpClient_GetSocketBufferSize(HP_Client c) {
  return c ? AsClient(c)->socketBufferSize.load() : 0;
}
unsigned long HPCALL HP_TcpClient_GetKeepAliveTime(HP_Client c) { return c ? AsClient(c)->keepAliveTime.load() : 0; }
unsigned long HPCALL HP_TcpClient_GetKeepAliveInterval(HP_Client c) {
  return c ? AsClient(c)->keepAliveInterval.load() : 0;
}

void HPCALL HP_TcpPackClient_SetMaxPackSize(HP_Client c, unsigned long size) {
  if (c) AsClient(c)->maxPackSize.store(size);
}
void HPCALL HP_TcpPackClient_SetPackHeaderFlag(HP_Client c, unsigned short flag) {
  if (c) AsClient(c)->packHeaderFlag.store(flag);
}
unsigned long HPCALL HP_TcpPackClient_GetMaxPackSize(HP_Client c) { return c ? AsClient(c)->maxPackSize.load() : 0; }
unsigned short HPCALL HP_TcpPackClient_GetPackHeaderFlag(HP_Client c) {
  return c ? AsClient(c)->packHeaderFlag.load() : 0;
}

}  // extern "C"
