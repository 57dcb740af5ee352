// Named shared memory across processes: contents, bounds and the lock.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ipc_test_util.h"
#include "runtime/ipc/fileref.h"

namespace {

using ovtest::Code;
using ovtest::Exists;
using ovtest::IpcChild;
using ovtest::MsSince;

// The helper answers with its status as eight hex digits; a call that returns data adds it after a
// space, so tests compare with this text alone or with a suffix.
const std::string kOk = "00000000";

TEST(ShareMem, NewBlockIsZeroedAndAJoinerSeesItsBytes) {
  OV_REQUIRE_ISOLATION();
  const char* marker = "{8A2004A0-F603-4236-A2AB-66-RVProject}";
  ShareMemHandle* h = nullptr;
  ASSERT_EQ(OvShareMemCreate(marker, 1, &h), OV_OK);
  u32 size = 0;
  void* pv = nullptr;
  ASSERT_EQ(OvShareMemGetSize(h, &size), OV_OK);
  ASSERT_EQ(OvShareMemGetAddress(h, &pv), OV_OK);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(*static_cast<u8*>(pv), 0);
  const std::string path = ovtest::IpcPath(marker, OV_IPC_FILE_SHM);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1);
  // The match is exact, so a umask of 022 left in effect, which gives 0644, would fail here.
  EXPECT_EQ(st.st_mode & 07777, 0666u);

  *static_cast<u8*>(pv) = 'Q';
  IpcChild child;
  EXPECT_EQ(child.Call(std::string("screate 0 ") + marker + " 1"), kOk);
  // The helper prints bytes in hex: 'Q' is 0x51.
  EXPECT_EQ(child.Call("sread 0 0 1"), kOk + " 51");
  EXPECT_EQ(child.Call("swrite 0 0 R"), kOk);
  // The volatile read makes the compiler load the byte again after the child's write instead of
  // reusing the 'Q' stored above.
  EXPECT_EQ(*static_cast<volatile u8*>(pv), 'R');

  // Within the process the first open fixes the size.
  ShareMemHandle* again = nullptr;
  ASSERT_EQ(OvShareMemCreate(marker, 100, &again), OV_OK);
  ASSERT_EQ(OvShareMemGetSize(again, &size), OV_OK);
  EXPECT_EQ(size, 1u);
  // The second handle shares the first one's descriptor, and closing it must leave the first
  // usable.
  EXPECT_EQ(ovtest::FdsOn(path), 1);
  EXPECT_EQ(OvShareMemClose(again), OV_OK);

  EXPECT_EQ(OvShareMemClose(h), OV_OK);
  // The child still holds the block, so the file outlives this process's last handle and goes with
  // the child's close.
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(child.Call("sclose 0"), kOk);
  EXPECT_FALSE(Exists(path));
}

TEST(ShareMem, OpenNeedsAHolderAndCreateRevivesStaleBlocksZeroed) {
  OV_REQUIRE_ISOLATION();
  ShareMemHandle* h = nullptr;
  EXPECT_EQ(OvShareMemOpen(0, "s.none", &h), OV_E_NOT_FOUND);
  // A size of 0 makes create act like open: with no existing block it reports not found.
  EXPECT_EQ(OvShareMemCreate("s.none", 0, &h), OV_E_NOT_FOUND);
  EXPECT_EQ(h, nullptr);
  {
    IpcChild child;
    ASSERT_EQ(child.Call("screate 0 s.stale 8"), kOk);
    ASSERT_EQ(child.Call("swrite 0 0 leftover"), kOk);
    ASSERT_EQ(OvShareMemOpen(0, "s.stale", &h), OV_OK);  // a holder exists
    EXPECT_EQ(OvShareMemClose(h), OV_OK);
    // A kill skips the close, so the file stays behind with its bytes but without a holder. Our
    // own handle had to be closed first, or it would still count as one.
    child.Kill();
  }
  // The old bytes are still on disk, so the zeros read further down must come from the create.
  EXPECT_EQ(ovtest::ReadAll(ovtest::IpcPath("s.stale", OV_IPC_FILE_SHM)), "leftover");
  EXPECT_EQ(OvShareMemOpen(0, "s.stale", &h), OV_E_NOT_FOUND);
  ASSERT_EQ(OvShareMemCreate("s.stale", 8, &h), OV_OK);
  // The nonzero first byte makes a read that copies nothing fail the comparison.
  char buf[8] = {1};
  EXPECT_EQ(OvShareMemRead(h, 0, buf, sizeof(buf)), OV_OK);
  EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(8, '\0'));
  EXPECT_EQ(OvShareMemClose(h), OV_OK);
  EXPECT_FALSE(Exists(ovtest::IpcPath("s.stale", OV_IPC_FILE_SHM)));
}

