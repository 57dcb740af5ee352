// Signatures over the elliptic-curve key object: ECDSA on raw r || s, and
// SM2 on curve 2. A digest is signed as its whole value, never truncated;
// one longer than the key bytes is refused.
#include <cstring>

#include "crypto/ossl_ptr.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Leading zero bytes do not change the value; one byte is kept.
void TrimDigest(const u8** digest, u32* len) {
  // 00 00 1F becomes 1F with length 1, and an all-zero digest ends as a single 00. Only the
  // caller's pointer and length move; the bytes stay as they are.
  while (*len > 1 && **digest == 0) {
    ++*digest;
    --*len;
  }
}

// libcrypto keeps only the order's leftmost bits of a digest. That cuts
// only a digest as long as the key bytes whose order bits are not a whole
// number of bytes (P-521, secp224k1); for those it is handed
// (e mod n) << (8 x key bytes - bits), which the cut turns back into
// e mod n. *digest then points into buf.
bool DigestForLibcrypto(const EC_KEY* key, const u8** digest, u32 len, u8* buf) {
  const int bits = TinyEccOrderBits(key);
  const u32 n = TinyEccOrderBytes(key);
  if (bits <= 0 || len > n) return false;
  // With fewer than n bytes there are at most 8 * (n - 1) bits, fewer than the order has, so
  // nothing is cut. On P-521 (n = 66) a 64-byte hash padded by CutDigest is trimmed back to 64
  // bytes and leaves here unchanged.
  if (len < n || bits % 8 == 0) return true;
  const BIGNUM* order = EC_GROUP_get0_order(EC_KEY_get0_group(key));
  ovossl::BnCtx ctx(BN_CTX_new());
  ovossl::Bn e(BN_bin2bn(*digest, static_cast<int>(len), nullptr));
  // The reduction has to come before the shift so that the result fits in n bytes. For P-521 the
  // shift is 528 - 521 = 7 bits, and a value below the order then takes at most 528 bits, exactly
  // 66 bytes.
  if (order == nullptr || ctx == nullptr || e == nullptr ||
      BN_nnmod(e.get(), e.get(), order, ctx.get()) != 1 ||
      BN_lshift(e.get(), e.get(), static_cast<int>(8 * n) - bits) != 1 ||
      BN_bn2binpad(e.get(), buf, static_cast<int>(n)) != static_cast<int>(n))
    return false;
  *digest = buf;
  return true;
}

// ECDSA over raw r || s, each half the key bytes. 1 or 0.
int EcdsaSign(const u8* digest, u32 len, u8* out, u32* outLen, EC_KEY* key) {
  u8 buf[OV_ECC_MAX_KEY_BYTES];
  if (!DigestForLibcrypto(key, &digest, len, buf)) return 0;
  const int half = static_cast<int>(TinyEccOrderBytes(key));
  ovossl::Sig sig(ECDSA_do_sign(digest, static_cast<int>(len), key));
  if (sig == nullptr) return 0;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  // r and s are padded to full width, so a short value gets leading zeros and s always starts at
  // out + half. *outLen is set only on success.
  if (BN_bn2binpad(r, out, half) != half || BN_bn2binpad(s, out + half, half) != half) return 0;
  *outLen = static_cast<u32>(2 * half);
  return 1;
}

// 1 valid, 0 invalid, -1 error.
int EcdsaVerify(const u8* digest, u32 len, const u8* sigBytes, int sigLen, EC_KEY* key) {
  if (sigLen <= 0 || sigLen % 2 != 0) return -1;
  const int half = sigLen / 2;
  ovossl::Sig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(sigBytes, half, nullptr);
  BIGNUM* s = BN_bin2bn(sigBytes + half, half, nullptr);
  // ECDSA_SIG_set0 hands r and s to sig only when it succeeds. On this failure path they still
  // belong to this function and are freed here; after it, sig frees them.
  if (sig == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return -1;
  }
  u8 buf[OV_ECC_MAX_KEY_BYTES];
  if (!DigestForLibcrypto(key, &digest, len, buf)) return -1;
  return ECDSA_do_verify(digest, static_cast<int>(len), sig.get(), key);
}

