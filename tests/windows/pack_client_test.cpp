// PackClient against a recording fake of the pack socket library: each test
// asserts exactly which library calls an operation makes, with which
// arguments, and what the three layers hold afterwards. At the end, PackClient
// over the real library against a loopback server, for what a long run of
// reconnections holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net/hp_library.h"
#include "net/pack_client.h"
#include "tests/support/process_census.h"
#include "tests/support/scripted_server.h"
#include "tests/windows/support/recording_library.h"

namespace {

// SendPackets: the library may update the lengths; the fake halves them.
HP_BOOL HPCALL FakeSendPackets(HP_Client c, const HP_WsaBuf* buffers, int count) {
  // The call is logged before any length changes.
  Recorder{"HP_Client_SendPackets"}(c, buffers, count);
  // The const is cast away to play a library that writes the lengths back: 8 becomes 4 and 4
  // becomes 2, which the SendPackets test then finds in the caller's own records. The null test
  // covers an empty list, which arrives as a null pointer with count 0.
  for (int i = 0; buffers && i < count; ++i) const_cast<HP_WsaBuf*>(buffers)[i].len /= 2;
  return TRUE;
}

// SendSmallFile: records the lengths and bytes it was handed (null for no
// address), and shortens both lengths by one, as the library may.
std::string g_smallFileSeen;
HP_BOOL HPCALL FakeSendSmallFile(HP_Client c, const char* path, const HP_WsaBuf* head, const HP_WsaBuf* tail) {
  Recorder{"HP_TcpClient_SendSmallFile"}(c, path, head, tail);
  for (const HP_WsaBuf* entry : {head, tail}) {
    g_smallFileSeen += std::to_string(entry->len) + ":" + (entry->buf ? std::string(entry->buf, entry->len) : "null") + " ";
    if (entry->len > 0) const_cast<HP_WsaBuf*>(entry)->len -= 1;
  }
  return TRUE;
}

// What the address buffer held on entry and the length offered with it, joined by a bar, so a test
// can check them after the fake has written its answer over the buffer.
std::string g_addressSeen;
bool g_refuseLocalAddress = false;
HP_BOOL HPCALL FakeGetLocalAddress(HP_Client c, char* address, int* length, unsigned short* port) {
  Recorder{"HP_Client_GetLocalAddress"}(c, address, length, port);
  // Built from exactly the offered number of bytes instead of up to a zero byte, because the
  // buffer is expected to arrive filled with blanks.
  g_addressSeen = std::string(address, static_cast<size_t>(*length)) + "|" + std::to_string(*length);
  // A refusal leaves the buffer and both outputs as they came, so the blanks are still there for a
  // caller that forgets to look at the result.
  if (g_refuseLocalAddress) return FALSE;
  // Ten bytes are the nine characters and their zero byte, while the reported length is 9; the
  // caller has to cut the text by that length to lose both the zero and the blanks after it.
  std::memcpy(address, "127.0.0.1", 10);
  *length = 9;
  *port = 50123;
  return TRUE;
}

// These handlers do nothing because only their registration matters. The log writes a bound
// handler as fn, so an expected line tells which event was bound but not to which function.
int HPCALL AnyConnect(HP_CONNID) { return 0; }
int HPCALL AnyHandShake(HP_CONNID) { return 0; }
int HPCALL AnySend(HP_CONNID, const uint8_t*, int) { return 0; }
int HPCALL AnyReceive(HP_CONNID, const uint8_t*, int) { return 0; }
int HPCALL AnyClose(HP_CONNID, int, int) { return 0; }
int HPCALL AnyPrepare(HP_CONNID, HP_SOCKET) { return 0; }

// The two handles only need to be non-null and different: the log prints them as 0x10 and 0x20, so
// an expected line shows which of them a call was given.
constexpr uintptr_t kListener = 0x10;
constexpr uintptr_t kPackClient = 0x20;

class PackClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hp();
    InstallRecordingLibrary();
    Hp().HP_Client_SendPackets = &FakeSendPackets;
    Hp().HP_Client_GetLocalAddress = &FakeGetLocalAddress;
    Hp().HP_TcpClient_SendSmallFile = &FakeSendSmallFile;
    g_smallFileSeen.clear();
    g_calls.clear();
    g_refuseLocalAddress = false;
    g_results = {{"Create_HP_TcpClientListener", kListener},
                 {"Create_HP_TcpPackClient", kPackClient},
                 {"HP_Client_Start", 1},
                 {"HP_Client_Stop", 1},
                 {"HP_Client_Send", 1}};
  }
  void TearDown() override { Hp() = saved_; }

  // A created client with the calls of creation forgotten.
  void Created() {
    ASSERT_TRUE(client_.Create());
    g_calls.clear();
  }

  // Compares the whole log, in order, and then empties it. Each use therefore covers what happened
  // since the last one, and an empty list proves that the library was not called at all.
  void ExpectCalls(std::vector<std::string> expected) {
    EXPECT_EQ(g_calls, expected);
    g_calls.clear();
  }

  // The pack layer and the TCP layer each keep their own created flag, listener, client handle,
  // SSL flag and receive mode, and the basic layer keeps the handle too. All are checked because a
  // layer that was missed would go on holding a destroyed handle.
  void ExpectAllLayersEmpty() {
    PackClient::State pack = client_.PackState();
    TcpClient::State tcp = client_.TcpState();
    EXPECT_EQ(pack.created, 0);
    EXPECT_EQ(pack.listener, nullptr);
    EXPECT_EQ(pack.packClient, nullptr);
    EXPECT_EQ(pack.ssl, 0);
    EXPECT_EQ(pack.receiveMode, 0);
    EXPECT_EQ(tcp.created, 0);
    EXPECT_EQ(tcp.listener, nullptr);
    EXPECT_EQ(tcp.client, nullptr);
    EXPECT_EQ(tcp.ssl, 0);
    EXPECT_EQ(tcp.receiveMode, 0);
    EXPECT_EQ(client_.BasicHandle(), nullptr);
    EXPECT_EQ(client_.BindAny(), 0);
  }

  HpLibrary saved_;
  PackClient client_;
};

