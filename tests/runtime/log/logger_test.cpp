#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/log/filelog_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<LogRecord> Records(const Bytes& raw) {
  std::vector<LogRecord> out(raw.size() / sizeof(LogRecord));
  if (!out.empty()) memcpy(out.data(), raw.data(), out.size() * sizeof(LogRecord));
  return out;
}

std::vector<LogRecord> WithText(const std::vector<LogRecord>& all, const std::string& text) {
  std::vector<LogRecord> out;
  for (const LogRecord& r : all) {
    if (text == r.szText) out.push_back(r);
  }
  return out;
}

bool AllZero(const void* p, size_t n) { return OvMemIsFilled(p, 0, static_cast<u32>(n)) == 0; }

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OV_REQUIRE_ISOLATION();
    char tmpl[] = "/tmp/ovtest-logger-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    OvLogCreate();
    ASSERT_NE(g_pOvLogger, nullptr);
  }
  void TearDown() override {
    OvLogDestroy();
    if (!dir_.empty()) ovtest::RunCommand("rm -rf '" + dir_ + "'");
  }

  // Every record in the ring, taken out by another process.
  std::vector<LogRecord> DrainRing() const {
    const std::string out = dir_ + "/ring";
    int status = -1;
    ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("logger_helper")) + " read " + out, &status);
    EXPECT_EQ(status, 0);
    return Records(ReadFile(out));
  }
  // Every record of a log file, read by the independent decoder.
  std::vector<LogRecord> DecodeFile(const std::string& path) const {
    const std::string out = dir_ + "/decoded";
    const std::string verdict = ovtest::RunCommand("/usr/bin/python3 " OV_SOURCE_DIR
                                                   "/tests/runtime/log/data/decode_logfile.py '" +
                                                   path + "' '" OV_LOG_KEY_SALT "' '" + out + "'");
    EXPECT_EQ(verdict.rfind("records=", 0), 0u) << verdict;
    return Records(ReadFile(out));
  }

  std::string dir_;
};

TEST_F(LoggerTest, DefaultConfigurationWritesOneRingRecord) {
  DrainRing();
  const u64 before = OvLogTimeStamp();
  OvLogPrint(2, "some/dir/source.cpp", 77, "hello %d", 42);
  const u64 after = OvLogTimeStamp();
  const std::vector<LogRecord> got = WithText(DrainRing(), "hello 42");
  ASSERT_EQ(got.size(), 1u);
  const LogRecord& r = got[0];
  EXPECT_EQ(r.u4Level, 2u);
  EXPECT_STREQ(r.szFile, "some/dir/source.cpp");
  EXPECT_GE(OvLogRecordGetTime(&r), before);
  EXPECT_LE(OvLogRecordGetTime(&r), after);
  EXPECT_EQ(r.u8Time, OvLogRecordGetTime(&r));
  EXPECT_EQ(r.u4ProcessId, static_cast<u32>(getpid()));
  EXPECT_EQ(r.u4ThreadId, static_cast<u32>(OvGetThreadId()));
  EXPECT_EQ(r.u4Line, 77u);
  ProcessInfo me;
  FillProcessInfo(&me);
  EXPECT_EQ(r.u4WordSize, 64u);
  EXPECT_STREQ(r.szExeName, me.szExeName);
  EXPECT_STREQ(r.szAddress, "0.0.0.0");
  EXPECT_STREQ(r.szUser, me.szUser);
  EXPECT_EQ(r.u4Reserved, 0u);
  EXPECT_TRUE(AllZero(r.abReserved, sizeof(r.abReserved)));
  // Nothing but the texts themselves after their terminators.
  EXPECT_TRUE(AllZero(r.szText + 9, sizeof(r.szText) - 9));
  EXPECT_TRUE(AllZero(r.szFile + 20, sizeof(r.szFile) - 20));
}

TEST_F(LoggerTest, LongSourcePathKeepsItsTail) {
  const std::string path = std::string(150, 'p') + "/tail.cpp";
  OvLogPrint(1, path.c_str(), 1, "long path");
  const std::vector<LogRecord> got = WithText(DrainRing(), "long path");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(got[0].szFile), path.substr(path.size() - 127));
}

TEST_F(LoggerTest, ForkedChildReportsItsOwnProcessId) {
  DrainRing();
  const pid_t pid = fork();
  if (pid == 0) {
    OvLogPrint(1, "child.cpp", 3, "from the child");
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  const std::vector<LogRecord> got = WithText(DrainRing(), "from the child");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].u4ProcessId, static_cast<u32>(pid));
  EXPECT_STREQ(got[0].szAddress, "0.0.0.0");
}

TEST_F(LoggerTest, FileSinkGetsTheRecordsInstead) {
  const std::string path = dir_ + "/app.dat";
  const LoggerConfig file = ovtest::LogConfig(2, path);
  ASSERT_EQ(OvLogConfigure(&file), OV_OK);
  DrainRing();
  OvLogPrint(3, "f.cpp", 5, "to the file %s", "only");
  EXPECT_TRUE(WithText(DrainRing(), "to the file only").empty());
  const std::vector<LogRecord> got = WithText(DecodeFile(path), "to the file only");
  ASSERT_EQ(got.size(), 1u);
  const LogRecord& r = got[0];
  EXPECT_EQ(r.u4Level, 3u);
  EXPECT_STREQ(r.szFile, "f.cpp");
  EXPECT_EQ(r.u4Line, 5u);
  EXPECT_EQ(r.u4ProcessId, static_cast<u32>(getpid()));
  EXPECT_EQ(r.u4ThreadId, static_cast<u32>(OvGetThreadId()));
  EXPECT_EQ(r.u8Time, OvLogRecordGetTime(&r));
  // The file keeps the writer's identity in its header, not in the records.
  const u8* raw = reinterpret_cast<const u8*>(&r);
  EXPECT_TRUE(AllZero(raw + 4264, 5120 - 4264));

  // Back to the ring.
  const LoggerConfig ring = ovtest::LogConfig(1);
  ASSERT_EQ(OvLogConfigure(&ring), OV_OK);
  OvLogPrint(1, "f.cpp", 6, "ring again");
  EXPECT_EQ(WithText(DrainRing(), "ring again").size(), 1u);
}

