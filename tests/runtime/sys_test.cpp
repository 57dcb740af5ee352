#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "runtime/sysinfo_internal.h"
#include "support/test_support.h"

namespace {

// Runs fn in a forked child and returns its exit code (for tests that
// change process-wide state such as the root or the current directory).
template <typename Fn>
int InChild(Fn fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OvSys, IdsAndLastError) {
  EXPECT_EQ(OvGetProcessId(), static_cast<u32>(getpid()));
  EXPECT_EQ(OvGetThreadId(), static_cast<u64>(pthread_self()));
  u64 other = 0;
  std::thread([&] { other = OvGetThreadId(); }).join();
  EXPECT_NE(other, OvGetThreadId());
  errno = ENOENT;
  EXPECT_EQ(OvGetLastError(), static_cast<u32>(ENOENT));
}

TEST(OvSys, TickCountsFollowTheMonotonicClock) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const u64 before = static_cast<u64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  const u64 t64 = OvGetTickCount64();
  EXPECT_GE(t64, before);
  EXPECT_LE(t64 - before, 1000u);
  // The 32-bit count is the low half of the same clock.
  for (int i = 0; i < 100; ++i) {
    const u64 a = OvGetTickCount64();
    const u32 t32 = OvGetTickCount();
    const u64 b = OvGetTickCount64();
    if (a != b) continue;
    EXPECT_EQ(t32, static_cast<u32>(a));
    return;
  }
  ADD_FAILURE() << "clock never held still for one millisecond";
}

void OnAlarm(int) {}