// The listener has to come first, since the pack client is created on it: its handle is the 0x10
// in the second call.
TEST_F(PackClientTest, CreateMakesListenerThenPackClientAndHandsTheHandleDown) {
  EXPECT_TRUE(client_.Create());
  ExpectCalls({"Create_HP_TcpClientListener()", "Create_HP_TcpPackClient(0x10)"});
  PackClient::State pack = client_.PackState();
  TcpClient::State tcp = client_.TcpState();
  EXPECT_EQ(pack.created, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pack.packClient), kPackClient);
  EXPECT_EQ(tcp.created, 1);
  EXPECT_EQ(tcp.client, pack.packClient);
  EXPECT_EQ(tcp.listener, pack.listener);
  EXPECT_EQ(client_.BasicHandle(), pack.packClient);
}

// A second pair of handles would replace the first, which could then no longer be destroyed. The
// empty log and the unchanged 0x20 show that none was made.
TEST_F(PackClientTest, SecondCreateIsRefusedWithoutAnyCall) {
  Created();
  EXPECT_FALSE(client_.Create());
  ExpectCalls({});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(client_.PackState().packClient), kPackClient);
}

TEST_F(PackClientTest, FailedListenerCreationLeavesTheClientEmpty) {
  // A null handle stands for the failure. Without a listener there is nothing to create a pack
  // client on, so the log ends after one call.
  g_results["Create_HP_TcpClientListener"] = 0;
  EXPECT_FALSE(client_.Create());
  ExpectCalls({"Create_HP_TcpClientListener()"});
  ExpectAllLayersEmpty();
}

// Covers the half-created state, in which a listener is held but no client handle. Destroy has to
// release the one without asking the library anything about the other.
TEST_F(PackClientTest, FailedPackClientCreationKeepsTheListenerUntilDestroy) {
  g_results["Create_HP_TcpPackClient"] = 0;
  EXPECT_FALSE(client_.Create());
  EXPECT_FALSE(client_.Create());  // refused: the listener is still held
  ExpectCalls({"Create_HP_TcpClientListener()", "Create_HP_TcpPackClient(0x10)"});
  client_.Destroy();
  // No client handle: neither a started query nor a stop.
  ExpectCalls({"Destroy_HP_TcpClientListener(0x10)"});
  ExpectAllLayersEmpty();
  // With the failure removed Create works again, so the refusal above came from the held listener
  // and Destroy has cleared it.
  g_results["Create_HP_TcpPackClient"] = kPackClient;
  EXPECT_TRUE(client_.Create());
}