TEST(ShareMem, CopiesStayInsideTheBlock) {
  OV_REQUIRE_ISOLATION();
  ShareMemHandle* h = nullptr;
  ASSERT_EQ(OvShareMemCreate("s.bounds", 16, &h), OV_OK);
  char data[8] = "abcdefg";
  // Offset plus length may reach 16 but not pass it: 12 + 4 fits, 13 + 4 = 17 does not. In 32 bits
  // 0xFFFFFFFE + 4 would wrap to 2 and look valid. A zero length succeeds whatever the offset or
  // pointer.
  const struct {
    u32 offset;
    u32 length;
    bool null;
    u32 rc;
  } cases[] = {
      {12, 4, false, OV_OK},
      {13, 4, false, OV_E_NO_MEMORY},
      {0, 16, false, OV_OK},
      {0, 17, false, OV_E_NO_MEMORY},
      {0xFFFFFFFE, 4, false, OV_E_NO_MEMORY},  // the sum does not wrap
      {0xFFFFFFFF, 1, false, OV_E_NO_MEMORY},
      {400, 0, false, OV_OK},
      {0, 4, true, OV_E_INVALID_PARAM},
      {0, 0, true, OV_OK},
  };
  // At 32 bytes the buffer exceeds the longest length in the table, 17.
  std::vector<char> big(32, 'z');
  for (const auto& c : cases) {
    const void* src = c.null ? nullptr : big.data();
    void* dst = c.null ? nullptr : big.data();
    EXPECT_EQ(OvShareMemWrite(h, c.offset, src, c.length), c.rc) << c.offset << "+" << c.length;
    EXPECT_EQ(OvShareMemRead(h, c.offset, dst, c.length), c.rc) << c.offset << "+" << c.length;
    EXPECT_EQ(UnixShmWrite(h, c.offset, src, c.length), c.rc);
    EXPECT_EQ(UnixShmRead(h, c.offset, dst, c.length), c.rc);
  }
  ASSERT_EQ(UnixShmWrite(h, 12, data, 4), OV_OK);
  char back[4] = {};
  ASSERT_EQ(UnixShmRead(h, 12, back, 4), OV_OK);
  EXPECT_EQ(std::string(back, 4), "abcd");

  ovtest::CaptureLogger log;
  EXPECT_EQ(OvShareMemWrite(h, 13, data, 4), OV_E_NO_MEMORY);
  EXPECT_TRUE(log.Contains("u4Result = E0600002"));
  EXPECT_EQ(OvShareMemClose(h), OV_OK);
}

