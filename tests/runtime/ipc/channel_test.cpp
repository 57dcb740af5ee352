// ov-test: tsan
// Channel set-up and operations, with the peer in this or another process.
#include <dirent.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <thread>

#include "ovcommon/runtime/event.h"
#include "ovcommon/runtime/mutex.h"
#include "runtime/ipc/channel_fixture.h"
#include "runtime/ipc/channel_object.h"

namespace {

using chtest::CommunicationScope;
using chtest::Descriptor;
using chtest::MsSince;
using chtest::Peer;
using chtest::Snapshot;
using chtest::Word;
using Clock = std::chrono::steady_clock;

// No test opens a channel under this value, so calls given it show what an unknown handle returns.
constexpr u64 kNoSuchHandle = 0x1234;

// Waits until the server process beats.
void AwaitServer(Peer& server) {
  // A failed assertion here leaves only this helper. As the last step of SetUp that is enough,
  // because GoogleTest skips the test body once SetUp has recorded a fatal failure.
  ASSERT_TRUE(server.Started());
  ASSERT_EQ(server.ReadLine(), "ready");
}

// The connect may wait 2000 ms for the server's heartbeat. A failure is recorded but does not stop
// the caller, so its later calls fail as well.
u64 ConnectClient(const std::string& name) {
  const ConnectDescriptor desc = Descriptor(name, 0);
  u64 handle = 0;
  EXPECT_EQ(OvCommConnect(&desc, 2000, &handle), OV_OK);
  return handle;
}

// A connect with a time-out of 0 resets the heartbeat and tries it once, so
// it fails unless a beat lands in between; then it is tried again.
u32 ConnectWithoutWaiting(const std::string& name) {
  const ConnectDescriptor desc = Descriptor(name, 0);
  u32 rc = OV_OK;
  // A connect that happens to meet a beat is disconnected at once, so the channel's count is the
  // same after each try. OV_OK comes back only if all five tries meet one.
  for (int i = 0; i < 5 && rc == OV_OK; ++i) {
    u64 handle = 0;
    rc = OvCommConnect(&desc, 0, &handle);
    if (rc == OV_OK) OvCommDisconnect(handle);
  }
  return rc;
}

// The six header words, the zeros after them and the data at offset 256.
void ExpectMessage(const std::vector<u8>& block, const std::array<u32, 6>& words, const std::string& data) {
  // The size check has to be fatal, since the lines below index into the block: with "hello" it
  // needs at least 256 + 5 = 261 bytes.
  ASSERT_GE(block.size(), OV_CHANNEL_HEADER_SIZE + data.size());
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(Word(block, i), words[i]) << "word " << i;
  // Six words of four bytes fill offsets 0 to 23, so the part that must be zero starts at 24.
  EXPECT_TRUE(chtest::AllZero(block, 24, OV_CHANNEL_HEADER_SIZE));
  EXPECT_EQ(std::string(block.begin() + OV_CHANNEL_HEADER_SIZE, block.begin() + OV_CHANNEL_HEADER_SIZE + data.size()),
            data);
}

// Each entry of /proc/self/task other than the dot entries is one thread, so the result is the
// number of threads this process has now.
int TaskCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

TEST(ChannelObject, WithoutItEveryOperationIsRefused) {
  OvCommunicationUninit();  // also harmless without an object
  const ConnectDescriptor desc = Descriptor("absent");
  u64 handle = 0;
  u32 len = 0, connected = 0;
  const NotifyMessage msg{};
  char buf[4];
  // Handle 1 was never issued, yet the missing object is what gets reported. With an object
  // present, an unknown handle gives OV_E_PEER_GONE instead, so the object is checked before the
  // handle.
  EXPECT_EQ(OvCommConnectAsServer(&desc, &handle), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommConnect(&desc, 0, &handle), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommCommit(1, buf, 1, nullptr, 0), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommListen(1, buf, &len), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommNotify(1, &msg), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommWaitForSignal(1, 0, 0, nullptr, 0), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommIsConnected(1, &connected), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_E_NOT_INITIALISED);
  EXPECT_EQ(OvCommDisconnect(1), OV_E_NOT_INITIALISED);

  // A second start keeps the first object; one stop removes it.
  OvCommunicationInit();
  COvShmCommunication* first = OvCommInstance();
  OvCommunicationInit();
  EXPECT_EQ(OvCommInstance(), first);
  OvCommunicationUninit();
  EXPECT_EQ(OvCommInstance(), nullptr);
}

TEST(ChannelArguments, MissingPointersAndUnknownHandles) {
  CommunicationScope scope;
  const ConnectDescriptor desc = Descriptor("args");
  u64 handle = 0;
  // The 7 can't be mistaken for a result: when connected is 0 at the end, the refused query must
  // have written it.
  u32 len = 4, connected = 7;
  char buf[4] = {};
  const NotifyMessage msg{0, buf, 1};
  EXPECT_EQ(OvCommConnectAsServer(nullptr, &handle), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommConnectAsServer(&desc, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommConnect(nullptr, 0, &handle), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommConnect(&desc, 0, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommPing(nullptr, 0), OV_E_INVALID_PARAM);
  // The handle is unknown as well, but the null pointer is reported first. With good pointers the
  // same handle gives OV_E_PEER_GONE further down.
  EXPECT_EQ(OvCommListen(kNoSuchHandle, buf, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommIsConnected(kNoSuchHandle, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommCommit(kNoSuchHandle, nullptr, 0, nullptr, 0), OV_E_INVALID_PARAM);

  EXPECT_EQ(OvCommCommit(kNoSuchHandle, buf, 1, nullptr, 0), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommListen(kNoSuchHandle, buf, &len), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommNotify(kNoSuchHandle, &msg), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommWaitForSignal(kNoSuchHandle, 0, 0, buf, 4), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommIsConnected(kNoSuchHandle, &connected), OV_E_PEER_GONE);
  EXPECT_EQ(connected, 0u);
  EXPECT_EQ(OvCommDisconnect(kNoSuchHandle), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_E_PEER_GONE);  // a name this process has not opened
}

TEST(ChannelSetup, RefusedDescriptorsLeaveNothingBehind) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  u64 handle = 0;

  // An empty name and an unterminated one are told apart: the first gives OV_E_FAILED, the second
  // OV_E_INVALID_PARAM.
  const ConnectDescriptor empty = Descriptor("");
  EXPECT_EQ(OvCommConnectAsServer(&empty, &handle), OV_E_FAILED);
  EXPECT_EQ(OvCommConnect(&empty, 0, &handle), OV_E_FAILED);

  ConnectDescriptor unterminated = Descriptor("x");
  // Filling the whole array overwrites the terminating zero, so a length scan that is not bounded
  // by the array size would run past it.
  memset(unterminated.szName, 'x', sizeof(unterminated.szName));
  EXPECT_EQ(OvCommConnectAsServer(&unterminated, &handle), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommConnect(&unterminated, 0, &handle), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvCommPing(&unterminated, 0), OV_E_INVALID_PARAM);

  ConnectDescriptor flagged = Descriptor("flagged");
  flagged.u4Kind = OV_CHANNEL_DESC_EXTENDED;
  flagged.u4Flag = 1;
  EXPECT_EQ(OvCommConnectAsServer(&flagged, &handle), OV_E_NOT_SUPPORTED);
  EXPECT_FALSE(chtest::ChannelObjectsExist("flagged"));
  // The flag counts only in a kind-2 descriptor.
  flagged.u4Kind = 1;
  ASSERT_EQ(OvCommConnectAsServer(&flagged, &handle), OV_OK);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);

  // capacity + 256 would wrap in 32 bits.
  const ConnectDescriptor huge = Descriptor("huge", 0xFFFFFF01u);
  // 0xFFFFFF01 + 0x100 is 0x100000001, which 32 bits would cut down to 1. The sum must be refused
  // before any object is made with such a size.
  EXPECT_EQ(OvCommConnectAsServer(&huge, &handle), OV_E_LENGTH);
  EXPECT_FALSE(chtest::ChannelObjectsExist("huge"));

  const ConnectDescriptor noServer = Descriptor("noserver");
  // Only a server creates the objects. A client that finds none reports it and must not leave any
  // behind.
  EXPECT_EQ(OvCommConnect(&noServer, 0, &handle), OV_E_NOT_FOUND);
  EXPECT_FALSE(chtest::ChannelObjectsExist("noserver"));
  // The name is checked a second time because it was really opened and disconnected since the
  // first check.
  EXPECT_FALSE(chtest::ChannelObjectsExist("flagged"));
}

TEST(ChannelSetup, ServerBlockIsCapacityPlusHeader) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  const ConnectDescriptor desc = Descriptor("sized", 1000);
  u64 handle = 0;
  ASSERT_EQ(OvCommConnectAsServer(&desc, &handle), OV_OK);
  // The requested 1000 bytes are for data alone; the 256 header bytes come on top, which makes
  // 1256.
  EXPECT_EQ(Snapshot("sized").size(), 1256u);
  u32 connected = 0;
  // The server's own heartbeat sets the connected event, so a server sees its channel as connected
  // even without a client.
  EXPECT_EQ(OvCommIsConnected(handle, &connected), OV_OK);
  EXPECT_EQ(connected, 1u);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  EXPECT_FALSE(chtest::ChannelObjectsExist("sized"));
}

TEST(ChannelSetup, SecondServerConnectSharesTheHandleUncounted) {
  OV_REQUIRE_ISOLATION();
  CommunicationScope scope;
  const ConnectDescriptor desc = Descriptor("twice");
  u64 first = 0, second = 0;
  ASSERT_EQ(OvCommConnectAsServer(&desc, &first), OV_OK);
  ASSERT_EQ(OvCommConnectAsServer(&desc, &second), OV_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_OK);
  // Two connects made one reference, so this single disconnect closes the channel and the next one
  // finds nothing. Client connects behave differently: each of them needs its own disconnect.
  EXPECT_EQ(OvCommDisconnect(first), OV_OK);
  EXPECT_EQ(OvCommDisconnect(second), OV_E_PEER_GONE);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_E_PEER_GONE);
  EXPECT_FALSE(chtest::ChannelObjectsExist("twice"));
}

TEST(ChannelSetup, StoppingTheLibraryEndsHeartbeats) {
  OV_REQUIRE_ISOLATION();
  // Started by hand instead of through a CommunicationScope, because the test stops the library
  // halfway and goes on checking afterwards.
  OvCommunicationInit();
  const int before = TaskCount();
  const ConnectDescriptor desc = Descriptor("stopped");
  u64 handle = 0;
  ASSERT_EQ(OvCommConnectAsServer(&desc, &handle), OV_OK);
  // An open server channel costs exactly one thread, its heartbeat. The count taken before the
  // connect is the reference for both checks.
  EXPECT_EQ(TaskCount(), before + 1);
  // The objects stay open for the rest of the process; keep them to close
  // them here, so the test leaks nothing.
  ConnInfo kept = OvCommInstance()->FindByHandle(handle)->info;
  // The channel's info has to be copied before this call, since the object that looks up handles
  // is gone afterwards.
  OvCommunicationUninit();
  EXPECT_EQ(TaskCount(), before);

  // The heartbeat is gone: nothing sets the connected event any more.
  EXPECT_EQ(UnixEventReset(kept.pConnected), OV_OK);
  EXPECT_EQ(UnixEventWait(kept.pConnected, 50), OV_E_TIMEOUT);
  kept.pHeartbeat = nullptr;  // ended and freed with the object
  ReleaseConnInfo(&kept);
  EXPECT_FALSE(chtest::ChannelObjectsExist("stopped"));
}

// The test process itself is the server, with a data capacity of 64 bytes. Tests that need a real
// client start one as a child process. TearDown also verifies that closing the channel removed its
// objects.
class ServerHere : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown even after a skip, which is why TearDown looks at handle_ and at
    // the isolation again.
    if (!ovtest::Isolated()) GTEST_SKIP() << "needs its own /dev/shm and IPC namespace";
    OvCommunicationInit();
    desc_ = Descriptor(name_, kCapacity);
    ASSERT_EQ(OvCommConnectAsServer(&desc_, &handle_), OV_OK);
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_EQ(OvCommDisconnect(handle_), OV_OK);
    }
    OvCommunicationUninit();
    if (ovtest::Isolated()) {
      EXPECT_FALSE(chtest::ChannelObjectsExist(name_));
    }
  }
  // Takes the next request within about 5 s.
  u32 ListenFor(void* buf, u32* len) {
    // The length is both input and output, so a call may change it. The capacity is kept here and
    // put back before every try.
    const u32 cap = *len;
    u32 rc = OV_E_TIMEOUT;
    // One listen gives up after about 20 ms, so 250 tries make up the 5 s. Any result other than a
    // time-out ends the loop.
    for (int i = 0; i < 250 && rc == OV_E_TIMEOUT; ++i) {
      *len = cap;
      rc = OvCommListen(handle_, buf, len);
    }
    return rc;
  }

  static constexpr u32 kCapacity = 64;
  const std::string name_ = "here";
  ConnectDescriptor desc_{};
  u64 handle_ = 0;
};

