// The ring sink on the real object "/OvShmLog-4b1a" (each test program has
// its own /dev/shm): creating, joining, sizing, the full-ring policies,
// writer processes, and an outside decoder.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/log/ring_fixture.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using ovtest::FillTagged;
using ovtest::ReadTagged;

constexpr u64 kRingSize = 167772225;
constexpr u32 kMaxQueued = OV_SHMLOG_CAPACITY - 1;

// A second mapping of the ring for looking at it from outside the sink.
class RingView {
 public:
  RingView() {
    const int fd = shm_open(OV_SHMLOG_NAME, O_RDWR, 0);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<u64>(st.st_size) >= kRingSize) {
      void* p = mmap(nullptr, kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) base_ = static_cast<u8*>(p);
    }
    close(fd);
    if (base_ != nullptr) queue.Attach(base_, kRingSize, OV_SHMLOG_CAPACITY, true);
  }
  ~RingView() {
    if (base_ != nullptr) munmap(base_, kRingSize);
  }
  u8* base() const { return base_; }
  LockfreeQueueHeader* header() const { return reinterpret_cast<LockfreeQueueHeader*>(base_); }

  CLockfreeArrayQueue queue;

 private:
  u8* base_ = nullptr;
};

// Makes "/OvShmLog-4b1a" of the given size with the given header words.
void MakeObject(u64 size, u32 capacity, u32 heartbeat) {
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  LockfreeQueueHeader h{};
  h.u4Capacity = capacity;
  h.u4Heartbeat = heartbeat;
  ASSERT_EQ(pwrite(fd, &h, sizeof(h), 0), static_cast<ssize_t>(sizeof(h)));
  close(fd);
}

struct stat StatRing() {
  struct stat st {};
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDONLY, 0);
  if (fd >= 0) {
    fstat(fd, &st);
    close(fd);
  }
  return st;
}

// Writes records 0..n-1 of writer 0.
void Fill(COvShmLogger& ring, u32 n) {
  LogRecord rec;
  for (u32 i = 0; i < n; ++i) {
    FillTagged(&rec, 0, i);
    ASSERT_TRUE(ring.Write(&rec)) << "record " << i;
  }
}

u32 OldestSeq(CLockfreeArrayQueue& q) {
  LogRecord rec;
  u32 n = 1, w = 0, s = UINT32_MAX;
  if (q.Pop(&rec, &n) == 0) ReadTagged(&rec, &w, &s);
  return s;
}

class ShmLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OV_REQUIRE_ISOLATION();
    shm_unlink(OV_SHMLOG_NAME);
  }
  void TearDown() override {
    if (ovtest::Isolated()) shm_unlink(OV_SHMLOG_NAME);
  }
};

TEST_F(ShmLoggerTest, FreshObjectIsSharedSizedAndZeroBesideTheCapacity) {
  COvShmLogger ring;
  const mode_t old = umask(077);
  const bool opened = ring.Open(0);
  umask(old);
  ASSERT_TRUE(opened);
  const struct stat st = StatRing();
  EXPECT_EQ(static_cast<u64>(st.st_size), kRingSize);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_GE(static_cast<u64>(st.st_blocks) * 512, kRingSize);  // every page reserved

  RingView view;
  ASSERT_NE(view.base(), nullptr);
  const u8 capacity[4] = {0x00, 0x80, 0x00, 0x00};  // 32768, little-endian
  EXPECT_EQ(memcmp(view.base(), capacity, 4), 0);
  static const u8 zero[4096] = {};
  for (u64 off = 4; off < kRingSize; off += sizeof(zero)) {
    const u64 n = std::min<u64>(sizeof(zero), kRingSize - off);
    ASSERT_EQ(memcmp(view.base() + off, zero, n), 0) << "near offset " << off;
  }
}