TEST_F(PackClientTest, DestroyWithoutStartAsksButDoesNotStop) {
  Created();
  client_.Destroy();
  // The started query answers 0, so no stop follows. The pack client goes before the listener
  // because it was created on that listener.
  ExpectCalls({"HP_Client_HasStarted(0x20)", "Destroy_HP_TcpPackClient(0x20)", "Destroy_HP_TcpClientListener(0x10)"});
  ExpectAllLayersEmpty();
}

TEST_F(PackClientTest, DestroyWhileStartedStopsFirst) {
  Created();
  g_results["HP_Client_HasStarted"] = 1;
  client_.Destroy();
  // A running session is stopped before its client is destroyed, and the listener still goes last.
  ExpectCalls({"HP_Client_HasStarted(0x20)", "HP_Client_Stop(0x20)", "Destroy_HP_TcpPackClient(0x20)",
               "Destroy_HP_TcpClientListener(0x10)"});
}

TEST_F(PackClientTest, DestroyOfAnEmptyClientCallsNothing) {
  client_.Destroy();
  ExpectCalls({});
  ExpectAllLayersEmpty();
}

// Each operation has to notice the missing handle itself and answer false, an empty string or
// nothing. The single check of the log at the end covers them all: a call passed on with a null
// handle would appear there.
TEST_F(PackClientTest, NothingReachesTheLibraryWithoutAClient) {
  EXPECT_FALSE(client_.Start("127.0.0.1", 5555));
  EXPECT_FALSE(client_.Send("x"));
  client_.SetMaxPackSize(0x3FFFFF);
  client_.SetPackHeaderFlag(1023);
  client_.SetFreeBufferPoolSize(10);
  std::string error;
  // A receive handler is given and the SSL flag is 0, so the refusal can only come from the
  // missing client.
  EXPECT_FALSE(client_.BindEvents(nullptr, AnyConnect, nullptr, AnySend, AnyReceive, AnyClose, error));
  EXPECT_EQ(client_.GetLastErrorDesc(), "");
  ExpectCalls({});
}

TEST_F(PackClientTest, StartIsRefusedWhileStarted) {
  Created();
  EXPECT_TRUE(client_.Start("127.0.0.5", 5555));
  ExpectCalls({"HP_Client_HasStarted(0x20)", "HP_Client_Start(0x20,\"127.0.0.5\",5555,1)"});
  g_results["HP_Client_HasStarted"] = 1;
  EXPECT_FALSE(client_.Start("127.0.0.5", 5555));
  EXPECT_FALSE(client_.StartWithBindAddress("127.0.0.5", 5555));
  // Two refused starts leave two queries and no start: the state is asked of the library each
  // time, not remembered from the earlier success.
  ExpectCalls({"HP_Client_HasStarted(0x20)", "HP_Client_HasStarted(0x20)"});
  // After the close event the library reports stopped, and Start connects again.
  g_results["HP_Client_HasStarted"] = 0;
  // The third argument arrives as the last one of the library call, 0 here against the 1 that the
  // shorter form sends.
  EXPECT_TRUE(client_.Start("127.0.0.5", 5555, false));
  ExpectCalls({"HP_Client_HasStarted(0x20)", "HP_Client_Start(0x20,\"127.0.0.5\",5555,0)"});
}

TEST_F(PackClientTest, StartWithBindAddressDefaultsByTheBindAnyFlag) {
  Created();
  client_.StartWithBindAddress("10.1.1.1", 80);
  client_.StartWithBindAddress("10.1.1.1", 80, true, "192.168.0.2");
  client_.SetClientState(client_.BasicHandle(), 1);
  client_.StartWithBindAddress("10.1.1.1", 80);
  ExpectCalls({"HP_Client_HasStarted(0x20)", "HP_Client_StartWithBindAddress(0x20,\"10.1.1.1\",80,1,null)",
               "HP_Client_HasStarted(0x20)", "HP_Client_StartWithBindAddress(0x20,\"10.1.1.1\",80,1,\"192.168.0.2\")",
               "HP_Client_HasStarted(0x20)", "HP_Client_StartWithBindAddress(0x20,\"10.1.1.1\",80,1,\"0.0.0.0\")"});
}

