// The vendor-library loader against stand-in libraries placed at the
// vendor paths, inside this test's own mount namespace (a tmpfs over /opt).
#include <dlfcn.h>
#include <sys/mount.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"
#include "vendor_loader.h"

namespace {

class VendorLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    OV_REQUIRE_ISOLATION();
    ASSERT_EQ(mount("ovtest", "/opt", "tmpfs", 0, "size=64m"), 0) << "tmpfs over /opt";
    mounted_ = true;
    unsetenv("OV_TEST_SDK_INIT");
    unsetenv("OV_TEST_SDK_NO_INIT");
  }
  void TearDown() override {
    QenReleaseOcxLib();
    gs_bLibInited = 0;  // a fresh process as far as the loader knows
    if (mounted_) umount2("/opt", MNT_DETACH);
  }
  static void Install(const std::string& stub, const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + dir + "' && cp '" + ovtest::HelperPath(stub) + "' '" + path +
                      "'")
                         .c_str()),
              0);
  }
  static bool StillLoaded(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
  }
  bool mounted_ = false;
};

TEST_F(VendorLoader, NothingInstalled) {
  ovtest::CaptureLogger log;
  EXPECT_EQ(QenAssertInitOcxLib(), OV_OK);
  EXPECT_EQ(gs_bLibInited, 1);
  EXPECT_EQ(VendorTable.loadedCount, 0);
  std::vector<std::string> expected;
  for (const auto& lib : kVendorLibraries) {
    expected.push_back("Load Dll Failed, vender = " + std::to_string(lib.vendorId) +
                       ", dll=" + lib.path);
  }
  expected.push_back("Load qen log Dll Failed");
  expected.push_back("---QenAssertInitOcxLib() leave---, gs_bLibInited = 00000001");
  EXPECT_EQ(log.Texts(), expected);
  EXPECT_EQ(log.Lines()[0].level, 3u);
  EXPECT_EQ(log.Lines().back().level, 1u);

  log.Clear();
  EXPECT_EQ(QenAssertInitOcxLib(), OV_OK);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{
                             "---QenAssertInitOcxLib() leave---, gs_bLibInited = 00000001"});
  EXPECT_EQ(QenReleaseOcxLib(), OV_OK);
}

TEST_F(VendorLoader, OnlyTheThirdVendor) {
  const char* path = kVendorLibraries[2].path;
  Install("vendor_stublib.so", path);
  EXPECT_EQ(QenAssertInitOcxLib(), OV_OK);
  EXPECT_EQ(VendorTable.loadedCount, 1);
  for (u32 i = 0; i < VENDOR_SLOTS; ++i) EXPECT_EQ(VendorTable.handles[i] != nullptr, i == 2);
  EXPECT_EQ(VendorTable.entries[2].vendorId, 3u);
  for (u32 f = 0; f < VENDOR_FUNCTIONS; ++f) {
    ASSERT_NE(VendorTable.entries[2].functions[f], nullptr) << kVendorFunctionNames[f];
    // Entry f is the function of the f-th name: the stub returns f + 1.
    EXPECT_EQ(reinterpret_cast<int (*)()>(VendorTable.entries[2].functions[f])(),
              static_cast<int>(f) + 1);
  }
  EXPECT_TRUE(StillLoaded(path));
  EXPECT_EQ(QenReleaseOcxLib(), OV_OK);
  EXPECT_EQ(VendorTable.handles[2], nullptr);
  EXPECT_FALSE(StillLoaded(path));
}

TEST_F(VendorLoader, SdkInitialisationFailsThenSucceeds) {
  for (const auto& lib : kVendorLibraries) Install("vendor_stublib.so", lib.path);
  Install("logsdk_stublib.so", kLogSdkPath);
  setenv("OV_TEST_SDK_INIT", "5", 1);
  {
    ovtest::CaptureLogger log;
    EXPECT_EQ(QenAssertInitOcxLib(), 5u);
    EXPECT_EQ(gs_bLibInited, 0);
    EXPECT_TRUE(log.Contains("u4Result = 00000005"));
    EXPECT_EQ(log.Texts().back(), "---QenAssertInitOcxLib() leave---, gs_bLibInited = 00000000");
  }
  EXPECT_EQ(VendorTable.loadedCount, 4);
  EXPECT_EQ(QenReleaseOcxLib(), OV_OK);  // not finished: nothing to release
  // The next attempt starts again and finishes; nothing is opened twice.
  setenv("OV_TEST_SDK_INIT", "0", 1);
  EXPECT_EQ(QenAssertInitOcxLib(), OV_OK);
  EXPECT_EQ(gs_bLibInited, 1);
  EXPECT_EQ(VendorTable.loadedCount, 4);
  // Our own reference keeps the SDK mapped to read its release count.
  void* sdk = dlopen(kLogSdkPath, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sdk, nullptr);
  auto releases = reinterpret_cast<int (*)()>(dlsym(sdk, "StubReleaseCount"));
  ASSERT_NE(releases, nullptr);
  EXPECT_EQ(releases(), 0);
  EXPECT_EQ(QenReleaseOcxLib(), OV_OK);
  EXPECT_EQ(releases(), 1);
  dlclose(sdk);
  for (const auto& lib : kVendorLibraries) EXPECT_FALSE(StillLoaded(lib.path)) << lib.path;
  EXPECT_FALSE(StillLoaded(kLogSdkPath));
}

TEST_F(VendorLoader, SdkWithoutInitialisation) {
  Install("logsdk_stublib.so", kLogSdkPath);
  setenv("OV_TEST_SDK_NO_INIT", "1", 1);
  EXPECT_EQ(QenAssertInitOcxLib(), OV_E_FAILED);
  EXPECT_EQ(gs_bLibInited, 0);
}

TEST(VendorLoaderIdle, ReleaseBeforeLoadDoesNothing) { EXPECT_EQ(QenReleaseOcxLib(), OV_OK); }

}  // namespace
