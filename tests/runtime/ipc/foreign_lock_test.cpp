// Locks that any local account can take on the library's shared objects. A
// peer that holds one for good delays library start, a sink open or a log
// record by the bound, and hangs none of them.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "runtime/ipc/ipc_test_util.h"
#include "runtime/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr u64 kBoundMs = OV_SHARED_LOCK_WAIT_MS;
constexpr u64 kSlackMs = 1000;
constexpr u32 kNobody = 65534;

// A second process that holds one lock byte of an object file with plain
// fcntl, as a peer built to the same rules would; under the account nobody
// where the test runs as root.
class ForeignHolder {
 public:
  ForeignHolder(const std::string& path, u32 byte) {
    account_ = child_.Call("become " + std::to_string(kNobody));
    reply_ = child_.Call("hold " + path + " " + std::to_string(byte));
  }
  bool Holds() const { return reply_ == "00000000"; }
  std::string Why() const { return "hold: " + reply_ + ", account " + account_; }
  void Release() { child_.Kill(); }

 private:
  ovtest::IpcChild child_;
  std::string account_;
  std::string reply_;
};

std::string MutexPath(const char* name) { return ovtest::IpcPath(name, OV_IPC_FILE_MUTEX); }

// Records queued in the ring, -1 when there is no ring object.
i64 RingCount() {
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDONLY, 0);
  if (fd < 0) return -1;
  LockfreeQueueHeader h{};
  const bool read = pread(fd, &h, sizeof(h), 0) == static_cast<ssize_t>(sizeof(h));
  close(fd);
  return read ? static_cast<i64>(h.u4Commit - h.u4Read) : -1;
}

void Log(const char* text) {
  ASSERT_NE(g_pOvLogger, nullptr);
  g_pOvLogger->Write(OV_LOG_ERROR, __FILE__, __LINE__, text);
}

struct HeldLock {
  const char* what;
  const char* mutex;
  u32 byte;
  bool ringStays;  // the default sink still opens
};

const HeldLock kHeldLocks[] = {
    {"the ring mutex", OV_SHMLOG_MUTEX_NAME, 2, false},
    {"the guard of the ring mutex's file", OV_SHMLOG_MUTEX_NAME, 0, false},
    {"the file log mutex", OV_FILELOG_MUTEX_NAME, 2, true},
};

TEST(ForeignLock, LibraryStartsAndThePluginAnswersWhileALockIsHeld) {
  OV_REQUIRE_ISOLATION();
  for (const HeldLock& c : kHeldLocks) {
    SCOPED_TRACE(c.what);
    shm_unlink(OV_SHMLOG_NAME);
    ForeignHolder holder(MutexPath(c.mutex), c.byte);
    ASSERT_TRUE(holder.Holds()) << holder.Why();

    auto start = Clock::now();
    ASSERT_EQ(OvCommonInit(), OV_OK);
    EXPECT_LE(ovtest::MsSince(start), kBoundMs + kSlackMs);
    Log("while held");
    if (c.ringStays) {
      EXPECT_EQ(RingCount(), 1);
    } else {
      EXPECT_EQ(RingCount(), -1) << "no ring sink: the record goes nowhere";
    }
    start = Clock::now();
    EXPECT_EQ(OvCommonUninit(), OV_OK);
    EXPECT_LE(ovtest::MsSince(start), kBoundMs + kSlackMs);

    int status = -1;
    const std::string out = ovtest::RunCommand(
        ovtest::ChildCommand(OV_NPHOST_PATH) + " " + OV_PLUGIN_PATH + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("GetAllMacinfo()  -> \""), std::string::npos) << out;
    EXPECT_NE(out.find("NP_Shutdown: 0"), std::string::npos) << out;
  }
  shm_unlink(OV_SHMLOG_NAME);
}

TEST(ForeignLock, FileLogDropsTheRecordThatCannotGetItsMutex) {
  OV_REQUIRE_ISOLATION();
  ovtest::TempDir dir;
  const std::string path = dir / "held.dat";
  ASSERT_EQ(OvCommonInit(), OV_OK);
  LoggerConfig config{};
  config.u4SinkType = OV_LOG_SINK_FILE;
  snprintf(config.szPath, sizeof(config.szPath), "%s", path.c_str());
  ASSERT_EQ(OvLogConfigure(&config), OV_OK);
  Log("before");
  const u64 before = ovtest::ReadAll(path).size();
  ASSERT_GT(before, static_cast<u64>(OV_FILELOG_HEADER_SIZE));

  ForeignHolder holder(MutexPath(OV_FILELOG_MUTEX_NAME), 2);
  ASSERT_TRUE(holder.Holds()) << holder.Why();
  const auto start = Clock::now();
  Log("while held");
  EXPECT_LE(ovtest::MsSince(start), kBoundMs + kSlackMs);
  EXPECT_EQ(ovtest::ReadAll(path).size(), before);

  holder.Release();
  Log("after");
  EXPECT_GT(ovtest::ReadAll(path).size(), before);
  EXPECT_EQ(OvCommonUninit(), OV_OK);
}

// The library's own copies in and out of a block wait no longer than the
// bound; a caller's explicit lock keeps the wait it asked for.
TEST(ForeignLock, SharedMemoryCopyGivesUpAfterTheBound) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  ShareMemHandle* shm = nullptr;
  ASSERT_EQ(OvShareMemCreate("held-block", 64, &shm), OV_OK);
  ForeignHolder holder(ovtest::IpcPath("held-block", OV_IPC_FILE_SHM), 2);
  ASSERT_TRUE(holder.Holds()) << holder.Why();
  const auto start = Clock::now();
  EXPECT_EQ(OvShareMemWrite(shm, 0, "x", 1), OV_E_TIMEOUT);
  EXPECT_LE(ovtest::MsSince(start), kBoundMs + kSlackMs);
  holder.Release();
  EXPECT_EQ(OvShareMemWrite(shm, 0, "x", 1), OV_OK);
  EXPECT_EQ(OvShareMemClose(shm), OV_OK);
  EXPECT_EQ(FileRefUninit(), OV_OK);
}

TEST(ForeignLock, LogReaderEndsOnSigtermWhileTheRingMutexIsHeld) {
  OV_REQUIRE_ISOLATION();
  ForeignHolder holder(MutexPath(OV_SHMLOG_MUTEX_NAME), 2);
  ASSERT_TRUE(holder.Holds()) << holder.Why();
  FILE* p = popen(("echo $$; exec " + ovtest::ChildCommand(OV_LOGREAD_PATH) + " -f -i 1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  const pid_t pid = static_cast<pid_t>(atoi(line));
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside its wait by now, most likely
  const auto start = Clock::now();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  pclose(p);
  EXPECT_LE(ovtest::MsSince(start), kBoundMs + kSlackMs);
}

}  // namespace
