// RSA signature encodings: EMSA-PKCS1-v1_5 with the DigestInfo prefixes,
// the raw type-1 verifier, MGF1 and EMSA-PSS (RFC 8017).
#include <cstring>

#include "ovcommon/crypto/bignum.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/rsa.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/padding.h"
#include "ovcommon/runtime/random.h"
#include "ovcommon/runtime/result.h"

namespace {

// Builds and checks the byte blocks that RSA signatures are computed over; the one RSA operation
// run here is the public one in OvRsaVerifyRaw. The PKCS#1 encoder lays out prefix and digest and
// pads them to the modulus size, while the raw verifier undoes the padding and compares what is
// left. Both PSS directions share a sequence: PssBegin checks arguments, Hasher.Open gives the
// digest length, ShapeOf and ResolveSalt fix the layout, then PssHash and OvMgf1 fill or check it.
// ResolveSalt reads emLen and hLen, so it must run after ShapeOf and Open.
bool ValidModLen(u32 m) { return m == 128 || m == 256 || m == 512; }

constexpr u32 kMaxPrefix = 32;

// Every identifier that may have a DigestInfo prefix.
constexpr u32 kPrefixIds[] = {
    OV_HASH_MD5,      OV_HASH_SHA1,     OV_HASH_SHA256,   OV_HASH_SHA384,     OV_HASH_SHA512,
    OV_HASH_SM3,      OV_HASH_SHA3_224, OV_HASH_SHA3_256, OV_HASH_SHA3_384,   OV_HASH_SHA3_512,
    OV_HASH_SHA256_SM3,
};

// The content of a type-1 block matches when it is the expected data, or a
// DigestInfo prefix announcing exactly the expected length followed by it.
// Nothing else may stand in the block: a free region would let a small
// public exponent forge signatures.
bool ContentMatches(const u8* content, u32 contentLen, const u8* expected, u32 expectedLen) {
  // Keeps the unsigned subtraction below from wrapping; the expected data is compared against the
  // tail of the content, so whatever precedes it must be a complete prefix.
  if (contentLen < expectedLen) return false;
  if (std::memcmp(content + (contentLen - expectedLen), expected, expectedLen) != 0) return false;
  const u32 prefixLen = contentLen - expectedLen;
  if (prefixLen == 0) return true;
  for (u32 id : kPrefixIds) {
    u8 prefix[kMaxPrefix];
    const u32 len = OvHashGetDigestInfo(id, nullptr);
    // Several digests share a prefix length (SHA-256, SHA-384 and SHA-512 all use 19 bytes), so a
    // mismatch moves on to the next id instead of ending the search.
    if (len != prefixLen || len > sizeof prefix) continue;
    OvHashGetDigestInfo(id, prefix);
    // The last prefix byte is the OCTET STRING length. For SHA-256, 51 content bytes less 32
    // expected leave a 19-byte prefix, which must end in 32.
    if (prefix[len - 1] == expectedLen && std::memcmp(content, prefix, len) == 0) return true;
  }
  return false;
}

// A digest context with its digest length; freed with the object.
struct Hasher {
  DigestContext* ctx = nullptr;
  u32 hLen = 0;
  ~Hasher() {
    if (ctx != nullptr) HashFree(ctx);
  }
  // Leaves hLen between 1 and OV_HASH_MAX_DIGEST on success, which the fixed digest buffers and
  // the MGF1 loop rely on. If a later step fails, ctx stays set and the destructor releases it.
  u32 Open(u32 id) {
    u32 rc = HashCreate(&ctx, nullptr, id);
    if (rc == OV_OK) rc = HashGetParams(ctx, nullptr, nullptr, &hLen);
    // A digest without a length (a caller-supplied value) cannot mask.
    if (rc == OV_OK && (hLen == 0 || hLen > OV_HASH_MAX_DIGEST)) rc = OV_E_INVALID_PARAM;
    if (rc != OV_OK) OV_LOG_RESULT(rc);
    return rc;
  }
};

// The shape of one PSS encoding: where EM starts, its length and the salt.
struct PssShape {
  u32 offset;  // 1 when the modulus bits are 8k + 1: EM[0] is then 0
  u32 emLen;
  u32 msBits;  // (modBits - 1) mod 8
  u32 saltLen;
};

// Checks the arguments common to both directions and works out emLen.
u32 PssBegin(const u8* pbN, u32 modLen, u32 mgfId, i32 saltLen, const void* msg, u32 msgLen,
             const void* em, BIGNUM** pN) {
  *pN = BigNumFromBytes(pbN, modLen, nullptr);
  if (*pN == nullptr || !ValidModLen(modLen) || msg == nullptr || msgLen == 0 || em == nullptr ||
      saltLen < OV_PSS_SALT_MAX || mgfId != OV_MGF1)
    return OV_E_INVALID_PARAM;
  return OV_OK;
}

// The salt length resolved for emLen and hLen; OV_E_INVALID_PARAM when the
// encoding does not fit. Done in 64 bits so that no length wraps.
u32 ResolveSalt(i32 saltLen, PssShape* shape, u32 hLen) {
  i64 s = saltLen;
  if (saltLen == OV_PSS_SALT_DIGEST) s = hLen;
  // The largest salt leaves room for the hash, the 0x01 separator and the 0xBC trailer: emLen 256
  // with a 32-byte hash gives 222.
  if (saltLen == OV_PSS_SALT_MAX) s = static_cast<i64>(shape->emLen) - hLen - 2;
  // A negative s is either an unrecognised negative request or a maximum that came out below zero
  // because the hash alone does not fit.
  if (s < 0 || static_cast<i64>(shape->emLen) < static_cast<i64>(hLen) + s + 2)
    return OV_E_INVALID_PARAM;
  shape->saltLen = static_cast<u32>(s);
  return OV_OK;
}

// Derives the layout from the true bit length of n, not from modLen alone. A 2048-bit modulus
// gives msBits 7, offset 0 and emLen 256; a 2041-bit one in 256 bytes gives msBits 0, offset 1 and
// emLen 255.
u32 ShapeOf(const BIGNUM* n, u32 modLen, PssShape* shape) {
  const i32 modBits = BigNumBits(n);
  if (modBits <= 1) return OV_E_INVALID_PARAM;
  shape->msBits = static_cast<u32>(modBits - 1) % 8;
  shape->offset = shape->msBits == 0 ? 1 : 0;
  shape->emLen = modLen - shape->offset;
  return OV_OK;
}

// H = Hash(00 x 8 || mHash || salt) on the opened context.
u32 PssHash(Hasher* h, u32 id, const void* msg, u32 msgLen, const u8* salt, u32 saltLen, u8* out) {
  u8 mHash[OV_HASH_MAX_DIGEST];
  // Open guarantees a non-zero hLen, so this comparison also catches a digest call that reports
  // zero length.
  if (HashDigest(id, msg, msgLen, mHash) != h->hLen) return OV_E_INVALID_PARAM;
  static const u8 kZeros[8] = {};
  u32 rc = HashUpdate(h->ctx, kZeros, sizeof kZeros);
  if (rc == OV_OK) rc = HashUpdate(h->ctx, mHash, h->hLen);
  if (rc == OV_OK && saltLen != 0) rc = HashUpdate(h->ctx, salt, saltLen);
  // Finalises the context that Open created, so each Hasher serves a single PssHash call.
  if (rc == OV_OK) rc = HashFinal(h->ctx, out);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

}  // namespace

u32 OvRsaEncodePkcs1(u32 u4ModLen, u32 u4HashId, const void* pvMsg, u32 u4MsgLen, u8* pbOut,
                     u8* pbDigest) {
  if (u4MsgLen == 0 || pvMsg == nullptr || pbOut == nullptr || !ValidModLen(u4ModLen)) {
    OV_LOG_FAILED("OvRsaEncodePkcs1", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  u8 block[OV_RSA_MAX_MOD_BYTES];
  // With a null buffer the call is used just for the length, so the prefix is known to fit before
  // it is written into block.
  const u32 prefixLen = OvHashGetDigestInfo(u4HashId, nullptr);
  if (prefixLen == 0 || prefixLen > kMaxPrefix) {
    OV_LOG_FAILED("OvRsaEncodePkcs1", "no DigestInfo for the digest");
    return OV_E_INVALID_PARAM;
  }
  OvHashGetDigestInfo(u4HashId, block);
  const u32 hLen = HashDigest(u4HashId, pvMsg, u4MsgLen, block + prefixLen);
  // The prefix itself announces the digest length in its last byte; a digest of another size would
  // make the DigestInfo contradict its content.
  if (hLen == 0 || hLen != block[prefixLen - 1]) {
    OV_LOG_FAILED("OvRsaEncodePkcs1", "the digest failed");
    return OV_E_INVALID_PARAM;
  }
  // Copied out before padding, because OvPaddingAdd writes its result over the same block.
  if (pbDigest != nullptr) std::memcpy(pbDigest, block + prefixLen, hLen);
  const u32 rc = OvPaddingAdd(block, prefixLen + hLen, OV_PAD_PKCS1_T1, u4ModLen, block, nullptr);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The caller's buffer is written only once the whole encoding has succeeded.
  std::memcpy(pbOut, block, u4ModLen);
  return OV_OK;
}

u32 OvRsaVerifyRaw(u32 u4ModLen, const u8* pbN, const u8* pbE, u32 u4ELen, const u8* pbExpected,
                   u32 u4ExpectedLen, const u8* pbSig, u32 u4SigLen) {
  if (pbE == nullptr || pbN == nullptr || pbExpected == nullptr || pbSig == nullptr ||
      u4ELen == 0 || u4ExpectedLen == 0 || u4SigLen == 0 || u4ExpectedLen > u4SigLen ||
      u4SigLen != u4ModLen || !ValidModLen(u4ModLen)) {
    OV_LOG_FAILED("OvRsaVerifyRaw", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  // The exponent is reduced to a single word for the public operation, and zero is treated as
  // unusable.
  const u32 e = TinyRsaBytesToWord(pbE, u4ELen);
  if (e == 0) {
    OV_LOG_FAILED("OvRsaVerifyRaw", "0 == e");
    return OV_E_INVALID_PARAM;
  }
  u8 block[OV_RSA_MAX_MOD_BYTES];
  u32 rc = TinyRsaPublicDecrypt(u4ModLen, pbN, e, pbSig, block);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  u32 contentLen = 0;
  // Unpads in place: block is both source and destination, and contentLen then says how much of it
  // is content. A padding failure returns its own code, while OV_E_BAD_SIGNATURE below means the
  // content differed.
  rc = OvPaddingRemove(block, u4ModLen, OV_PAD_PKCS1_T1, u4ModLen, block, &contentLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  return ContentMatches(block, contentLen, pbExpected, u4ExpectedLen) ? OV_OK : OV_E_BAD_SIGNATURE;
}

u32 OvMgf1(u32 u4HashId, const u8* pbSeed, u32 u4SeedLen, u8* pbMask, u32 u4MaskLen) {
  // Opened to validate the digest and learn hLen; the hashing itself goes through OvHashConcat.
  Hasher h;
  u32 rc = h.Open(u4HashId);
  if (rc != OV_OK) return rc;
  if (u4MaskLen != 0 && pbMask == nullptr) return OV_E_INVALID_PARAM;
  u8 block[OV_HASH_MAX_DIGEST];
  u32 done = 0;
  for (u32 counter = 0; done < u4MaskLen; ++counter) {
    // The counter is appended to the seed as four big-endian bytes, as MGF1 requires, whatever the
    // host byte order.
    const u8 c[4] = {static_cast<u8>(counter >> 24), static_cast<u8>(counter >> 16),
                     static_cast<u8>(counter >> 8), static_cast<u8>(counter)};
    // Each block starts from the digest's initial value.
    rc = OvHashConcat(u4HashId, pbSeed, u4SeedLen, c, sizeof c, block);
    if (rc != OV_OK) return rc;
    // The last block is cut to fit. A 223-byte mask from a 32-byte digest takes six full blocks
    // and 31 bytes of the seventh.
    const u32 take = u4MaskLen - done < h.hLen ? u4MaskLen - done : h.hLen;
    std::memcpy(pbMask + done, block, take);
    done += take;
  }
  return OV_OK;
}

u32 OvRsaPssEncode(const u8* pbN, u32 u4ModLen, u32 u4HashId, u32 u4MgfId, i32 i4SaltLen,
                   const void* pvMsg, u32 u4MsgLen, u8* pbEm) {
  BIGNUM* n = nullptr;
  u32 rc = PssBegin(pbN, u4ModLen, u4MgfId, i4SaltLen, pvMsg, u4MsgLen, pbEm, &n);
  if (rc != OV_OK) {
    BigNumFree(n);
    OV_LOG_FAILED("OvRsaPssEncode", "invalid parameters");
    return rc;
  }
  // Also supplies the leading zero byte when shape.offset is 1, since nothing later writes pbEm[0]
  // in that case.
  std::memset(pbEm, 0, u4ModLen);
  Hasher h;
  PssShape shape{};
  rc = h.Open(u4HashId);
  if (rc == OV_OK) rc = ShapeOf(n, u4ModLen, &shape);
  // Only the bit length of n was needed, so it is released here for success and failure alike.
  BigNumFree(n);
  if (rc == OV_OK) rc = ResolveSalt(i4SaltLen, &shape, h.hLen);
  if (rc != OV_OK) return rc;

  u8 salt[OV_RSA_MAX_MOD_BYTES];
  if (shape.saltLen != 0) OvRandomBytes(salt, shape.saltLen);
  u8* em = pbEm + shape.offset;
  // EM is the masked DB, then H, then one trailer byte. With emLen 256 and hLen 32, DB takes bytes
  // 0 to 222, H 223 to 254 and the trailer 255.
  const u32 maskLen = shape.emLen - h.hLen - 1;
  u8* hOut = em + maskLen;
  rc = PssHash(&h, u4HashId, pvMsg, u4MsgLen, salt, shape.saltLen, hOut);
  // The mask is generated straight into the DB area, with H as seed, so H must already be in
  // place.
  if (rc == OV_OK) rc = OvMgf1(u4HashId, hOut, h.hLen, em, maskLen);
  if (rc != OV_OK) {
    std::memset(pbEm, 0, u4ModLen);
    return rc;
  }
  // DB is zeros, 0x01, then the salt. XORing zeros changes nothing, so only the separator and salt
  // are applied to the mask. With maskLen 223 and a 32-byte salt the separator falls at index 190.
  em[maskLen - shape.saltLen - 1] ^= 0x01;
  for (u32 i = 0; i < shape.saltLen; ++i) em[maskLen - shape.saltLen + i] ^= salt[i];
  // Clears the bits above modBits - 1 so that EM, read as a number, stays below the modulus;
  // msBits 7 keeps the mask 0x7F.
  if (shape.msBits != 0) em[0] &= static_cast<u8>(0xFF >> (8 - shape.msBits));
  em[shape.emLen - 1] = 0xBC;
  return OV_OK;
}

u32 OvRsaPssVerify(const u8* pbN, u32 u4ModLen, u32 u4HashId, u32 u4MgfId, i32 i4SaltLen,
                   const void* pvMsg, u32 u4MsgLen, const u8* pbEm) {
  BIGNUM* n = nullptr;
  u32 rc = PssBegin(pbN, u4ModLen, u4MgfId, i4SaltLen, pvMsg, u4MsgLen, pbEm, &n);
  if (rc != OV_OK) {
    BigNumFree(n);
    OV_LOG_FAILED("OvRsaPssVerify", "invalid parameters");
    return rc;
  }
  Hasher h;
  PssShape shape{};
  rc = h.Open(u4HashId);
  if (rc == OV_OK) rc = ShapeOf(n, u4ModLen, &shape);
  BigNumFree(n);
  if (rc != OV_OK) return rc;
  // Bits the encoder clears must be zero. msBits 7 tests 0x80; msBits 0 tests the whole first
  // byte, which lies outside EM.
  if ((pbEm[0] & (0xFF << shape.msBits) & 0xFF) != 0) return OV_E_BAD_SIGNATURE;
  const u8* em = pbEm + shape.offset;
  if (em[shape.emLen - 1] != 0xBC) return OV_E_BAD_SIGNATURE;
  rc = ResolveSalt(i4SaltLen, &shape, h.hLen);
  if (rc != OV_OK) return rc;

  const u32 maskLen = shape.emLen - h.hLen - 1;
  const u8* hIn = em + maskLen;
  u8 db[OV_RSA_MAX_MOD_BYTES];
  rc = OvMgf1(u4HashId, hIn, h.hLen, db, maskLen);
  if (rc != OV_OK) return rc;
  for (u32 i = 0; i < maskLen; ++i) db[i] ^= em[i];
  // The encoder cleared these bits after masking, so unmasking leaves mask bits there that have to
  // be dropped before the zero scan.
  if (shape.msBits != 0) db[0] &= static_cast<u8>(0xFF >> (8 - shape.msBits));
  u32 i = 0;
  while (i < maskLen && db[i] == 0) ++i;
  // The first non-zero byte must be the separator, and exactly the resolved salt length must
  // follow it. OV_PSS_SALT_MAX therefore demands the maximum salt; it does not detect the length.
  if (i == maskLen || db[i] != 0x01 || maskLen - i - 1 != shape.saltLen) return OV_E_BAD_SIGNATURE;
  u8 hCheck[OV_HASH_MAX_DIGEST];
  // The salt is read from the recovered DB, just after the separator.
  rc = PssHash(&h, u4HashId, pvMsg, u4MsgLen, db + i + 1, shape.saltLen, hCheck);
  if (rc != OV_OK) return rc;
  return std::memcmp(hCheck, hIn, h.hLen) == 0 ? OV_OK : OV_E_BAD_SIGNATURE;
}
