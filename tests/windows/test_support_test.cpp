// The test support itself: the loopback addresses it hands out, and the
// scripted server listening on them.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/loopback.h"
#include "tests/support/scripted_server.h"

namespace {

struct Parts {
  int a, b, c, d;
};

Parts Split(const std::string& address) {
  Parts p{-1, -1, -1, -1};
  sscanf(address.c_str(), "%d.%d.%d.%d", &p.a, &p.b, &p.c, &p.d);
  return p;
}

// 127.K.S.B: this tree's network, this program's slot, and a host number of
// this test's own; every address of the test is different.
TEST(Loopback, AddressesAreThisTreesThisProgramsAndThisTestsOwn) {
  char value[16] = {};
  GetEnvironmentVariableA("MOSUN_TEST_NET", value, sizeof value);
  const int net = std::atoi(value);
  std::set<std::string> seen;
  for (int i = 0; i < kAddressesPerTest; ++i) {
    const std::string address = NextTestAddress();
    const Parts p = Split(address);
    EXPECT_EQ(p.a, 127) << address;
    EXPECT_EQ(p.b, net >= 1 && net <= 254 ? net : 0) << address;
    EXPECT_EQ(p.c, MOSUN_TEST_PROGRAM_SLOT) << address;
    EXPECT_GE(p.d, 1) << address;
    EXPECT_LE(p.d, 254) << address;
    EXPECT_TRUE(seen.insert(address).second) << address << " handed out twice";
  }
  // One more than a test may take is refused loudly, never wrapped round.
  std::string extra = "unset";
  EXPECT_NONFATAL_FAILURE(extra = NextTestAddress(), "no loopback address left");
  EXPECT_EQ(extra, "");
}

TEST(ScriptedServerTest, ListensOnItsAddressInBothModes) {
  for (ScriptedServer::Mode mode : {ScriptedServer::Mode::kRecording, ScriptedServer::Mode::kAcceptedByTest}) {
    ScriptedServer server(NextTestAddress(), 0, mode);
    ASSERT_TRUE(server.Listening()) << server.Address();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(server.Port());
    inet_pton(AF_INET, server.Address().c_str(), &at.sin_addr);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    const std::string framed = ScriptedServer::Frame("{\"code\":\"pall\"}");
    send(s, framed.data(), int(framed.size()), 0);
    if (mode == ScriptedServer::Mode::kRecording) {
      ASSERT_TRUE(server.WaitForPacks(1));
      EXPECT_EQ(server.Packs(), std::vector<std::string>({"{\"code\":\"pall\"}"}));
    } else {
      ScriptedPeer peer = server.Accept();
      ASSERT_TRUE(peer);
      ScriptedPeer::Bytes body;
      ASSERT_TRUE(peer.NextPack(body));
      EXPECT_EQ(std::string(body.begin(), body.end()), "{\"code\":\"pall\"}");
    }
    closesocket(s);
  }
}

// A client whose end stays open after the server's end of the stream (as
// Wine now and then leaves the socket of a client it terminated): the
// server's close still ends, its read given up.
TEST(ScriptedServerTest, ItsCloseEndsWhenAClientNeverClosesItsEnd) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ULONGLONG took = 0;
  {
    ScriptedServer server(NextTestAddress(), 0);
    ASSERT_TRUE(server.Listening()) << server.Address();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(server.Port());
    inet_pton(AF_INET, server.Address().c_str(), &at.sin_addr);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_TRUE(server.WaitForConnection());
    const std::string framed = ScriptedServer::Frame("{\"code\":\"pall\"}");
    send(s, framed.data(), int(framed.size()), 0);
    ASSERT_TRUE(server.WaitForPacks(1));
    took = GetTickCount64();
  }
  took = GetTickCount64() - took;
  // 10 s of waiting for the client's close, then the read's next poll; far
  // below the time-out of a test that would otherwise hang.
  EXPECT_GE(took, 9900u);
  EXPECT_LT(took, 30000u);
  closesocket(s);
}

}  // namespace