TEST_F(ServerHere, ListenWithoutRequestTimesOutAfter20Ms) {
  char buf[kCapacity];
  u32 len = sizeof(buf);
  const auto start = Clock::now();
  EXPECT_EQ(OvCommListen(handle_, buf, &len), OV_E_TIMEOUT);
  // The lower bound sits just under the nominal 20 ms to allow for timer rounding; the upper one
  // leaves room for a loaded machine.
  EXPECT_GE(MsSince(start), 18);
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(len, sizeof(buf));
}

TEST_F(ServerHere, WaitForSignalWithZeroTimeOutTriesOnce) {
  const auto start = Clock::now();
  EXPECT_EQ(OvCommWaitForSignal(handle_, 0, 0, nullptr, 0), OV_E_TIMEOUT);
  // Zero does not mean an immediate return: the single try still waits, here for at least 9 ms.
  EXPECT_GE(MsSince(start), 9);
  EXPECT_LT(MsSince(start), 500);
}

TEST_F(ServerHere, RequestsThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  const NotifyMessage marker{0x55, "marker", 6};
  // The marker puts known non-zero content into the block, so a refused request that cleared or
  // changed even the header would show in the comparison.
  ASSERT_EQ(OvCommNotify(handle_, &marker), OV_OK);
  const std::vector<u8> before = Snapshot(name_);
  const std::string big(kCapacity + 1, 'b');
  // 65 bytes against a capacity of 64 is the smallest request that does not fit.
  EXPECT_EQ(OvCommCommit(handle_, big.data(), kCapacity + 1, nullptr, 0), OV_E_LENGTH);
  EXPECT_EQ(OvCommCommit(handle_, nullptr, 5, nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(Snapshot(name_), before);
}

TEST_F(ServerHere, OversizedNotificationGoesWithoutItsData) {
  ovtest::CaptureLogger log;
  const std::string big(kCapacity + 1, 'n');
  const NotifyMessage msg{0x77, big.data(), static_cast<u32>(big.size())};
  EXPECT_EQ(OvCommNotify(handle_, &msg), OV_OK);
  EXPECT_TRUE(log.Contains("COvShmCommunication::InnerNotify()->data size too big!"));
  // Words 4 and 5 carry the data's length and offset. Both are 0 here because the data was left
  // out, while the code 0x77 in word 1 still gets through.
  ExpectMessage(Snapshot(name_), {OV_CHANNEL_REPLY, 0x77, 0, 0, 0, 0}, "");

  // The waiter gets the header alone; a capacity of 0 is enough for it.
  char none[1];
  EXPECT_EQ(OvCommWaitForSignal(handle_, 0, 1000, none, 0), OV_OK);
}

TEST_F(ServerHere, NotificationReachesWaiterAndMustFitItsBuffer) {
  const NotifyMessage msg{3, "0123456789", 10};
  ASSERT_EQ(OvCommNotify(handle_, &msg), OV_OK);
  char small[4];
  EXPECT_EQ(OvCommWaitForSignal(handle_, 0, 1000, small, sizeof(small)), OV_E_BUFFER_TOO_SMALL);
  // The second wait gets a notification of its own instead of relying on what the refused one left
  // behind.
  ASSERT_EQ(OvCommNotify(handle_, &msg), OV_OK);
  // The data arrives without a terminating zero of its own, ten bytes here, so the zeroed buffer
  // is what makes the string comparison valid.
  char buf[16] = {};
  EXPECT_EQ(OvCommWaitForSignal(handle_, 0, 1000, buf, sizeof(buf)), OV_OK);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(OvCommNotify(handle_, nullptr), OV_E_INVALID_PARAM);
}

TEST_F(ServerHere, FailedLockOfTheChannelMutexIsReported) {
  const std::vector<u8> before = Snapshot(name_);
  MutexHandle* mutex = OvCommInstance()->FindByHandle(handle_)->info.pMutex;
  const u32 magic = mutex->u4Magic;
  // Spoiling the tag in this process's handle makes the lock fail without touching the shared
  // mutex. It must be restored before TearDown, which expects the disconnect to succeed.
  mutex->u4Magic = 0;
  EXPECT_EQ(OvCommCommit(handle_, "r", 1, nullptr, 0), OV_E_BAD_TAG);
  mutex->u4Magic = magic;
  // The request is written only under the mutex, so a failed lock has to leave the block byte for
  // byte as it was.
  EXPECT_EQ(Snapshot(name_), before);
}

// The request a client process sent, as a third process would see the block.
TEST_F(ServerHere, BlockCarriesTheHeaderWordsOfRequestAndReply) {
  Peer client({"client", name_, "hello"});
  ASSERT_TRUE(client.Started());
  char buf[kCapacity];
  u32 len = sizeof(buf);
  // The client starts in its own time, so its request may come only after several listens have
  // timed out.
  ASSERT_EQ(ListenFor(buf, &len), OV_OK);
  EXPECT_EQ(std::string(buf, len), "hello");

  EXPECT_EQ(Snapshot(name_).size(), OV_CHANNEL_HEADER_SIZE + kCapacity);
  // Taken between the listen and the reply, while the request still stands in the block; the
  // notification below overwrites it. Length 5 and offset 256 describe "hello".
  ExpectMessage(Snapshot(name_), {OV_CHANNEL_REQUEST, 0, 2, 0, 5, 256}, "hello");

  const NotifyMessage reply{0x1234, "world", 5};
  ASSERT_EQ(OvCommNotify(handle_, &reply), OV_OK);
  ExpectMessage(Snapshot(name_), {OV_CHANNEL_REPLY, 0x1234, 0, 0, 5, 256}, "world");

  EXPECT_EQ(client.ReadLine(), "ready");
  EXPECT_EQ(client.ReadLine(), "reply:world");
  EXPECT_EQ(client.Wait(), 0);
}

TEST_F(ServerHere, RequestLargerThanTheBufferIsDropped) {
  Peer client({"client", name_, "0123456789"});
  ASSERT_TRUE(client.Started());
  char buf[4];
  u32 len = sizeof(buf);
  EXPECT_EQ(ListenFor(buf, &len), OV_E_BUFFER_TOO_SMALL);
  // The length stays at the 4 passed in, so the caller does not learn that the request had 10
  // bytes.
  EXPECT_EQ(len, sizeof(buf));
  len = sizeof(buf);
  EXPECT_EQ(OvCommListen(handle_, buf, &len), OV_E_TIMEOUT);  // taken all the same
  // The client is still waiting for an answer to the request that was dropped here, and any
  // notification serves as one.
  const NotifyMessage reply{0, "no", 2};
  ASSERT_EQ(OvCommNotify(handle_, &reply), OV_OK);
  EXPECT_EQ(client.ReadLine(), "ready");
  EXPECT_EQ(client.ReadLine(), "reply:no");
  EXPECT_EQ(client.Wait(), 0);
}

// The server runs in a child process and the test process is its client, so crashes and separate
// reference counts can be tested. A test ends the server itself, through Quit or by killing it.
class ServerThere : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ovtest::Isolated()) GTEST_SKIP() << "needs its own /dev/shm and IPC namespace";
    OvCommunicationInit();
    server_ = std::make_unique<Peer>(std::vector<std::string>{"server", name_, std::to_string(kCapacity)});
    AwaitServer(*server_);
  }
  void TearDown() override {
    server_.reset();
    OvCommunicationUninit();
  }
  // Ends the server with "quit" through a connection of its own.
  void Quit() {
    // Tests call this after dropping their own handles, so it cannot borrow one. The reply must
    // arrive before the disconnect, and the server then has to exit with 0.
    const u64 h = ConnectClient(name_);
    char reply[8] = {};
    EXPECT_EQ(OvCommCommit(h, "quit", 4, reply, sizeof(reply)), OV_OK);
    EXPECT_STREQ(reply, "bye");
    EXPECT_EQ(OvCommDisconnect(h), OV_OK);
    EXPECT_EQ(server_->Wait(), 0);
  }

  static constexpr u32 kCapacity = 256;
  const std::string name_ = "there";
  std::unique_ptr<Peer> server_;
};