TEST(OvSys, SleepLastsItsTimeDespiteSignals) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = OnAlarm;  // no SA_RESTART: the sleep sees EINTR
  sigaction(SIGALRM, &sa, &old);
  struct itimerval it = {};
  it.it_value.tv_usec = 10000;
  it.it_interval.tv_usec = 10000;
  setitimer(ITIMER_REAL, &it, nullptr);
  const u64 start = OvGetTickCount64();
  EXPECT_EQ(OvSleep(60), 0u);
  const u64 elapsed = OvGetTickCount64() - start;
  it = {};
  setitimer(ITIMER_REAL, &it, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(elapsed, 60u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(OvCurrentDir, TrailingSlashAndCutText) {
  EXPECT_EQ(OvGetCurrentDir(nullptr, 10), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSetCurrentDir(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSetCurrentDir("/nonexistent/dir/for/ovtest"), OV_E_FAILED);
  const int rc = InChild([] {
    char buf[64];
    if (OvSetCurrentDir("/") != OV_OK) return 1;
    if (OvGetCurrentDir(buf, sizeof buf) != OV_OK || strcmp(buf, "/") != 0) return 2;
    if (OvSetCurrentDir("/usr/bin") != OV_OK) return 3;
    if (OvGetCurrentDir(buf, sizeof buf) != OV_OK || strcmp(buf, "/usr/bin/") != 0) return 4;
    // "/usr/bin/" needs 10 bytes: the cut text stays in the buffer.
    if (OvGetCurrentDir(buf, 9) != OV_E_BUFFER_TOO_SMALL || strcmp(buf, "/usr/bin") != 0) return 5;
    if (OvGetCurrentDir(buf, 0) != OV_E_BUFFER_TOO_SMALL) return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(OvCurrentDir, PathLongerThanTheAreaIsRefused) {
  const int rc = InChild([] {
    char tmpl[] = "/tmp/ovcwdXXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return 1;
    const std::string part(200, 'd');
    for (int i = 0; i < 25; ++i) {  // 25 * 201 bytes > 4096
      if (mkdir(part.c_str(), 0700) != 0 || chdir(part.c_str()) != 0) return 2;
    }
    char buf[8192];
    const u32 got = OvGetCurrentDir(buf, sizeof buf);
    std::string cmd = std::string("rm -rf ") + tmpl;
    chdir("/");
    if (system(cmd.c_str()) != 0) return 3;
    return got == OV_E_BUFFER_TOO_SMALL ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
}

TEST(OvCurrentDir, DirectoryOutsideTheRootIsUnreachable) {
  const int rc = InChild([] {
    char tmpl[] = "/tmp/ovrootXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    // Stay in /tmp while the root moves below it.
    if (chdir("/tmp") != 0) return 1;
    if (chroot(tmpl) != 0) return 77;  // no privilege to change the root
    char buf[256];
    return OvGetCurrentDir(buf, sizeof buf) == OV_E_ACCESS ? 0 : 2;
  });
  if (rc == 77) GTEST_SKIP() << "chroot not permitted";
  EXPECT_EQ(rc, 0);
  ovtest::RunCommand("rmdir /tmp/ovroot* 2>/dev/null");
}

TEST(OvExePath, MatchesTheRunningProgram) {
  char expected[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", expected), nullptr);
  char buf[OV_PATH_CCH];
  EXPECT_EQ(OvSysGetExePath(buf, sizeof buf), OV_OK);
  EXPECT_STREQ(buf, expected);
  EXPECT_EQ(OvSysGetExePath(nullptr, 10), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSysGetExePath(buf, 0), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(OvSysGetExePath(buf, 4), OV_E_BUFFER_TOO_SMALL);

  std::string dir(expected);
  dir.resize(dir.rfind('/') + 1);
  EXPECT_EQ(OvGetExeDir(buf, sizeof buf), OV_OK);
  EXPECT_EQ(buf, dir);
  char app[OV_PATH_CCH];
  EXPECT_EQ(OvGetAppDir(app), OV_OK);
  EXPECT_EQ(app, dir);
  EXPECT_EQ(OvGetExeDir(buf, static_cast<u32>(dir.size())), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(OvGetExeDir(nullptr, 10), OV_E_INVALID_PARAM);
}

TEST(OvSysInfo, WordSizeAgreesWithGetconf) {
  const std::string bits = ovtest::RunCommand("getconf LONG_BIT");
  const i32 expected = bits.rfind("64", 0) == 0 ? 1 : 0;
  EXPECT_EQ(OvGetOsBits(), expected);
  EXPECT_EQ(OvIs64BitOs(), static_cast<u32>(expected));
}

TEST(OvSysInfo, UiLanguageFromLang) {
  const char* saved = getenv("LANG");
  const std::string keep = saved ? saved : "";
  const struct {
    const char* lang;
    u32 expected;
  } cases[] = {{nullptr, 0},          {"zh_TW.UTF-8", 2}, {"zh_HK", 2}, {"en_US.UTF-8", 1},
               {"zh_CN.UTF-8", 0},    {"C", 0},           {"", 0}};
  for (const auto& c : cases) {
    if (c.lang) setenv("LANG", c.lang, 1); else unsetenv("LANG");
    u32 lang = 99;
    EXPECT_EQ(OvGetUiLanguage(&lang), OV_OK);
    EXPECT_EQ(lang, c.expected) << (c.lang ? c.lang : "(unset)");
  }
  if (saved) setenv("LANG", keep.c_str(), 1); else unsetenv("LANG");
  EXPECT_EQ(OvGetUiLanguage(nullptr), OV_E_INVALID_PARAM);
}

TEST(OvSysInfo, KernelReleaseParsing) {
  const struct {
    const char* release;
    u32 major, minor, patch;
  } cases[] = {
      {"5.10.0-8-amd64", 5, 10, 0}, {"4.19", 4, 19, 0},    {"5.", 5, 0, 0},
      {"6", 0, 0, 0},               {"", 0, 0, 0},         {"6.1.0-13-arm64", 6, 1, 0},
      {"3.2.84.1", 3, 2, 84},       {"7.3.0-fc-v793", 7, 3, 0}, {"1-2.3", 0, 0, 0},
  };
  for (const auto& c : cases) {
    u32 a = 99, b = 99, p = 99;
    OvParseKernelRelease(c.release, &a, &b, &p);
    EXPECT_EQ(a, c.major) << c.release;
    EXPECT_EQ(b, c.minor) << c.release;
    EXPECT_EQ(p, c.patch) << c.release;
  }
  OvParseKernelRelease("5.4.3", nullptr, nullptr, nullptr);  // outputs are optional
}

TEST(OvSysInfo, KernelVersionAgreesWithUname) {
  const std::string release = ovtest::RunCommand("uname -r");
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_GE(sscanf(release.c_str(), "%u.%u.%u", &major, &minor, &patch), 2) << release;
  u32 a = 0, b = 0, p = 0;
  EXPECT_EQ(OvGetKernelVersion(&a, &b, &p), OV_OK);
  EXPECT_EQ(a, major);
  EXPECT_EQ(b, minor);
  EXPECT_EQ(p, patch);
  EXPECT_EQ(OvGetKernelVersion(nullptr, &b, nullptr), OV_OK);
}

TEST(OvSysInfo, TrimIssueLine) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" \t ", ""},
      {"\n", "\n"},           // the first character is never trimmed
      {"  \t\n", "\n"},
      {"Debian GNU/Linux 12 \\n \\l\n", "Debian GNU/Linux 12 "},
      {"\t\tUbuntu 22.04 LTS \\n \\l", "Ubuntu 22.04 LTS "},
      {"Arch \\S{PRETTY_NAME}", "Arch "},
      {"Name \\r\\t\\\\\r\n", "Name \\r\\t"},  // trailing backslashes go, others stay
      {"\\l", ""},  // the escape alone: cut at position 0
      {"x\\", "x"},
      {"a\\nb", "a"},
      {"a\\xb", "a\\xb"},
  };
  for (const auto& c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    OvTrimIssueLine(buf);
    EXPECT_STREQ(buf, c.out) << "input [" << c.in << "]";
  }
  OvTrimIssueLine(nullptr);
}

TEST(OvSysInfo, DescriptionFallsThroughItsSources) {
  char text[OV_PATH_CCH];
  OvBuildOsDescription("printf '\\tDebian GNU/Linux 12 \\\\n \\\\l\\n\\n'", "echo lsb", text);
  EXPECT_STREQ(text, "Debian GNU/Linux 12 ");
  OvBuildOsDescription("printf ' \\t '", "echo '\tDebian GNU/Linux 12 (bookworm)'", text);
  EXPECT_STREQ(text, "Debian GNU/Linux 12 (bookworm)");
  OvBuildOsDescription("printf '\\n'", "echo lsb", text);
  EXPECT_STREQ(text, "\n");
  OvBuildOsDescription("true", "exit 1", text);
  struct utsname u;
  uname(&u);
  u32 a, b, p;
  OvParseKernelRelease(u.release, &a, &b, &p);
  const std::string expected = "Linux " + std::to_string(a) + "." + std::to_string(b) + "." +
                               std::to_string(p) + (OvIs64BitOs() ? " (x64)" : " (x86)");
  EXPECT_EQ(text, expected);
}

TEST(OvSysInfo, DescriptionOfThisMachine) {
  // An independent reading of the first issue line.
  const std::string expected = ovtest::RunPython(R"(
import re, subprocess
try:
    line = open('/etc/issue').readline()
except OSError:
    line = ''
line = line.lstrip(' \t')
if len(line) > 1:
    line = line[0] + line[1:].rstrip(' \t\r\n\\')
if len(line) > 1:
    m = re.search(r'\\[lnS]', line)
    if m: line = line[:m.start()]
print(line, end='')
)");
  if (expected.empty()) GTEST_SKIP() << "no usable /etc/issue";
  u32 len = 0;
  ASSERT_EQ(OvGetOsDescription(nullptr, &len), OV_OK);
  EXPECT_EQ(len, expected.size() + 1);
  std::string out(len, 'x');
  u32 small = len - 1;
  EXPECT_EQ(OvGetOsDescription(out.data(), &small), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(small, len);
  ASSERT_EQ(OvGetOsDescription(out.data(), &len), OV_OK);
  EXPECT_EQ(out, expected + '\0');
  EXPECT_EQ(OvGetOsDescription(out.data(), nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