// One setter call and the only log line it may leave. The lambdas capture nothing, so they convert
// to plain function pointers and the table needs no std::function.
struct ClampCase {
  const char* name;
  void (*call)(PackClient&);
  const char* expected;
};

// Pack sizes are capped at 0x3FFFFF, which is 4194303, and header flags at 1023; the values at the
// cap and one below it show where the cut lies. Only the upper end is limited: -1 is under the
// cap, passes through and is logged as the unsigned 4294967295. The default pack size, 262144, is
// 0x40000.
const ClampCase kClampCases[] = {
    {"max 5000000", [](PackClient& c) { c.SetMaxPackSize(5000000); }, "HP_TcpPackClient_SetMaxPackSize(0x20,4194303)"},
    {"max 0x3FFFFF", [](PackClient& c) { c.SetMaxPackSize(0x3FFFFF); }, "HP_TcpPackClient_SetMaxPackSize(0x20,4194303)"},
    {"max 0x3FFFFE", [](PackClient& c) { c.SetMaxPackSize(0x3FFFFE); }, "HP_TcpPackClient_SetMaxPackSize(0x20,4194302)"},
    {"max default", [](PackClient& c) { c.SetMaxPackSize(); }, "HP_TcpPackClient_SetMaxPackSize(0x20,262144)"},
    {"max 0", [](PackClient& c) { c.SetMaxPackSize(0); }, "HP_TcpPackClient_SetMaxPackSize(0x20,0)"},
    {"max -1", [](PackClient& c) { c.SetMaxPackSize(-1); }, "HP_TcpPackClient_SetMaxPackSize(0x20,4294967295)"},
    {"flag 1023", [](PackClient& c) { c.SetPackHeaderFlag(1023); }, "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)"},
    {"flag 4096", [](PackClient& c) { c.SetPackHeaderFlag(4096); }, "HP_TcpPackClient_SetPackHeaderFlag(0x20,1023)"},
    {"flag 1022", [](PackClient& c) { c.SetPackHeaderFlag(1022); }, "HP_TcpPackClient_SetPackHeaderFlag(0x20,1022)"},
    {"flag 0", [](PackClient& c) { c.SetPackHeaderFlag(0); }, "HP_TcpPackClient_SetPackHeaderFlag(0x20,0)"},
    {"flag default", [](PackClient& c) { c.SetPackHeaderFlag(); }, "HP_TcpPackClient_SetPackHeaderFlag(0x20,0)"},
    {"keep-alive time default", [](PackClient& c) { c.SetKeepAliveTime(); }, "HP_TcpClient_SetKeepAliveTime(0x20,30000)"},
    {"keep-alive interval default", [](PackClient& c) { c.SetKeepAliveInterval(); },
     "HP_TcpClient_SetKeepAliveInterval(0x20,10000)"},
    {"pool size", [](PackClient& c) { c.SetFreeBufferPoolSize(10); }, "HP_Client_SetFreeBufferPoolSize(0x20,10)"},
    {"pool hold", [](PackClient& c) { c.SetFreeBufferPoolHold(30); }, "HP_Client_SetFreeBufferPoolHold(0x20,30)"},
};

TEST_F(PackClientTest, SettingsPassTheirClampedOrDefaultValues) {
  for (const ClampCase& c : kClampCases) {
    Created();
    c.call(client_);
    EXPECT_EQ(g_calls, std::vector<std::string>{c.expected}) << c.name;
    // Destroy lets Created succeed again in the next round, since a second Create on a live client
    // is refused. Its calls do not disturb the next comparison because Created empties the log.
    client_.Destroy();
  }
}

