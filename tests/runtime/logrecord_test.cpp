// ov-test: tsan (FillProcessInfo runs on several writer threads at once)
#include <pwd.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/logrecord_internal.h"
#include "support/test_support.h"

namespace {

// Computes the expected name independently of the library. readlink does not terminate its result,
// so the string is built from the returned count; 31 characters plus a terminator fill the 32-byte
// name field.
std::string ExeBaseName() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "";
  std::string s(path, n);
  return s.substr(s.rfind('/') + 1).substr(0, 31);
}

TEST(LogRecord, TimeScale) {
  // One second adds 10000000 and one microsecond adds 10, so the unit is 100 ns on top of a fixed
  // offset for Unix time zero.
  EXPECT_EQ(OvLogTimeFromUnix(0, 0), 116444736000000000ull);
  EXPECT_EQ(OvLogTimeFromUnix(1, 1), 116444736000000000ull + 10000000 + 10);
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  const u64 now = OvLogTimeStamp();
  gettimeofday(&after, nullptr);
  // The stamp must fall between two clock readings taken around it; an exact value cannot be
  // predicted.
  EXPECT_GE(now, OvLogTimeFromUnix(before.tv_sec, before.tv_usec));
  EXPECT_LE(now, OvLogTimeFromUnix(after.tv_sec, after.tv_usec));
  EXPECT_EQ(now % 10, 0u);  // microsecond resolution

  LogRecord rec = {};
  OvLogRecordSetTime(&rec, 0x0102030405060708ull);
  EXPECT_EQ(OvLogRecordGetTime(&rec), 0x0102030405060708ull);
  EXPECT_EQ(rec.u8Time, 0x0102030405060708ull);
  const u8* bytes = reinterpret_cast<const u8*>(&rec);
  // Offset 132 is 4 bytes of level plus 128 of file name. It is not a multiple of 8, so the time
  // field must stay packed.
  EXPECT_EQ(bytes[132], 0x08);  // machine order (little-endian here)
  EXPECT_EQ(bytes[139], 0x01);
}

TEST(LogRecord, SourcePathKeepsItsTail) {
  LogRecord rec = {};
  OvLogRecordSetFile(&rec, "src/a.cpp");
  EXPECT_STREQ(rec.szFile, "src/a.cpp");
  std::string path(73, 'a');
  path += std::string(127, 'b');  // 200 characters
  OvLogRecordSetFile(&rec, path.c_str());
  // Of 200 characters the first 73 are dropped, leaving the 127 that fit beside the terminator.
  EXPECT_EQ(std::string(rec.szFile), std::string(127, 'b'));
  const std::string exact(127, 'c');
  OvLogRecordSetFile(&rec, exact.c_str());
  EXPECT_EQ(std::string(rec.szFile), exact);
  // A null path must leave the name set before it in place.
  OvLogRecordSetFile(&rec, nullptr);
  EXPECT_EQ(std::string(rec.szFile), exact);
}

TEST(ProcessInfo, FilledForThisProcess) {
  ProcessInfo info;
  // The 0xAB pattern makes any byte that FillProcessInfo fails to write show up in the zero checks
  // below.
  memset(&info, 0xAB, sizeof(info));
  FillProcessInfo(&info);
  EXPECT_EQ(info.u4ProcessId, static_cast<u32>(getpid()));
  EXPECT_EQ(std::string(info.szExeName), ExeBaseName());
  EXPECT_EQ(info.u4WordSize, 64u);
  EXPECT_STREQ(info.szAddress, "0.0.0.0");
  std::string user = ovtest::RunCommand("id -un");
  while (!user.empty() && user.back() == '\n') user.pop_back();
  // The user field has 20 bytes, so a longer name is cut to 19 characters.
  EXPECT_EQ(std::string(info.szUser), user.substr(0, 19));
  // Every byte after each terminator is zero.
  const std::string exe(info.szExeName);
  for (size_t i = exe.size(); i < sizeof(info.szExeName); ++i) EXPECT_EQ(info.szExeName[i], 0);
  FillProcessInfo(nullptr);
}

