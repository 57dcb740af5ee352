#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/log/filelog_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

std::string Hex(const void* p, size_t n) { return ovtest::HexOf(p, n); }

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(LogChecksum, KnownValues) {
  EXPECT_EQ(LogChecksum("abc", 3), 0x031018A3u);
  EXPECT_EQ(LogChecksum("abc", 0), 0u);
}

TEST(DeriveLogKey, MatchesAnIndependentDerivation) {
  u8 id[32];
  for (int i = 0; i < 32; i++) id[i] = static_cast<u8>(0xA0 + i);
  u8 out[24];
  u32 len = sizeof(out);
  ASSERT_EQ(DeriveLogKey(id, sizeof(id), out, &len), 1u);
  EXPECT_EQ(len, 24u);
  const std::string expected = ovtest::RunPython(std::string(R"(
import hashlib
a = hashlib.sha1(bytes(range(0xA0, 0xB0))).digest()[:16]
b = hashlib.sha1(b')") + OV_LOG_KEY_SALT + R"(').digest()[6:20]
print((hashlib.sha1(a + b + a + b).digest() + a[12:16]).hex(), end='')
)");
  EXPECT_EQ(Hex(out, 24), expected);
  // Only the first 16 identifier bytes count.
  id[20] ^= 1;
  u8 again[24];
  ASSERT_EQ(DeriveLogKey(id, 16, again, &len), 1u);
  EXPECT_EQ(memcmp(out, again, 24), 0);

  len = 23;
  EXPECT_EQ(DeriveLogKey(id, 32, out, &len), 0u);
  len = 24;
  EXPECT_EQ(DeriveLogKey(id, 15, out, &len), 0u);
  EXPECT_EQ(DeriveLogKey(nullptr, 32, out, &len), 0u);
  EXPECT_EQ(DeriveLogKey(id, 32, nullptr, &len), 0u);
  EXPECT_EQ(DeriveLogKey(id, 32, out, nullptr), 0u);
}

TEST(Lz4Context, CompressAndDecompress) {
  Lz4Context* ctx = nullptr;
  ASSERT_EQ(Lz4CtxCreate(&ctx), OV_OK);
  EXPECT_EQ(ctx->u4Magic, OV_LZ4_CONTEXT_MAGIC);
  const LogRecord rec = ovtest::MakeFileRecord("lz4", 42);

  u32 len = 0;
  ASSERT_EQ(Lz4CtxCompress(ctx, 8, &rec, sizeof(rec), nullptr, &len), OV_OK);
  const u32 bound = len;
  EXPECT_GE(bound, sizeof(rec));
  Bytes out(bound);
  len = bound - 1;
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, &rec, sizeof(rec), out.data(), &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, bound);
  ASSERT_EQ(Lz4CtxCompress(ctx, 8, &rec, sizeof(rec), out.data(), &len), OV_OK);
  EXPECT_LT(len, 400u);

  LogRecord back;
  u32 backLen = sizeof(back);
  ASSERT_EQ(Lz4CtxDecompress(out.data(), len, &back, &backLen), OV_OK);
  EXPECT_EQ(backLen, sizeof(back));
  EXPECT_EQ(memcmp(&rec, &back, sizeof(rec)), 0);
  backLen = 100;  // too little room
  EXPECT_EQ(Lz4CtxDecompress(out.data(), len, &back, &backLen), OV_E_FAILED);
  const u8 junk[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  backLen = sizeof(back);
  EXPECT_EQ(Lz4CtxDecompress(junk, sizeof(junk), &back, &backLen), OV_E_FAILED);

  // Refused arguments.
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, &rec, 0, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, nullptr, 10, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, out.data(), 10, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, &rec, 10, out.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, &rec, 0x7E000000, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxDecompress(out.data(), 0, &back, &backLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxDecompress(out.data(), len, out.data(), &backLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxDecompress(out.data(), len, &back, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxCreate(nullptr), OV_E_INVALID_PARAM);

  // A block without the magic is refused everywhere.
  ctx->u4Magic ^= 1;
  EXPECT_EQ(Lz4CtxCompress(ctx, 8, &rec, sizeof(rec), out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(Lz4CtxFree(&ctx), OV_E_INVALID_PARAM);
  ctx->u4Magic ^= 1;
  EXPECT_EQ(Lz4CtxFree(&ctx), OV_OK);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(Lz4CtxFree(&ctx), OV_OK);
  EXPECT_EQ(Lz4CtxFree(nullptr), OV_OK);
}

// One name=value word of the decoder's output.
std::string Field(const std::string& verdict, const std::string& name) {
  std::istringstream in(verdict);
  std::string word;
  while (in >> word) {
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  }
  return "";
}

class FileLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OV_REQUIRE_ISOLATION();
    char tmpl[] = "/tmp/ovtest-filelog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/OvLogX.dat";
  }
  void TearDown() override {
    if (!dir_.empty()) ovtest::RunCommand("rm -rf '" + dir_ + "'");
  }

  LogFileHeader Header() const {
    LogFileHeader h;
    const Bytes b = ReadFile(path_);
    memset(&h, 0, sizeof(h));
    memcpy(&h, b.data(), std::min(b.size(), sizeof(h)));
    return h;
  }
  // The independent reader's verdict on the file.
  std::string Decode(const std::string& out = "") const {
    return ovtest::RunCommand("/usr/bin/python3 " OV_SOURCE_DIR "/tests/runtime/log/data/decode_logfile.py '" + path_ +
                              "' '" OV_LOG_KEY_SALT "' " + (out.empty() ? "" : "'" + out + "'"));
  }
  // The first frame's length, from its head.
  u32 FrameSize(const Bytes& file, size_t at) const {
    const u16 v = static_cast<u16>((file[at + 2] << 8) | file[at + 3]);
    return static_cast<u16>((v << 5) | (v >> 11)) + 8u;
  }

  std::string dir_, path_;
};

TEST_F(FileLogTest, NewFileHeader) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2048);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  const LogFileHeader h = Header();
  EXPECT_EQ(std::string(h.achMagic1, 4), "1000");
  EXPECT_EQ(std::string(h.achMagic2, 4), "3000");
  EXPECT_EQ(std::string(h.achMagic3, 4), "1234");
  for (u8 b : h.abFileId) EXPECT_NE(b, 0);
  EXPECT_EQ(h.u4RecordCount, 0u);
  EXPECT_EQ(h.u4DataBytes, 0u);
  EXPECT_EQ(h.u4Checksum, LogChecksum(&h, 48));
  EXPECT_EQ(h.u4TableValid, 0u);

  // An existing header is kept as it is.
  COvFileLogger other;
  ASSERT_TRUE(other.Open(path_.c_str(), 0));
  EXPECT_EQ(memcmp(Header().abFileId, h.abFileId, 32), 0);

  COvFileLogger bad;
  EXPECT_FALSE(bad.Open((dir_ + "/missing/x.dat").c_str(), 0));
  const LogRecord r = ovtest::MakeFileRecord("x", 1);
  EXPECT_FALSE(bad.Write(&r));
}

TEST_F(FileLogTest, RefusesALinkAtThePath) {
  const std::string target = dir_ + "/target";
  { std::ofstream(target) << "keep"; }
  chmod(target.c_str(), 0600);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  COvFileLogger sink;
  EXPECT_FALSE(sink.Open(path_.c_str(), 0));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 4);
}

