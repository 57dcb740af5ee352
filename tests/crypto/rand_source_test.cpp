// Where the random pool takes its entropy from: the kernel's generator
// first, the random devices after it, and nothing from guessable values.
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/rand_internal.h"
#include "support/test_support.h"

namespace {

struct PoolDeleter {
  void operator()(RandPool* p) const { RandPoolFree(p); }
};
using PoolPtr = std::unique_ptr<RandPool, PoolDeleter>;

// What the stand-in getrandom answers, call by call: a count of bytes it
// hands out, or minus an errno value. Past the end it answers ENOSYS.
std::vector<int> g_script;
size_t g_calls = 0;
bool g_allNonBlocking = true;

ssize_t ScriptedGetRandom(void* buf, size_t n, unsigned int flags) {
  g_allNonBlocking = g_allNonBlocking && (flags & GRND_NONBLOCK) != 0;
  const int step = g_calls < g_script.size() ? g_script[g_calls] : -ENOSYS;
  g_calls++;
  if (step < 0) {
    errno = -step;
    return -1;
  }
  const size_t give = std::min(n, static_cast<size_t>(step));
  memset(buf, 0x5A, give);
  return static_cast<ssize_t>(give);
}

class SourcesScope {
 public:
  explicit SourcesScope(const RandKernelSources& s) : sources_(s) { RandPoolSetKernelSources(&sources_); }
  ~SourcesScope() { RandPoolSetKernelSources(nullptr); }

 private:
  RandKernelSources sources_;
};

std::string ScratchFile(size_t bytes) {
  char path[] = "/tmp/ovtest-randsrc-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  const std::string data(bytes, 'r');
  const bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  return ok ? path : "";
}

TEST(RandKernelSource, GetRandomFirstThenDevices) {
  const std::string ten = ScratchFile(10), full = ScratchFile(32);
  ASSERT_FALSE(ten.empty());
  ASSERT_FALSE(full.empty());
  struct Case {
    const char* name;
    std::vector<int> script;
    std::vector<std::string> devices;
    i32 entropy;     // estimate after one poll
    size_t minCalls;  // getrandom calls at least made
  } cases[] = {
      {"answers at once", {32}, {}, 32, 1},
      {"short answers add up", {5, 5, 5, 5, 5, 5, 5}, {}, 32, 7},
      {"interrupted, then answers", {-EINTR, 32}, {}, 32, 2},
      {"not ready yet, then answers", {-EAGAIN, -EAGAIN, -EAGAIN, 32}, {}, 32, 4},
      {"never ready, no device", std::vector<int>(100, -EAGAIN), {}, 0, 2},
      {"missing: the devices stand in", {}, {full}, 32, 1},
      {"missing: a device's bytes count", {}, {ten}, 10, 1},
      {"partly: a device adds the rest", {20, -EAGAIN, -EPERM}, {ten}, 30, 3},
      {"missing, devices missing", {}, {"/nonexistent/urandom"}, 0, 1},
      {"refused by a filter", {-EPERM}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_script = c.script;
    g_calls = 0;
    g_allNonBlocking = true;
    std::vector<const char*> paths;
    for (const std::string& d : c.devices) paths.push_back(d.c_str());
    SourcesScope scope({ScriptedGetRandom, paths.data(), paths.size()});
    PoolPtr pool(RandPoolNew(1));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->entropy, c.entropy);
    EXPECT_EQ(pool->initialized, c.entropy > 31 ? 1 : 0);
    EXPECT_GE(g_calls, c.minCalls);
    // A wait is bounded: it never turns into a blocking call.
    EXPECT_LT(g_calls, 100u);
    EXPECT_TRUE(g_allNonBlocking);
  }
  unlink(ten.c_str());
  unlink(full.c_str());
}

TEST(RandKernelSource, GuessableValuesNeverSeedAPool) {
  SourcesScope scope({nullptr, nullptr, 0});
  PoolPtr pool(RandPoolNew(1));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->initialized, 0);
  u8 out[64];
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(RandPoolBytes(pool.get(), out, sizeof(out), 0), 0);
    // Its own output goes back in as input that counts for nothing.
    RandPoolAdd(pool.get(), out, sizeof(out), 0);
  }
  EXPECT_EQ(pool->entropy, 0);
  EXPECT_EQ(RandPoolStatus(pool.get()), 0);
}

TEST(RandFrontEnd, WithoutAnyKernelSourceEveryDrawFails) {
  const std::string out = ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("rand_helper")) + " nosource");
  // The entries, the permutation's stir (estimate still 0) and the GUID
  // never make it seeded; libcrypto sees an unseeded generator and key
  // generation is refused.
  EXPECT_EQ(out, "E0600018 E0600018 E0600018 E0600018 0 E0600018 0 guid[] 0 refused\n");
}

std::string KeyWithoutDev() {
  return ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("rand_helper")) + " nodev-key");
}

TEST(RandFrontEnd, KeysWithoutDevAndWithAStoppedClockDiffer) {
  if (getuid() != 0) GTEST_SKIP() << "needs root for a mount and pid namespace";
  const std::string a = KeyWithoutDev();
  if (a.rfind("skip:", 0) == 0) GTEST_SKIP() << a;
  const std::string b = KeyWithoutDev();
  const std::string head = "pid 1 urandom absent 00000000 00000000 ";
  ASSERT_EQ(a.substr(0, head.size()), head) << a;
  ASSERT_EQ(b.substr(0, head.size()), head) << b;
  EXPECT_EQ(a.size(), head.size() + 65) << a;
  EXPECT_NE(a, b);
}

}  // namespace