TEST_F(PackClientTest, BindEventsInPushModeBindsTheGivenHandlers) {
  Created();
  // The text shows that success leaves the error string alone and does not clear it.
  std::string error = "untouched";
  EXPECT_TRUE(client_.BindEvents(nullptr, AnyConnect, nullptr, AnySend, AnyReceive, AnyClose, error));
  ExpectCalls({"HP_Set_FN_Client_OnConnect(0x10,fn)", "HP_Set_FN_Client_OnSend(0x10,fn)",
               "HP_Set_FN_Client_OnReceive(0x10,fn)", "HP_Set_FN_Client_OnClose(0x10,fn)"});
  EXPECT_EQ(error, "untouched");
  // A handshake handler is not bound while the SSL flag is 0.
  EXPECT_TRUE(client_.BindEvents(AnyPrepare, nullptr, AnyHandShake, nullptr, AnyReceive, nullptr, error));
  // The handshake handler was given, yet only the prepare and receive handlers appear in the log.
  ExpectCalls({"HP_Set_FN_Client_OnPrepareConnect(0x10,fn)", "HP_Set_FN_Client_OnReceive(0x10,fn)"});
}

// The last argument of SetPackState is the receive mode. The push test binds OnReceive in mode 0;
// here mode 1 binds OnPullReceive instead, and mode 2 binds no receive handler even though one is
// given.
TEST_F(PackClientTest, BindEventsByReceiveMode) {
  Created();
  HP_TcpClientListener listener = client_.PackState().listener;
  HP_Client pack = client_.PackState().packClient;
  std::string error;
  client_.SetPackState(listener, pack, 1, 0, 1);
  EXPECT_TRUE(client_.BindEvents(nullptr, nullptr, nullptr, nullptr, AnyReceive, nullptr, error));
  client_.SetPackState(listener, pack, 1, 0, 2);
  EXPECT_TRUE(client_.BindEvents(nullptr, AnyConnect, nullptr, nullptr, AnyReceive, nullptr, error));
  ExpectCalls({"HP_Set_FN_Client_OnPullReceive(0x10,fn)", "HP_Set_FN_Client_OnConnect(0x10,fn)"});
}

TEST_F(PackClientTest, BindEventsWithSslRequiresAHandshakeHandler) {
  Created();
  client_.SetPackState(client_.PackState().listener, client_.PackState().packClient, 1, 1, 0);
  // Setting the pack state also has to reach the TCP layer's own copy of the SSL flag.
  EXPECT_EQ(client_.TcpState().ssl, 1);
  std::string error;
  EXPECT_FALSE(client_.BindEvents(nullptr, AnyConnect, nullptr, AnySend, AnyReceive, AnyClose, error));
  EXPECT_EQ(error, "SSL组件需要设置SSL握手成功事件");
  // The handshake check comes after the other bindings: four handlers are already registered when
  // BindEvents returns false, so false does not mean that nothing was bound.
  ExpectCalls({"HP_Set_FN_Client_OnConnect(0x10,fn)", "HP_Set_FN_Client_OnSend(0x10,fn)",
               "HP_Set_FN_Client_OnReceive(0x10,fn)", "HP_Set_FN_Client_OnClose(0x10,fn)"});
  // Cleared by hand because a successful BindEvents does not touch the string, which would still
  // hold the message from above.
  error.clear();
  EXPECT_TRUE(client_.BindEvents(nullptr, nullptr, AnyHandShake, nullptr, AnyReceive, nullptr, error));
  ExpectCalls({"HP_Set_FN_Client_OnReceive(0x10,fn)", "HP_Set_FN_Client_OnHandShake(0x10,fn)"});
  EXPECT_EQ(error, "");
}

TEST_F(PackClientTest, SendPassesBytesOrNoDataForEmpty) {
  Created();
  EXPECT_TRUE(client_.Send("{\"code\":\"pall\"}"));
  EXPECT_TRUE(client_.Send(""));
  ExpectCalls({"HP_Client_Send(0x20,data,15)", "HP_Client_Send(0x20,null,0)"});
}

