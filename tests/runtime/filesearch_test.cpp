#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/tempdir.h"
#include "support/test_support.h"

namespace {

using ovtest::TempDir;
using ovtest::WriteFile;

std::vector<std::string> SearchAll(const std::string& dir, const char* pattern, std::string* prefix = nullptr) {
  std::vector<std::string> names;
  FileSearch* s = nullptr;
  EXPECT_EQ(OvFileSearchInit(dir.c_str(), pattern, &s), OV_OK) << dir;
  if (s == nullptr) return names;
  if (prefix != nullptr) *prefix = s->directory;
  for (const char* p = OvFileSearchFirst(s); p != nullptr; p = OvFileSearchNext(s)) names.push_back(p);
  // The end stays the end.
  EXPECT_EQ(OvFileSearchNext(s), nullptr);
  EXPECT_EQ(OvFileSearchNext(s), nullptr);
  EXPECT_EQ(OvFileSearchRelease(&s), OV_OK);
  EXPECT_EQ(s, nullptr);
  std::sort(names.begin(), names.end());
  return names;
}

// Matching results against Python's fnmatch for patterns whose meaning the
// two share.
TEST(OvFileSearch, ResultsAgreeWithFnmatch) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.log", "ab.log", "sub.txt", "x y.txt",
                                          ".hidden.txt", "bat", "b.txt.bak", "README"};
  const std::vector<std::string> patterns = {"*.txt", "?.log", "[ab]*", "*", "*a*", "b?t*", "[a-c].*", "R*E"};
  TempDir dir;
  for (const auto& n : names) {
    if (n == "sub.txt") {
      ASSERT_EQ(mkdir((dir / n).c_str(), 0755), 0);
    } else {
      WriteFile(dir / n, n);
    }
  }
  std::string script = "import fnmatch\nnames = [";
  for (const auto& n : names) script += "'" + n + "',";
  script += "]\nfor p in [";
  for (const auto& p : patterns) script += "'" + p + "',";
  script += "]:\n    print('|'.join(sorted(n for n in names if fnmatch.fnmatchcase(n, p))))\n";
  std::istringstream expected(ovtest::RunPython(script));

  for (const auto& pattern : patterns) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line)) << pattern;
    std::string got;
    for (const auto& p : SearchAll(dir.path(), pattern.c_str())) {
      ASSERT_EQ(p.rfind(dir.path() + "/", 0), 0u) << p;
      got += (got.empty() ? "" : "|") + p.substr(dir.path().size() + 1);
    }
    EXPECT_EQ(got, line) << pattern;
  }
}

TEST(OvFileSearch, DirectoryTextAndPattern) {
  TempDir dir;
  WriteFile(dir / "one.txt", "");
  WriteFile(dir / "two.TXT", "");
  std::string prefix;
  // Without a trailing slash one is added; backslashes become slashes.
  EXPECT_EQ(SearchAll(dir.path(), "*.txt", &prefix), std::vector<std::string>{dir / "one.txt"});
  EXPECT_EQ(prefix, dir.path() + "/");
  EXPECT_EQ(SearchAll(dir.path() + "/", "*.txt", &prefix), std::vector<std::string>{dir / "one.txt"});
  EXPECT_EQ(prefix, dir.path() + "/");
  EXPECT_EQ(SearchAll(dir.path() + "\\", "*.txt", &prefix), std::vector<std::string>{dir / "one.txt"});
  EXPECT_EQ(prefix, dir.path() + "/");

  // An empty or missing pattern selects every name; the missing one is
  // refused by the bounded copy, which logs it.
  const std::vector<std::string> both = {dir / "one.txt", dir / "two.TXT"};
  EXPECT_EQ(SearchAll(dir.path(), ""), both);
  ovtest::CaptureLogger log;
  EXPECT_EQ(SearchAll(dir.path(), nullptr), both);
  EXPECT_TRUE(log.Contains("OvStrCopy failed due to paramters are invalid"));
}

TEST(OvFileSearch, RefusesBadArguments) {
  TempDir dir;
  ovtest::CaptureLogger log;
  FileSearch* s = nullptr;
  EXPECT_EQ(OvFileSearchInit(nullptr, "*", &s), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileSearchInit("", "*", &s), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileSearchInit(dir.path().c_str(), "*", nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileSearchInit((dir / "missing").c_str(), "*", &s), OV_E_INVALID_PARAM);
  EXPECT_TRUE(log.Lines().empty());

  // 4095 characters take the added slash; 4096 do not fit, unless they
  // already end in one (that directory then cannot be opened).
  EXPECT_EQ(OvFileSearchInit(std::string(4095, 'd').c_str(), "*", &s), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvFileSearchInit(std::string(4096, 'd').c_str(), "*", &s), OV_E_BUFFER_TOO_SMALL);
  EXPECT_TRUE(log.Contains("u4Result = E0600005"));
  EXPECT_EQ(OvFileSearchInit((std::string(4095, 'd') + "/").c_str(), "*", &s), OV_E_INVALID_PARAM);
  // A pattern cut to fit would select other names.
  EXPECT_EQ(OvFileSearchInit(dir.path().c_str(), std::string(4097, '*').c_str(), &s), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(s, nullptr);

  EXPECT_EQ(OvFileSearchNext(nullptr), nullptr);
  EXPECT_EQ(OvFileSearchFirst(nullptr), nullptr);
  EXPECT_EQ(OvFileSearchRelease(nullptr), OV_OK);
  EXPECT_EQ(OvFileSearchRelease(&s), OV_OK);
}

// In a directory whose path nearly fills the area, names that would make
// the result too long are passed over rather than cut.
TEST(OvFileSearch, PassesOverNamesTooLongForTheResult) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() + 251 < 4035) {
    deep += "/" + std::string(250, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  deep += "/" + std::string(4085 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 4085u);
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  WriteFile(deep + "/a", "");
  const int dfd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dfd, 0);
  const char* longName = "0123456789abc";
  const int fd = openat(dfd, longName, O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  close(fd);

  EXPECT_EQ(SearchAll(deep, nullptr), std::vector<std::string>{deep + "/a"});
  unlinkat(dfd, longName, 0);
  close(dfd);
}

}  // namespace
