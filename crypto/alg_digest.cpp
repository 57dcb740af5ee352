// The algorithm front end's digest operations composed from the front end
// proper: sizes by identifier, concatenated input, DigestInfo prefixes and
// the dual SHA-256 + SM3 digest. A failed step is logged with its code.
#include "crypto/digest_context.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// bLen counts the bytes of abPrefix in use. Shorter prefixes leave zero bytes at the end of the
// array, so code must go by bLen and not by the array size: SHA-1 uses 15 of the 19 bytes.
struct DigestInfoPrefix {
  u32 u4AlgId;
  u8 bLen;
  u8 abPrefix[19];
};

// DER of DigestInfo up to the OCTET STRING's length octet; the last byte is
// the digest length. The SHA-256 + SM3 OID 1.19.30.19.18.42 is not a
// registered one, but peers expect exactly these bytes.
constexpr DigestInfoPrefix kPrefixes[] = {
    {OV_HASH_MD5, 18, {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10}},
    {OV_HASH_SHA1, 15, {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14}},
    {OV_HASH_SHA256, 19, {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20}},
    {OV_HASH_SHA384, 19, {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30}},
    {OV_HASH_SHA512, 19, {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40}},
    {OV_HASH_SM3, 18, {0x30, 0x30, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x81, 0x1c, 0xcf, 0x55, 0x01, 0x83, 0x11, 0x05, 0x00, 0x04, 0x20}},
    {OV_HASH_SHA3_224, 19, {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x07, 0x05, 0x00, 0x04, 0x1c}},
    {OV_HASH_SHA3_256, 19, {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x08, 0x05, 0x00, 0x04, 0x20}},
    {OV_HASH_SHA3_384, 19, {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x09, 0x05, 0x00, 0x04, 0x30}},
    {OV_HASH_SHA3_512, 19, {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x0a, 0x05, 0x00, 0x04, 0x40}},
    {OV_HASH_SHA256_SM3, 15, {0x30, 0x4d, 0x30, 0x09, 0x06, 0x05, 0x3b, 0x1e, 0x13, 0x12, 0x2a, 0x05, 0x00, 0x04, 0x40}},
};

}  // namespace

// Answers from the identifier table alone, so it allocates nothing and leaves the outputs
// untouched on failure.
u32 OvHashGetSizesById(u32 u4AlgId, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  // The sizes of a fresh context of u4AlgId, read without creating one.
  const HashAlgInfo* info = HashFindAlg(u4AlgId);
  // The dual identifier has a table row, but HashCreate cannot build a context for it, so it is
  // refused here like an unknown one.
  if (info == nullptr || u4AlgId == OV_HASH_SHA256_SM3) {
    OV_LOG_RESULT(OV_E_INVALID_PARAM);
    return OV_E_INVALID_PARAM;
  }
  // Each output is optional; a caller passes null for the sizes it does not need.
  if (pu4Block != nullptr) *pu4Block = info->u4Block;
  if (pu4State != nullptr) *pu4State = info->u4State;
  if (pu4Digest != nullptr) *pu4Digest = info->u4Digest;
  return OV_OK;
}

// Digests the two pieces as one message without joining them in a buffer. HashUpdate rejects a
// null pointer before it looks at the length, so an empty piece still needs a non-null pointer.
u32 OvHashConcat(u32 u4AlgId, const void* pvFirst, u32 u4FirstLen, const void* pvSecond,
                 u32 u4SecondLen, u8* pbDigest) {
  DigestContext* pCtx = nullptr;
  u32 u4Result = HashCreate(&pCtx, nullptr, u4AlgId);
  if (u4Result == OV_OK) u4Result = HashUpdate(pCtx, pvFirst, u4FirstLen);
  if (u4Result == OV_OK) u4Result = HashUpdate(pCtx, pvSecond, u4SecondLen);
  if (u4Result == OV_OK) u4Result = HashFinal(pCtx, pbDigest);
  if (u4Result != OV_OK) OV_LOG_RESULT(u4Result);
  // HashCreate sets pCtx only on success, so null here means there is nothing to release.
  // Otherwise the context is wiped and freed whether or not the digest succeeded.
  if (pCtx != nullptr) HashFree(pCtx);
  return u4Result;
}

// Returns the prefix length, or 0 for an identifier without a row, such as OV_HASH_RIPEMD160. A
// null pbOut asks for the length only; otherwise pbOut needs room for that length, at most 19
// bytes. The caller puts the digest itself after the prefix.
u32 OvHashGetDigestInfo(u32 u4AlgId, u8* pbOut) {
  for (const DigestInfoPrefix& p : kPrefixes) {
    if (p.u4AlgId != u4AlgId) continue;
    if (pbOut != nullptr) OvMemCpy(pbOut, p.bLen, p.abPrefix, p.bLen);
    return p.bLen;
  }
  return 0;
}

u32 OvDualHashCreate(DualHashContext** ppCtx, const u8* pbSha256State, const u8* pbSm3State) {
  if (ppCtx == nullptr) return OV_E_GENERIC;
  DualHashContext* pDual = nullptr;
  if (OvBufAllocT(&pDual, nullptr, sizeof(DualHashContext)) != OV_OK) return OV_E_GENERIC;
  // Set before the halves are created: HashFree reads this identifier to choose its dual branch,
  // which the failure path below relies on to release a half that was already made.
  pDual->u4AlgId = OV_HASH_SHA256_SM3;
  u32 u4Result = HashCreate(&pDual->pSha256, pbSha256State, OV_HASH_SHA256);
  if (u4Result == OV_OK) u4Result = HashCreate(&pDual->pSm3, pbSm3State, OV_HASH_SM3);
  if (u4Result != OV_OK) {
    OV_LOG_RESULT(u4Result);
    HashFree(reinterpret_cast<DigestContext*>(pDual));
    return u4Result;
  }
  *ppCtx = pDual;
  return OV_OK;
}

// Both halves must see the same bytes in the same order. SM3 is fed only after SHA-256 has
// accepted the data.
u32 OvDualHashUpdate(DualHashContext* pCtx, const void* pvData, u32 u4Len) {
  if (pCtx == nullptr || pvData == nullptr) return OV_E_GENERIC;
  u32 u4Result = HashUpdate(pCtx->pSha256, pvData, u4Len);
  if (u4Result == OV_OK) u4Result = HashUpdate(pCtx->pSm3, pvData, u4Len);
  if (u4Result != OV_OK) OV_LOG_RESULT(u4Result);
  return u4Result;
}

// Writes 64 bytes: SHA-256 at offsets 0 to 31 and SM3 at 32 to 63. This matches the length octet
// 0x40 in the dual row of kPrefixes.
u32 OvDualHashFinal(DualHashContext* pCtx, u8* pbDigest) {
  if (pCtx == nullptr || pbDigest == nullptr) return OV_E_GENERIC;
  u32 u4Result = HashFinal(pCtx->pSha256, pbDigest);
  if (u4Result == OV_OK) u4Result = HashFinal(pCtx->pSm3, pbDigest + 32);
  if (u4Result != OV_OK) OV_LOG_RESULT(u4Result);
  return u4Result;
}

// HashFree tells a dual context by its identifier and releases both halves with it, so the caller
// must not free them separately.
u32 OvDualHashFree(DualHashContext* pCtx) {
  if (pCtx == nullptr) return OV_E_GENERIC;
  return HashFree(reinterpret_cast<DigestContext*>(pCtx));
}