// The library sends `length` bytes from data + offset, so the length handed
// over is what lies after the offset; an offset outside the bytes would have
// it read past their end, and is refused without a call.
TEST_F(PackClientTest, SendPartHandsOverWhatLiesAfterTheOffset) {
  Created();
  g_results["HP_Client_SendPart"] = 1;
  EXPECT_TRUE(client_.SendPart("abcdef", 2));
  EXPECT_TRUE(client_.SendPart("abcdef", 6));
  EXPECT_TRUE(client_.SendPart("abcdef"));
  ExpectCalls({"HP_Client_SendPart(0x20,data,4,2)", "HP_Client_SendPart(0x20,data,0,6)",
               "HP_Client_SendPart(0x20,data,6,0)"});
  EXPECT_FALSE(client_.SendPart("abcdef", 7));
  EXPECT_FALSE(client_.SendPart("abcdef", -1));
  EXPECT_FALSE(client_.SendPart("", 1));
  ExpectCalls({});
}

TEST_F(PackClientTest, SendPacketsPassesTheCountUnchangedAndCopiesLengthsBack) {
  Created();
  std::vector<BufferRecord> records = {{8, "abcdefgh"}, {4, "wxyz"}, {0, ""}};
  // Two of three records are sent. The fake halves 8 to 4 and 4 to 2, and those values must come
  // back into the records, while the third keeps its 0.
  EXPECT_TRUE(client_.SendPackets(records, 2));
  ExpectCalls({"HP_Client_SendPackets(0x20,bufs,2)"});
  EXPECT_EQ(records[0].length, 4);
  EXPECT_EQ(records[1].length, 2);
  EXPECT_EQ(records[2].length, 0);
  std::vector<BufferRecord> none;
  client_.SendPackets(none, 0);
  ExpectCalls({"HP_Client_SendPackets(0x20,null,0)"});
}

TEST_F(PackClientTest, SendPacketsRefusesRecordsThatWouldBeReadPastTheirEnd) {
  Created();
  struct Case {
    const char* what;
    std::vector<BufferRecord> records;
    int count;
  } cases[] = {
      {"count past the records", {{2, "ab"}}, 2},
      {"length past the bytes", {{2, "ab"}, {5, "wxyz"}}, 2},
      {"negative length", {{-1, "ab"}}, 1},
      {"the most negative length", {{INT_MIN, "ab"}}, 1},
      {"the largest length", {{INT_MAX, "ab"}}, 1},
      {"a length on empty bytes", {{1, ""}}, 1},
  };
  for (Case& c : cases) {
    EXPECT_FALSE(client_.SendPackets(c.records, c.count)) << c.what;
    ExpectCalls({});
  }
  // Records past the count are not sent, so they are not checked either.
  std::vector<BufferRecord> tail = {{2, "ab"}, {99, ""}};
  EXPECT_TRUE(client_.SendPackets(tail, 1));
  ExpectCalls({"HP_Client_SendPackets(0x20,bufs,1)"});
}

// Head and tail are checked as SendPackets checks its records: a length past
// the record's bytes, or a negative one, is refused before the library is
// called; a shorter length hands over only the start of the bytes.
TEST_F(PackClientTest, SendSmallFileHandsOverHeadAndTailAndRefusesLengthsPastTheirBytes) {
  Created();
  BufferRecord head{4, "head"};
  BufferRecord tail{2, "tail"};
  EXPECT_TRUE(client_.SendSmallFile("C:\\文件.bin", head, tail));
  ExpectCalls({"HP_TcpClient_SendSmallFile(0x20,\"C:\\文件.bin\",bufs,bufs)"});
  EXPECT_EQ(g_smallFileSeen, "4:head 2:ta ");
  EXPECT_EQ(head.length, 3);  // the library's lengths copied back
  EXPECT_EQ(tail.length, 1);
  // Empty records are handed over as no bytes at all (a null address).
  BufferRecord none{0, ""};
  BufferRecord noTail{0, ""};
  EXPECT_TRUE(client_.SendSmallFile("f", none, noTail));
  ExpectCalls({"HP_TcpClient_SendSmallFile(0x20,\"f\",bufs,bufs)"});
  EXPECT_EQ(g_smallFileSeen, "4:head 2:ta 0:null 0:null ");
  g_smallFileSeen.clear();

  struct Case {
    const char* what;
    BufferRecord head, tail;
  } refused[] = {
      {"head past its bytes", {5, "head"}, {0, ""}},
      {"tail past its bytes", {0, ""}, {1, ""}},
      {"negative head", {-1, "head"}, {0, ""}},
      {"negative tail", {0, ""}, {-4, "tail"}},
      {"the most negative head", {INT_MIN, "head"}, {0, ""}},
      {"the largest tail", {0, ""}, {INT_MAX, "tail"}},
  };
  for (Case& c : refused) {
    EXPECT_FALSE(client_.SendSmallFile("f", c.head, c.tail)) << c.what;
    ExpectCalls({});
  }
  EXPECT_EQ(g_smallFileSeen, "");
}