TEST_F(ShmLoggerTest, OpenCloseAndReaderCounting) {
  COvShmLogger writer, reader1, reader2;
  LogRecord rec;
  FillTagged(&rec, 0, 0);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.Write(&rec));
  EXPECT_EQ(reader1.Read(&rec, 1), 0u);
  EXPECT_FALSE(reader1.Skip(1));
  EXPECT_FALSE(reader1.Heartbeat());

  ASSERT_TRUE(writer.Open(0));
  EXPECT_TRUE(writer.Open(0));  // already open
  EXPECT_TRUE(writer.IsOpen());
  RingView view;
  EXPECT_EQ(view.queue.GetReaderCount(), 0u);
  ASSERT_TRUE(reader1.Open(1));
  ASSERT_TRUE(reader2.Open(1));
  EXPECT_TRUE(reader2.Open(1));  // counted once
  EXPECT_EQ(view.queue.GetReaderCount(), 2u);

  const u32 beat = view.queue.GetHeartbeat();
  EXPECT_TRUE(reader1.Heartbeat());
  EXPECT_EQ(reader1.Read(&rec, 1), 0u);  // empty, but a beat all the same
  EXPECT_TRUE(reader1.Skip(0));
  EXPECT_EQ(view.queue.GetHeartbeat(), beat + 3);

  EXPECT_TRUE(reader1.Close());
  EXPECT_EQ(view.queue.GetReaderCount(), 1u);
  EXPECT_FALSE(reader1.Close());
  EXPECT_EQ(view.queue.GetReaderCount(), 1u);
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.Write(&rec));
  // The object stays for the next process.
  EXPECT_EQ(static_cast<u64>(StatRing().st_size), kRingSize);
}

TEST_F(ShmLoggerTest, RecordsReachAReaderInAnotherInstance) {
  {
    COvShmLogger writer;
    ASSERT_TRUE(writer.Open(0));
    Fill(writer, 5);
  }
  COvShmLogger reader;
  ASSERT_TRUE(reader.Open(1));
  std::vector<LogRecord> buf(10);
  ASSERT_EQ(reader.Read(buf.data(), 10), 5u);
  for (u32 i = 0; i < 5; ++i) {
    u32 w = 0, s = 0;
    ASSERT_TRUE(ReadTagged(&buf[i], &w, &s));
    EXPECT_EQ(s, i);
  }
  EXPECT_EQ(reader.Read(buf.data(), 10), 0u);
  Fill(reader, 3);  // a reader instance may write too
  EXPECT_TRUE(reader.Skip(2));
  EXPECT_EQ(reader.Read(buf.data(), 10), 1u);
}

TEST_F(ShmLoggerTest, ShortExistingObjectIsExtendedAndKept) {
  MakeObject(4096, OV_SHMLOG_CAPACITY, 77);
  COvShmLogger ring;
  ASSERT_TRUE(ring.Open(0));
  const struct stat st = StatRing();
  EXPECT_EQ(static_cast<u64>(st.st_size), kRingSize);
  EXPECT_GE(static_cast<u64>(st.st_blocks) * 512, kRingSize);
  RingView view;
  EXPECT_EQ(view.header()->u4Heartbeat, 77u);  // joined, not re-made
}

TEST_F(ShmLoggerTest, ForeignCapacityIsRefused) {
  MakeObject(kRingSize, 1024, 0);
  COvShmLogger ring;
  EXPECT_FALSE(ring.Open(0));
  EXPECT_FALSE(ring.IsOpen());
  LogRecord rec;
  FillTagged(&rec, 0, 0);
  EXPECT_FALSE(ring.Write(&rec));
  u32 capacity = 0;
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pread(fd, &capacity, 4, 0), 4);
  close(fd);
  EXPECT_EQ(capacity, 1024u);
}

// A creator that died before storing the capacity left zeros behind.
TEST_F(ShmLoggerTest, AllZeroHeaderStartsAfresh) {
  MakeObject(kRingSize, 0, 0);
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDWR, 0);
  ASSERT_GE(fd, 0);
  const u8 junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(pwrite(fd, junk, sizeof(junk), 64 + 5120 * 3), 16);
  close(fd);
  COvShmLogger ring;
  ASSERT_TRUE(ring.Open(0));
  RingView view;
  EXPECT_EQ(view.header()->u4Capacity, OV_SHMLOG_CAPACITY);
  static const u8 zero[16] = {};
  EXPECT_EQ(memcmp(view.base() + 64 + 5120 * 3, zero, 16), 0);
  Fill(ring, 1);
  EXPECT_EQ(view.queue.GetCount(), 1u);
}