TEST_F(LoggerTest, SameConfigurationTwiceOpensNothing) {
  const std::string path = dir_ + "/same.dat";
  const LoggerConfig file = ovtest::LogConfig(2, path);
  ASSERT_EQ(OvLogConfigure(&file), OV_OK);
  ASSERT_EQ(access(path.c_str(), F_OK), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(OvLogConfigure(&file), OV_OK);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(LoggerTest, NoSinkDropsEverything) {
  const std::string path = dir_ + "/seven.dat";
  const LoggerConfig file = ovtest::LogConfig(2, path);
  ASSERT_EQ(OvLogConfigure(&file), OV_OK);
  const LoggerConfig none = ovtest::LogConfig(7);
  EXPECT_EQ(OvLogConfigure(&none), OV_OK);
  DrainRing();
  OvLogPrint(1, "n.cpp", 1, "nowhere");
  EXPECT_TRUE(WithText(DrainRing(), "nowhere").empty());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2048);
}

// A sink that cannot be opened leaves the previous one working, and the
// previous configuration can be applied again.
TEST_F(LoggerTest, FailedConfigureKeepsThePreviousSink) {
  const LoggerConfig bad = ovtest::LogConfig(2, dir_ + "/missing/x.dat");
  EXPECT_EQ(OvLogConfigure(&bad), OV_E_INVALID_PARAM);
  DrainRing();
  OvLogPrint(1, "k.cpp", 1, "still in the ring");
  EXPECT_EQ(WithText(DrainRing(), "still in the ring").size(), 1u);
  const LoggerConfig ring = ovtest::LogConfig(1);
  EXPECT_EQ(OvLogConfigure(&ring), OV_OK);
  OvLogPrint(1, "k.cpp", 2, "and again");
  EXPECT_EQ(WithText(DrainRing(), "and again").size(), 1u);
}

TEST_F(LoggerTest, GlobalLoggerLifecycle) {
  EXPECT_EQ(OvLogConfigure(nullptr), OV_E_INVALID_PARAM);
  ILogger* first = g_pOvLogger;
  OvLogCreate();  // one logger per process
  EXPECT_EQ(g_pOvLogger, first);
  OvLogDestroy();
  EXPECT_EQ(g_pOvLogger, nullptr);
  const LoggerConfig ring = ovtest::LogConfig(1);
  EXPECT_EQ(OvLogConfigure(&ring), OV_E_NOT_INITIALISED);
  OvLogPrint(1, "x.cpp", 1, "dropped");
  OvLogHexDump(1, "x.cpp", 1, "ab", 2);
  OvLogPrintW(1, "x.cpp", 1, L"dropped");
  OvLogDestroy();
  OvLogCreate();
  EXPECT_NE(g_pOvLogger, nullptr);
}

// The wide and hex-dump forms, seen through a capturing logger.
TEST(OvLogForms, HexDumpInChunksOf2048Bytes) {
  ovtest::CaptureLogger capture;
  std::vector<u8> data(5000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i * 37);
  OvLogHexDump(2, "h.cpp", 9, data.data(), static_cast<u32>(data.size()));
  const std::vector<ovtest::LogLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  std::string all;
  for (const auto& l : lines) {
    EXPECT_EQ(l.level, 2u);
    EXPECT_EQ(l.file, "h.cpp");
    EXPECT_EQ(l.line, 9u);
    all += l.text;
  }
  EXPECT_EQ(lines[0].text.size(), 4096u);
  EXPECT_EQ(lines[1].text.size(), 4096u);
  EXPECT_EQ(lines[2].text.size(), 2u * (5000 - 4096));
  std::string expected;
  char b[3];
  for (u8 x : data) {
    snprintf(b, sizeof(b), "%02X", x);
    expected += b;
  }
  EXPECT_EQ(all, expected);

  capture.Clear();
  OvLogHexDump(2, "h.cpp", 9, nullptr, 4);
  OvLogHexDump(2, "h.cpp", 9, data.data(), 0);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(OvLogForms, WideTextIsLoggedInGb18030) {
  ovtest::CaptureLogger capture;
  OvLogPrintW(1, "w.cpp", 4, L"%ls %d \U0001F43C", L"\u4e2d\u6587", 5);
  const std::string expected = ovtest::RunPython(
      "import sys; sys.stdout.buffer.write('\\u4e2d\\u6587 5 \\U0001F43C'.encode('gb18030'))");
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], expected);
  EXPECT_EQ(capture.Lines()[0].line, 4u);

  // No GB18030 form (a lone surrogate): the line is dropped (the converter
  // reports its own failure).
  capture.Clear();
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  OvLogPrintW(1, "w.cpp", 4, L"%ls", lone);
  OvLogPrintW(1, "w.cpp", 4, nullptr);
  for (const auto& l : capture.Lines()) EXPECT_NE(l.file, "w.cpp") << l.text;
}

}  // namespace