TEST_F(PackClientTest, GetLocalAddressOffersTwentyBlanksAndKeepsOnlyTheAddress) {
  Created();
  LocalAddressRecord record;
  EXPECT_TRUE(client_.GetLocalAddress(record));
  EXPECT_EQ(g_addressSeen, std::string(20, ' ') + "|20");
  EXPECT_EQ(record.addressLength, 9);
  EXPECT_EQ(record.address, "127.0.0.1");  // no zero byte, no blanks behind it
  EXPECT_EQ(record.port, 50123);

  // The library refuses (too little room, not connected): no address.
  g_refuseLocalAddress = true;
  // The record still holds the address from the successful call, so the empty string below proves
  // that a refusal clears it.
  EXPECT_FALSE(client_.GetLocalAddress(record));
  EXPECT_EQ(record.address, "");
}

TEST_F(PackClientTest, FreeExtraWithZeroOnlyAsks) {
  Created();
  client_.FreeExtra();
  ExpectCalls({"HP_Client_GetExtra(0x20)"});
  // A block of the process heap is released; the value stays in place.
  void* block = HeapAlloc(GetProcessHeap(), 0, 64);
  g_results["HP_Client_GetExtra"] = reinterpret_cast<uintptr_t>(block);
  client_.FreeExtra();
  ExpectCalls({"HP_Client_GetExtra(0x20)"});
  // Only the number is compared. The block behind it has been released, so the value must not be
  // read through or released a second time.
  EXPECT_EQ(client_.GetExtra(), reinterpret_cast<uintptr_t>(block));
}

TEST_F(PackClientTest, LastErrorDescriptionIsCopiedOrEmpty) {
  Created();
  // The recorder answers 0 here, a null text pointer, which has to become an empty string because
  // a std::string cannot be built from null.
  EXPECT_EQ(client_.GetLastErrorDesc(), "");
  static const char kText[] = "connection refused";
  g_results["HP_Client_GetLastErrorDesc"] = reinterpret_cast<uintptr_t>(kText);
  EXPECT_EQ(client_.GetLastErrorDesc(), "connection refused");
}

// ---- PackClient over the real library, on loopback ----

namespace over_the_library {

// Signalled by the handlers on the library's worker; the close handler also
// opens its own thread, so that the test can wait for the worker to end.
HANDLE g_connected = nullptr;
// Set as the last step of the close handler, so a test that has waited for it can read
// g_closingWorker.
HANDLE g_closed = nullptr;
// Owned by the test once the close event has been signalled: each cycle closes it once and sets it
// back to null.
HANDLE g_closingWorker = nullptr;

int HPCALL OnConnect(HP_CONNID) {
  SetEvent(g_connected);
  return 0;
}
int HPCALL OnReceive(HP_CONNID, const uint8_t*, int) { return 0; }
int HPCALL OnClose(HP_CONNID, int, int) {
  // GetCurrentThreadId names the worker because the handler runs on it. The handle must be stored
  // before g_closed is set, or the test could read the one from the cycle before.
  g_closingWorker = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
  SetEvent(g_closed);
  return 0;
}

// Keeps a thread alive until its event is set, so that the census can count it at a moment when it
// surely exists.
DWORD WINAPI WaitForEvent(void* event) { return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); }

struct Census {
  int handles;
  int threads;
};