// ftruncate succeeds on a tmpfs that cannot hold the ring; the first touch
// of a missing page would then kill the writer with SIGBUS.
TEST_F(ShmLoggerTest, TooSmallShmFailsOpenCleanly) {
  int status = -1;
  const std::string out = ovtest::RunCommand(
      "unshare -m sh -c 'mount --make-rprivate / && "
      "mount -t tmpfs -o size=16m ovsmall /dev/shm && exec " +
          ovtest::ChildCommand(ovtest::HelperPath("shmlog_helper")) + " small' 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "fresh=refused existing=refused size=4096\n");
}

// With nobody reading, a full ring drops its 4096 oldest records at once; a
// reader that stops beating is waited for about 100 ms first, then forgotten.
TEST_F(ShmLoggerTest, FullRingDropsTheOldest4096WithoutALiveReader) {
  for (const bool silentReader : {false, true}) {
    SCOPED_TRACE(silentReader ? "silent reader" : "no reader");
    shm_unlink(OV_SHMLOG_NAME);
    COvShmLogger reader, writer;
    if (silentReader) {
      ASSERT_TRUE(reader.Open(1));
    }
    ASSERT_TRUE(writer.Open(0));
    Fill(writer, kMaxQueued);
    RingView view;
    EXPECT_EQ(view.queue.GetCount(), kMaxQueued);
    LogRecord rec;
    FillTagged(&rec, 0, kMaxQueued);
    const auto start = Clock::now();
    ASSERT_TRUE(writer.Write(&rec));
    const auto waited = Clock::now() - start;
    if (silentReader) {
      EXPECT_GE(waited, std::chrono::milliseconds(100));
      EXPECT_LT(waited, std::chrono::seconds(5));
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(90));
    }
    EXPECT_EQ(view.queue.GetReaderCount(), 0u);
    EXPECT_EQ(view.queue.GetCount(), 28672u);
    EXPECT_EQ(OldestSeq(view.queue), 4096u);
  }
}

TEST_F(ShmLoggerTest, BeatingReaderIsWaitedForWithoutLoss) {
  COvShmLogger reader, writer;
  ASSERT_TRUE(reader.Open(1));
  ASSERT_TRUE(writer.Open(0));
  Fill(writer, kMaxQueued);
  std::atomic<bool> written{false};
  std::thread late([&] {
    LogRecord rec;
    FillTagged(&rec, 0, kMaxQueued);
    EXPECT_TRUE(writer.Write(&rec));
    written = true;
  });
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(400)) {
    reader.Heartbeat();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(written.load()) << "a write to a full ring must wait for a beating reader";
  LogRecord first;
  EXPECT_EQ(reader.Read(&first, 1), 1u);
  late.join();
  u32 w = 0, s = 0;
  ASSERT_TRUE(ReadTagged(&first, &w, &s));
  EXPECT_EQ(s, 0u);
  RingView view;
  EXPECT_EQ(view.queue.GetCount(), kMaxQueued);
  EXPECT_EQ(view.queue.GetReaderCount(), 1u);
  EXPECT_EQ(OldestSeq(view.queue), 1u);
}

