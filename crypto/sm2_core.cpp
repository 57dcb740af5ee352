// SM2 arithmetic on curve 2 (GM/T 0003) with SM3 as its hash.
#include "ovcommon/crypto/sm2.h"

#include <cstring>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/runtime/log.h"

namespace {

// Signs and verifies SM2 hashes and computes the identity digest Z and public points, using
// OpenSSL big numbers and curve points. The functions on EC_KEY objects return 1 for success and 0
// or -1 otherwise, while the TinySm2 ones take X||Y as 64 raw bytes and return result codes. To
// sign a message, Z is computed from the id and public key, then hashed with the message to give
// e. Sm2Sign and Sm2Verify take that e as it is and do not compute Z themselves.
constexpr u32 kSm2Bytes = 32;

// Keeps leading zeros: a coordinate with only 31 significant bytes is still hashed as 32. Without
// the padding such keys would get a different Z from the one other implementations compute.
bool HashPadded(DigestContext* hash, const BIGNUM* bn, int width) {
  std::vector<u8> bytes(static_cast<size_t>(width));
  return BN_bn2binpad(bn, bytes.data(), width) == width &&
         OvHashUpdate(hash, bytes.data(), static_cast<u32>(width)) == OV_OK;
}

}  // namespace

namespace ovossl {

// On success the caller owns the key; on failure the result is null and rc tells why.
EC_KEY* Sm2KeyFromPoint(const u8* xy, BN_CTX* ctx, u32* rc) {
  ovossl::Key key(TinyEccNewSm2Key());
  if (key == nullptr) {
    *rc = OV_E_INVALID_PARAM;
    return nullptr;
  }
  u8 oct[1 + 2 * kSm2Bytes];
  // OpenSSL wants a format byte before the coordinates, so 64 bytes become 65. Decoding also
  // refuses a point that is not on the curve.
  oct[0] = POINT_CONVERSION_UNCOMPRESSED;
  std::memcpy(oct + 1, xy, 2 * kSm2Bytes);
  if (EC_KEY_oct2key(key.get(), oct, sizeof(oct), ctx) != 1) {
    *rc = OV_E_FAILED;
    return nullptr;
  }
  *rc = OV_OK;
  return key.release();
}

}  // namespace ovossl

// Writes r||s, each padded to the byte length of the order. pu4OutLen is only an output, so pbOut
// must already have room for both halves.
int Sm2Sign(const u8* pbE, u32 u4ELen, u8* pbOut, u32* pu4OutLen, EC_KEY* pKey) {
  if (pbE == nullptr || u4ELen == 0 || pbOut == nullptr || pu4OutLen == nullptr || pKey == nullptr)
    return -1;
  const EC_GROUP* group = EC_KEY_get0_group(pKey);
  const BIGNUM* d = EC_KEY_get0_private_key(pKey);
  const BIGNUM* n = group != nullptr ? EC_GROUP_get0_order(group) : nullptr;
  const int half = static_cast<int>(TinyEccOrderBytes(pKey));
  ovossl::BnCtx ctx(BN_CTX_new());
  if (d == nullptr || n == nullptr || half == 0 || ctx == nullptr) return -1;
  ovossl::Point kG(EC_POINT_new(group));
  ovossl::Bn e(BN_bin2bn(pbE, static_cast<int>(u4ELen), nullptr));
  ovossl::Bn k(BN_new()), x1(BN_new()), r(BN_new()), s(BN_new()), t(BN_new()), inv(BN_new());
  ovossl::Bn nMinus2(BN_dup(n));
  if (kG == nullptr || e == nullptr || !k || !x1 || !r || !s || !t || !inv || !nMinus2) return -1;
  // BN_copy drops the flag of d: every copy of a secret is marked again.
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  BN_set_flags(t.get(), BN_FLG_CONSTTIME);
  BN_set_flags(inv.get(), BN_FLG_CONSTTIME);
  // (1 + d)^-1 = (1 + d)^(n-2) mod n, n being prime, by the constant-time
  // exponentiation. 1 + d = 0 mod n has no inverse.
  if (BN_copy(t.get(), d) == nullptr || BN_add_word(t.get(), 1) != 1 ||
      BN_nnmod(t.get(), t.get(), n, ctx.get()) != 1 || BN_is_zero(t.get()) ||
      BN_sub_word(nMinus2.get(), 2) != 1 ||
      BN_mod_exp_mont_consttime(inv.get(), t.get(), nMinus2.get(), n, ctx.get(), nullptr) != 1)
    return -1;
  for (;;) {
    // k from [1, n-1]: a zero draw is drawn again.
    do {
      if (BN_priv_rand_range(k.get(), n) != 1) return -1;
    } while (BN_is_zero(k.get()));
    // Only x is needed from the point k G, so y is not requested. r is (e + x) mod n.
    if (EC_POINT_mul(group, kG.get(), k.get(), nullptr, nullptr, ctx.get()) != 1 ||
        EC_POINT_get_affine_coordinates(group, kG.get(), x1.get(), nullptr, ctx.get()) != 1 ||
        BN_mod_add(r.get(), e.get(), x1.get(), n, ctx.get()) != 1)
      return -1;
    // With r = 0 the term r d would vanish from s, so a new k is drawn.
    if (BN_is_zero(r.get())) continue;
    if (BN_add(t.get(), r.get(), k.get()) != 1) return -1;
    // Both values lie in 1 to n-1, so their sum is below 2n and n is the only multiple to test
    // for. With r + k = n, s would come out as n - r whatever d is, and Sm2Verify refuses r + s =
    // 0 mod n.
    if (BN_cmp(t.get(), n) == 0) continue;
    // s = (1 + d)^-1 (k - r d) mod n; s = 0 starts again.
    if (BN_mod_mul(t.get(), r.get(), d, n, ctx.get()) != 1 ||
        BN_mod_sub(t.get(), k.get(), t.get(), n, ctx.get()) != 1 ||
        BN_mod_mul(s.get(), inv.get(), t.get(), n, ctx.get()) != 1)
      return -1;
    if (!BN_is_zero(s.get())) break;
  }
  // Fixed-width output lets the verifier split the signature in the middle even when r or s has
  // leading zeros.
  if (BN_bn2binpad(r.get(), pbOut, half) != half || BN_bn2binpad(s.get(), pbOut + half, half) != half)
    return -1;
  *pu4OutLen = static_cast<u32>(2 * half);
  return 1;
}

