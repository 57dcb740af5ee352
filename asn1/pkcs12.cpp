// PKCS#12 key derivation (RFC 7292 Appendix B).
#include "ovcommon/asn1/pkcs12.h"

#include <cstring>

#include "asn1/pbkdf_internal.h"
#include "asn1/scoped_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Derives keys and IVs for password-based encryption from a password, a salt and an iteration
// count. One function runs the PKCS#12 hash construction for a single output, picked by its id.
// The other reads an algorithm node, maps its OID to a hash and a cipher, then either splits one
// PBKDF1 result into key and IV or runs the PKCS#12 construction once for the key and once more
// for the IV. It settles the buffer sizes before it derives, so a size query costs no hashing, and
// it holds the derived bytes in Secret buffers until they are copied out.
constexpr u32 kMaxBlock = 128;

using ovasn1::Secret;

// |len| bytes of |src| repeated (cycled byte by byte) into dst.
void Cycle(const u8* src, u32 srcLen, u8* dst, u32 len) {
  // The last copy is cut to what is left of |len|: 20 bytes cycled into 64 are copied whole at 0,
  // 20 and 40, and then 4 bytes go to 60. srcLen must not be 0, or the loop would not advance, so
  // callers skip empty inputs.
  for (u32 i = 0; i < len; i += srcLen) memcpy(dst + i, src, len - i < srcLen ? len - i : srcLen);
}

// Gives 0 for 0, so an empty input adds no block. With v = 64, 8 becomes 64 and 65 becomes 128.
// The 64-bit type keeps the addition from wrapping for 32-bit lengths.
u64 RoundUp(u64 len, u32 v) { return (len + v - 1) / v * v; }

}  // namespace