// Any account can beat the heartbeat without taking records: a writer waits
// for such a reader no longer than the bound, then drops the oldest records
// as for a dead reader (the reader stays counted: it beats).
TEST_F(ShmLoggerTest, BeatingReaderThatNeverReadsHoldsAWriterOnlyForTheBound) {
  COvShmLogger reader, writer;
  ASSERT_TRUE(reader.Open(1));
  ASSERT_TRUE(writer.Open(0));
  Fill(writer, kMaxQueued);
  std::atomic<bool> done{false};
  std::thread beat([&] {
    while (!done) {
      reader.Heartbeat();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  LogRecord rec;
  FillTagged(&rec, 0, kMaxQueued);
  const auto start = Clock::now();
  EXPECT_TRUE(writer.Write(&rec));
  const auto waited = Clock::now() - start;
  done = true;
  beat.join();
  // The ring counts whole milliseconds of the tick, so the bound may be a
  // little less in real time.
  EXPECT_GE(waited, std::chrono::milliseconds(OV_SHARED_LOCK_WAIT_MS - 1));
  EXPECT_LE(waited, std::chrono::milliseconds(OV_SHARED_LOCK_WAIT_MS + 1000));
  RingView view;
  EXPECT_EQ(view.queue.GetReaderCount(), 1u);
  EXPECT_EQ(view.queue.GetCount(), 28672u);
  EXPECT_EQ(OldestSeq(view.queue), 4096u);
}

TEST_F(ShmLoggerTest, WriterProcessesDeliverEveryRecordOnceInOrder) {
  constexpr u32 kProcs = 4, kThreads = 3, kPerWriter = 3000;
  COvShmLogger reader;
  ASSERT_TRUE(reader.Open(1));
  std::vector<FILE*> kids;
  for (u32 p = 0; p < kProcs; ++p) {
    const std::string command = ovtest::ChildCommand(ovtest::HelperPath("shmlog_helper")) +
                                " write " + std::to_string(p * kThreads) + " " +
                                std::to_string(kThreads) + " " + std::to_string(kPerWriter);
    FILE* kid = popen(command.c_str(), "r");
    ASSERT_NE(kid, nullptr);
    kids.push_back(kid);
  }
  ovtest::Tally tally(kProcs * kThreads);
  std::vector<LogRecord> buf(64);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (tally.total < kProcs * kThreads * kPerWriter && Clock::now() < deadline) {
    const u32 n = reader.Read(buf.data(), static_cast<u32>(buf.size()));
    if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    tally.Take(buf.data(), n);
  }
  // A writer descheduled with its slot claimed past the dead-writer time may
  // rightly be overtaken; strict wherever no push held its slot that long.
  u32 overtakable = 0, outlasted = 0;
  for (FILE* kid : kids) {
    unsigned slow = 0, bounded = 0;
    EXPECT_EQ(fscanf(kid, "slow %u %u", &slow, &bounded), 2);
    overtakable += slow;
    outlasted += bounded;
    const int st = pclose(kid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
  }
  std::string why;
  if (outlasted == 0) {
    EXPECT_TRUE(tally.Complete(kPerWriter, &why, overtakable)) << why;
  } else {
    // A write that waited out the full-ring bound dropped old records: runs
    // of gaps, never tears beyond the overtaken pushes.
    tally.Complete(kPerWriter, &why);
    EXPECT_LE(tally.torn + tally.backwards, 2 * overtakable) << why;
  }
}

// An independent decoder: Python's mmap and struct read what the library
// wrote, field by field.
TEST_F(ShmLoggerTest, PythonDecodesRecordsFieldByField) {
  COvShmLogger ring;
  ASSERT_TRUE(ring.Open(0));
  RingView view;
  view.header()->u4Reserve = view.header()->u4Read = view.header()->u4Commit = 0xFFFFFFFFu;
  for (u32 i = 0; i < 2; ++i) {
    LogRecord rec{};
    rec.u4Level = 1 + i;
    OvLogRecordSetFile(&rec, i == 0 ? "runtime/log/a.cpp" : "b.cpp");
    OvLogRecordSetTime(&rec, OV_LOG_TIME_UNIX_EPOCH + 10000000ull * 86400 + i);
    rec.u4ProcessId = 4242 + i;
    rec.u4ThreadId = 0xDEADBEEF - i;
    rec.u4Line = 100 + i;
    snprintf(rec.szText, sizeof(rec.szText), "text %u", i);
    rec.u4WordSize = 64;
    strcpy(rec.szExeName, "nphost");
    strcpy(rec.szAddress, "0.0.0.0");
    strcpy(rec.szUser, "root");
    ASSERT_TRUE(ring.Write(&rec));
  }
  const std::string script = R"PY(
import mmap, os, struct
fd = os.open('/dev/shm/OvShmLog-4b1a', os.O_RDONLY)
print(os.fstat(fd).st_size)
m = mmap.mmap(fd, 0, mmap.MAP_SHARED, mmap.PROT_READ)
cap, reserve, read, commit, beat, readers = struct.unpack_from('<6I', m, 0)
print(cap, reserve, read, commit, readers)
def s(b): return b.split(b'\0', 1)[0].decode()
i = read
while i != commit:
    off = 64 + (i & (cap - 1)) * 5120
    (level, path, t1, pid, tid, line, text, t2, bits, exe, addr, user, r4) = \
        struct.unpack_from('<I128sQIII4104sQI32s20s20sI', m, off)
    rest = m[off + 4344:off + 5120]
    print(level, s(path), t1, pid, tid, line, s(text), t2 == t1, bits, s(exe), s(addr), s(user),
          r4 == 0 and rest == bytes(776))
    i = (i + 1) & 0xFFFFFFFF
)PY";
  int status = -1;
  const std::string out = ovtest::RunPython(script, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "167772225\n"
            "32768 1 4294967295 1 0\n"
            "1 runtime/log/a.cpp 116445600000000000 4242 3735928559 100 text 0 True 64 nphost "
            "0.0.0.0 root True\n"
            "2 b.cpp 116445600000000001 4243 3735928558 101 text 1 True 64 nphost 0.0.0.0 root "
            "True\n");
}

}  // namespace
