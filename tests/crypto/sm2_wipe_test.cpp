// The SM2 key exchange and decryption leave neither the shared point nor
// the derived key in freed memory. The secrets are worked out here with
// libcrypto alone, before anything is recorded.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "crypto/ecc_cases.h"
#include "crypto/vectors.h"
#include "ovcommon.h"
#include "support/freed_blocks.h"

OV_RECORD_FREED_BLOCKS()

namespace {

using ovtest::Bytes;

using Secret = ovtest::SecretBytes;

Secret FromHex(const char* hex) {
  Secret out(std::strlen(hex) / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<u8>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  return out;
}

std::string HexOf(const Secret& v) { return ovtest::HexOf(v.data(), v.size()); }

// The key-exchange example of GB/T 32918.5 on the recommended curve: both
// long-term keys, both ephemeral scalars and the published t_A, t_B and K.
const char* const kDA = "81EB26E941BB5AF16DF116495F90695272AE2CD63D6C4AE1678418BE48230029";
const char* const kRA = "D4DE15474DB74D06491C440D305E012400990F3E390C7E87153C12DB2EA60BB3";
const char* const kDB = "785129917D45A9EA5437A59356B82338EAADDA6CEB199088F14AE10DEFA229B5";
const char* const kRB = "7E07124814B309489125EAED101113164EBF0F3458C5BD88335C1F9D596243D6";
const char* const kTA = "3D68C0C06DC40F17B9DDFE0093D3C0E4969ED1124A187FA8AD02F81E3C11CCE6";
const char* const kTB = "D0429637F5A6D5D1E6C545235169DF85231163060A654ECBA0F657FD629E8DD9";
const char* const kK16 = "6C89347354DE2484C60B4AB1FDE4C6E5";

// x || y of a point, 64 bytes; every libcrypto object cleared when freed.
Secret Coordinates(const EC_GROUP* g, const EC_POINT* p) {
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  Secret out(64);
  EXPECT_TRUE(x != nullptr && y != nullptr && EC_POINT_get_affine_coordinates(g, p, x, y, nullptr) == 1 &&
              BN_bn2binpad(x, out.data(), 32) == 32 && BN_bn2binpad(y, out.data() + 32, 32) == 32);
  BN_clear_free(x);
  BN_clear_free(y);
  return out;
}

// (a x b mod n) x G on the SM2 curve; b empty: a x G.
Secret MulG(const Secret& a, const Secret& b) {
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_sm2);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* k = BN_bin2bn(a.data(), static_cast<int>(a.size()), nullptr);
  BIGNUM* m = b.empty() ? nullptr : BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr);
  EC_POINT* p = EC_POINT_new(g);
  bool ok = g != nullptr && ctx != nullptr && k != nullptr && p != nullptr;
  if (ok && m != nullptr) ok = BN_mod_mul(k, k, m, EC_GROUP_get0_order(g), ctx) == 1;
  ok = ok && EC_POINT_mul(g, p, k, nullptr, nullptr, ctx) == 1;
  EXPECT_TRUE(ok);
  Secret out = ok ? Coordinates(g, p) : Secret(64);
  BN_clear_free(k);
  BN_clear_free(m);
  EC_POINT_clear_free(p);
  BN_CTX_free(ctx);
  EC_GROUP_free(g);
  return out;
}

// d x P for P given as x || y.
Secret MulPoint(const Secret& d, const u8* xy) {
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_sm2);
  EC_POINT* p = EC_POINT_new(g);
  BIGNUM* k = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr);
  u8 oct[65] = {0x04};
  std::memcpy(oct + 1, xy, 64);
  const bool ok = EC_POINT_oct2point(g, p, oct, sizeof(oct), nullptr) == 1 &&
                  EC_POINT_mul(g, p, nullptr, p, k, nullptr) == 1;
  EXPECT_TRUE(ok);
  Secret out = ok ? Coordinates(g, p) : Secret(64);
  BN_clear_free(k);
  EC_POINT_clear_free(p);
  EC_GROUP_free(g);
  return out;
}

KeyContainer Sm2Key(const char* dHex) {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_SM2;
  kc.u4Length = 32;
  const Secret d = FromHex(dHex);
  std::memcpy(kc.sm2.abD, d.data(), 32);
  const Secret xy = MulG(d, {});
  std::memcpy(kc.sm2.abX, xy.data(), 32);
  std::memcpy(kc.sm2.abY, xy.data() + 32, 32);
  return kc;
}

// A secret by name and place; the bytes stay where they are.
struct Sought {
  const char* name;
  const u8* p;
  size_t n;
};

