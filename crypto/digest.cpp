// The digest front end: identifier table, DigestContext and dispatch to the
// cores by identifier. Logs nothing.
#include <openssl/crypto.h>

#include <cstring>

#include "crypto/digest_context.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Each row holds identifier, block, state and digest size in bytes. State and digest differ where
// output is cut: SHA-384 keeps 64 bytes and returns 48. The sponge rows have a 200-byte state and
// a block of 200 minus twice the digest, so 256 bits give 200 - 64 = 136. The zeros of
// OV_HASH_VALUE are replaced in GetParams by the stored length.
constexpr HashAlgInfo kAlgs[] = {
    {OV_HASH_MD5, 64, 16, 16},          {OV_HASH_SHA1, 64, 20, 20},
    {OV_HASH_SHA256, 64, 32, 32},       {OV_HASH_SHA384, 128, 64, 48},
    {OV_HASH_SHA512, 128, 64, 64},      {OV_HASH_SM3, 64, 32, 32},
    {OV_HASH_MD5_SHA1, 64, 36, 36},     {OV_HASH_RIPEMD160, 64, 20, 20},
    {OV_HASH_SHA3_224, 144, 200, 28},   {OV_HASH_SHA3_256, 136, 200, 32},
    {OV_HASH_SHA3_384, 104, 200, 48},   {OV_HASH_SHA3_512, 72, 200, 64},
    {OV_HASH_KECCAK_224, 144, 200, 28}, {OV_HASH_KECCAK_256, 136, 200, 32},
    {OV_HASH_KECCAK_384, 104, 200, 48}, {OV_HASH_KECCAK_512, 72, 200, 64},
    {OV_HASH_SHA256_SM3, 64, 32, 64},   {OV_HASH_VALUE, 64, 0, 0},
    {OV_HASH_SM3_ALT1, 64, 32, 32},     {OV_HASH_SM3_ALT2, 64, 32, 32},
};

// Each core's operations, found by its context type.
template <typename Ctx>
struct CoreOps;
// Builds the function names by token pasting, so a core must supply Update, Final, ExportState and
// ImportState under one prefix. Initialisation is not part of it, since one context type can serve
// several algorithms; InitCore handles that.
#define OV_DIGEST_CORE_OPS(Ctx, Prefix)                  \
  template <>                                            \
  struct CoreOps<Ctx> {                                  \
    static constexpr auto Update = Prefix##Update;       \
    static constexpr auto Final = Prefix##Final;         \
    static constexpr auto Export = Prefix##ExportState;  \
    static constexpr auto Import = Prefix##ImportState;  \
  }
OV_DIGEST_CORE_OPS(Md5Context, Md5);
OV_DIGEST_CORE_OPS(Sha1Context, Sha1);
OV_DIGEST_CORE_OPS(Sha256Context, Sha256);
OV_DIGEST_CORE_OPS(Rmd160Context, Rmd160);
OV_DIGEST_CORE_OPS(Sha512Context, Sha512);
OV_DIGEST_CORE_OPS(KeccakContext, Sha3);
OV_DIGEST_CORE_OPS(Sm3Context, Sm3);
#undef OV_DIGEST_CORE_OPS

// Calls f with the core context that serves u4AlgId; false when no core
// does (OV_HASH_MD5_SHA1, OV_HASH_VALUE, OV_HASH_SHA256_SM3, unknown ids).
template <typename F>
bool VisitCore(u32 u4AlgId, DigestCoreArea& area, F&& f) {
  // Each identifier must lead to the same member here as in InitCore; otherwise later calls would
  // work on a context that was never initialised.
  switch (u4AlgId) {
    case OV_HASH_MD5:
      f(area.md5);
      return true;
    case OV_HASH_SHA1:
      f(area.sha1);
      return true;
    case OV_HASH_SHA256:
      f(area.sha256);
      return true;
    // SHA-384 runs on the SHA-512 core and differs only in how InitCore starts it.
    case OV_HASH_SHA384:
    case OV_HASH_SHA512:
      f(area.sha512);
      return true;
    case OV_HASH_SM3:
    case OV_HASH_SM3_ALT1:
    case OV_HASH_SM3_ALT2:
      f(area.sm3);
      return true;
    case OV_HASH_RIPEMD160:
      f(area.rmd160);
      return true;
    case OV_HASH_SHA3_224:
    case OV_HASH_SHA3_256:
    case OV_HASH_SHA3_384:
    case OV_HASH_SHA3_512:
    case OV_HASH_KECCAK_224:
    case OV_HASH_KECCAK_256:
    case OV_HASH_KECCAK_384:
    case OV_HASH_KECCAK_512:
      f(area.keccak);
      return true;
    default:
      return false;
  }
}

