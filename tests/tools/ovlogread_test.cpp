// The log reader tool as a second process: its text, its process filter,
// emptying the ring and following it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

// 2024-01-02 03:04:05.678901 UTC.
constexpr u64 kTime = OV_LOG_TIME_UNIX_EPOCH + (1704164645ull * 1000000 + 678901) * 10;

LogRecord MakeRecord(u32 level, u32 pid, u32 tid, const char* file, u32 line, const char* text) {
  LogRecord rec{};
  rec.u4Level = level;
  rec.u4ProcessId = pid;
  rec.u4ThreadId = tid;
  rec.u4Line = line;
  OvLogRecordSetFile(&rec, file);
  OvLogRecordSetTime(&rec, kTime);
  snprintf(rec.szText, sizeof(rec.szText), "%s", text);
  return rec;
}

std::string Reader(const std::string& args, int* status) {
  return ovtest::RunCommand("TZ=UTC " + ovtest::ChildCommand(OV_LOGREAD_PATH) + " " + args, status);
}

u32 ReaderCount() {
  u32 count = UINT32_MAX;
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDONLY, 0);
  if (fd >= 0) {
    if (pread(fd, &count, sizeof(count), offsetof(LockfreeQueueHeader, u4ReaderCount)) != 4) {
      count = UINT32_MAX;
    }
    close(fd);
  }
  return count;
}

class OvLogReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OV_REQUIRE_ISOLATION();
    shm_unlink(OV_SHMLOG_NAME);
    ASSERT_TRUE(ring_.Open(0));
  }
  void TearDown() override {
    ring_.Close();
    if (ovtest::Isolated()) shm_unlink(OV_SHMLOG_NAME);
  }
  void Write(const LogRecord& rec) { ASSERT_TRUE(ring_.Write(&rec)); }

  COvShmLogger ring_;
};

TEST_F(OvLogReadTest, PrintsEveryRecordAndExitsWhenEmpty) {
  Write(MakeRecord(1, 111, 5, "plugin/np_entry.cpp", 42, "+++++NP_Initialize"));
  Write(MakeRecord(3, 222, 7, "runtime/mem.cpp", 9, "OvMemCpy failed due to NULL == pvSrc"));
  int status = -1;
  EXPECT_EQ(Reader("", &status),
            "2024-01-02 03:04:05.678901 L1 pid=111 tid=5 plugin/np_entry.cpp:42 +++++NP_Initialize\n"
            "2024-01-02 03:04:05.678901 L3 pid=222 tid=7 runtime/mem.cpp:9 OvMemCpy failed due "
            "to NULL == pvSrc\n");
  EXPECT_EQ(status, 0);
  // The records were taken out, and the reader uncounted itself.
  EXPECT_EQ(ReaderCount(), 0u);
  EXPECT_EQ(Reader("-e", &status), "");
  EXPECT_EQ(status, 0);
  LogRecord out;
  EXPECT_EQ(ring_.Read(&out, 1), 0u);
}

TEST_F(OvLogReadTest, ShowsOnlyTheChosenProcess) {
  for (u32 i = 0; i < 6; ++i) {
    char text[8];
    snprintf(text, sizeof(text), "n%u", i);
    Write(MakeRecord(1, i % 2 == 0 ? 100 : 200, i, "f.cpp", i, text));
  }
  int status = -1;
  const std::string out = Reader("-e -p 200", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "2024-01-02 03:04:05.678901 L1 pid=200 tid=1 f.cpp:1 n1\n"
            "2024-01-02 03:04:05.678901 L1 pid=200 tid=3 f.cpp:3 n3\n"
            "2024-01-02 03:04:05.678901 L1 pid=200 tid=5 f.cpp:5 n5\n");
}

TEST_F(OvLogReadTest, HostileFieldsStayOnOneEscapedLine) {
  LogRecord rec = MakeRecord(2, 1, 1, "a\nb.cpp", 1, "x\r\n\x1b[2Jy\tz\x7f");
  memset(rec.szFile, 'F', sizeof(rec.szFile));  // no terminator in the field
  OvLogRecordSetTime(&rec, 5);                     // before 1970
  Write(rec);
  int status = -1;
  EXPECT_EQ(Reader("-e", &status),
            "@5 L2 pid=1 tid=1 " + std::string(128, 'F') + ":1 x\\r\\n\\x1b[2Jy\\tz\\x7f\n");
}

TEST_F(OvLogReadTest, RefusesBadArguments) {
  const char* bad[] = {"-p", "-p x", "-p -1", "-p 99999999999", "-i 0", "-q", "extra"};
  for (const char* args : bad) {
    int status = -1;
    Reader(std::string(args) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 2) << args;
  }
}

// Follows the ring: records written after it started appear, and SIGTERM
// ends it cleanly (uncounted as a reader).
TEST_F(OvLogReadTest, FollowsUntilTerminated) {
  FILE* p = popen(("echo $$; TZ=UTC exec " + ovtest::ChildCommand(OV_LOGREAD_PATH) + " -f -i 1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  const pid_t reader = static_cast<pid_t>(atoi(line));
  ASSERT_GT(reader, 0);
  Write(MakeRecord(1, 9, 9, "g.cpp", 1, "first"));
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  EXPECT_STREQ(line, "2024-01-02 03:04:05.678901 L1 pid=9 tid=9 g.cpp:1 first\n");
  Write(MakeRecord(1, 9, 9, "g.cpp", 2, "second"));
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  EXPECT_STREQ(line, "2024-01-02 03:04:05.678901 L1 pid=9 tid=9 g.cpp:2 second\n");
  kill(reader, SIGTERM);
  EXPECT_EQ(fgets(line, sizeof(line), p), nullptr);
  const int st = pclose(p);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_EQ(ReaderCount(), 0u);
}

}  // namespace