TEST_F(ServerThere, RoundTripsRequestsAndReplies) {
  const u64 handle = ConnectClient(name_);
  // The last size is 251: with the five bytes of "echo:" the reply fills the capacity of 256
  // exactly.
  for (const size_t size : {size_t{1}, size_t{40}, size_t{kCapacity - 5}}) {
    // Each size gets its own letter (1 gives 'b', 40 gives 'o', 251 gives 'r'), so data left from
    // an earlier round cannot pass for the new reply.
    const std::string request(size, static_cast<char>('a' + size % 26));
    // One byte more than the capacity passed on, and zeroed, so that even a reply of 256 bytes
    // ends in a zero.
    char reply[kCapacity + 1] = {};
    ASSERT_EQ(OvCommCommit(handle, request.data(), static_cast<u32>(size), reply, kCapacity), OV_OK) << size;
    EXPECT_EQ(std::string(reply), "echo:" + request);
    const std::vector<u8> block = Snapshot(name_);
    EXPECT_EQ(Word(block, 1), size);  // the server's reply code
  }
  // "echo:" pushes the reply past the reply buffer.
  const std::string request(10, 'z');
  char reply[12];
  // The reply is 5 + 10 = 15 bytes long and the buffer holds 12.
  EXPECT_EQ(OvCommCommit(handle, request.data(), 10, reply, sizeof(reply)), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  Quit();
  EXPECT_FALSE(chtest::ChannelObjectsExist(name_));
}

TEST_F(ServerThere, NotificationAfterTheReplyReachesTheWaiter) {
  const u64 handle = ConnectClient(name_);
  char reply[8] = {};
  ASSERT_EQ(OvCommCommit(handle, "notify", 6, reply, sizeof(reply)), OV_OK);
  EXPECT_STREQ(reply, "ok");
  char buf[8] = {};
  // The reply and the later notification are separate signals: the commit took "ok", and this wait
  // must get "ping" with the code 7.
  ASSERT_EQ(OvCommWaitForSignal(handle, 0, 2000, buf, sizeof(buf)), OV_OK);
  EXPECT_STREQ(buf, "ping");
  EXPECT_EQ(Word(Snapshot(name_), 1), 7u);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  Quit();
}

TEST_F(ServerThere, ClientConnectsOfOneNameAreCounted) {
  const u64 first = ConnectClient(name_);
  // A reuse whose heartbeat wait fails takes back only its own count.
  EXPECT_EQ(ConnectWithoutWaiting(name_), OV_E_WOULD_BLOCK);
  // The count is now 2, given that the failed connect took back its own. The first disconnect
  // leaves 1 and a working channel, the second closes it, and the third finds it gone.
  const u64 second = ConnectClient(name_);
  EXPECT_EQ(first, second);
  EXPECT_EQ(OvCommDisconnect(first), OV_OK);
  u32 connected = 0;
  EXPECT_EQ(OvCommIsConnected(second, &connected), OV_OK);
  EXPECT_EQ(connected, 1u);
  EXPECT_EQ(OvCommDisconnect(second), OV_OK);
  EXPECT_EQ(OvCommDisconnect(second), OV_E_PEER_GONE);
  Quit();
  EXPECT_FALSE(chtest::ChannelObjectsExist(name_));
}

TEST_F(ServerThere, ConnectWithoutWaitingFindsNoBeat) {
  const ConnectDescriptor desc = Descriptor(name_, 0);
  EXPECT_EQ(ConnectWithoutWaiting(name_), OV_E_WOULD_BLOCK);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_E_PEER_GONE);  // the failed connect kept nothing
  Quit();
}

