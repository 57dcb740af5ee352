#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>

#include "runtime/tempdir.h"
#include "support/test_support.h"

namespace {

using ovtest::ReadFile;
using ovtest::TempDir;
using ovtest::WriteFile;

std::string ReadAll(const std::string& path, u32* pRc = nullptr) {
  u8* data = nullptr;
  u32 len = 0xFFFF;
  const u32 rc = OvFileReadAll(path.c_str(), &data, &len);
  if (pRc != nullptr) *pRc = rc;
  if (rc != OV_OK) {
    EXPECT_EQ(data, nullptr);
    return "";
  }
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(data[len], 0) << "terminator";
  std::string out(reinterpret_cast<char*>(data), len);
  OvBufFreeT(&data);
  return out;
}

TEST(OvFileReadAll, EmptyAndLargeFiles) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  u8* data = nullptr;
  u32 len = 99;
  ASSERT_EQ(OvFileReadAll((dir / "empty").c_str(), &data, &len), OV_OK);
  EXPECT_EQ(len, 0u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0);
  OvBufFreeT(&data);

  std::string big(9 << 20, '\0');
  std::mt19937 rng(123);
  for (char& c : big) c = static_cast<char>(rng());
  WriteFile(dir / "big", big);
  EXPECT_TRUE(ReadAll(dir / "big") == big);
}

TEST(OvFileReadAll, Failures) {
  TempDir dir;
  ovtest::CaptureLogger log;
  u32 rc = 0;
  ReadAll(dir / "missing", &rc);
  EXPECT_EQ(rc, OV_E_CREATE);
  EXPECT_TRUE(log.Contains("u4Result = E0600015"));
  u8* data = nullptr;
  u32 len = 0;
  EXPECT_EQ(OvFileReadAll((dir / "missing").c_str(), nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileReadAll((dir / "missing").c_str(), &data, nullptr), OV_E_INVALID_PARAM);

  // 4 GiB and more do not fit the 32-bit length: refused before any
  // allocation (the file is sparse).
  const std::string huge = dir / "huge";
  WriteFile(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), 0x100000000LL), 0);
  ReadAll(huge, &rc);
  EXPECT_EQ(rc, OV_E_LENGTH);
  ASSERT_EQ(truncate(huge.c_str(), 0xFFFFFFFFLL), 0);
  ReadAll(huge, &rc);
  EXPECT_EQ(rc, OV_E_LENGTH);

  // A directory or a pipe has no size to read.
  ReadAll(dir.path(), &rc);
  EXPECT_NE(rc, OV_OK);
  FILE* pipe = popen("echo hello", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(OvFileStreamReadAll(pipe, &data, &len), OV_E_FAILED);
  EXPECT_EQ(data, nullptr);
  pclose(pipe);
  EXPECT_EQ(OvFileStreamReadAll(nullptr, &data, &len), OV_E_INVALID_PARAM);
}