TEST_F(FileLogTest, OneRecord) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  const LogRecord r = ovtest::MakeFileRecord("one", 5);
  ASSERT_TRUE(sink.Write(&r));
  const Bytes file = ReadFile(path_);
  const LogFileHeader h = Header();
  EXPECT_EQ(h.u4RecordCount, 1u);
  ASSERT_GT(file.size(), 2048u + 8);
  EXPECT_EQ(h.u4DataBytes, file.size() - 2048);
  EXPECT_EQ(FrameSize(file, 2048), h.u4DataBytes);
  EXPECT_EQ(file[2048], 0xDA);
  EXPECT_EQ(h.u4Checksum, LogChecksum(&h, 48));

  const std::string out = dir_ + "/records";
  const std::string verdict = Decode(out);
  EXPECT_EQ(Field(verdict, "records"), "1") << verdict;
  EXPECT_EQ(Field(verdict, "count"), "1");
  EXPECT_EQ(Field(verdict, "bytes"), std::to_string(h.u4DataBytes));
  EXPECT_EQ(Field(verdict, "pids"), std::to_string(getpid()));
  const Bytes rec = ReadFile(out);
  ASSERT_EQ(rec.size(), sizeof(r));
  EXPECT_EQ(memcmp(rec.data(), &r, sizeof(r)), 0);
}