TEST_F(ServerThere, KilledServerIsNoticed) {
  const u64 handle = ConnectClient(name_);
  const ConnectDescriptor desc = Descriptor(name_, 0);
  EXPECT_EQ(OvCommPing(&desc, 0), OV_OK);
  server_->Kill();

  auto start = Clock::now();
  u32 connected = 1;
  // The query waits about half a second for a beat. Silence for that long is the only sign of a
  // killed server, as nothing announces its end.
  EXPECT_EQ(OvCommIsConnected(handle, &connected), OV_E_TIMEOUT);
  EXPECT_EQ(connected, 0u);
  EXPECT_GE(MsSince(start), 450);
  EXPECT_LT(MsSince(start), 900);

  start = Clock::now();
  EXPECT_EQ(OvCommCommit(handle, "x", 1, nullptr, 0), OV_E_PEER_GONE);
  EXPECT_LT(MsSince(start), 1500);
  // Noticing the dead peer does not close the channel; the handle stays valid until it is
  // disconnected.
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  // A crashed server leaves its files to its last peer, which removes them.
  EXPECT_FALSE(chtest::ChannelObjectsExist(name_));
}

// A thread cancelled inside a channel call unwinds through it; swallowing
// the unwind would abort the process.
TEST_F(ServerThere, CancelledCallerUnwindsThroughTheCall) {
  const u64 handle = ConnectClient(name_);
  pthread_t waiter;
  ASSERT_EQ(pthread_create(
                &waiter, nullptr,
                [](void* pv) -> void* {
                  // With an endless wait, cancellation is the only expected way out. The handle is
                  // passed by address, which is fine because the thread is joined before the
                  // variable goes away.
                  OvCommWaitForSignal(*static_cast<u64*>(pv), 0, 0xFFFFFFFF, nullptr, 0);
                  return nullptr;
                },
                const_cast<u64*>(&handle)),
            0);
  // Gives the thread time to get into the wait, so that the cancellation strikes inside the
  // channel call.
  OvSleep(50);
  ASSERT_EQ(pthread_cancel(waiter), 0);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(waiter, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  u32 connected = 0;
  // The channel must still be usable after the unwind, so it is queried, disconnected and opened
  // again by Quit.
  EXPECT_EQ(OvCommIsConnected(handle, &connected), OV_OK);
  EXPECT_EQ(OvCommDisconnect(handle), OV_OK);
  Quit();
}

}  // namespace