TEST(ProcessInfo, ExecutableNameFromLink) {
  const struct {
    const char* link;
    const char* name;
  } cases[] = {
      {"/usr/bin/prog", "prog"},
      {"noslash", ""},
      {"/dir/", ""},
      {"/x/0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
      {nullptr, ""},
  };
  // Only text after a slash counts as a name: a link without one, one ending in a slash and a null
  // link all give an empty string. The 40-digit name is cut to 31 to leave room for the terminator
  // in out.
  for (const auto& c : cases) {
    char out[32];
    memset(out, 'z', sizeof(out));
    OvExeNameFromLink(c.link, out, sizeof(out));
    EXPECT_STREQ(out, c.name) << (c.link ? c.link : "NULL");
  }
}

TEST(ProcessInfo, UserWithoutPasswordEntry) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to take an unknown user id";
  // The user id is changed in a child, so the test process keeps its root rights for later tests.
  // The exit status carries the result: 0 for a match, 1 for a different name, 2 when setuid
  // failed.
  const pid_t pid = fork();
  if (pid == 0) {
    if (setuid(54321) != 0) _exit(2);
    ProcessInfo info;
    FillProcessInfo(&info);
    char login[256] = {};
    // For an id with no password entry the expected name is an asterisk, followed by the login
    // name if getlogin_r finds one, cut to 19 characters.
    std::string expected(1, '*');
    if (getlogin_r(login, sizeof login) == 0) expected.append(login);
    expected.resize(std::min<size_t>(expected.size(), 19));
    _exit(expected == info.szUser ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessInfo, ConcurrentFillsAgree) {
  ProcessInfo reference;
  FillProcessInfo(&reference);
  std::vector<std::thread> threads;
  // One int per thread, so the threads write separate objects without a lock. A vector<bool> would
  // pack the flags into shared words and make these writes race.
  std::vector<int> same(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      bool ok = true;
      for (int i = 0; i < 50; ++i) {
        ProcessInfo info;
        FillProcessInfo(&info);
        // Comparing whole structures with memcmp works only because the unused bytes after each
        // string are zeroed too.
        ok = ok && memcmp(&info, &reference, sizeof(info)) == 0;
      }
      same[t] = ok;
    });
  }
  for (auto& th : threads) th.join();
  for (int ok : same) EXPECT_TRUE(ok);
}

// A record as the ring writer fills it, decoded by Python's struct module
// from the raw bytes: pins the layout independently of the C++ structure.
TEST(LogRecord, DecodedByAnIndependentReader) {
  LogRecord rec;
  memset(&rec, 0, sizeof(rec));
  ProcessInfo info;
  FillProcessInfo(&info);
  rec.u4Level = 3;
  OvLogRecordSetFile(&rec, "runtime/x.cpp");
  OvLogRecordSetTime(&rec, OvLogTimeFromUnix(1700000000, 123456));
  rec.u4ProcessId = 4242;
  rec.u4ThreadId = 0x89ABCDEF;
  rec.u4Line = 77;
  strcpy(rec.szText, "hello record");
  rec.u4WordSize = info.u4WordSize;
  strcpy(rec.szExeName, "prog");
  strcpy(rec.szAddress, info.szAddress);
  strcpy(rec.szUser, "alice");

  char path[] = "/tmp/ovrecXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, &rec, sizeof(rec)), static_cast<ssize_t>(sizeof(rec)));
  close(fd);
  // The "<" format allows no padding between fields, and its sizes add up to 5120. The time is
  // read twice, as f[2] before the process id and as f[7] after the text, so OvLogRecordSetTime
  // has to fill both places. The last 776 bytes must still be zero.
  const std::string out = ovtest::RunPython(std::string(R"(
import struct
data = open(')") + path + R"(', 'rb').read()
assert len(data) == 5120, len(data)
f = struct.unpack('<I128sQIII4104sQI32s20s20sI776s', data)
s = lambda b: b.split(b'\0')[0].decode()
print(f[0], s(f[1]), f[2], f[3], hex(f[4]), f[5], s(f[6]), f[7], f[8], s(f[9]), s(f[10]),
      s(f[11]), f[12], any(f[13]))
)");
  unlink(path);
  const u64 t = OvLogTimeFromUnix(1700000000, 123456);
  EXPECT_EQ(out, "3 runtime/x.cpp " + std::to_string(t) + " 4242 0x89abcdef 77 hello record " +
                     std::to_string(t) + " 64 prog 0.0.0.0 alice 0 False\n");
  // Checks the value by hand: 116444736000000000 + 1700000000 * 10000000 + 123456 * 10.
  EXPECT_EQ(t, 133444736001234560ull);
}

}  // namespace