// Signs a digest of byteLen bytes with the key's d.
u32 SignDigest(EC_KEY* key, u32 curveId, u32 byteLen, const u8* digest, RawSignature* sig) {
  u32 len = byteLen;
  TrimDigest(&digest, &len);
  u32 sigLen = 0;
  const int ok = curveId == OV_CURVE_SM2 ? Sm2Sign(digest, len, sig, &sigLen, key)
                                         : EcdsaSign(digest, len, sig, &sigLen, key);
  return ok == 1 && sigLen == 2 * byteLen ? OV_OK : OV_E_FAILED;
}

u32 VerifyDigest(EC_KEY* key, u32 curveId, u32 byteLen, const u8* digest,
                 const RawSignature* sig) {
  u32 len = byteLen;
  TrimDigest(&digest, &len);
  const int sigLen = static_cast<int>(2 * byteLen);
  const int ok = curveId == OV_CURVE_SM2 ? Sm2Verify(digest, len, sig, sigLen, key)
                                         : EcdsaVerify(digest, len, sig, sigLen, key);
  // An invalid signature (0) and an internal error (-1) both become OV_E_BAD_SIGNATURE, so only an
  // explicit 1 counts as valid.
  return ok == 1 ? OV_OK : OV_E_BAD_SIGNATURE;
}

// e cut to the order's leftmost bits, left-padded to the key bytes.
void CutDigest(const u8* h, u32 size, u32 bits, u8* out) {
  const u32 n = (bits + 7) / 8;
  // A hash no longer than the order is kept whole: 64 bytes on a 521-bit order gives n = 66, so
  // two zero bytes go in front.
  if (8 * size <= bits) {
    std::memset(out, 0, n - size);
    std::memcpy(out + (n - size), h, size);
    return;
  }
  // Shifts the first n bytes right so that only the leftmost bits remain. A 32-byte hash on a
  // 225-bit order gives n = 29 and shift = 7: out[0] is the top bit of h[0], and out[1] joins the
  // low seven bits of h[0] to the top bit of h[1].
  const u32 shift = 8 * n - bits;
  for (u32 i = n; i-- > 0;) {
    const u32 lo = h[i] >> shift;
    const u32 hi = (shift != 0 && i > 0) ? (h[i - 1] << (8 - shift)) & 0xFF : 0;
    out[i] = static_cast<u8>(lo | hi);
  }
}

}  // namespace

// Produces the digest that the sign and verify calls take. Outside SM2 with SM3, pbPublic and
// bUseZ have no effect and pbOut receives byteLen bytes, so it must be at least that large.
u32 TinyEccHashForSign(EccKey* pKey, const RawPoint* pbPublic, u8 bUseZ, u32 u4HashId,
                       const void* pvMsg, u32 u4Len, u8* pbOut) {
  if (pvMsg == nullptr || pKey == nullptr || u4Len == 0 || pbOut == nullptr)
    return OV_E_INVALID_PARAM;
  if (u4HashId == OV_HASH_SM3 && pKey->curveId == OV_CURVE_SM2) {
    u8 own[2 * OV_ECC_MAX_KEY_BYTES];
    const u8* point = nullptr;
    if (bUseZ != 0) {
      // The caller's point wins; without one the object's own public key is used, and if it has
      // none the call fails. With bUseZ 0, point stays null and no public key is needed.
      point = pbPublic;
      if (point == nullptr) {
        const EC_POINT* pub = EC_KEY_get0_public_key(pKey->key);
        if (pub == nullptr || TinyEccPointToBytes(pKey, pub, own) != OV_OK)
          return OV_E_INVALID_PARAM;
        point = own;
      }
    }
    const u32 rc = TinySm2HashMessage(point, nullptr, 0, pvMsg, u4Len, pbOut);
    if (rc != OV_OK) OV_LOG_RESULT(rc);
    return rc;
  }
  u32 size = 0;
  u32 rc = OvHashGetSizesById(u4HashId, nullptr, nullptr, &size);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  u8 h[OV_HASH_MAX_DIGEST];
  // OvHashDigest must report exactly the size looked up before; anything else is treated as a
  // failure, so a partly filled h is never used.
  if (size == 0 || size > sizeof(h) || OvHashDigest(u4HashId, pvMsg, u4Len, h) != size)
    return OV_E_INVALID_PARAM;
  CutDigest(h, size, pKey->bitLen, pbOut);
  return OV_OK;
}