void ExpectNoneFreed(const ovtest::FreedBlocks& freed, std::initializer_list<Sought> secrets) {
  EXPECT_TRUE(freed.Complete());
  EXPECT_GT(freed.Blocks(), 0u);
  for (const Sought& s : secrets) EXPECT_FALSE(freed.ContainsSecret(s.p, s.n)) << s.name;
}

TEST(Sm2Wipe, KeyExchangeLeavesNoSharedPointOrKey) {
  const KeyContainer keyA = Sm2Key(kDA), keyB = Sm2Key(kDB);
  KeyContainer ephA = Sm2Key(kRA), ephB = Sm2Key(kRB);
  // V = t_B x (P_A + x1' x R_A) = t_B x t_A x G, the cofactor being 1.
  const Secret v = MulG(FromHex(kTA), FromHex(kTB));
  const Secret k16 = FromHex(kK16);
  // The same V gives the published K through the key derivation.
  {
    Secret seed(128);
    std::memcpy(seed.data(), v.data(), 64);
    ASSERT_EQ(OvSm2ComputeZStr(nullptr, keyA.sm2.abX, keyA.sm2.abY, seed.data() + 64), OV_OK);
    ASSERT_EQ(OvSm2ComputeZStr(nullptr, keyB.sm2.abX, keyB.sm2.abY, seed.data() + 96), OV_OK);
    Secret k(16);
    ASSERT_EQ(TinySm2Kdf(seed.data(), 128, nullptr, 16, k.data()), OV_OK);
    ASSERT_EQ(HexOf(k), HexOf(k16));
  }

  Secret kA(16), kB(16);
  Sm2ExchangeContext* ctx = nullptr;
  u32 rcBegin = 0, rcRespond = 0, rcFinish = 0;
  {
    ovtest::FreedBlocks freed;
    rcBegin = OvSm2ExchangeBegin(nullptr, &keyA, &ephA, &ctx);
    rcRespond = OvSm2ExchangeRespond(nullptr, &keyA, &ephA, nullptr, &keyB, 16, &ephB, kB.data());
    if (rcBegin == OV_OK) rcFinish = OvSm2ExchangeFinish(ctx, nullptr, &keyB, &ephB, 16, kA.data());
    freed.Stop();
    ExpectNoneFreed(freed, {{"x_V", v.data(), 32}, {"y_V", v.data() + 32, 32}, {"K", k16.data(), 16}});
  }
  void* block = ctx;
  OvAlgFreeBuffer(&block);
  ASSERT_EQ(rcBegin, OV_OK);
  ASSERT_EQ(rcRespond, OV_OK);
  ASSERT_EQ(rcFinish, OV_OK);
  EXPECT_EQ(HexOf(kA), HexOf(k16));
  EXPECT_EQ(HexOf(kB), HexOf(k16));
}

TEST(Sm2Wipe, DecryptionLeavesNoSharedPoint) {
  const KeyContainer key = Sm2Key(kDB);
  const Bytes msg(100, 0x5A);
  Bytes ct(msg.size() + 96);
  u32 n = static_cast<u32>(ct.size());
  ASSERT_EQ(OvSm2Encrypt(key.sm2.abX, key.sm2.abY, msg.data(), static_cast<u32>(msg.size()), ct.data(), &n),
            OV_OK);
  // (x2, y2) = d x C1; its key stream turns C2 back into the message.
  const Secret s = MulPoint(FromHex(kDB), ct.data());
  {
    Secret t(msg.size());
    ASSERT_EQ(TinySm2Kdf(s.data(), 64, nullptr, static_cast<u32>(t.size()), t.data()), OV_OK);
    for (size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i] ^ ct[96 + i], msg[i]) << i;
  }
  // The same ciphertext as C1 || C2 || C3: the first try fails, the second
  // decrypts a reordered copy.
  Bytes other(ct.begin(), ct.begin() + 64);
  other.insert(other.end(), ct.begin() + 96, ct.end());
  other.insert(other.end(), ct.begin() + 64, ct.begin() + 96);
  Secret plain(msg.size()), plain2(msg.size());
  u32 rc1 = 0, rc2 = 0;
  {
    ovtest::FreedBlocks freed;
    u32 len = static_cast<u32>(plain.size());
    rc1 = OvSm2Decrypt(key.sm2.abD, ct.data(), n, plain.data(), &len);
    len = static_cast<u32>(plain2.size());
    rc2 = OvSm2Decrypt(key.sm2.abD, other.data(), n, plain2.data(), &len);
    freed.Stop();
    ExpectNoneFreed(freed, {{"x2", s.data(), 32}, {"y2", s.data() + 32, 32}});
  }
  EXPECT_EQ(rc1, OV_OK);
  EXPECT_EQ(rc2, OV_OK);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), msg.begin()));
  EXPECT_TRUE(std::equal(plain2.begin(), plain2.end(), msg.begin()));
}

}  // namespace