TEST_F(FileLogTest, TwoProcessesDecodeExactly) {
  constexpr u32 kEach = 300;
  const std::string theirs = dir_ + "/theirs";
  int status = -1;
  std::thread other([&] {
    ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("filelog_helper")) + " " + path_ + " " +
                           std::to_string(kEach) + " B " + theirs,
                       &status);
  });
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  Bytes ours;
  for (u32 i = 0; i < kEach; i++) {
    const LogRecord r = ovtest::MakeFileRecord("A", i);
    ASSERT_TRUE(sink.Write(&r));
    ours.insert(ours.end(), reinterpret_cast<const u8*>(&r), reinterpret_cast<const u8*>(&r + 1));
  }
  other.join();
  ASSERT_EQ(status, 0);

  const std::string out = dir_ + "/records";
  const std::string verdict = Decode(out);
  EXPECT_EQ(Field(verdict, "records"), "600") << verdict;
  EXPECT_EQ(Field(verdict, "count"), "600");
  // Each writer's records come back in its order, byte for byte.
  const Bytes all = ReadFile(out), b = ReadFile(theirs);
  Bytes gotA, gotB;
  for (size_t at = 0; at + sizeof(LogRecord) <= all.size(); at += sizeof(LogRecord)) {
    const LogRecord* r = reinterpret_cast<const LogRecord*>(all.data() + at);
    Bytes& dst = std::string(r->szFile) == "src/A.cpp" ? gotA : gotB;
    dst.insert(dst.end(), all.begin() + at, all.begin() + at + sizeof(LogRecord));
  }
  EXPECT_TRUE(gotA == ours);
  EXPECT_TRUE(gotB == b);
  EXPECT_EQ(b.size(), kEach * sizeof(LogRecord));
  // Both processes are in the table.
  EXPECT_EQ(Header().u4ProcessCount, 2u);
}

TEST_F(FileLogTest, TrimsAtTheLimit) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));  // 0: the default limit
  for (u32 i = 0; i < 32768; i++) {
    const LogRecord r = ovtest::MakeFileRecord("T", i);
    ASSERT_TRUE(sink.Write(&r)) << i;
  }
  EXPECT_EQ(Header().u4RecordCount, 32768u);
  const LogRecord last = ovtest::MakeFileRecord("T", 32768);
  ASSERT_TRUE(sink.Write(&last));
  EXPECT_EQ(Header().u4RecordCount, 20481u);
  const std::string out = dir_ + "/records";
  EXPECT_EQ(Field(Decode(out), "records"), "20481");
  // The data starts with what was the 12289th record.
  const Bytes all = ReadFile(out);
  ASSERT_EQ(all.size(), 20481 * sizeof(LogRecord));
  const LogRecord expectFirst = ovtest::MakeFileRecord("T", 12288);
  EXPECT_EQ(memcmp(all.data(), &expectFirst, sizeof(LogRecord)), 0);
  EXPECT_EQ(memcmp(all.data() + 20480 * sizeof(LogRecord), &last, sizeof(LogRecord)), 0);
}