// pbDigest must hold byteLen bytes and pbSig room for 2 * byteLen. The object must already have
// its private key.
u32 TinyEccSign(EccKey* pKey, const u8* pbDigest, RawSignature* pbSig) {
  if (pKey == nullptr || pbDigest == nullptr || pbSig == nullptr) return OV_E_INVALID_PARAM;
  return SignDigest(pKey->key, pKey->curveId, pKey->byteLen, pbDigest, pbSig);
}

// Works on a temporary key made from the curve id, so no key object is needed and d is dropped
// from use when the call ends. pbD is read as exactly the order's byte length.
u32 TinyEccSignWithPrivate(u32 u4CurveId, const u8* pbD, const u8* pbDigest, RawSignature* pbSig) {
  if (pbD == nullptr || pbDigest == nullptr || pbSig == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Key key(TinyEccNewKeyForCurve(u4CurveId));
  if (key == nullptr) return OV_E_INVALID_PARAM;
  const u32 n = TinyEccOrderBytes(key.get());
  ovossl::Bn d(BN_bin2bn(pbD, static_cast<int>(n), nullptr));
  if (d != nullptr) BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  // libcrypto would sign with d = 0 mod n; no public key matches that.
  if (d == nullptr || ovossl::ScalarIsZeroModOrder(EC_KEY_get0_group(key.get()), d.get(), nullptr) ||
      EC_KEY_set_private_key(key.get(), d.get()) != 1)
    return OV_E_INVALID_PARAM;
  return SignDigest(key.get(), u4CurveId, n, pbDigest, pbSig);
}

u32 TinyEccSignMessage(EccKey* pKey, u32 u4HashId, const void* pvMsg, u32 u4Len,
                       RawSignature* pbSig) {
  if (pKey == nullptr || pvMsg == nullptr || u4Len == 0 || pbSig == nullptr)
    return OV_E_INVALID_PARAM;
  u8 digest[OV_ECC_MAX_KEY_BYTES] = {};
  // The null point with bUseZ 1 makes SM2 with SM3 take the object's own public key, so the
  // private key alone is not enough there.
  u32 rc = TinyEccHashForSign(pKey, nullptr, 1, u4HashId, pvMsg, u4Len, digest);
  if (rc == OV_OK) rc = TinyEccSign(pKey, digest, pbSig);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 TinyEccVerify(EccKey* pKey, const RawPoint* pbPublic, const u8* pbDigest,
                  const RawSignature* pbSig) {
  if (pKey == nullptr || pbPublic == nullptr || pbDigest == nullptr || pbSig == nullptr)
    return OV_E_INVALID_PARAM;
  // The caller's point goes into a fresh key that shares only the curve, so verifying never
  // replaces the key pair held in pKey.
  ovossl::Key key(EC_KEY_new());
  const u32 n = pKey->byteLen;
  if (key == nullptr || pKey->group == nullptr || n == 0) return OV_E_INVALID_PARAM;
  const u32 field = ovossl::FieldBytes(pKey->group);
  if (field == 0 || n < field) return OV_E_INVALID_PARAM;
  // The bytes in front of the field's width must be zero, or the key would
  // be another point than the bytes say.
  for (u32 i = 0; i < n - field; ++i)
    if (pbPublic[i] != 0 || pbPublic[n + i] != 0) return OV_E_INVALID_PARAM;
  u8 oct[1 + 2 * OV_ECC_MAX_KEY_BYTES];
  oct[0] = POINT_CONVERSION_UNCOMPRESSED;
  std::memcpy(oct + 1, pbPublic + (n - field), field);
  std::memcpy(oct + 1 + field, pbPublic + n + (n - field), field);
  // The group must be set before EC_KEY_oct2key, which needs it to decode the point and refuses
  // one that is off the curve.
  if (EC_KEY_set_group(key.get(), pKey->group) != 1 ||
      EC_KEY_oct2key(key.get(), oct, 2 * field + 1, pKey->ctx) != 1)
    return OV_E_INVALID_PARAM;
  return VerifyDigest(key.get(), pKey->curveId, n, pbDigest, pbSig);
}

u32 TinyEccVerifyWithKey(EccKey* pKey, const u8* pbDigest, const RawSignature* pbSig) {
  if (pKey == nullptr || pbDigest == nullptr || pbSig == nullptr) return OV_E_INVALID_PARAM;
  // Without a public key nothing can be verified, and that is reported as a bad signature, not as
  // a bad parameter.
  if (EC_KEY_get0_public_key(pKey->key) == nullptr) return OV_E_BAD_SIGNATURE;
  return VerifyDigest(pKey->key, pKey->curveId, pKey->byteLen, pbDigest, pbSig);
}

u32 OvEccHashForSign(u32 u4CurveId, u32 u4HashId, const u8* pbX, const u8* pbY,
                     const void* pvMsg, u32 u4Len, u8* pbOut) {
  if (u4Len == 0 || pvMsg == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  EccKey* obj = TinyEccCreate(u4CurveId);
  if (obj == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    return OV_E_NO_MEMORY;
  }
  u32 rc;
  // Both halves are needed, each as long as the key bytes. If either is null the digest is made
  // without a point; the fresh object has no public key to fall back on.
  if (pbX != nullptr && pbY != nullptr) {
    u8 point[2 * OV_ECC_MAX_KEY_BYTES];
    TinyEccJoinHalves(pbX, pbY, obj->byteLen, point);
    rc = TinyEccHashForSign(obj, point, 1, u4HashId, pvMsg, u4Len, pbOut);
  } else {
    rc = TinyEccHashForSign(obj, nullptr, 0, u4HashId, pvMsg, u4Len, pbOut);
  }
  TinyEccFree(&obj);
  return rc;
}

u32 OvEccSignHash(EccKey* pKey, const u8* pbD, const u8* pbDigest, RawSignature* pbSig) {
  if (pbD == nullptr || pbDigest == nullptr || pbSig == nullptr) return OV_E_INVALID_PARAM;
  // d replaces the private key in the object and stays there after the call. The public key is
  // left alone, since signing a ready digest does not read it here.
  const u32 rc = TinyEccSetPrivateKey(pKey, pbD, 0);
  if (rc != OV_OK) return rc;
  return TinyEccSign(pKey, pbDigest, pbSig);
}

u32 OvEccSignMessage(EccKey* pKey, const u8* pbD, u32 u4HashId, const void* pvMsg, u32 u4Len,
                     RawSignature* pbSig) {
  if (pKey == nullptr || pbD == nullptr || pvMsg == nullptr || pbSig == nullptr || u4Len == 0)
    return OV_E_INVALID_PARAM;
  // On curve 2 the digest's Z comes from the object's point: set d's own.
  const u32 rc = TinyEccSetPrivateKey(pKey, pbD, pKey->curveId == OV_CURVE_SM2 ? 1 : 0);
  if (rc != OV_OK) return rc;
  return TinyEccSignMessage(pKey, u4HashId, pvMsg, u4Len, pbSig);
}

u32 OvEccVerifyHash(EccKey* pKey, const RawPoint* pbPublic, const u8* pbDigest,
                    const RawSignature* pbSig) {
  if (pKey == nullptr || pbPublic == nullptr || pbDigest == nullptr || pbSig == nullptr)
    return OV_E_INVALID_PARAM;
  return TinyEccVerify(pKey, pbPublic, pbDigest, pbSig);
}

u32 OvEccVerifyMessage(EccKey* pKey, const RawPoint* pbPublic, u32 u4HashId, const void* pvMsg,
                       u32 u4Len, const RawSignature* pbSig) {
  if (pvMsg == nullptr || pbPublic == nullptr || pbSig == nullptr || u4Len == 0)
    return OV_E_INVALID_PARAM;
  u8 digest[OV_ECC_MAX_KEY_BYTES] = {};
  // The signer's point has to go into the hash as well as into the check: on curve 2 with SM3 the
  // digest depends on it. A null pKey is caught inside this call.
  u32 rc = TinyEccHashForSign(pKey, pbPublic, 1, u4HashId, pvMsg, u4Len, digest);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = TinyEccVerify(pKey, pbPublic, digest, pbSig);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}
