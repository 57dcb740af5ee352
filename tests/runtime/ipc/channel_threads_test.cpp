// ov-test: tsan
// Channels used by several threads at once: counts must neither close a
// channel twice nor while another thread still uses it.
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/ipc/channel_fixture.h"

namespace {

using chtest::CommunicationScope;
using chtest::Descriptor;
using chtest::Peer;

constexpr int kThreads = 4;

void RunThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) threads.emplace_back(body, t);
  for (auto& th : threads) th.join();
}

// Clients of a server in another process connect, send and disconnect in
// every order, so the channel's count keeps reaching 0 while other threads
// open it anew or are in the middle of a request.
TEST(ChannelThreads, ClientsConnectCommitAndDisconnectConcurrently) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  const std::string name = "crowd";
  Peer server({"server", name, "128"});
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.ReadLine(), "ready");
  const ConnectDescriptor desc = Descriptor(name, 0);

  std::atomic<int> failures{0};
  RunThreads(kThreads, [&](int t) {
    for (int i = 0; i < 12; ++i) {
      u64 handle = 0;
      if (OvCommConnect(&desc, 2000, &handle) != OV_OK) {
        ++failures;
        continue;
      }
      char text[32];
      snprintf(text, sizeof(text), "t%d-%d", t, i);
      const std::string request = text;
      char reply[64] = {};
      if (OvCommCommit(handle, request.data(), static_cast<u32>(request.size()), reply, sizeof(reply) - 1) != OV_OK ||
          std::string(reply) != "echo:" + request) {
        ++failures;
      }
      if (OvCommDisconnect(handle) != OV_OK) ++failures;
    }
  });
  EXPECT_EQ(failures.load(), 0);

  u64 handle = 0;
  ASSERT_EQ(OvCommConnect(&desc, 2000, &handle), OV_OK);
  char reply[8] = {};
  EXPECT_EQ(OvCommCommit(handle, "quit", 4, reply, sizeof(reply)), OV_OK);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_FALSE(chtest::ChannelObjectsExist(name));
}

// Server connects are not counted, so one thread's disconnect closes the
// channel for all while the others are still waiting on it: their running
// calls must finish on open objects, and later calls find the channel gone.
TEST(ChannelThreads, ServerChannelClosedWhileOtherThreadsWaitOnIt) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  const ConnectDescriptor desc = Descriptor("servers", 32);
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> unexpected{0};
    std::atomic<int> ready{0};
    RunThreads(kThreads, [&](int t) {
      u64 handle = 0;
      if (OvCommConnectAsServer(&desc, &handle) != OV_OK) {
        ++unexpected;
        return;
      }
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      if (t == 0) {
        OvSleep(20);
        if (OvCommDisconnect(handle) != OV_OK) ++unexpected;
        return;
      }
      char buf[32];
      u32 rc = OV_E_TIMEOUT;
      for (int i = 0; i < 20 && rc == OV_E_TIMEOUT; ++i) rc = OvCommWaitForSignal(handle, 0, 150, buf, sizeof(buf));
      if (rc != OV_E_PEER_GONE) ++unexpected;
      if (OvCommDisconnect(handle) != OV_E_PEER_GONE) ++unexpected;
    });
    EXPECT_EQ(unexpected.load(), 0) << "round " << round;
    EXPECT_EQ(OvCommPing(&desc, 0), OV_E_PEER_GONE);
    EXPECT_FALSE(chtest::ChannelObjectsExist("servers"));
  }
}

// Server and clients share one channel entry of one process.
TEST(ChannelThreads, ServerThreadAnswersClientThreadsOfItsOwnProcess) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  const ConnectDescriptor desc = Descriptor("inproc", 64);
  u64 server = 0;
  ASSERT_EQ(OvCommConnectAsServer(&desc, &server), OV_OK);
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    char buf[64];
    while (!stop.load()) {
      u32 len = sizeof(buf);
      if (OvCommListen(server, buf, &len) != OV_OK) continue;
      const NotifyMessage msg{len, buf, len};
      OvCommNotify(server, &msg);
    }
  });

  std::atomic<int> failures{0};
  RunThreads(3, [&](int t) {
    u64 handle = 0;
    if (OvCommConnect(&desc, 2000, &handle) != OV_OK) {
      ++failures;
      return;
    }
    if (handle != server) ++failures;
    for (int i = 0; i < 10; ++i) {
      const std::string request = std::to_string(t * 100 + i);
      char reply[64] = {};
      if (OvCommCommit(handle, request.data(), static_cast<u32>(request.size()), reply, sizeof(reply)) != OV_OK ||
          std::string(reply) != request) {
        ++failures;
      }
    }
    if (OvCommDisconnect(handle) != OV_OK) ++failures;
  });
  stop = true;
  listener.join();
  EXPECT_EQ(failures.load(), 0);
  // The clients' references are gone; the server's one remains.
  EXPECT_EQ(OvCommPing(&desc, 0), OV_OK);
  EXPECT_EQ(OvCommDisconnect(server), OV_OK);
  EXPECT_FALSE(chtest::ChannelObjectsExist("inproc"));
}

}  // namespace
