// ov-test: tsan
// Log calls on many threads while the sink is switched under them.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/log/filelog_fixture.h"
#include "support/test_support.h"

namespace {

TEST(LoggerThreads, WritersRaceReconfiguration) {
  OV_REQUIRE_ISOLATION();
  char tmpl[] = "/tmp/ovtest-logthreads-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  OvLogCreate();
  ASSERT_NE(g_pOvLogger, nullptr);

  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; t++) {
    writers.emplace_back([&stop, t] {
      for (int i = 0; !stop; i++) {
        OvLogPrint(1, "threads.cpp", static_cast<u32>(t), "writer %d line %d", t, i);
        if (i % 64 == 0) OvLogHexDump(1, "threads.cpp", 0, &i, sizeof(i));
      }
    });
  }
  const LoggerConfig configs[] = {
      ovtest::LogConfig(2, dir + "/a.dat"), ovtest::LogConfig(7),
      ovtest::LogConfig(1),                 ovtest::LogConfig(2, dir + "/b.dat"),
      ovtest::LogConfig(2, dir + "/missing/c.dat"),
  };
  for (int round = 0; round < 40; round++) {
    const LoggerConfig& c = configs[round % 5];
    const u32 rc = OvLogConfigure(&c);
    EXPECT_EQ(rc, round % 5 == 4 ? OV_E_INVALID_PARAM : OV_OK) << round;
  }
  stop = true;
  for (auto& w : writers) w.join();
  OvLogDestroy();
  ovtest::RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