u32 OvP12DeriveKey(const char* password, u32 pwLen, const u8* salt, u32 saltLen, u32 id,
                   u32 iterations, u32 hashId, u8* out, u32 n) {
  if ((out == nullptr && n != 0) || (salt == nullptr && saltLen != 0)) {
    OV_LOG_FAILED("OvP12DeriveKey", "out or salt is NULL");
    return OV_E_INVALID_PARAM;
  }
  u32 count = 0;
  u32 rc = OvPbeIterations("OvP12DeriveKey", iterations, &count);
  if (rc != OV_OK) return rc;
  // 0xFFFFFFFF stands for a NUL-terminated password whose length is measured here.
  if (password != nullptr && pwLen == 0xFFFFFFFF) pwLen = static_cast<u32>(strlen(password));
  // A NULL password gives no bytes at all, while an empty one still gives the two-byte terminator,
  // so the two feed different input to the hash. Four characters take 2 * 4 + 2 = 10 bytes.
  const u64 bmpLen = password != nullptr ? 2 * static_cast<u64>(pwLen) + 2 : 0;
  if (bmpLen > 0xFFFFFFFF) {
    OV_LOG_FAILED("OvP12DeriveKey", "the password is too long");
    return OV_E_LENGTH;
  }

  u32 v = 0, u = 0;
  rc = OvHashGetSizesById(hashId, &v, nullptr, &u);
  if (rc != OV_OK) return rc;
  // v must fit the buffers d and b, and u must fit a. A zero v would divide by zero in RoundUp,
  // and a zero u would stall the output loop.
  if (v == 0 || u == 0 || v > kMaxBlock || u > OV_HASH_MAX_DIGEST) {
    OV_LOG_FAILED("OvP12DeriveKey", "the digest's sizes are out of range");
    return OV_E_NOT_SUPPORTED;
  }
  const u64 sLen = RoundUp(saltLen, v), pLen = RoundUp(bmpLen, v);
  if (sLen + pLen > 0xFFFFFFFF) {
    OV_LOG_FAILED("OvP12DeriveKey", "the salt and password are too long");
    return OV_E_LENGTH;
  }

  // Every size is known before anything is allocated.
  ovasn1::Buffer bmp(true);
  if (bmpLen != 0) {
    if (OvBufAllocT(&bmp.p, nullptr, static_cast<u32>(bmpLen)) != OV_OK) {
      OV_LOG_RESULT(OV_E_FAILED);
      return OV_E_FAILED;
    }
    bmp.len = static_cast<u32>(bmpLen);
    // The characters are big-endian pairs. Only the low byte is written, so the high bytes and the
    // terminator rely on the buffer starting out zeroed.
    for (u32 i = 0; i < pwLen; ++i) bmp.p[2 * i + 1] = static_cast<u8>(password[i]);
  }

  // I = S || P, each its input cycled to a whole number of v-byte blocks.
  ovasn1::Buffer input(true);
  const u32 iLen = static_cast<u32>(sLen + pLen);
  if (iLen != 0) {
    rc = OvBufAllocT(&input.p, nullptr, iLen);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    input.len = iLen;
    if (sLen != 0) Cycle(salt, saltLen, input.p, static_cast<u32>(sLen));
    if (pLen != 0) Cycle(bmp.p, bmp.len, input.p + sLen, static_cast<u32>(pLen));
  }

  Secret<kMaxBlock> d, b;
  Secret<OV_HASH_MAX_DIGEST> a;
  // The id fills one whole hash block, which sets a key apart from an IV derived with the same
  // password, salt and count.
  memset(d.bytes, static_cast<u8>(id), v);
  static const u8 kNothing[1] = {};
  for (u32 done = 0; done < n;) {
    rc = OvHashConcat(hashId, d.bytes, v, iLen != 0 ? input.p : kNothing, iLen, a.bytes);
    // The hash above was the first of the count, so the chain starts at 1 and a count of 1 skips
    // it.
    for (u32 i = 1; rc == OV_OK && i < count; ++i) {
      if (OvHashDigest(hashId, a.bytes, u, a.bytes) != u) rc = OV_E_FAILED;
    }
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      // Earlier rounds may already have written output, so a failure clears all n bytes.
      OvMemZero(out, n);
      return rc;
    }
    // A 24-byte output from a 20-byte SHA-1 digest takes 20 bytes in the first round and 4 in the
    // second.
    const u32 take = n - done < u ? n - done : u;
    memcpy(out + done, a.bytes, take);
    done += take;
    if (done == n) break;
    // I_j = (I_j + B + 1) mod 2^(8v) for every v-byte block, B = A cycled.
    Cycle(a.bytes, u, b.bytes, v);
    for (u32 j = 0; j < iLen; j += v) {
      // Starting at 1 supplies the + 1 of the formula. Bytes are added from the last to the first:
      // FF + 01 + 1 is 101 hex, which stores 01 and carries 1. The carry out of a block's first
      // byte is dropped, which is the modulo.
      u32 carry = 1;
      for (u32 k = v; k-- > 0;) {
        carry += input.p[j + k] + b.bytes[k];
        input.p[j + k] = static_cast<u8>(carry);
        carry >>= 8;
      }
    }
  }
  return OV_OK;
}

namespace {

// The PKCS#5 v1.5 schemes, whose keys come from PBKDF1.
bool IsPbes1(const char* oid) {
  return strcmp(oid, "1.2.840.113549.1.5.3") == 0 || strcmp(oid, "1.2.840.113549.1.5.6") == 0 ||
         strcmp(oid, "1.2.840.113549.1.5.10") == 0 || strcmp(oid, "1.2.840.113549.1.5.11") == 0;
}

u32 RefusePbe(const char* cond, u32 rc = OV_E_FAILED) {
  OV_LOG_FAILED("OvP12DerivePbeKeyIv", cond);
  return rc;
}

}  // namespace