// Waits for the worker that fired the last close event to end, then counts.
Census AfterTheWorkerEnded() {
  EXPECT_EQ(WaitForSingleObject(g_closingWorker, 30000), WAIT_OBJECT_0);
  // Closed before the counting, or the handle used for waiting would be counted itself.
  CloseHandle(g_closingWorker);
  g_closingWorker = nullptr;
  return {CountOwnHandles(), CountOwnThreads()};
}

}  // namespace over_the_library

// The program's own path, a thousand times: the server closes, the close
// event arrives, Start again without Stop. Each cycle opens a session (a
// socket, a worker thread, its events) and must give all of it back: the
// process holds as many handles and threads after the last cycle as after
// the tenth, once the last worker has ended.
TEST(PackClientOverTheLibrary, AThousandReconnectionsReleaseWhatEachTook) {
  using namespace over_the_library;
  ScriptedServer server(NextTestAddress(), 0, ScriptedServer::Mode::kAcceptedByTest);
  ASSERT_TRUE(server.Listening());
  // Both events reset themselves when a wait succeeds, so every cycle starts unsignalled and
  // cannot pass on the signal of the one before.
  g_connected = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  PackClient client;
  ASSERT_TRUE(client.Create());
  std::string error;
  ASSERT_TRUE(client.BindEvents(nullptr, &OnConnect, nullptr, nullptr, &OnReceive, &OnClose, error));
  client.SetFreeBufferPoolSize(10);
  client.SetFreeBufferPoolHold(30);

  constexpr int kCycles = 1000;
  Census tenth{}, last{};
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    client.SetMaxPackSize(0x3FFFFF);
    client.SetPackHeaderFlag(1023);
    // The worker of the last cycle may still be leaving its close handler at this point. Start is
    // accepted all the same, because the session counts as stopped once the close event fires.
    ASSERT_TRUE(client.Start(server.Address(), server.Port())) << "cycle " << cycle;
    ScriptedPeer peer = server.Accept();
    ASSERT_TRUE(peer) << "cycle " << cycle;
    ASSERT_EQ(WaitForSingleObject(g_connected, 30000), WAIT_OBJECT_0) << "cycle " << cycle;
    peer.Close();
    ASSERT_EQ(WaitForSingleObject(g_closed, 30000), WAIT_OBJECT_0) << "cycle " << cycle;
    // The tenth cycle is the baseline so that what the process sets up once, during its first
    // connections, stays out of the comparison. A handle lost in each cycle would then show as 990
    // more at the end.
    if (cycle == 10) {
      tenth = AfterTheWorkerEnded();
    } else if (cycle == kCycles) {
      last = AfterTheWorkerEnded();
    } else {
      // The other cycles go straight on to the next Start, but their handle still has to be
      // closed, or the test itself would add one per cycle.
      CloseHandle(g_closingWorker);
      g_closingWorker = nullptr;
    }
  }
  // A census that failed and returned 0 both times would satisfy the equalities below, so zero is
  // ruled out first.
  EXPECT_GT(tenth.handles, 0);
  EXPECT_GT(tenth.threads, 0);
  EXPECT_EQ(last.handles, tenth.handles);
  EXPECT_EQ(last.threads, tenth.threads);
  client.Destroy();
  CloseHandle(g_connected);
  CloseHandle(g_closed);
}

// The counts see what they must: a handle or a thread more is one more.
TEST(PackClientOverTheLibrary, TheCensusSeesOneHandleAndOneThreadMore) {
  const int handles = CountOwnHandles(), threads = CountOwnThreads();
  ASSERT_GT(handles, 0);
  ASSERT_GT(threads, 0);
  std::vector<HANDLE> leaked;
  for (int i = 0; i < 25; ++i) leaked.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // Counted before the stop event and the thread exist, since their two handles would be added to
  // the 25.
  EXPECT_EQ(CountOwnHandles(), handles + 25);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &over_the_library::WaitForEvent, stop, 0, nullptr);
  EXPECT_EQ(CountOwnThreads(), threads + 1);
  SetEvent(stop);
  // The thread must have ended, not merely been told to, before the final thread count.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(stop);
  for (HANDLE h : leaked) CloseHandle(h);
  EXPECT_EQ(CountOwnHandles(), handles);
  EXPECT_EQ(CountOwnThreads(), threads);
}

}  // namespace
