#include <openssl/rand.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

const char kMarkerFile[] = "/dev/shm/com.ovteq.ipc/shm.{8A2004A0-F603-4236-A2AB-66-RVProject}";

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

TEST(OvCommon, Version) {
  EXPECT_EQ(OvCommonGetVersion(), 0x0604000Bu);
  EXPECT_STREQ(OvCommonGetVersionString(), "6.4.0.11");
  // The version text stays in the shipped object.
  int status = -1;
  const std::string found = ovtest::RunCommand(
      std::string("grep -c -a 'OvCommon lib version 6.4.0.11' ") + OV_PLUGIN_PATH, &status);
  EXPECT_EQ(status, 0);
}

TEST(OvCommon, StartsAndStopsAreCounted) {
  OV_REQUIRE_ISOLATION();
  EXPECT_EQ(OvCommonUninit(), 0xFFFFFFFFu);
  EXPECT_FALSE(Exists(kMarkerFile));
  const RAND_METHOD* generator = RAND_get_rand_method();
  ASSERT_EQ(OvCommonInit(), OV_OK);
  EXPECT_NE(RAND_get_rand_method(), generator);  // libcrypto draws from our pool
  ILogger* logger = g_pOvLogger;
  EXPECT_NE(logger, nullptr);
  EXPECT_TRUE(Exists(kMarkerFile));
  ASSERT_EQ(OvCommonInit(), OV_OK);
  EXPECT_EQ(g_pOvLogger, logger);  // only the first start builds
  EXPECT_EQ(OvCommonUninit(), OV_OK);
  EXPECT_EQ(g_pOvLogger, logger);  // and only the last stop tears down
  EXPECT_TRUE(Exists(kMarkerFile));
  EXPECT_EQ(OvCommonUninit(), OV_OK);
  EXPECT_EQ(g_pOvLogger, nullptr);
  EXPECT_FALSE(Exists(kMarkerFile));
  EXPECT_EQ(RAND_get_rand_method(), generator);
  EXPECT_EQ(TinyEccNewKeyForCurve(OV_CURVE_P256), nullptr);  // the cache is gone too
  EXPECT_EQ(OvCommonUninit(), 0xFFFFFFFFu);
}

TEST(OvCommon, MarkerStaysWhileAnyProcessHasTheLibrary) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(OvCommonInit(), OV_OK);
  // Another process starts and stops: the marker is still ours.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ovtest::ExecProgram(ovtest::HelperPath("common_start_stop_helper"), {"common_start_stop_helper"});
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Exists(kMarkerFile));
  EXPECT_EQ(OvCommonUninit(), OV_OK);
  EXPECT_FALSE(Exists(kMarkerFile));
}

TEST(OvCommon, CurveCacheFailureLeavesTheLibraryStopped) {
  OV_REQUIRE_ISOLATION();
  int status = -1;
  ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("common_helper")), &status);
  EXPECT_EQ(status, 0) << "check " << status << " of the helper failed";
}

}  // namespace
