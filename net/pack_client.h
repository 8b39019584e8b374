// PackClient: the client's one way of talking to the server, a thin class in
// three layers over one TCP pack client of the pack socket library, in the
// library's own split: BasicClient (HP_Client_*), TcpClient (HP_TcpClient_*,
// event binding, Create/Destroy declared), PackClient (creation of the
// listener and pack client, HP_TcpPackClient_*).
//
// Every layer keeps its own copy of the handles; Create, Destroy and
// SetPackState hand the pack layer's values down through SetTcpState and
// SetClientState, so all three layers always name the same library client.
// The destructor releases nothing: Destroy does. Every call goes through the
// table of Hp(), which tests replace with a recording fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packsocket/packsocket.h"

struct BufferRecord {
  int length = 0;
  std::string data;
};

struct LocalAddressRecord {
  std::string address;
  int addressLength = 0;
  unsigned short port = 0;
};

class BasicClient {
 public:
  BasicClient() = default;
  BasicClient(const BasicClient&) = delete;
  BasicClient& operator=(const BasicClient&) = delete;
  virtual ~BasicClient();

  virtual void SetClientState(HP_Client client, int bindAny);
  virtual bool Start(const std::string& address, int port, bool async = true);
  virtual bool StartWithBindAddress(const std::string& address, int port, bool async = true,
                                    std::optional<std::string> bindAddress = std::nullopt);
  virtual bool Stop();
  virtual bool Send(std::string_view bytes);
  virtual bool SendPart(std::string_view bytes, int offset = 0);
  virtual bool SendPackets(std::vector<BufferRecord>& records, int count);
  virtual void SetExtra(uintptr_t value);
  virtual uintptr_t GetExtra();
  virtual void FreeExtra();
  virtual bool HasStarted();
  virtual int GetState();
  virtual int GetLastError();
  virtual std::string GetLastErrorDesc();
  virtual HP_CONNID GetConnectionID();
  virtual bool GetLocalAddress(LocalAddressRecord& record);
  virtual bool GetPendingDataLength(int& length);
  virtual void SetFreeBufferPoolSize(int size);
  virtual void SetFreeBufferPoolHold(int count);
  virtual int GetFreeBufferPoolSize();
  virtual int GetFreeBufferPoolHold();

  HP_Client BasicHandle() const { return client_; }
  int BindAny() const { return bindAny_; }

 private:
  HP_Client client_ = nullptr;
  int bindAny_ = 0;
};

class TcpClient : public BasicClient {
 public:
  virtual void SetTcpState(HP_TcpClientListener listener, HP_Client client, int created, int ssl, int receiveMode);
  virtual bool Create() = 0;
  virtual void Destroy() = 0;
  // Handlers in this order; all but the receive handler may be null.
  virtual bool BindEvents(HP_FN_Client_OnPrepareConnect prepareConnect, HP_FN_Client_OnConnect connect,
                          HP_FN_Client_OnHandShake handShake, HP_FN_Client_OnSend send,
                          HP_FN_Client_OnReceive receive, HP_FN_Client_OnClose close, std::string& errorText);
  virtual bool SendSmallFile(const std::string& path, BufferRecord& head, BufferRecord& tail);
  virtual void SetSocketBufferSize(int size);
  virtual void SetKeepAliveTime(int time = 30000);
  virtual void SetKeepAliveInterval(int interval = 10000);
  virtual int GetKeepAliveInterval();
  virtual int GetSocketBufferSize();
  virtual int GetKeepAliveTime();

  struct State {
    int created;
    HP_Client client;
    int ssl;
    int receiveMode;
    HP_TcpClientListener listener;
  };
  State TcpState() const { return {created_, client_, ssl_, receiveMode_, listener_}; }

 private:
  int created_ = 0;
  HP_Client client_ = nullptr;
  int ssl_ = 0;
  int receiveMode_ = 0;
  HP_TcpClientListener listener_ = nullptr;
};

class PackClient : public TcpClient {
 public:
  static constexpr int kMaxPackSizeLimit = 0x3FFFFF;
  static constexpr int kPackHeaderFlagLimit = 0x3FF;

  bool Create() override;
  void Destroy() override;
  virtual void SetPackState(HP_TcpClientListener listener, HP_Client packClient, int created, int ssl,
                            int receiveMode);
  virtual void SetMaxPackSize(int size = 0x40000);
  virtual int GetMaxPackSize();
  virtual void SetPackHeaderFlag(int flag = 0);
  virtual int GetPackHeaderFlag();

  struct State {
    int created;
    HP_TcpClientListener listener;
    int ssl;
    int receiveMode;
    HP_Client packClient;
  };
  State PackState() const { return {created_, listener_, ssl_, receiveMode_, packClient_}; }

 private:
  int created_ = 0;
  HP_TcpClientListener listener_ = nullptr;
  int ssl_ = 0;
  int receiveMode_ = 0;
  HP_Client packClient_ = nullptr;
};