// Returns -1 for malformed arguments or a failed number conversion, 1 for a valid signature, and 0
// for everything else, including a missing key and a failed curve operation. Callers must compare
// with 1, because -1 counts as true.
int Sm2Verify(const u8* pbE, u32 u4ELen, const u8* pbSig, i32 iSigLen, EC_KEY* pKey) {
  if (pbE == nullptr || pbSig == nullptr || iSigLen < 1 || iSigLen % 2 != 0) return -1;
  const int half = iSigLen / 2;
  ovossl::Bn r(BN_bin2bn(pbSig, half, nullptr));
  ovossl::Bn s(BN_bin2bn(pbSig + half, half, nullptr));
  ovossl::Bn e(BN_bin2bn(pbE, static_cast<int>(u4ELen), nullptr));
  if (r == nullptr || s == nullptr || e == nullptr) return -1;

  const EC_GROUP* group = pKey != nullptr ? EC_KEY_get0_group(pKey) : nullptr;
  const EC_POINT* pub = pKey != nullptr ? EC_KEY_get0_public_key(pKey) : nullptr;
  const BIGNUM* n = group != nullptr ? EC_GROUP_get0_order(group) : nullptr;
  if (pub == nullptr || n == nullptr) return 0;
  // r and s must lie in 1 to n-1; this also turns away oversized halves, as the signature length
  // itself is only required to be even.
  if (BN_is_zero(r.get()) || BN_cmp(r.get(), n) >= 0 || BN_is_zero(s.get()) ||
      BN_cmp(s.get(), n) >= 0)
    return 0;
  ovossl::BnCtx ctx(BN_CTX_new());
  ovossl::Bn t(BN_new()), x1(BN_new());
  ovossl::Point X(EC_POINT_new(group));
  if (ctx == nullptr || t == nullptr || x1 == nullptr || X == nullptr) return 0;
  if (BN_mod_add(t.get(), r.get(), s.get(), n, ctx.get()) != 1 || BN_is_zero(t.get())) return 0;
  // (x1, y1) = s G + t P; valid when (e + x1) mod n = r.
  if (EC_POINT_mul(group, X.get(), s.get(), pub, t.get(), ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, X.get(), x1.get(), nullptr, ctx.get()) != 1 ||
      BN_mod_add(t.get(), e.get(), x1.get(), n, ctx.get()) != 1)
    return 0;
  // The point equals k G because s + (r + s) d = s (1 + d) + r d = k mod n. With n = 11, d = 2, k
  // = 5 and r = 3, the inverse of 3 is 4, so s = 4 * (5 - 6) = 7 and t = 10; then 7 + 10 * 2 = 27,
  // which is 5 mod 11.
  return BN_cmp(t.get(), r.get()) == 0 ? 1 : 0;
}