TEST(ShareMem, FlagsAndDamagedHandlesAreRefused) {
  OV_REQUIRE_ISOLATION();
  ShareMemHandle* h = nullptr;
  EXPECT_EQ(OvShareMemCreateEx(nullptr, 1, "s.flag", 4, &h), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvShareMemOpen(1, "s.flag", &h), OV_E_NOT_SUPPORTED);
  // A refused flag must leave no file behind.
  EXPECT_FALSE(Exists(ovtest::IpcPath("s.flag", OV_IPC_FILE_SHM)));
  EXPECT_EQ(OvShareMemCreate("", 4, &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemCreate("s.flag", 4, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(h, nullptr);

  int reserved = 0;
  ASSERT_EQ(OvShareMemCreateEx(&reserved, 0, "s.flag", 4, &h), OV_OK);
  u32 size = 0;
  EXPECT_EQ(OvShareMemGetSize(h, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemGetAddress(h, nullptr), OV_E_INVALID_PARAM);
  // With the magic cleared each call must refuse the handle, close included. Close must not free
  // it either, since the magic is put back below for the real close.
  h->u4Magic = 0;
  EXPECT_EQ(OvShareMemGetSize(h, &size), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemLock(h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemUnlock(h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemWrite(h, 0, &size, 4), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvShareMemClose(h), OV_E_INVALID_PARAM);
  h->u4Magic = OV_SHM_MAGIC;
  EXPECT_EQ(OvShareMemClose(h), OV_OK);
  EXPECT_EQ(OvShareMemClose(nullptr), OV_E_INVALID_PARAM);
}

TEST(ShareMem, LockNestsAndTimesOutAcrossProcesses) {
  OV_REQUIRE_ISOLATION();
  ShareMemHandle* h = nullptr;
  ASSERT_EQ(OvShareMemCreate("s.lock", 64, &h), OV_OK);
  IpcChild child;
  ASSERT_EQ(child.Call("sopen 0 s.lock"), kOk);

  ASSERT_EQ(OvShareMemLock(h), OV_OK);
  // Read and write take the block's lock themselves, so this works inside the outer lock only
  // because the owner may lock again.
  EXPECT_EQ(OvShareMemWrite(h, 0, "head", 4), OV_OK);  // nests in the outer lock
  EXPECT_EQ(OvShareMemWrite(h, 4, "data", 4), OV_OK);
  EXPECT_TRUE(ovtest::HoldsLock(ovtest::IpcPath("s.lock", OV_IPC_FILE_SHM), getpid(), "WRITE", 2));
  EXPECT_EQ(child.Call("slock 0 0"), Code(OV_E_TIMEOUT));
  ASSERT_EQ(OvShareMemUnlock(h), OV_OK);
  // The child keeps the lock from here until its sunlock, which is what makes the timed attempt
  // below run out.
  EXPECT_EQ(child.Call("slock 0 0"), kOk);
  // The hex spells "headdata", the two writes joined.
  EXPECT_EQ(child.Call("sread 0 0 8"), kOk + " " + "6865616464617461");

  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(OvShareMemLockTimeout(h, 150), OV_E_TIMEOUT);
  EXPECT_GE(MsSince(t), 150u);
  EXPECT_LT(MsSince(t), 2000u);
  EXPECT_EQ(child.Call("sunlock 0"), kOk);
  EXPECT_EQ(OvShareMemLockTimeout(h, 150), OV_OK);
  EXPECT_EQ(OvShareMemUnlock(h), OV_OK);
  // The lock is no longer held, so one unlock too many is an error.
  EXPECT_EQ(OvShareMemUnlock(h), OV_E_ACCESS);
  EXPECT_EQ(child.Call("sclose 0"), kOk);
  EXPECT_EQ(OvShareMemClose(h), OV_OK);
}

TEST(ShareMem, ProcessesCountingUnderANamedMutexReachTheExactTotal) {
  OV_REQUIRE_ISOLATION();
  ShareMemHandle* h = nullptr;
  // A new block starts zeroed, so the counter needs no setup.
  ASSERT_EQ(OvShareMemCreate("s.count", 4, &h), OV_OK);
  constexpr int kChildren = 4;
  constexpr int kEach = 2000;
  std::vector<std::unique_ptr<IpcChild>> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(std::make_unique<IpcChild>());
    // Only the status is compared, because the created flag after it differs between the first
    // child and the later ones.
    ASSERT_EQ(children.back()->Call("mcreate 0 s.count.m").substr(0, 8), kOk);
    ASSERT_EQ(children.back()->Call("screate 0 s.count 4"), kOk);
  }
  // All children are started before any reply is awaited; using Call here would run them one after
  // another and never contend for the mutex.
  for (auto& c : children) c->Send("count 0 0 " + std::to_string(kEach));
  for (auto& c : children) EXPECT_EQ(c->Reply(), kOk);
  u32 total = 0;
  ASSERT_EQ(OvShareMemRead(h, 0, &total, sizeof(total)), OV_OK);
  // 4 children adding 2000 each give 8000; a lost update would leave less.
  EXPECT_EQ(total, static_cast<u32>(kChildren * kEach));
  // The children must be gone first, so that our close is the last one and removes the file.
  children.clear();
  EXPECT_EQ(OvShareMemClose(h), OV_OK);
  EXPECT_FALSE(Exists(ovtest::IpcPath("s.count", OV_IPC_FILE_SHM)));
}

}  // namespace
