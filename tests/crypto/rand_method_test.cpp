// libcrypto drawing its random numbers from the library's pool.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <memory>

#include "support/test_support.h"

namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Output calls the pool has answered so far.
i64 PoolDraws() { return RandGetPool()->mdCount[0]; }

class RandMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RAND_get_rand_method();
    ASSERT_EQ(TinyRandInstall(), OV_OK);
  }
  void TearDown() override {
    TinyRandUninstall();
    EXPECT_EQ(RAND_get_rand_method(), previous_);
  }
  const RAND_METHOD* previous_ = nullptr;
};

TEST_F(RandMethodTest, RandomRangesComeFromThePool) {
  Bn range(BN_new()), r(BN_new());
  // 2^255 - 19, and ranges just above a power of two (most candidates
  // rejected) and tiny ones.
  ASSERT_TRUE(BN_set_word(range.get(), 1));
  ASSERT_TRUE(BN_lshift(range.get(), range.get(), 255));
  ASSERT_TRUE(BN_sub_word(range.get(), 19));
  const BN_ULONG small[] = {2, 3, 257};
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      ASSERT_TRUE(BN_set_word(range.get(), small[i - 1]));
    }
    const i64 before = PoolDraws();
    for (int k = 0; k < 50; k++) {
      ASSERT_EQ(BN_rand_range(r.get(), range.get()), 1);
      EXPECT_LT(BN_cmp(r.get(), range.get()), 0);
      EXPECT_FALSE(BN_is_negative(r.get()));
      ASSERT_EQ(BN_priv_rand_range(r.get(), range.get()), 1);
      EXPECT_LT(BN_cmp(r.get(), range.get()), 0);
    }
    EXPECT_GE(PoolDraws() - before, 100);
  }
}

TEST_F(RandMethodTest, PrimesKeysAndNoncesComeFromThePool) {
  const i64 before = PoolDraws();
  Bn p(BN_new());
  ASSERT_EQ(BN_generate_prime_ex(p.get(), 256, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(BN_num_bits(p.get()), 256);
  const i64 afterPrime = PoolDraws();
  EXPECT_GT(afterPrime, before);

  EC_KEY* key = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(EC_KEY_generate_key(key), 1);
  const unsigned char digest[32] = {1, 2, 3};
  ECDSA_SIG* sig = ECDSA_do_sign(digest, sizeof(digest), key);
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(ECDSA_do_verify(digest, sizeof(digest), sig, key), 1);
  ECDSA_SIG_free(sig);
  EC_KEY_free(key);
  EXPECT_GT(PoolDraws(), afterPrime);

  unsigned char buf[64];
  const i64 beforeBytes = PoolDraws();
  EXPECT_EQ(RAND_bytes(buf, sizeof(buf)), 1);
  EXPECT_EQ(RAND_priv_bytes(buf, sizeof(buf)), 1);
  EXPECT_EQ(RAND_status(), 1);
  EXPECT_EQ(PoolDraws(), beforeBytes + 2);
}

TEST_F(RandMethodTest, InstallsNest) {
  ASSERT_EQ(TinyRandInstall(), OV_OK);
  TinyRandUninstall();
  // Still ours after the inner pair.
  const i64 before = PoolDraws();
  unsigned char b[8];
  EXPECT_EQ(RAND_bytes(b, sizeof(b)), 1);
  EXPECT_EQ(PoolDraws(), before + 1);
}

TEST(RandMethod, UninstallWithoutInstallChangesNothing) {
  const RAND_METHOD* before = RAND_get_rand_method();
  TinyRandUninstall();
  EXPECT_EQ(RAND_get_rand_method(), before);
}

// The plug-in carries its own copy of the library: once unloaded, the host's
// libcrypto must neither keep a method that pointed into it nor fail.
TEST(RandMethod, HostDrawsAfterThePluginIsUnloaded) {
  const RAND_METHOD* before = RAND_get_rand_method();
  void* h = dlopen(OV_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  ASSERT_EQ(dlclose(h), 0);
  EXPECT_EQ(RAND_get_rand_method(), before);
  unsigned char b[32];
  EXPECT_EQ(RAND_bytes(b, sizeof(b)), 1);
  Bn r(BN_new()), range(BN_new());
  ASSERT_TRUE(BN_set_word(range.get(), 1000));
  EXPECT_EQ(BN_rand_range(r.get(), range.get()), 1);
}

// What the library's unload runs puts the previous method back.
TEST(RandMethod, PoolCleanupRestoresTheMethod) {
  const pid_t pid = fork();
  if (pid == 0) {
    const RAND_METHOD* before = RAND_get_rand_method();
    if (TinyRandInstall() != OV_OK || RAND_get_rand_method() == before) _exit(1);
    RandPoolCleanup();
    unsigned char b[8];
    _exit(RAND_get_rand_method() == before && RAND_bytes(b, sizeof(b)) == 1 ? 0 : 2);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A process that exits with the method installed tears libcrypto and the
// pool down in either order without touching freed state.
TEST(RandMethod, ExitWithTheMethodInstalled) {
  for (const char* mode : {"install-exit", "pool-first-exit"}) {
    int status = -1;
    const std::string out = ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("rand_helper")) + " " + mode, &status);
    EXPECT_EQ(status, 0) << mode;
    EXPECT_EQ(out, "1\n") << mode;
  }
}

}  // namespace
