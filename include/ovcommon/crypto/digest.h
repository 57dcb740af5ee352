// The digest front end: digests addressed by identifier, heap contexts with
// exportable intermediate state, one-shot digests, DigestInfo prefixes and
// the dual SHA-256 + SM3 digest.
//
// Calling order: create, any number of updates, one final, free. A final
// does not reset the context; after it the context is only good for free.
// Export and import may come between updates. Final and export take no
// output capacity: size their buffers by OvHashGetSizes.
#ifndef OVCOMMON_CRYPTO_DIGEST_H
#define OVCOMMON_CRYPTO_DIGEST_H

#include "ovcommon/runtime/types.h"

// Digest identifiers.
enum : u32 {
  OV_HASH_MD5 = 0x80000001,
  OV_HASH_SHA1 = 0x80000002,
  OV_HASH_SHA256 = 0x80000003,
  OV_HASH_SHA384 = 0x80000004,
  OV_HASH_SHA512 = 0x80000005,
  OV_HASH_SM3 = 0x80000006,
  OV_HASH_MD5_SHA1 = 0x80000007,  // MD5 then SHA-1, 36 bytes; computed by its users
  OV_HASH_RIPEMD160 = 0x80000008,
  OV_HASH_SHA3_224 = 0x80000009,
  OV_HASH_SHA3_256 = 0x8000000A,
  OV_HASH_SHA3_384 = 0x8000000B,
  OV_HASH_SHA3_512 = 0x8000000C,
  OV_HASH_KECCAK_224 = 0x8000000D,
  OV_HASH_KECCAK_256 = 0x8000000E,
  OV_HASH_KECCAK_384 = 0x8000000F,
  OV_HASH_KECCAK_512 = 0x80000010,
  OV_HASH_SHA256_SM3 = 0x800000F0,  // SHA-256 then SM3, 64 bytes; DualHashContext only
  OV_HASH_VALUE = 0x800000FF,       // a digest value supplied by the caller
  OV_HASH_SM3_ALT1 = 0x80000107,    // SM3 for the context functions and OvHashDigest
  OV_HASH_SM3_ALT2 = 0x80000108,
};

enum : u32 {
  OV_HASH_MAX_DIGEST = 64,
  OV_HASH_MAX_STATE = 200,
  OV_HASH_MAX_VALUE = 508,  // longest caller-supplied value of OV_HASH_VALUE
};

// A heap digest context for one identifier (never OV_HASH_SHA256_SM3).
struct DigestContext;
// SHA-256 and SM3 side by side under OV_HASH_SHA256_SM3.
struct DualHashContext;

// The front end proper; it logs nothing.

// *ppCtx receives a new context for u4AlgId. With pbState (the state-size
// bytes of an export) the context continues from that chaining value and
// counts only the bytes that follow; OV_HASH_VALUE ignores it.
// OV_E_INVALID_PARAM for a NULL ppCtx or an identifier without a context,
// OV_E_NO_MEMORY.
u32 HashCreate(DigestContext** ppCtx, const u8* pbState, u32 u4AlgId);
// Length 0 succeeds at once; pvData must still be given.
u32 HashUpdate(DigestContext* pCtx, const void* pvData, u32 u4Len);
// Writes the digest (digest-size bytes).
u32 HashFinal(DigestContext* pCtx, u8* pbDigest);
// Releases the context. A DualHashContext passed here is released whole.
u32 HashFree(DigestContext* pCtx);
// Sets the chaining value from pbState and the byte count to u4Count, with
// an empty block buffer (SM3 keeps u4Count / 64 whole blocks). For
// OV_HASH_VALUE stores u4Count bytes of pbState as the value: OV_E_LENGTH
// above OV_HASH_MAX_VALUE, the context unchanged.
u32 HashImportState(DigestContext* pCtx, const u8* pbState, u32 u4Count);
// Writes the chaining value after the whole blocks absorbed so far and
// *pu4Count (may be NULL) = bytes passed in, mod 2^32 (SM3: whole blocks x
// 64). The context is left as it was. Only a state taken at a block boundary
// resumes to the full digest: bytes waiting in the block buffer are not part
// of it. For OV_HASH_VALUE, *pu4Count is the capacity of pbState on entry and
// the value's length on return; OV_E_BUFFER_TOO_SMALL with the length when
// the value does not fit, OV_E_INVALID_PARAM when pu4Count is NULL.
u32 HashExportState(DigestContext* pCtx, u8* pbState, u32* pu4Count);
u32 HashGetAlg(const DigestContext* pCtx, u32* pu4AlgId);
u32 HashGetAlg(const DualHashContext* pCtx, u32* pu4AlgId);
// Block, state and digest sizes (each output may be NULL). For OV_HASH_VALUE
// state and digest are the stored value's length; a DualHashContext reports
// 64, 32, 64.
u32 HashGetParams(const DigestContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest);
u32 HashGetParams(const DualHashContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest);
// One-shot digest without allocation. Returns the digest length, or 0 for
// NULL pointers, a zero length or an identifier without a core.
u32 HashDigest(u32 u4AlgId, const void* pvData, u32 u4Len, u8* pbDigest);