int Sm2ComputeZ(EC_KEY* pKey, const u8* pbId, u64 u8IdLen, u8* pbOut) {
  // A missing id is replaced by the default one, without its terminating zero.
  if (pbId == nullptr || u8IdLen == 0) {
    pbId = reinterpret_cast<const u8*>(OV_SM2_DEFAULT_ID);
    u8IdLen = sizeof(OV_SM2_DEFAULT_ID) - 1;
  }
  // ENTL is two bytes of bits.
  if (u8IdLen >= 8191 || pKey == nullptr || pbOut == nullptr) return 0;
  const EC_GROUP* group = EC_KEY_get0_group(pKey);
  const EC_POINT* pub = EC_KEY_get0_public_key(pKey);
  const EC_POINT* g = group != nullptr ? EC_GROUP_get0_generator(group) : nullptr;
  ovossl::BnCtx ctx(BN_CTX_new());
  if (pub == nullptr || g == nullptr || ctx == nullptr) return 0;
  ovossl::Bn p(BN_new()), a(BN_new()), b(BN_new()), xG(BN_new()), yG(BN_new()), xA(BN_new()),
      yA(BN_new());
  if (!p || !a || !b || !xG || !yG || !xA || !yA ||
      EC_GROUP_get_curve(group, p.get(), a.get(), b.get(), ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, g, xG.get(), yG.get(), ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, pub, xA.get(), yA.get(), ctx.get()) != 1)
    return 0;
  // The field size sets the width of all six numbers below, 32 bytes on this curve.
  const int width = BN_num_bytes(p.get());
  // The longest id allowed, 8190 bytes, gives 65520 bits and still fits in two bytes. A 16-byte id
  // gives 128 bits, stored as 00 80.
  const u32 bits = static_cast<u32>(u8IdLen * 8);
  const u8 entl[2] = {static_cast<u8>(bits >> 8), static_cast<u8>(bits)};
  DigestContext* hash = nullptr;
  if (OvHashCreate(&hash, nullptr, OV_HASH_SM3) != OV_OK) return 0;
  bool ok = OvHashUpdate(hash, entl, 2) == OV_OK &&
            OvHashUpdate(hash, pbId, static_cast<u32>(u8IdLen)) == OV_OK;
  // The order is part of the definition of Z: curve coefficients, generator, then public key.
  // After a failure the remaining values are skipped, but the hash is still freed below.
  for (const BIGNUM* v : {a.get(), b.get(), xG.get(), yG.get(), xA.get(), yA.get()})
    ok = ok && HashPadded(hash, v, width);
  ok = ok && OvHashFinal(hash, pbOut) == OV_OK;
  OvHashFree(hash);
  return ok ? 1 : 0;
}

// The caller owns the returned point. A context is created here only when none is passed in, and
// it is released on return.
EC_POINT* Sm2ComputePublic(const EC_GROUP* pGroup, const BIGNUM* pD, BN_CTX* pCtx) {
  if (pGroup == nullptr || pD == nullptr) return nullptr;
  ovossl::BnCtx own(pCtx == nullptr ? BN_CTX_new() : nullptr);
  BN_CTX* ctx = pCtx != nullptr ? pCtx : own.get();
  ovossl::Point point(EC_POINT_new(pGroup));
  if (ctx == nullptr || point == nullptr ||
      EC_POINT_mul(pGroup, point.get(), pD, nullptr, nullptr, ctx) != 1)
    return nullptr;
  return point.release();
}

u32 TinySm2ComputeZ(const u8* pbId, u32 u4IdLen, const u8* pbXY, u8* pbOut) {
  if (pbXY == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  u32 rc = OV_OK;
  ovossl::Key key(ovossl::Sm2KeyFromPoint(pbXY, nullptr, &rc));
  if (key == nullptr) return rc;
  // Every failure inside Sm2ComputeZ, an overlong id included, becomes OV_E_FAILED.
  return Sm2ComputeZ(key.get(), pbId, u4IdLen, pbOut) == 1 ? OV_OK : OV_E_FAILED;
}

// Computes SM3(Z || message), the e that signing and verifying work on. With pbXY null it is SM3
// of the message alone, and the id is ignored.
u32 TinySm2HashMessage(const u8* pbXY, const u8* pbId, u32 u4IdLen, const void* pvMsg,
                       u32 u4Len, u8* pbOut) {
  if (pbOut == nullptr || (pvMsg == nullptr && u4Len != 0)) return OV_E_INVALID_PARAM;
  // Filled only when there is a public key, so the update below tests pbXY again before reading
  // it.
  u8 z[kSm2Bytes];
  if (pbXY != nullptr) {
    const u32 rc = TinySm2ComputeZ(pbId, u4IdLen, pbXY, z);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  DigestContext* hash = nullptr;
  u32 rc = OvHashCreate(&hash, nullptr, OV_HASH_SM3);
  if (rc == OV_OK && pbXY != nullptr) rc = OvHashUpdate(hash, z, sizeof(z));
  if (rc == OV_OK && u4Len != 0) rc = OvHashUpdate(hash, pvMsg, u4Len);
  if (rc == OV_OK) rc = OvHashFinal(hash, pbOut);
  // Reached after a failed update as well; the pointer is still null if creation left it so.
  if (hash != nullptr) OvHashFree(hash);
  return rc;
}
