#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/tempdir.h"
#include "support/test_support.h"

namespace {

using ovtest::ReadFile;
using ovtest::TempDir;
using ovtest::WriteFile;

bool IsDir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegular(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(OvFilePath, ExistsAndIsDirectory) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "link").c_str()), 0);
  struct Case {
    std::string path;
    u32 rc;
    u32 isDir;
  } cases[] = {
      {dir.path(), OV_OK, 1},
      {dir / "file", OV_OK, 0},
      {dir / "link", OV_OK, 0},  // a link to a directory is not one
      {dir / "missing", OV_E_INVALID_PARAM, 0},
      {"", OV_E_INVALID_PARAM, 7},
  };
  for (const auto& c : cases) {
    u32 isDir = 7;
    EXPECT_EQ(OvFileIsDirectory(c.path.c_str(), &isDir), c.rc) << c.path;
    EXPECT_EQ(isDir, c.isDir) << c.path;
  }
  u32 isDir = 0;
  EXPECT_EQ(OvFileIsDirectory(nullptr, &isDir), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileIsDirectory(dir.path().c_str(), nullptr), OV_E_INVALID_PARAM);

  EXPECT_EQ(OvFileExists((dir / "file").c_str()), 1u);
  EXPECT_EQ(OvFileExists((dir / "link").c_str()), 1u);
  EXPECT_EQ(OvFileExists((dir / "missing").c_str()), 0u);
  EXPECT_EQ(OvFileExists(nullptr), 0u);
}

TEST(OvFilePath, MakeDirReturnsSystemErrorNumbers) {
  TempDir dir;
  EXPECT_EQ(OvFileMakeDir((dir / "d").c_str()), 0u);
  EXPECT_TRUE(IsDir(dir / "d"));
  EXPECT_EQ(OvFileMakeDir((dir / "d").c_str()), static_cast<u32>(EEXIST));
  EXPECT_EQ(OvFileMakeDir((dir / "no/d").c_str()), static_cast<u32>(ENOENT));
  EXPECT_EQ(OvFileMakeDir(nullptr), static_cast<u32>(EINVAL));
}

TEST(OvFileCreatePath, CreatesEveryMissingPart) {
  TempDir dir;
  // Backslashes separate too.
  EXPECT_EQ(OvFileCreatePath((dir.path() + "/a\\b\\c").c_str(), 1), 0u);
  EXPECT_TRUE(IsDir(dir / "a"));
  EXPECT_TRUE(IsDir(dir / "a/b"));
  EXPECT_TRUE(IsDir(dir / "a/b/c"));

  EXPECT_EQ(OvFileCreatePath((dir / "p/q/file.txt").c_str(), 0), 0u);
  EXPECT_TRUE(IsDir(dir / "p/q"));
  EXPECT_TRUE(IsRegular(dir / "p/q/file.txt"));
  EXPECT_EQ(ReadFile(dir / "p/q/file.txt"), "");

  // A leading backslash is the root.
  std::string back = dir / "r/s";
  for (char& ch : back) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(OvFileCreatePath(back.c_str(), 1), 0u);
  EXPECT_TRUE(IsDir(dir / "r/s"));

  // A trailing slash makes the last part a directory.
  EXPECT_EQ(OvFileCreatePath((dir / "t/u/").c_str(), 0), 0u);
  EXPECT_TRUE(IsDir(dir / "t/u"));

  // An existing path is left as it is.
  WriteFile(dir / "kept", "content");
  EXPECT_EQ(OvFileCreatePath((dir / "kept").c_str(), 1), 0u);
  EXPECT_EQ(ReadFile(dir / "kept"), "content");
}

TEST(OvFileCreatePath, FailuresAreSystemErrorNumbers) {
  TempDir dir;
  ovtest::CaptureLogger log;
  EXPECT_EQ(OvFileCreatePath(nullptr, 1), OV_E_INVALID_PARAM);
  WriteFile(dir / "file", "x");
  EXPECT_EQ(OvFileCreatePath((dir / "file/sub").c_str(), 1), static_cast<u32>(ENOTDIR));
  EXPECT_EQ(OvFileCreatePath((dir / "file/sub").c_str(), 0), static_cast<u32>(ENOTDIR));
  // A missing part that cannot be made is reported and logged.
  EXPECT_EQ(OvFileCreatePath("/proc/ov-no-such-dir/x", 1), static_cast<u32>(ENOENT));
  EXPECT_TRUE(log.Contains("u4Result = 00000002"));

  // Too long for the path area: refused whole, nothing shorter made.
  const std::string longPath = dir / (std::string(200, 'n') + "/" + std::string(5000, 'm'));
  EXPECT_EQ(OvFileCreatePath(longPath.c_str(), 1), static_cast<u32>(ENAMETOOLONG));
  EXPECT_FALSE(OvFileExists((dir / std::string(200, 'n')).c_str()));
}

TEST(OvFileOpen, StoresTheStreamOrNull) {
  TempDir dir;
  FILE* f = reinterpret_cast<FILE*>(0x1);
  EXPECT_EQ(OvFileOpen(&f, (dir / "missing").c_str(), "rb"), OV_E_CREATE);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(OvFileOpen(nullptr, (dir / "x").c_str(), "wb"), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileOpen(&f, nullptr, "wb"), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileOpen(&f, (dir / "x").c_str(), nullptr), OV_E_INVALID_PARAM);
  ASSERT_EQ(OvFileOpen(&f, (dir / "x").c_str(), "wb"), OV_OK);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OvFileCloseStream(&f), OV_OK);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(OvFileCloseStream(&f), OV_OK);
  EXPECT_EQ(OvFileCloseStream(nullptr), OV_OK);
}

}  // namespace