// The public names of the front end.
inline u32 OvHashCreate(DigestContext** ppCtx, const u8* pbState, u32 u4AlgId) {
  return HashCreate(ppCtx, pbState, u4AlgId);
}
inline u32 OvHashUpdate(DigestContext* pCtx, const void* pvData, u32 u4Len) {
  return HashUpdate(pCtx, pvData, u4Len);
}
inline u32 OvHashFinal(DigestContext* pCtx, u8* pbDigest) { return HashFinal(pCtx, pbDigest); }
inline u32 OvHashFree(DigestContext* pCtx) { return HashFree(pCtx); }
inline u32 OvHashFree(DualHashContext* pCtx) { return HashFree(reinterpret_cast<DigestContext*>(pCtx)); }
inline u32 OvHashImportState(DigestContext* pCtx, const u8* pbState, u32 u4Count) {
  return HashImportState(pCtx, pbState, u4Count);
}
inline u32 OvHashExportState(DigestContext* pCtx, u8* pbState, u32* pu4Count) {
  return HashExportState(pCtx, pbState, pu4Count);
}
inline u32 OvHashGetAlg(const DigestContext* pCtx, u32* pu4AlgId) { return HashGetAlg(pCtx, pu4AlgId); }
inline u32 OvHashGetAlg(const DualHashContext* pCtx, u32* pu4AlgId) { return HashGetAlg(pCtx, pu4AlgId); }
inline u32 OvHashGetSizes(const DigestContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  return HashGetParams(pCtx, pu4Block, pu4State, pu4Digest);
}
inline u32 OvHashGetSizes(const DualHashContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  return HashGetParams(pCtx, pu4Block, pu4State, pu4Digest);
}
inline u32 OvHashDigest(u32 u4AlgId, const void* pvData, u32 u4Len, u8* pbDigest) {
  return HashDigest(u4AlgId, pvData, u4Len, pbDigest);
}

// Composed operations; a failed step is logged with its code.

// The sizes of u4AlgId without a context (each output may be NULL).
// OV_E_INVALID_PARAM for identifiers that HashCreate refuses.
u32 OvHashGetSizesById(u32 u4AlgId, u32* pu4Block, u32* pu4State, u32* pu4Digest);
// The digest of first || second. A NULL pointer is refused even with
// length 0.
u32 OvHashConcat(u32 u4AlgId, const void* pvFirst, u32 u4FirstLen, const void* pvSecond,
                 u32 u4SecondLen, u8* pbDigest);
// Copies the DER DigestInfo prefix of u4AlgId (SEQUENCE, AlgorithmIdentifier,
// OCTET STRING header) into pbOut when given. Returns its length, or 0 when
// the identifier has none. The prefix's last byte is the digest length.
u32 OvHashGetDigestInfo(u32 u4AlgId, u8* pbOut);

// The dual digest writes SHA-256(m) then SM3(m). These four return
// OV_E_GENERIC for missing pointers and a failed allocation.
// Either state may be NULL; a given state is imported with byte count 0.
u32 OvDualHashCreate(DualHashContext** ppCtx, const u8* pbSha256State, const u8* pbSm3State);
u32 OvDualHashUpdate(DualHashContext* pCtx, const void* pvData, u32 u4Len);
// Writes 64 bytes.
u32 OvDualHashFinal(DualHashContext* pCtx, u8* pbDigest);
u32 OvDualHashFree(DualHashContext* pCtx);

#endif
