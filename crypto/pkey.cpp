// Public-key operations by container type: RSA over the key record, SM2
// through its front end, EC through a key object made for the one call.
#include "ovcommon/crypto/pkey.h"

#include <cstring>

#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/rsa.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/padding.h"

namespace {

enum class Kind { kRsa, kSm2, kEcc, kUnknown };

Kind KindOf(u32 type) {
  if (type == OV_KEY_RSA) return Kind::kRsa;
  if (type == OV_KEY_SM2) return Kind::kSm2;
  if ((type & 0x100) != 0) return Kind::kEcc;
  return Kind::kUnknown;
}

constexpr u32 kSm2SigBytes = 64;
constexpr u32 kMd5Sha1Bytes = 36;
constexpr u32 kRsaWork = 1024;
constexpr u32 kMaxPrefix = 32;

// The modulus length indexes the record's 512-byte fields and sizes the
// local blocks: anything outside 1..512 is refused before it is used.
bool RsaLengthOk(const KeyContainer* kc) {
  return kc->u4Length != 0 && kc->u4Length <= OV_RSA_MAX_MOD_BYTES;
}

u32 Refuse(const char* func, const char* cond, u32 rc) {
  OV_LOG_FAILED(func, cond);
  return rc;
}

u32 Callee(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// The size step every signer shares: report, or refuse a short output.
bool NeedsOnlySize(u32 size, const u8* out, u32* outLen, u32* rc) {
  if (out == nullptr) {
    *outLen = size;
    *rc = OV_OK;
    return true;
  }
  if (outLen != nullptr && *outLen < size) {
    *outLen = size;
    *rc = OV_E_BUFFER_TOO_SMALL;
    return true;
  }
  return false;
}

// An EC key object for the one call; freed and wiped on every path.
class EccObject {
 public:
  explicit EccObject(u32 curve) : key_(TinyEccCreate(curve)) {}
  ~EccObject() { TinyEccFree(&key_); }
  EccObject(const EccObject&) = delete;
  EccObject& operator=(const EccObject&) = delete;
  EccKey* get() const { return key_; }
  u32 bytes() const { return TinyEccGetKeyBytes(key_); }

 private:
  EccKey* key_;
};

// x || y of the container's EC point, n bytes each.
void EccPublic(const KeyContainer* kc, u32 n, u8* xy) {
  TinyEccJoinHalves(kc->ecc.abX, kc->ecc.abY, static_cast<u16>(n), xy);
}

u32 RsaSignRaw(const KeyContainer* kc, const u8* in, u8* out, u32* outLen) {
  if (!RsaLengthOk(kc)) return Refuse("OvPkeySignRaw", "bad modulus length", OV_E_INVALID_PARAM);
  const u32 size = kc->u4Length;
  u32 rc = OV_OK;
  if (NeedsOnlySize(size, out, outLen, &rc)) return rc;
  rc = Callee(TinyRsaPrivateEncryptRecord(size, &kc->rsa, in, out));
  if (rc == OV_OK && outLen != nullptr) *outLen = size;
  return rc;
}

u32 Sm2SignRaw(const KeyContainer* kc, const u8* in, u8* out, u32* outLen) {
  if (kc->u4Length != OV_SM2_FIELD_BYTES)
    return Refuse("OvPkeySignRaw", "SM2 length is not 32", OV_E_INVALID_PARAM);
  u32 rc = OV_OK;
  if (NeedsOnlySize(kSm2SigBytes, out, outLen, &rc)) return rc;
  rc = Callee(OvSm2SignHash(kc->sm2.abD, in, out, out + OV_SM2_FIELD_BYTES));
  if (rc == OV_OK && outLen != nullptr) *outLen = kSm2SigBytes;
  return rc;
}

u32 EccSignRaw(const KeyContainer* kc, const u8* in, u8* out, u32* outLen) {
  EccObject obj(kc->u4Type);
  if (obj.get() == nullptr) return Refuse("OvPkeySignRaw", "no key object", OV_E_NO_MEMORY);
  u32 rc = Callee(TinyEccSetPrivateKey(obj.get(), kc->ecc.abD, 0));
  if (rc != OV_OK) return rc;
  if (kc->u4Length != obj.bytes())
    return Refuse("OvPkeySignRaw", "length is not the curve's", OV_E_INVALID_PARAM);
  const u32 size = 2 * obj.bytes();
  if (NeedsOnlySize(size, out, outLen, &rc)) return rc;
  rc = Callee(TinyEccSign(obj.get(), in, out));
  if (rc == OV_OK && outLen != nullptr) *outLen = size;
  return rc;
}

u32 RsaCrypt(const KeyContainer* kc, bool encrypt, const u8* in, u32 inLen, u8* out, u32* outLen) {
  const char* func = encrypt ? "OvPkeyEncrypt" : "OvPkeyDecrypt";
  if (!RsaLengthOk(kc)) return Refuse(func, "bad modulus length", OV_E_INVALID_PARAM);
  const u32 size = kc->u4Length;
  if (inLen != size) return Refuse(func, "input is not the modulus length", OV_E_INVALID_PARAM);
  u32 rc = OV_OK;
  if (NeedsOnlySize(size, out, outLen, &rc)) return rc;
  if (encrypt) {
    // The record's readers take e lengths below 5 only.
    if (kc->rsa.u4ELen >= 5) return Refuse(func, "bad e length", OV_E_INVALID_PARAM);
    rc = OvRsaPublic(size, kc->rsa.abN, kc->rsa.abE, kc->rsa.u4ELen, in, out);
  } else {
    rc = TinyRsaPrivateDecryptRecord(size, &kc->rsa, in, out);
  }
  if (Callee(rc) == OV_OK) *outLen = size;
  return rc;
}

u32 Crypt(const KeyContainer* kc, bool encrypt, const u8* in, u32 inLen, u8* out, u32* outLen) {
  const char* func = encrypt ? "OvPkeyEncrypt" : "OvPkeyDecrypt";
  if (in == nullptr || kc == nullptr || outLen == nullptr)
    return Refuse(func, "invalid parameters", OV_E_INVALID_PARAM);
  switch (KindOf(kc->u4Type)) {
    case Kind::kRsa:
      return RsaCrypt(kc, encrypt, in, inLen, out, outLen);
    case Kind::kSm2:
      if (kc->u4Length != OV_SM2_FIELD_BYTES)
        return Refuse(func, "SM2 length is not 32", OV_E_INVALID_PARAM);
      return Callee(encrypt ? OvSm2Encrypt(kc->sm2.abX, kc->sm2.abY, in, inLen, out, outLen)
                            : OvSm2Decrypt(kc->sm2.abD, in, inLen, out, outLen));
    default:
      return Refuse(func, "key type", OV_E_NOT_SUPPORTED);
  }
}

// DigestInfo || digest of hashId into out (at most 96 bytes); the digest is
// as long as the prefix's last byte says.
u32 WithDigestInfo(const char* func, u32 hashId, const u8* digest, u8* out, u32* outLen) {
  const u32 prefixLen = OvHashGetDigestInfo(hashId, nullptr);
  if (prefixLen == 0 || prefixLen > kMaxPrefix)
    return Refuse(func, "no DigestInfo for the digest", OV_E_INVALID_PARAM);
  OvHashGetDigestInfo(hashId, out);
  const u32 digestLen = out[prefixLen - 1];
  if (digestLen > OV_HASH_MAX_DIGEST) return Refuse(func, "digest length", OV_E_INVALID_PARAM);
  std::memcpy(out + prefixLen, digest, digestLen);
  *outLen = prefixLen + digestLen;
  return OV_OK;
}

u32 RsaVerifyHash(const KeyContainer* kc, u32 hashId, const u8* digest, const u8* sig, u32 sigLen) {
  if (!RsaLengthOk(kc)) return Refuse("OvPkeyVerifyHash", "bad modulus length", OV_E_INVALID_PARAM);
  const u32 modLen = kc->u4Length;
  u8 block[kRsaWork] = {};
  u32 blockLen = sizeof(block);
  u32 rc = OvPkeyEncrypt(kc, sig, sigLen, block, &blockLen);
  if (rc != OV_OK) return Callee(rc);
  u32 contentLen = modLen;
  rc = OvPaddingRemove(block, modLen, OV_PAD_PKCS1_T1, modLen, block, &contentLen);
  if (rc != OV_OK) return Callee(rc);

  u8 expected[OV_HASH_MAX_DIGEST + kMaxPrefix] = {};
  u32 expectedLen = 0;
  if (hashId == OV_HASH_MD5_SHA1) {
    std::memcpy(expected, digest, kMd5Sha1Bytes);
    expectedLen = kMd5Sha1Bytes;
  } else {
    rc = WithDigestInfo("OvPkeyVerifyHash", hashId, digest, expected, &expectedLen);
    if (rc != OV_OK) return rc;
  }
  if (contentLen != expectedLen || std::memcmp(block, expected, expectedLen) != 0)
    return OV_E_BAD_SIGNATURE;
  return OV_OK;
}

u32 EccVerifyHash(const KeyContainer* kc, const u8* digest, const u8* sig, u32 sigLen) {
  EccObject obj(kc->u4Type);
  if (obj.get() == nullptr) return Refuse("OvPkeyVerifyHash", "no key object", OV_E_NO_MEMORY);
  const u32 n = obj.bytes();
  if (sigLen != 2 * n || kc->u4Length != n)
    return Refuse("OvPkeyVerifyHash", "signature or key length", OV_E_INVALID_PARAM);
  u8 xy[2 * OV_ECC_MAX_KEY_BYTES];
  EccPublic(kc, n, xy);
  return Callee(TinyEccVerify(obj.get(), xy, digest, sig));
}

u32 EccSignMessage(const KeyContainer* kc, u32 hashId, const void* msg, u32 len, u8* out,
                   u32* outLen) {
  EccObject obj(kc->u4Type);
  if (obj.get() == nullptr) return Refuse("OvPkeySignMessage", "no key object", OV_E_NO_MEMORY);
  if (kc->u4Length != obj.bytes())
    return Refuse("OvPkeySignMessage", "length is not the curve's", OV_E_INVALID_PARAM);
  const u32 size = 2 * obj.bytes();
  u32 rc = OV_OK;
  if (NeedsOnlySize(size, out, outLen, &rc)) return rc;
  rc = Callee(OvEccSignMessage(obj.get(), kc->ecc.abD, hashId, msg, len, out));
  if (rc == OV_OK) *outLen = size;
  return rc;
}

u32 EccVerifyMessage(const KeyContainer* kc, u32 hashId, const void* msg, u32 len, const u8* sig,
                     u32 sigLen) {
  EccKey* key = nullptr;
  u32 rc = OvEccCreate(kc->u4Type, &key);
  if (rc != OV_OK) return Callee(rc);
  const u32 n = TinyEccGetKeyBytes(key);
  if (sigLen != 2 * n || kc->u4Length != n) {
    rc = Refuse("OvPkeyVerifyMessage", "signature or key length", OV_E_INVALID_PARAM);
  } else {
    u8 xy[2 * OV_ECC_MAX_KEY_BYTES];
    EccPublic(kc, n, xy);
    rc = Callee(OvEccVerifyMessage(key, xy, hashId, msg, len, sig));
  }
  OvEccFree(&key);
  return rc;
}

// The message digest that OvPkeyVerifyHash compares, with its length; 0
// when no digest of the id's size came out.
u32 MessageDigest(const KeyContainer* kc, u32 useZ, u32 hashId, const void* msg, u32 len, u8* out) {
  if (hashId == OV_HASH_SM3) {
    const u8* m = static_cast<const u8*>(msg);
    const u32 n = kc->u4Type == OV_KEY_SM2 ? OvSm2HashMessage(static_cast<i32>(useZ != 0), kc, m, len, out)
                                           : HashDigest(OV_HASH_SM3, m, len, out);
    return n == 32 ? n : 0;
  }
  if (hashId == OV_HASH_MD5_SHA1) {
    const u32 a = HashDigest(OV_HASH_MD5, msg, len, out);
    const u32 b = a == 16 ? HashDigest(OV_HASH_SHA1, msg, len, out + 16) : 0;
    return b == 20 ? kMd5Sha1Bytes : 0;
  }
  u32 size = 0;
  if (OvHashGetSizesById(hashId, nullptr, nullptr, &size) != OV_OK || size == 0) return 0;
  const u32 n = HashDigest(hashId, msg, len, out);
  return n == size ? n : 0;
}

}  // namespace

u32 OvPkeyGenerate(KeyContainer* pKey) {
  if (pKey == nullptr) return Refuse("OvPkeyGenerate", "NULL == pKey", OV_E_INVALID_PARAM);
  switch (KindOf(pKey->u4Type)) {
    case Kind::kRsa: {
      const u32 len = pKey->u4Length;
      if (len != 128 && len != 256 && len != 512)
        return Refuse("OvPkeyGenerate", "RSA length", OV_E_INVALID_PARAM);
      RsaKeyRecord& r = pKey->rsa;
      r.u4ELen = 4;
      return Callee(OvRsaGenerateKey(8 * len, r.abN, r.abE, r.abD, r.abP, r.abQ, r.abDmp1,
                                     r.abDmq1, r.abIqmp));
    }
    case Kind::kSm2:
      return Callee(OvSm2GenerateKey(pKey->sm2.abD, pKey->sm2.abX, pKey->sm2.abY));
    case Kind::kEcc: {
      EccObject obj(pKey->u4Type);
      if (obj.get() == nullptr) return Refuse("OvPkeyGenerate", "no key object", OV_E_NO_MEMORY);
      const u32 n = obj.bytes();
      pKey->u4Length = n;
      u8 xy[2 * OV_ECC_MAX_KEY_BYTES];
      const u32 rc = Callee(TinyEccGenerateKey(obj.get(), pKey->ecc.abD, xy));
      if (rc == OV_OK) TinyEccSplitHalves(xy, static_cast<u16>(n), pKey->ecc.abX, pKey->ecc.abY);
      return rc;
    }
    default:
      return Refuse("OvPkeyGenerate", "key type", OV_E_NOT_SUPPORTED);
  }
}

u32 OvPkeySignRaw(const KeyContainer* pKey, const u8* pbIn, u8* pbOut, u32* pu4OutLen) {
  if (pbIn == nullptr || pKey == nullptr || (pbOut == nullptr && pu4OutLen == nullptr))
    return Refuse("OvPkeySignRaw", "invalid parameters", OV_E_INVALID_PARAM);
  switch (KindOf(pKey->u4Type)) {
    case Kind::kRsa:
      return RsaSignRaw(pKey, pbIn, pbOut, pu4OutLen);
    case Kind::kSm2:
      return Sm2SignRaw(pKey, pbIn, pbOut, pu4OutLen);
    case Kind::kEcc:
      return EccSignRaw(pKey, pbIn, pbOut, pu4OutLen);
    default:
      return Refuse("OvPkeySignRaw", "key type", OV_E_NOT_SUPPORTED);
  }
}

u32 OvPkeyEncrypt(const KeyContainer* pKey, const u8* pbIn, u32 u4InLen, u8* pbOut, u32* pu4OutLen) {
  return Crypt(pKey, true, pbIn, u4InLen, pbOut, pu4OutLen);
}

u32 OvPkeyDecrypt(const KeyContainer* pKey, const u8* pbIn, u32 u4InLen, u8* pbOut, u32* pu4OutLen) {
  return Crypt(pKey, false, pbIn, u4InLen, pbOut, pu4OutLen);
}

u32 OvPkeyVerifyHash(const KeyContainer* pKey, u32 u4HashId, const u8* pbDigest, const u8* pbSig,
                     u32 u4SigLen) {
  if (pbDigest == nullptr || pKey == nullptr || u4SigLen == 0 || pbSig == nullptr)
    return Refuse("OvPkeyVerifyHash", "invalid parameters", OV_E_INVALID_PARAM);
  switch (KindOf(pKey->u4Type)) {
    case Kind::kRsa:
      return RsaVerifyHash(pKey, u4HashId, pbDigest, pbSig, u4SigLen);
    case Kind::kSm2:
      if (u4SigLen != kSm2SigBytes || u4HashId != OV_HASH_SM3)
        return Refuse("OvPkeyVerifyHash", "SM2 signature length or digest", OV_E_INVALID_PARAM);
      return OvSm2VerifyHash(pKey->sm2.abX, pKey->sm2.abY, pbDigest, pbSig,
                             pbSig + OV_SM2_FIELD_BYTES);
    case Kind::kEcc:
      return EccVerifyHash(pKey, pbDigest, pbSig, u4SigLen);
    default:
      return Refuse("OvPkeyVerifyHash", "key type", OV_E_NOT_SUPPORTED);
  }
}

u32 OvPkeySignMessage(const KeyContainer* pKey, u32 u4HashId, const void* pvMsg, u32 u4Len,
                      u8* pbOut, u32* pu4OutLen) {
  if (pu4OutLen == nullptr || pKey == nullptr)
    return Refuse("OvPkeySignMessage", "invalid parameters", OV_E_INVALID_PARAM);
  switch (KindOf(pKey->u4Type)) {
    case Kind::kRsa: {
      if (!RsaLengthOk(pKey))
        return Refuse("OvPkeySignMessage", "bad modulus length", OV_E_INVALID_PARAM);
      u8 block[OV_RSA_MAX_MOD_BYTES];
      const u32 rc = OvRsaEncodePkcs1(pKey->u4Length, u4HashId, pvMsg, u4Len, block, nullptr);
      if (rc != OV_OK) return Callee(rc);
      return OvPkeySignRaw(pKey, block, pbOut, pu4OutLen);
    }
    case Kind::kSm2: {
      if (u4HashId != OV_HASH_SM3)
        return Refuse("OvPkeySignMessage", "SM2 takes SM3", OV_E_INVALID_PARAM);
      u8 e[32];
      if (OvSm2HashMessage(1, pKey, static_cast<const u8*>(pvMsg), u4Len, e) != sizeof(e))
        return Refuse("OvPkeySignMessage", "SM2 digest", OV_E_INVALID_PARAM);
      return OvPkeySignRaw(pKey, e, pbOut, pu4OutLen);
    }
    case Kind::kEcc:
      return EccSignMessage(pKey, u4HashId, pvMsg, u4Len, pbOut, pu4OutLen);
    default:
      return Refuse("OvPkeySignMessage", "key type", OV_E_NOT_SUPPORTED);
  }
}

u32 OvPkeyVerifyMessage(const KeyContainer* pKey, u32 u4UseZ, u32 u4HashId, const void* pvMsg,
                        u32 u4Len, const u8* pbSig, u32 u4SigLen) {
  if (pvMsg == nullptr || pKey == nullptr || u4Len == 0)
    return Refuse("OvPkeyVerifyMessage", "invalid parameters", OV_E_INVALID_PARAM);
  const Kind kind = KindOf(pKey->u4Type);
  if (kind == Kind::kUnknown) return Refuse("OvPkeyVerifyMessage", "key type", OV_E_NOT_SUPPORTED);
  if (kind == Kind::kEcc) return EccVerifyMessage(pKey, u4HashId, pvMsg, u4Len, pbSig, u4SigLen);
  // A digest that did not come out would leave the check to the buffer's
  // old bytes: refuse it.
  u8 digest[OV_HASH_MAX_DIGEST] = {};
  if (MessageDigest(pKey, u4UseZ, u4HashId, pvMsg, u4Len, digest) == 0)
    return Refuse("OvPkeyVerifyMessage", "no digest of the message", OV_E_INVALID_PARAM);
  return Callee(OvPkeyVerifyHash(pKey, u4HashId, digest, pbSig, u4SigLen));
}

u32 OvRsaSignDigest(const KeyContainer* pKey, u32 u4HashId, const u8* pbDigest, u8* pbOut,
                    u32* pu4OutLen) {
  if (pbDigest == nullptr || pKey == nullptr || pbOut == nullptr)
    return Refuse("OvRsaSignDigest", "invalid parameters", OV_E_INVALID_PARAM);
  // Another type's signature is not modulus-length bytes.
  if (pKey->u4Type != OV_KEY_RSA) return Refuse("OvRsaSignDigest", "key type", OV_E_NOT_SUPPORTED);
  if (!RsaLengthOk(pKey)) return Refuse("OvRsaSignDigest", "bad modulus length", OV_E_INVALID_PARAM);
  const u32 modLen = pKey->u4Length;
  u8 block[OV_RSA_MAX_MOD_BYTES] = {};
  u32 contentLen = 0;
  u32 rc = WithDigestInfo("OvRsaSignDigest", u4HashId, pbDigest, block, &contentLen);
  if (rc != OV_OK) return rc;
  rc = OvPaddingAdd(block, contentLen, OV_PAD_PKCS1_T1, modLen, block, nullptr);
  if (rc != OV_OK) return Callee(rc);
  u8 sig[kRsaWork];
  u32 sigLen = sizeof(sig);
  rc = OvPkeySignRaw(pKey, block, sig, &sigLen);
  if (rc != OV_OK) return Callee(rc);
  std::memcpy(pbOut, sig, modLen);
  if (pu4OutLen != nullptr) *pu4OutLen = modLen;
  return OV_OK;
}