// A file of 32768 frames: three written records P0, P1, P2, then copies of
// P2's frame. With a limit of 32767 the next write drops exactly one frame,
// unless something is wrong.
class TrimFixture : public FileLogTest {
 protected:
  void Prepare() {
    ASSERT_TRUE(sink_.Open(path_.c_str(), 32767));
    for (u32 i = 0; i < 3; i++) {
      const LogRecord r = ovtest::MakeFileRecord("P", i);
      ASSERT_TRUE(sink_.Write(&r));
    }
    Bytes file = ReadFile(path_);
    first_ = FrameSize(file, 2048);
    const u32 second = FrameSize(file, 2048 + first_);
    const Bytes last(file.begin() + 2048 + first_ + second, file.end());
    last_ = static_cast<u32>(last.size());
    for (u32 i = 3; i < 32768; i++) file.insert(file.end(), last.begin(), last.end());
    LogFileHeader h;
    memcpy(&h, file.data(), sizeof(h));
    h.u4RecordCount = 32768;
    h.u4DataBytes = static_cast<u32>(file.size() - 2048);
    h.u4Checksum = LogChecksum(&h, 48);
    memcpy(file.data(), &h, sizeof(h));
    Store(file);
    before_ = file;
  }
  void Store(const Bytes& file) const {
    const int fd = open(path_.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
    close(fd);
  }
  COvFileLogger sink_;
  Bytes before_;
  u32 first_ = 0, last_ = 0;
};

TEST_F(TrimFixture, DropsTheOldestFrame) {
  Prepare();
  const LogRecord r = ovtest::MakeFileRecord("P", 3);
  ASSERT_TRUE(sink_.Write(&r));
  const Bytes after = ReadFile(path_);
  const LogFileHeader h = Header();
  EXPECT_EQ(h.u4RecordCount, 32768u);
  EXPECT_EQ(h.u4DataBytes, after.size() - 2048);
  EXPECT_EQ(h.u4Checksum, LogChecksum(&h, 48));
  // Everything after the first frame moved to the front.
  ASSERT_GE(after.size(), before_.size() - first_);
  EXPECT_TRUE(std::equal(before_.begin() + 2048 + first_, before_.end(), after.begin() + 2048));
  EXPECT_EQ(Field(Decode(), "records"), "32768");
}

TEST_F(TrimFixture, CorruptDataResets) {
  struct Case {
    const char* what;
    std::function<void(LogFileHeader*, Bytes*)> spoil;
  };
  const Case cases[] = {
      {"length copies disagree", [](LogFileHeader*, Bytes* f) { (*f)[2048 + 4] ^= 0x40; }},
      {"frame mark", [](LogFileHeader*, Bytes* f) { (*f)[2048] = 0xDB; }},
      {"more records counted than present", [](LogFileHeader* h, Bytes*) { h->u4RecordCount = 32769; }},
      {"a frame in the kept part", [this](LogFileHeader*, Bytes* f) { (*f)[f->size() - last_] = 0xDB; }},
      {"partial tail", [](LogFileHeader* h, Bytes*) { h->u4DataBytes -= 3; }},
      {"data beyond the file", [](LogFileHeader* h, Bytes*) { h->u4DataBytes += 100; }},
      {"data size near 2^32", [](LogFileHeader* h, Bytes*) { h->u4DataBytes = 0xFFFFFFF0; }},
      {"data shorter than a frame", [](LogFileHeader* h, Bytes*) { h->u4DataBytes = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_.Close(false);
    unlink(path_.c_str());
    Prepare();
    Bytes file = before_;
    LogFileHeader h;
    memcpy(&h, file.data(), sizeof(h));
    c.spoil(&h, &file);
    h.u4Checksum = LogChecksum(&h, 48);
    memcpy(file.data(), &h, sizeof(h));
    Store(file);

    const LogRecord r = ovtest::MakeFileRecord("P", 99);
    ASSERT_TRUE(sink_.Write(&r));
    // The log starts over with the new record, and writing goes on.
    const LogRecord r2 = ovtest::MakeFileRecord("P", 100);
    ASSERT_TRUE(sink_.Write(&r2));
    const std::string out = dir_ + "/records";
    EXPECT_EQ(Field(Decode(out), "records"), "2");
    const Bytes all = ReadFile(out);
    ASSERT_EQ(all.size(), 2 * sizeof(LogRecord));
    EXPECT_EQ(memcmp(all.data(), &r, sizeof(r)), 0);
  }
}

// A trim that succeeds followed by a frame write that fails leaves a header
// whose checksum matches what it counts.
TEST_F(TrimFixture, ChecksumIsRenewedWhenTheAppendFails) {
  Prepare();
  const rlim_t size = before_.size() - first_;  // the file's length after the trim
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit lim = old;
  lim.rlim_cur = size;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  const LogRecord r = ovtest::MakeFileRecord("P", 3);
  const bool stored = sink_.Write(&r);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(stored);
  const LogFileHeader h = Header();
  EXPECT_EQ(h.u4RecordCount, 32767u);
  EXPECT_EQ(h.u4DataBytes, size - 2048);
  EXPECT_EQ(h.u4Checksum, LogChecksum(&h, 48));
}

TEST_F(FileLogTest, RemovedFileIsCreatedAgain) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  const LogRecord r = ovtest::MakeFileRecord("R", 1);
  ASSERT_TRUE(sink.Write(&r));
  const LogFileHeader first = Header();
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_TRUE(sink.Write(&r));
  const LogFileHeader second = Header();
  EXPECT_NE(memcmp(first.abFileId, second.abFileId, 32), 0);
  EXPECT_EQ(Field(Decode(), "records"), "1");
}

// Another writer removed the file and made a new one at the path: records go
// into the new file, not into the removed one.
TEST_F(FileLogTest, ReplacedFileIsNoticed) {
  COvFileLogger a, b;
  ASSERT_TRUE(a.Open(path_.c_str(), 0));
  const LogRecord r = ovtest::MakeFileRecord("R", 1);
  ASSERT_TRUE(a.Write(&r));
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_TRUE(b.Open(path_.c_str(), 0));
  ASSERT_TRUE(b.Write(&r));
  ASSERT_TRUE(a.Write(&r));
  EXPECT_EQ(Field(Decode(), "records"), "2");

  // A file cut below its header is taken as a new one, not a crash.
  ASSERT_EQ(truncate(path_.c_str(), 0), 0);
  ASSERT_TRUE(a.Write(&r));
  EXPECT_EQ(Field(Decode(), "records"), "1");

  // Cut and started afresh by the other writer, under a new identifier:
  // the frames that follow go under the new identifier's key.
  ASSERT_EQ(truncate(path_.c_str(), 0), 0);
  ASSERT_TRUE(b.Write(&r));
  ASSERT_TRUE(a.Write(&r));
  EXPECT_EQ(Field(Decode(), "records"), "2");
}

// Any account can cut the shared file at any moment. The header is read and
// written in place, so the writer sees a short file and starts it afresh
// instead of dying on a mapped page that is gone.
TEST_F(FileLogTest, FileCutWhileWritingStartsAfresh) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  std::atomic<bool> done{false};
  std::thread cutter([&] {
    while (!done) {
      (void)truncate(path_.c_str(), 0);
      std::this_thread::yield();
    }
  });
  const LogRecord r = ovtest::MakeFileRecord("T", 1);
  for (int i = 0; i < 2000; ++i) sink.Write(&r);  // may lose records, must not die
  done = true;
  cutter.join();
  ASSERT_EQ(truncate(path_.c_str(), 0), 0);
  ASSERT_TRUE(sink.Write(&r));
  EXPECT_EQ(Field(Decode(), "records"), "1");
}

TEST_F(FileLogTest, ProcessTableKeepsTheLast16) {
  COvFileLogger sink;
  ASSERT_TRUE(sink.Open(path_.c_str(), 0));
  const LogRecord r = ovtest::MakeFileRecord("S", 1);
  ASSERT_TRUE(sink.Write(&r));
  ASSERT_TRUE(sink.Write(&r));
  LogFileHeader h = Header();
  ASSERT_EQ(h.u4ProcessCount, 1u);  // the same process once
  EXPECT_EQ(h.aProcesses[0].u4ProcessId, static_cast<u32>(getpid()));
  u32 major = 0, minor = 0, patch = 0;
  OvGetKernelVersion(&major, &minor, &patch);
  EXPECT_EQ(h.u4TableValid, 1u);
  EXPECT_EQ(h.u4KernelMajor, major);
  EXPECT_EQ(h.u4KernelMinor, minor);
  EXPECT_EQ(h.u4KernelPatch, patch);
  EXPECT_EQ(h.u4OsBits, 64u);

  std::vector<u32> pids;
  for (int i = 0; i < 17; i++) {
    int status = -1;
    const std::string out =
        ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("filelog_helper")) + " " + path_ + " 1 S", &status);
    ASSERT_EQ(status, 0);
    pids.push_back(static_cast<u32>(std::stoul(out)));
  }
  h = Header();
  ASSERT_EQ(h.u4ProcessCount, 16u);
  for (u32 i = 0; i < 16; i++) EXPECT_EQ(h.aProcesses[i].u4ProcessId, pids[i + 1]) << i;
  EXPECT_STREQ(h.aProcesses[15].szExeName, "filelog_helper");
}

// A failed open must not keep the named mutex: another thread can log.
TEST_F(FileLogTest, FailedOpenReleasesTheMutex) {
  COvFileLogger a;
  ASSERT_FALSE(a.Open((dir_ + "/missing/x.dat").c_str(), 0));
  std::atomic<int> done{0};
  std::thread other([&] {
    COvFileLogger b;
    const LogRecord r = ovtest::MakeFileRecord("M", 1);
    done = b.Open(path_.c_str(), 0) && b.Write(&r) ? 1 : 2;
  });
  for (int i = 0; i < 2000 && done == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    other.detach();
    FAIL() << "the other thread is still waiting for the mutex";
  }
  other.join();
  EXPECT_EQ(done, 1);
}

}  // namespace
