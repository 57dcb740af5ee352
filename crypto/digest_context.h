// The layouts behind DigestContext and DualHashContext.
#ifndef OVCOMMON_CRYPTO_DIGEST_CONTEXT_H
#define OVCOMMON_CRYPTO_DIGEST_CONTEXT_H

#include <cstring>

#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/digest_core.h"

// The core's own context, or for OV_HASH_VALUE the stored value.
union DigestCoreArea {
  Md5Context md5;
  Sha1Context sha1;
  Sha256Context sha256;
  Rmd160Context rmd160;
  Sha512Context sha512;
  KeccakContext keccak;
  Sm3Context sm3;
  struct {
    u32 u4Len;
    u8 abValue[OV_HASH_MAX_VALUE];
  } value;
  u8 abRaw[512];
};
static_assert(sizeof(DigestCoreArea) == 512);

// Both contexts begin with the identifier, so the identifier of either can
// be read through a pointer to the other.
struct DigestContext {
  u32 u4AlgId;
  DigestCoreArea core;
};

struct DualHashContext {
  u32 u4AlgId;  // always OV_HASH_SHA256_SM3
  DigestContext* pSha256;
  DigestContext* pSm3;
};

// One row of the identifier table.
struct HashAlgInfo {
  u32 u4AlgId;
  u32 u4Block;
  u32 u4State;
  u32 u4Digest;
};

// The identifier's row, or NULL for an unknown identifier.
const HashAlgInfo* HashFindAlg(u32 u4AlgId);

// Reads the identifier that begins either context.
inline u32 OvHashAlgIdOf(const void* pvCtx) {
  u32 id;
  memcpy(&id, pvCtx, sizeof(id));
  return id;
}

#endif
