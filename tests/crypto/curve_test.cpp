/*
 * Checks the curve cache, the keys it hands out, the curve comments and the recognition of
 * explicit parameters, with OpenSSL as the reference. One table of nine curves drives most loops.
 * Tests on the fixture run between a cache build and its release, while the two in CurveCacheEmpty
 * expect no cache to exist, so a test that leaves one behind would break them. Groups are rebuilt
 * from bare numbers by a helper and then fed to the recogniser.
 */
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "support/test_support.h"

namespace {

// The sizes are those of the group order, not of the field: secp224k1 has a 224-bit field but a
// 225-bit order, hence 29 bytes. Bytes are the bits rounded up, so 521 gives 66.
struct CurveRow {
  u32 id;
  int nid;
  int bits;
  u32 bytes;
};

const CurveRow kCurves[] = {
    {OV_CURVE_SM2, NID_sm2, 256, 32},
    {OV_CURVE_P192, NID_X9_62_prime192v1, 192, 24},
    {OV_CURVE_P224, NID_secp224r1, 224, 28},
    {OV_CURVE_P256, NID_X9_62_prime256v1, 256, 32},
    {OV_CURVE_P384, NID_secp384r1, 384, 48},
    {OV_CURVE_P521, NID_secp521r1, 521, 66},
    {OV_CURVE_SECP192K1, NID_secp192k1, 192, 24},
    {OV_CURVE_SECP224K1, NID_secp224k1, 225, 29},
    {OV_CURVE_SECP256K1, NID_secp256k1, 256, 32},
};

class CurveCache : public ::testing::Test {
 protected:
  // If the build fails, the fatal assertion makes gtest skip the test body, yet TearDown still
  // runs.
  void SetUp() override { ASSERT_EQ(TinyEccCurveCacheInit(), OV_OK); }
  void TearDown() override { TinyEccCurveCacheFree(); }
};

// A suite name of its own is needed, since gtest does not let TEST and TEST_F share one.
TEST(CurveCacheEmpty, NoKeysBeforeTheCacheIsBuilt) {
  for (const auto& c : kCurves) EXPECT_EQ(TinyEccNewKeyForCurve(c.id), nullptr);
  EXPECT_EQ(TinyEccNewSm2Key(), nullptr);
  EXPECT_EQ(TinyEccOrderBits(nullptr), 0);
  EXPECT_EQ(TinyEccOrderBytes(nullptr), 0u);
}

TEST_F(CurveCache, KeysForEveryCurve) {
  for (const auto& c : kCurves) {
    EC_KEY* key = TinyEccNewKeyForCurve(c.id);
    ASSERT_NE(key, nullptr) << c.id;
    EXPECT_EQ(EC_GROUP_get_curve_name(EC_KEY_get0_group(key)), c.nid);
    EXPECT_EQ(TinyEccOrderBits(key), c.bits) << c.id;
    EXPECT_EQ(TinyEccOrderBytes(key), c.bytes) << c.id;
    EC_KEY_free(key);
  }
  // Identifiers outside the table give null, including both ends of the u32 range.
  for (u32 id : {0u, 1u, 0x106u, 0x114u, 0x1FFu, 0xFFFFFFFFu})
    EXPECT_EQ(TinyEccNewKeyForCurve(id), nullptr) << id;
  EC_KEY* sm2 = TinyEccNewSm2Key();
  ASSERT_NE(sm2, nullptr);
  EXPECT_EQ(EC_GROUP_get_curve_name(EC_KEY_get0_group(sm2)), NID_sm2);
  EC_KEY_free(sm2);
  // A key fresh from EC_KEY_new has no group; its order size is 0, as for a null key.
  EC_KEY* bare = EC_KEY_new();
  EXPECT_EQ(TinyEccOrderBits(bare), 0);
  EC_KEY_free(bare);
}

TEST_F(CurveCache, KeysOutliveTheCache) {
  EC_KEY* key = TinyEccNewKeyForCurve(OV_CURVE_P256);
  ASSERT_NE(key, nullptr);
  // Generation and checking happen after the release, so they fail if the key still leans on a
  // group that the cache owned.
  TinyEccCurveCacheFree();
  EXPECT_EQ(EC_KEY_generate_key(key), 1);
  EXPECT_EQ(EC_KEY_check_key(key), 1);
  EC_KEY_free(key);
  ASSERT_EQ(TinyEccCurveCacheInit(), OV_OK);  // rebuilt from the first slot
  EC_KEY* again = TinyEccNewKeyForCurve(OV_CURVE_SM2);
  EXPECT_NE(again, nullptr);
  EC_KEY_free(again);
}

TEST(EcCurveComment, KnownAndUnknownNids) {
  EXPECT_EQ(EcCurveComment(0), nullptr);
  EXPECT_EQ(EcCurveComment(-1), nullptr);
  // A valid OpenSSL NID that is not in the table is unknown too.
  EXPECT_EQ(EcCurveComment(NID_secp160k1), nullptr);
  EXPECT_STREQ(EcCurveComment(1172), "SM2 curve over a 256 bit prime field");
  EXPECT_STREQ(EcCurveComment(712), "SECG curve over a 224 bit prime field");
  EXPECT_STREQ(EcCurveComment(409), "NIST/X9.62/SECG curve over a 192 bit prime field");
  // The texts are OpenSSL's own for these curves.
  EC_builtin_curve all[128];
  // The return value is the number of curves OpenSSL has, not the number copied, so the array must
  // stay at least that large for the loop bound to hold.
  const size_t n = EC_get_builtin_curves(all, 128);
  for (const auto& c : kCurves) {
    for (size_t i = 0; i < n; ++i) {
      if (all[i].nid == c.nid) {
        EXPECT_STREQ(EcCurveComment(c.nid), all[i].comment);
      }
    }
  }
}

// Rebuilds a named curve from its explicit parameters, optionally with
// another generator multiple and another seed.
EC_GROUP* Explicit(int nid, int generatorMultiple, const unsigned char* seed, size_t seedLen) {
  // The caller owns the returned group; all helper objects are released here.
  EC_GROUP* named = EC_GROUP_new_by_curve_name(nid);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
  EC_GROUP_get_curve(named, p, a, b, ctx);
  // A group made this way carries no curve name, so it can be recognised by its parameters alone.
  EC_GROUP* g = EC_GROUP_new_curve_GFp(p, a, b, ctx);
  // Points move between the groups by coordinates: the named group may use
  // its own point representation.
  EC_POINT* kG = EC_POINT_new(named);
  EC_POINT* gen = EC_POINT_new(g);
  BIGNUM *k = BN_new(), *x = BN_new(), *y = BN_new();
  // A multiple of 1 keeps the standard generator. With 2 the point is 2G, which has the same prime
  // order, so the generator is the sole difference.
  BN_set_word(k, generatorMultiple);
  EC_POINT_mul(named, kG, nullptr, EC_GROUP_get0_generator(named), k, ctx);
  EC_POINT_get_affine_coordinates(named, kG, x, y, ctx);
  EC_POINT_set_affine_coordinates(g, gen, x, y, ctx);
  EXPECT_EQ(EC_GROUP_set_generator(g, gen, EC_GROUP_get0_order(named),
                                   EC_GROUP_get0_cofactor(named)),
            1);
  if (seed != nullptr) EC_GROUP_set_seed(g, seed, seedLen);
  EC_POINT_free(kG);
  EC_POINT_free(gen);
  BN_free(x);
  BN_free(y);
  BN_free(k);
  BN_free(p);
  BN_free(a);
  BN_free(b);
  BN_CTX_free(ctx);
  EC_GROUP_free(named);
  return g;
}

TEST_F(CurveCache, ExplicitParametersAreRecognised) {
  BN_CTX* ctx = BN_CTX_new();
  for (const auto& c : kCurves) {
    EC_GROUP* g = Explicit(c.nid, 1, nullptr, 0);
    // No seed is set here, and the curve is still recognised: a missing seed does not count
    // against a match.
    EXPECT_EQ(EcCurveNidFromParams(g, ctx), c.nid) << c.nid;
    EC_GROUP_free(g);
    EC_GROUP* named = EC_GROUP_new_by_curve_name(c.nid);
    EXPECT_EQ(EcCurveNidFromParams(named, ctx), c.nid);
    EC_GROUP_free(named);
  }
  EC_GROUP* twoG = Explicit(NID_X9_62_prime256v1, 2, nullptr, 0);
  // 0 means the parameters were read but fit no known curve; -1 below means they could not be
  // read.
  EXPECT_EQ(EcCurveNidFromParams(twoG, ctx), 0);
  EC_GROUP_free(twoG);

  // The remaining 17 bytes are zero. A seed that is present has to agree with the curve's own, as
  // the sameSeed case confirms.
  const unsigned char otherSeed[20] = {1, 2, 3};
  EC_GROUP* seeded = Explicit(NID_secp224r1, 1, otherSeed, sizeof otherSeed);
  EXPECT_EQ(EcCurveNidFromParams(seeded, ctx), 0);
  EC_GROUP_free(seeded);
  EC_GROUP* named224 = EC_GROUP_new_by_curve_name(NID_secp224r1);
  EC_GROUP* sameSeed = Explicit(NID_secp224r1, 1, EC_GROUP_get0_seed(named224),
                                EC_GROUP_get_seed_len(named224));
  EXPECT_EQ(EcCurveNidFromParams(sameSeed, ctx), NID_secp224r1);
  EC_GROUP_free(sameSeed);
  EC_GROUP_free(named224);

  // A curve outside the nine.
  EC_GROUP* other = EC_GROUP_new_by_curve_name(NID_brainpoolP256r1);
  EXPECT_EQ(EcCurveNidFromParams(other, ctx), 0);
  EC_GROUP_free(other);
  EXPECT_EQ(EcCurveNidFromParams(nullptr, ctx), -1);
  // No generator: the parameters cannot be read.
  EC_GROUP* named = EC_GROUP_new_by_curve_name(NID_secp256k1);
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
  EC_GROUP_get_curve(named, p, a, b, ctx);
  // Field and coefficients are set but no generator, order or cofactor.
  EC_GROUP* bare = EC_GROUP_new_curve_GFp(p, a, b, ctx);
  EXPECT_EQ(EcCurveNidFromParams(bare, ctx), -1);
  EC_GROUP_free(bare);
  EC_GROUP_free(named);
  BN_free(p);
  BN_free(a);
  BN_free(b);
  BN_CTX_free(ctx);
}

TEST(CurveCacheEmpty, ExplicitParametersWithoutTheCache) {
  BN_CTX* ctx = BN_CTX_new();
  // Recognition does not depend on the cache: the same call succeeds with none built.
  EC_GROUP* g = Explicit(NID_secp256k1, 1, nullptr, 0);
  EXPECT_EQ(EcCurveNidFromParams(g, ctx), NID_secp256k1);
  EC_GROUP_free(g);
  BN_CTX_free(ctx);
}

}  // namespace