u32 OvP12DerivePbeKeyIv(const BerNode* algId, const char* password, u32* cipher, u32* mode,
                        u8* key, u32* keyLen, u8* iv, u32* ivLen) {
  if (cipher == nullptr || mode == nullptr || keyLen == nullptr || ivLen == nullptr)
    return RefusePbe("an output pointer is NULL", OV_E_INVALID_PARAM);
  if (algId == nullptr || algId->firstChild == nullptr) return RefusePbe("algId has no OID");
  u32 kdfHash = 0, symId = 0, cbc = 0;
  u32 rc = OvDerPbeOidToCipher(algId->firstChild, &kdfHash, &symId, &cbc);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // A plain cipher OID names no password scheme.
  if (kdfHash == 0) return RefusePbe("the OID is not a password-based scheme");
  char oid[64];
  rc = OvDerNodeOidToText(algId->firstChild, oid, sizeof oid);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The OID map gives the hash and cipher but not the derivation, so the OID text decides between
  // PBKDF1 and the PKCS#12 construction.
  const bool pbes1 = IsPbes1(oid);
  u32 blockSize = 0, keySize = 0;
  rc = OvSymmGetInfo(symId, &blockSize, &keySize);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // RC4 is a stream cipher: no IV, no chaining.
  const bool stream = symId == OV_SYMM_RC4 || symId == OV_SYMM_RC4_40;
  const u32 ivSize = stream ? 0 : blockSize;
  if (stream) cbc = 0;
  // PBES1 derives 16 bytes: an 8-byte key and an 8-byte IV.
  if (pbes1 && (keySize > 8 || ivSize != 8)) return RefusePbe("PBES1 cipher sizes");
  if (key != nullptr && *keyLen < keySize) {
    *keyLen = keySize;
    return OV_E_BUFFER_TOO_SMALL;
  }
  if (iv != nullptr && *ivLen < ivSize) {
    *ivLen = ivSize;
    return OV_E_BUFFER_TOO_SMALL;
  }

  // PBEParameter { salt OCTET STRING, iterations INTEGER }.
  const BerNode* params = algId->firstChild->next;
  const BerNode* salt = params != nullptr ? params->firstChild : nullptr;
  if (salt == nullptr || salt->tag != 0x04 || salt->contentLen == 0 || salt->content == nullptr)
    return RefusePbe("the salt is not a non-empty OCTET STRING");
  // Stays 1 when no INTEGER follows the salt. Otherwise the first INTEGER counts, and siblings
  // with other tags are passed over.
  u32 iterations = 1;
  for (const BerNode* n = salt->next; n != nullptr; n = n->next) {
    if (n->tag != 0x02) continue;
    rc = OvBerGetInteger(n, &iterations);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    break;
  }
  // Zero, or a value with the top bit set such as 0x80000000, compares as below 1 and becomes 1.
  if (static_cast<i32>(iterations) < 1) iterations = 1;
  u32 count = 0;
  rc = OvPbeIterations("OvP12DerivePbeKeyIv", iterations, &count);
  if (rc != OV_OK) return rc;

  *cipher = symId;
  *mode = cbc;
  // This is the size query: no key buffer, or no IV buffer for a cipher that has an IV. It
  // succeeds with cipher, mode and both lengths set.
  if (key == nullptr || (iv == nullptr && ivSize != 0)) {
    *keyLen = keySize;
    *ivLen = ivSize;
    return OV_OK;
  }
  Secret<OV_HASH_MAX_DIGEST> derivedKey, derivedIv;
  if (pbes1) {
    const u32 pwLen = password != nullptr ? static_cast<u32>(strlen(password)) : 0;
    rc = OvPbkdf1(kdfHash, reinterpret_cast<const u8*>(password), pwLen, salt->content,
                  salt->contentLen, count, derivedKey.bytes, 16);
    // Bytes 0 to 7 of the result serve as the key and bytes 8 to 15 as the IV, which is why the
    // sizes were checked above.
    memcpy(derivedIv.bytes, derivedKey.bytes + 8, 8);
  } else {
    rc = OvP12DeriveKey(password, 0xFFFFFFFF, salt->content, salt->contentLen, OV_P12_ID_KEY,
                        count, kdfHash, derivedKey.bytes, keySize);
    if (rc == OV_OK && ivSize != 0) {
      rc = OvP12DeriveKey(password, 0xFFFFFFFF, salt->content, salt->contentLen, OV_P12_ID_IV,
                          count, kdfHash, derivedIv.bytes, ivSize);
    }
  }
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = OvCopyOut(derivedKey.bytes, keySize, key, keyLen);
  if (rc == OV_OK) rc = OvCopyOut(derivedIv.bytes, ivSize, iv, ivLen);
  return rc;
}