// These wrappers deduce the context type from the argument, so one generic lambda passed to
// VisitCore compiles for every core.
template <typename Ctx>
void CoreUpdate(Ctx& core, const void* pvData, u64 u8Len) {
  CoreOps<Ctx>::Update(&core, pvData, u8Len);
}
template <typename Ctx>
void CoreFinal(Ctx& core, u8* pbDigest) {
  CoreOps<Ctx>::Final(&core, pbDigest);
}
template <typename Ctx>
void CoreExport(Ctx& core, u8* pbState, u64* pu8Count) {
  CoreOps<Ctx>::Export(&core, pbState, pu8Count);
}
template <typename Ctx>
void CoreImport(Ctx& core, const u8* pbState, u64 u8Count) {
  CoreOps<Ctx>::Import(&core, pbState, u8Count);
}

// Returns false for identifiers that no core serves, the same set for which VisitCore returns
// false.
bool InitCore(u32 u4AlgId, DigestCoreArea& area) {
  switch (u4AlgId) {
    case OV_HASH_MD5:
      return Md5Init(&area.md5);
    case OV_HASH_SHA1:
      return Sha1Init(&area.sha1);
    case OV_HASH_SHA256:
      return Sha256Init(&area.sha256);
    case OV_HASH_SHA384:
      return Sha384Init(&area.sha512);
    case OV_HASH_SHA512:
      return Sha512Init(&area.sha512);
    case OV_HASH_SM3:
    case OV_HASH_SM3_ALT1:
    case OV_HASH_SM3_ALT2:
      return Sm3Init(&area.sm3);
    case OV_HASH_RIPEMD160:
      return Rmd160Init(&area.rmd160);
    case OV_HASH_SHA3_224:
    case OV_HASH_SHA3_256:
    case OV_HASH_SHA3_384:
    case OV_HASH_SHA3_512:
      // The lookup cannot return null, since every identifier in these cases has a row in kAlgs.
      // SHA-3 and Keccak share the core and differ in the padding value passed here.
      return Sha3Init(&area.keccak, HashFindAlg(u4AlgId)->u4Digest, OV_SHA3_PAD);
    case OV_HASH_KECCAK_224:
    case OV_HASH_KECCAK_256:
    case OV_HASH_KECCAK_384:
    case OV_HASH_KECCAK_512:
      return Sha3Init(&area.keccak, HashFindAlg(u4AlgId)->u4Digest, OV_KECCAK_PAD);
    default:
      return false;
  }
}

// Takes an untyped pointer because both single and dual contexts come through here; OvHashAlgIdOf
// reads the identifier from either.
u32 GetParams(const void* pvCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  if (pvCtx == nullptr) return OV_E_INVALID_PARAM;
  const u32 id = OvHashAlgIdOf(pvCtx);
  const HashAlgInfo* info = HashFindAlg(id);
  if (info == nullptr) return OV_E_INVALID_PARAM;
  u32 state = info->u4State, digest = info->u4Digest;
  // A stored value has no fixed size, so its current length serves as both state and digest size;
  // it is 0 until HashImportState sets one.
  if (id == OV_HASH_VALUE) {
    state = digest = static_cast<const DigestContext*>(pvCtx)->core.value.u4Len;
  }
  if (pu4Block != nullptr) *pu4Block = info->u4Block;
  if (pu4State != nullptr) *pu4State = state;
  if (pu4Digest != nullptr) *pu4Digest = digest;
  return OV_OK;
}

}  // namespace

const HashAlgInfo* HashFindAlg(u32 u4AlgId) {
  for (const HashAlgInfo& info : kAlgs)
    if (info.u4AlgId == u4AlgId) return &info;
  return nullptr;
}