TEST(OvFileReadPart, ReadsAtAnOffset) {
  TempDir dir;
  ovtest::CaptureLogger log;
  WriteFile(dir / "f", "0123456789");
  char buf[4] = {};
  EXPECT_EQ(OvFileReadPart((dir / "f").c_str(), 6, buf, 4), OV_OK);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(OvFileReadPart((dir / "f").c_str(), 7, buf, 4), OV_E_FAILED);
  EXPECT_EQ(OvFileReadPart((dir / "f").c_str(), 0xFFFFFFFF, buf, 1), OV_E_FAILED);
  EXPECT_TRUE(log.Contains("u4Result = E0600003"));
  EXPECT_EQ(OvFileReadPart((dir / "missing").c_str(), 0, buf, 1), OV_E_CREATE);
  EXPECT_EQ(OvFileReadPart((dir / "f").c_str(), 0, buf, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileReadPart((dir / "f").c_str(), 0, nullptr, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileReadPart(nullptr, 0, buf, 1), OV_E_INVALID_PARAM);
}

TEST(OvFileWriteAll, AppendsOrReplaces) {
  TempDir dir;
  const std::string path = dir / "w";
  EXPECT_EQ(OvFileWriteAll(path.c_str(), "abc", 3, OV_FILE_WRITE_APPEND), OV_OK);  // created
  EXPECT_EQ(OvFileWriteAll(path.c_str(), "de", 2, OV_FILE_WRITE_APPEND), OV_OK);
  EXPECT_EQ(ReadFile(path), "abcde");
  EXPECT_EQ(OvFileWriteAll(path.c_str(), "xy", 2, OV_FILE_WRITE_REPLACE), OV_OK);
  EXPECT_EQ(ReadFile(path), "xy");
  EXPECT_EQ(OvFileWriteAll(path.c_str(), "z", 1, 7), OV_OK);  // any other mode replaces
  EXPECT_EQ(ReadFile(path), "z");
  EXPECT_EQ(OvFileWriteAll(path.c_str(), "z", 0, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileWriteAll(path.c_str(), nullptr, 1, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileWriteAll((dir / "no/w").c_str(), "z", 1, 0), OV_E_CREATE);
  EXPECT_EQ(ReadFile(path), "z");
}

// A sequence of patches against a Python model of the file's content.
TEST(OvFilePatch, AgreesWithPythonModel) {
  int status = -1;
  std::istringstream ops(ovtest::RunPython(R"(
import random
r = random.Random(2123)
content = bytearray(b"seed")
print(content.hex())
for _ in range(120):
    off, n = r.randint(0, 3000), r.randint(1, 200)
    data = bytes(r.randrange(256) for _ in range(n))
    if off > len(content):
        content += bytes(off - len(content))
    content[off:off + n] = data
    print(off, data.hex(), content.hex())
)", &status));
  ASSERT_EQ(status, 0);
  auto unhex = [](const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
  };
  TempDir dir;
  const std::string path = dir / "p";
  std::string seed;
  ops >> seed;
  WriteFile(path, unhex(seed));
  u32 off = 0;
  std::string data, want;
  int count = 0;
  while (ops >> off >> data >> want) {
    const std::string bytes = unhex(data);
    ASSERT_EQ(OvFilePatch(path.c_str(), off, bytes.data(), static_cast<u32>(bytes.size())), OV_OK);
    ASSERT_EQ(ReadFile(path), unhex(want)) << count;
    ++count;
  }
  EXPECT_EQ(count, 120);
}

TEST(OvFilePatch, KeepsModeLinksAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const std::string path = dir / "p";
  WriteFile(path, "abcdef");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("p", (dir / "link").c_str()), 0);
  EXPECT_EQ(OvFilePatch((dir / "link").c_str(), 8, "XY", 2), OV_OK);
  EXPECT_EQ(ReadFile(path), std::string("abcdef\0\0XY", 10));
  struct stat st;
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  FileSearch* s = nullptr;
  ASSERT_EQ(OvFileSearchInit(dir.path().c_str(), "p?*", &s), OV_OK);
  EXPECT_EQ(OvFileSearchNext(s), nullptr);
  OvFileSearchRelease(&s);
}

TEST(OvFilePatch, FailuresLeaveTheFileAsItWas) {
  TempDir dir;
  ovtest::CaptureLogger log;
  const std::string path = dir / "p";
  WriteFile(path, "abc");
  EXPECT_EQ(OvFilePatch((dir / "missing").c_str(), 0, "x", 1), OV_E_CREATE);
  EXPECT_FALSE(OvFileExists((dir / "missing").c_str()));
  EXPECT_EQ(OvFilePatch(path.c_str(), 0, "x", 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFilePatch(path.c_str(), 0, nullptr, 1), OV_E_INVALID_PARAM);
  // The new size would not fit in 32 bits.
  EXPECT_EQ(OvFilePatch(path.c_str(), 0xFFFFFFFF, "xy", 2), OV_E_LENGTH);
  EXPECT_TRUE(log.Contains("u4Result = E0600004"));
  EXPECT_EQ(ReadFile(path), "abc");
}

// On a full file system the new content cannot be written: the old file
// stays whole and no temporary file is left behind.
TEST(OvFilePatch, FullDiskLeavesTheOldContent) {
  OV_REQUIRE_ISOLATION();
  TempDir dir;
  ASSERT_EQ(mount("ovtest", dir.path().c_str(), "tmpfs", 0, "size=256k"), 0);
  const std::string path = dir / "p";
  const std::string old(100 * 1024, 'o');
  WriteFile(path, old);
  const std::string patch(200 * 1024, 'n');
  EXPECT_EQ(OvFilePatch(path.c_str(), 0, patch.data(), static_cast<u32>(patch.size())), OV_E_SHORT_WRITE);
  EXPECT_TRUE(ReadFile(path) == old);
  FileSearch* s = nullptr;
  ASSERT_EQ(OvFileSearchInit(dir.path().c_str(), "p?*", &s), OV_OK);
  EXPECT_EQ(OvFileSearchNext(s), nullptr);
  OvFileSearchRelease(&s);
  umount(dir.path().c_str());
}

TEST(OvFileStream, PatchAndWriteHelpers) {
  TempDir dir;
  WriteFile(dir / "s", "abc");
  FILE* f = fopen((dir / "s").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  u8* data = nullptr;
  u32 len = 0;
  ASSERT_EQ(OvFileStreamPatch(f, 5, "Z", 1, &data, &len), OV_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), len), std::string("abc\0\0Z", 6));
  OvBufFreeT(&data);
  ASSERT_EQ(OvFileStreamPatch(f, 1, "Z", 1, &data, &len), OV_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), len), "aZc");
  OvBufFreeT(&data);
  EXPECT_EQ(OvFileStreamPatch(f, 0xFFFFFFFF, "ZZ", 2, &data, &len), OV_E_LENGTH);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(OvFileStreamPatch(nullptr, 0, "Z", 1, &data, &len), OV_E_INVALID_PARAM);
  char buf[2];
  EXPECT_EQ(OvFileStreamReadAt(f, 1, buf, 2), OV_OK);
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(OvFileStreamReadAt(f, 2, buf, 2), OV_E_FAILED);
  EXPECT_EQ(OvFileStreamReadAt(f, 0, nullptr, 2), OV_E_INVALID_PARAM);
  // Writing to a stream opened for reading fails.
  EXPECT_EQ(OvFileStreamWrite(f, "q", 1, OV_FILE_WRITE_REPLACE), OV_E_SHORT_WRITE);
  EXPECT_EQ(OvFileCloseStream(&f), OV_OK);

  // A full device: the short write shows at once, not at close.
  FILE* full = fopen("/dev/full", "wb");
  if (full != nullptr) {
    EXPECT_EQ(OvFileStreamWrite(full, "q", 1, OV_FILE_WRITE_REPLACE), OV_E_SHORT_WRITE);
    OvFileCloseStream(&full);
  }
}

TEST(OvFileWide, EveryWideFormIsUnsupported) {
  ovtest::CaptureLogger log;
  u32 u = 0;
  FileHandle* h = nullptr;
  FILE* f = nullptr;
  FileSearch* s = nullptr;
  EXPECT_EQ(OvFileIsDirectoryW(L"/", &u), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileCreateW(L"/tmp/x", 0, 2, &h), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileOpenW(&f, L"/tmp/x", L"rb"), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileSearchInitW(L"/tmp", L"*", &s), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileSearchFirstW(s), nullptr);
  EXPECT_EQ(OvFileSearchNextW(s), nullptr);
  EXPECT_EQ(OvFileSearchReleaseW(&s), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "OvFileIsDirectoryW is unsupported!!!", "OvFileCreateW is unsupported!!!",
                             "OvFileOpenW is unsupported!!!", "OvFileSearchInitW is unsupported!!!",
                             "OvFileSearchFirstW is unsupported!!!", "OvFileSearchNextW is unsupported!!!",
                             "OvFileSearchReleaseW is unsupported!!!"}));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.level, 3u);

  // The whole-file forms check their arguments, then fail in the open.
  log.Clear();
  char buf[1];
  u8* data = nullptr;
  EXPECT_EQ(OvFileReadPartW(L"/tmp/x", 0, buf, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileWriteAllW(L"/tmp/x", nullptr, 1, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFilePatchW(L"/tmp/x", 0, buf, 0), OV_E_INVALID_PARAM);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(OvFileReadPartW(L"/tmp/x", 0, buf, 1), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileReadAllW(nullptr, nullptr, nullptr), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFileWriteAllW(L"/tmp/x", buf, 1, 1), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvFilePatchW(L"/tmp/x", 0, buf, 1), OV_E_NOT_SUPPORTED);
  const std::vector<std::string> pair = {"OvFileOpenW is unsupported!!!", "u4Result = E0600013"};
  std::vector<std::string> want;
  for (int i = 0; i < 4; ++i) want.insert(want.end(), pair.begin(), pair.end());
  EXPECT_EQ(log.Texts(), want);
  EXPECT_EQ(data, nullptr);
}

}  // namespace
