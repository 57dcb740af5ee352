#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "runtime/tempdir.h"
#include "support/test_support.h"

namespace {

using ovtest::ReadFile;
using ovtest::TempDir;
using ovtest::WriteFile;

std::string Hex(const std::string& bytes) { return ovtest::HexOf(bytes); }

TEST(OvFileCreate, Dispositions) {
  TempDir dir;
  struct Case {
    bool exists;
    i32 disposition;
    u32 rc;
    const char* contentAfter;  // nullptr: no file
  } cases[] = {
      {false, OV_FILE_CREATE_NEW, OV_OK, ""},
      {true, OV_FILE_CREATE_NEW, OV_E_ACCESS, "old"},
      {false, OV_FILE_OPEN_ALWAYS, OV_OK, ""},
      {true, OV_FILE_OPEN_ALWAYS, OV_OK, "old"},
      {false, OV_FILE_OPEN_EXISTING, OV_E_ACCESS, nullptr},
      {true, OV_FILE_OPEN_EXISTING, OV_OK, "old"},
      {true, 0, OV_E_INVALID_PARAM, "old"},
      {true, 4, OV_E_INVALID_PARAM, "old"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = dir / std::to_string(i++);
    if (c.exists) WriteFile(path, "old");
    FileHandle* h = nullptr;
    EXPECT_EQ(OvFileCreate(path.c_str(), 0, c.disposition, &h), c.rc) << i;
    EXPECT_EQ(h != nullptr, c.rc == OV_OK) << i;
    if (h != nullptr) {
      // Opened, never truncated, and not inherited by programs it starts.
      EXPECT_EQ(fcntl(h->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      OvFileClose(&h);
    }
    EXPECT_EQ(OvFileExists(path.c_str()), c.contentAfter != nullptr ? 1u : 0u) << i;
    if (c.contentAfter != nullptr) {
      EXPECT_EQ(ReadFile(path), c.contentAfter) << i;
    }
  }
  FileHandle* h = nullptr;
  EXPECT_EQ(OvFileCreate(nullptr, 0, OV_FILE_OPEN_ALWAYS, &h), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileCreate((dir / "x").c_str(), 0, OV_FILE_OPEN_ALWAYS, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileExists((dir / "x").c_str()), 0u);
}

TEST(OvFileCreate, ReadOnlyHandleRefusesWrites) {
  TempDir dir;
  const std::string path = dir / "ro";
  WriteFile(path, "abc");
  FileHandle* h = nullptr;
  ASSERT_EQ(OvFileCreate(path.c_str(), 1, OV_FILE_OPEN_EXISTING, &h), OV_OK);
  EXPECT_EQ(OvFileWrite(h, "x", 0, 1), OV_E_SHORT_WRITE);
  char buf[3];
  EXPECT_EQ(OvFileRead(h, buf, 0, 3), OV_OK);
  EXPECT_EQ(std::string(buf, 3), "abc");
  OvFileClose(&h);
  EXPECT_EQ(ReadFile(path), "abc");
}

// Positioned reads and writes against Python's os.pread and os.pwrite on a
// file of its own, including writes that leave holes and reads past the end.
TEST(OvFileReadWrite, AgreeWithPythonPositionedIo) {
  int status = -1;
  std::istringstream ops(ovtest::RunPython(R"(
import os, random, tempfile
r = random.Random(2123)
fd, path = tempfile.mkstemp()
for _ in range(500):
    if r.random() < 0.5:
        off, n, b = r.randint(0, 6000), r.randint(1, 300), r.randint(0, 255)
        os.pwrite(fd, bytes([b]) * n, off)
        print("W", off, n, b)
    else:
        off, n = r.randint(0, 7000), r.randint(1, 300)
        d = os.pread(fd, n, off)
        print("R", off, n, d.hex() if len(d) == n else "short")
print("F", os.fstat(fd).st_size, open(path, "rb").read().hex())
os.unlink(path)
)", &status));
  ASSERT_EQ(status, 0);
  TempDir dir;
  FileHandle* h = nullptr;
  ASSERT_EQ(OvFileCreate((dir / "io").c_str(), 0, OV_FILE_CREATE_NEW, &h), OV_OK);
  std::string op;
  int count = 0;
  while (ops >> op) {
    ++count;
    if (op == "W") {
      i64 off = 0;
      u32 n = 0, b = 0;
      ops >> off >> n >> b;
      ASSERT_EQ(OvFileWrite(h, std::string(n, static_cast<char>(b)).data(), off, n), OV_OK);
    } else if (op == "R") {
      i64 off = 0;
      u32 n = 0;
      std::string want;
      ops >> off >> n >> want;
      std::string got(n, '\0');
      const u32 rc = OvFileRead(h, got.data(), off, n);
      if (want == "short") {
        EXPECT_EQ(rc, OV_E_SHORT_READ) << off << " " << n;
      } else {
        ASSERT_EQ(rc, OV_OK) << off << " " << n;
        EXPECT_EQ(Hex(got), want) << off << " " << n;
      }
    } else {
      u64 size = 0, want = 0;
      std::string content;
      ops >> want >> content;
      ASSERT_EQ(OvFileGetSize(h, &size), OV_OK);
      EXPECT_EQ(size, want);
      EXPECT_EQ(Hex(ReadFile(dir / "io")), content);
    }
  }
  EXPECT_EQ(count, 501);
  // The descriptor's own position never moved.
  EXPECT_EQ(lseek(h->fd, 0, SEEK_CUR), 0);
  OvFileClose(&h);
}

TEST(OvFileReadWrite, RefusesBadHandlesAndArguments) {
  TempDir dir;
  FileHandle* h = nullptr;
  ASSERT_EQ(OvFileCreate((dir / "f").c_str(), 0, OV_FILE_CREATE_NEW, &h), OV_OK);
  FileHandle wrongTag{0x11223344, h->fd};
  char buf[4] = {};
  u64 size = 0;
  for (FileHandle* bad : {static_cast<FileHandle*>(nullptr), OV_INVALID_FILE_HANDLE, &wrongTag}) {
    EXPECT_EQ(OvFileRead(bad, buf, 0, 1), OV_E_BAD_TAG);
    EXPECT_EQ(OvFileWrite(bad, buf, 0, 1), OV_E_BAD_TAG);
    EXPECT_EQ(OvFileGetSize(bad, &size), OV_E_BAD_TAG);
  }
  EXPECT_EQ(OvFileGetSize(h, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileRead(h, nullptr, 0, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileWrite(h, nullptr, 0, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileWrite(h, buf, -1, 1), OV_E_SHORT_WRITE);
  EXPECT_EQ(OvFileWrite(h, buf, INT64_MAX, 4), OV_E_SHORT_WRITE);
  EXPECT_EQ(OvFileRead(h, buf, INT64_MAX - 1, 4), OV_E_SHORT_READ);
  // Zero bytes always succeed; one byte past the end is a short read.
  EXPECT_EQ(OvFileRead(h, nullptr, 0, 0), OV_OK);
  EXPECT_EQ(OvFileWrite(h, "ab", 0, 2), OV_OK);
  EXPECT_EQ(OvFileRead(h, buf, 0, 3), OV_E_SHORT_READ);
  EXPECT_EQ(OvFileRead(h, buf, 1, 1), OV_OK);
  EXPECT_EQ(buf[0], 'b');

  OvFileClose(&h);
  EXPECT_EQ(h, OV_INVALID_FILE_HANDLE);
  OvFileClose(&h);  // only sets the value again
  EXPECT_EQ(h, OV_INVALID_FILE_HANDLE);
  FileHandle* none = nullptr;
  OvFileClose(&none);
  EXPECT_EQ(none, OV_INVALID_FILE_HANDLE);
  OvFileClose(nullptr);
  FileHandle* pWrong = &wrongTag;  // not a handle: left alone, pointer reset
  OvFileClose(&pWrong);
  EXPECT_EQ(pWrong, OV_INVALID_FILE_HANDLE);
  EXPECT_EQ(wrongTag.tag, 0x11223344u);
}

}  // namespace