// Allocates a context and starts the core for u4AlgId, from pbState when given. *ppCtx is written
// only on success, so on failure the caller has nothing to free. The dual identifier is refused
// here; OvDualHashCreate builds that kind.
u32 HashCreate(DigestContext** ppCtx, const u8* pbState, u32 u4AlgId) {
  if (ppCtx == nullptr) return OV_E_INVALID_PARAM;
  DigestContext* pCtx = nullptr;
  if (OvBufAllocT(&pCtx, nullptr, sizeof(DigestContext)) != OV_OK) return OV_E_NO_MEMORY;

  bool ok;
  if (u4AlgId == OV_HASH_VALUE) {
    ok = true;  // starts without a value; a state is ignored
  } else if (u4AlgId == OV_HASH_MD5_SHA1) {
    // No core serves this identifier, so the context can be created and asked for its sizes, but
    // HashUpdate and HashFinal return OV_E_INVALID_PARAM. A starting state has no core to go to
    // and is refused.
    ok = pbState == nullptr;
  } else {
    ok = InitCore(u4AlgId, pCtx->core);
    // The import follows InitCore, so the given state replaces the standard starting values, with
    // a count of 0 for data already hashed.
    if (ok && pbState != nullptr) {
      VisitCore(u4AlgId, pCtx->core, [&](auto& core) { CoreImport(core, pbState, 0); });
    }
  }
  if (!ok) {
    OvBufFreeT(&pCtx);
    return OV_E_INVALID_PARAM;
  }
  pCtx->u4AlgId = u4AlgId;
  *ppCtx = pCtx;
  return OV_OK;
}

// The null check comes before the length check, so even an empty update needs a non-null pointer.
u32 HashUpdate(DigestContext* pCtx, const void* pvData, u32 u4Len) {
  if (pCtx == nullptr || pvData == nullptr) return OV_E_INVALID_PARAM;
  if (u4Len == 0) return OV_OK;
  const bool ok = VisitCore(OvHashAlgIdOf(pCtx), pCtx->core,
                            [&](auto& core) { CoreUpdate(core, pvData, u4Len); });
  return ok ? OV_OK : OV_E_INVALID_PARAM;
}

// pbDigest is not length-checked; the caller must provide the digest size that HashGetParams
// reports.
u32 HashFinal(DigestContext* pCtx, u8* pbDigest) {
  if (pCtx == nullptr || pbDigest == nullptr) return OV_E_INVALID_PARAM;
  const bool ok = VisitCore(OvHashAlgIdOf(pCtx), pCtx->core,
                            [&](auto& core) { CoreFinal(core, pbDigest); });
  return ok ? OV_OK : OV_E_INVALID_PARAM;
}

u32 HashFree(DigestContext* pCtx) {
  if (pCtx == nullptr) return OV_E_INVALID_PARAM;
  // A context that hashed a key or a password still holds its state words
  // and block: wipe before the memory goes back to the heap.
  if (OvHashAlgIdOf(pCtx) == OV_HASH_SHA256_SM3) {
    // A dual context owns its two halves.
    DualHashContext* pDual = reinterpret_cast<DualHashContext*>(pCtx);
    // Each half has a single-algorithm identifier, so the recursion goes one level deep and ends
    // in the plain branch below.
    if (pDual->pSha256 != nullptr) HashFree(pDual->pSha256);
    if (pDual->pSm3 != nullptr) HashFree(pDual->pSm3);
    // Must follow the two frees above, because it clears the pointers to the halves.
    OvMemZero(pDual, sizeof(*pDual));
    OvBufFreeT(&pDual);
    return OV_OK;
  }
  OvMemZero(pCtx, sizeof(*pCtx));
  OvBufFreeT(&pCtx);
  return OV_OK;
}

// For OV_HASH_VALUE, u4Count is the length of the value in bytes, at most OV_HASH_MAX_VALUE. For
// the cores it is the count handed on to their import along with the state.
u32 HashImportState(DigestContext* pCtx, const u8* pbState, u32 u4Count) {
  if (pCtx == nullptr || pbState == nullptr) return OV_E_INVALID_PARAM;
  const u32 id = OvHashAlgIdOf(pCtx);
  if (id == OV_HASH_VALUE) {
    if (u4Count > OV_HASH_MAX_VALUE) return OV_E_LENGTH;
    pCtx->core.value.u4Len = u4Count;
    OvMemCopy(pCtx->core.value.abValue, sizeof(pCtx->core.value.abValue), pbState, u4Count);
    return OV_OK;
  }
  const bool ok = VisitCore(id, pCtx->core,
                            [&](auto& core) { CoreImport(core, pbState, u4Count); });
  return ok ? OV_OK : OV_E_INVALID_PARAM;
}

// pu4Count has two roles. For OV_HASH_VALUE it is required and carries the capacity in and the
// length out. For the cores it is optional and only receives the count, so the caller must size
// pbState itself.
u32 HashExportState(DigestContext* pCtx, u8* pbState, u32* pu4Count) {
  if (pCtx == nullptr || pbState == nullptr) return OV_E_INVALID_PARAM;
  const u32 id = OvHashAlgIdOf(pCtx);
  if (id == OV_HASH_VALUE) {
    if (pu4Count == nullptr) return OV_E_INVALID_PARAM;
    const u32 len = pCtx->core.value.u4Len;
    // Reports the needed size without copying: a 32-byte value with *pu4Count at 20 sets it to 32
    // and returns OV_E_BUFFER_TOO_SMALL, so the caller can retry.
    if (*pu4Count < len) {
      *pu4Count = len;
      return OV_E_BUFFER_TOO_SMALL;
    }
    OvMemCopy(pbState, *pu4Count, pCtx->core.value.abValue, len);
    *pu4Count = len;
    return OV_OK;
  }
  // A core's export resets its context; it runs on a copy so that the live
  // digest keeps everything, bytes waiting in the block buffer included.
  u64 count = 0;
  const bool ok = VisitCore(id, pCtx->core, [&](const auto& core) {
    auto copy = core;
    CoreExport(copy, pbState, &count);
    // The copy holds the same state words and buffered input as the live context, so it is wiped
    // before it leaves scope.
    OPENSSL_cleanse(&copy, sizeof(copy));
  });
  if (!ok) return OV_E_INVALID_PARAM;
  if (pu4Count != nullptr) *pu4Count = static_cast<u32>(count);
  return OV_OK;
}

u32 HashGetAlg(const DigestContext* pCtx, u32* pu4AlgId) {
  if (pCtx == nullptr || pu4AlgId == nullptr) return OV_E_INVALID_PARAM;
  *pu4AlgId = OvHashAlgIdOf(pCtx);
  return OV_OK;
}

u32 HashGetAlg(const DualHashContext* pCtx, u32* pu4AlgId) {
  return HashGetAlg(reinterpret_cast<const DigestContext*>(pCtx), pu4AlgId);
}

u32 HashGetParams(const DigestContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  return GetParams(pCtx, pu4Block, pu4State, pu4Digest);
}

u32 HashGetParams(const DualHashContext* pCtx, u32* pu4Block, u32* pu4State, u32* pu4Digest) {
  return GetParams(pCtx, pu4Block, pu4State, pu4Digest);
}

// Hashes one buffer in a single call with the context on the stack, so there is no allocation to
// fail. Returns the digest length, or 0 on failure. Empty input also returns 0 and writes no
// digest; a caller that needs the digest of an empty message must use HashCreate and HashFinal.
u32 HashDigest(u32 u4AlgId, const void* pvData, u32 u4Len, u8* pbDigest) {
  if (pvData == nullptr || pbDigest == nullptr || u4Len == 0) return 0;
  DigestCoreArea area;
  memset(&area, 0, sizeof(area));
  if (!InitCore(u4AlgId, area)) return 0;
  // The result needs no check: InitCore has just accepted the identifier, and VisitCore serves the
  // same set.
  VisitCore(u4AlgId, area, [&](auto& core) {
    CoreUpdate(core, pvData, u4Len);
    CoreFinal(core, pbDigest);
  });
  // The state words hold the digest, which may be a derived key.
  OPENSSL_cleanse(&area, sizeof(area));
  return HashFindAlg(u4AlgId)->u4Digest;
}
