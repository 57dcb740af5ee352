// The digest cores: MD5, SHA-1, SHA-224/256, RIPEMD-160, SHA-384/512 (and
// SHA-512/224, SHA-512/256), SHA-3 and Keccak, and SM3.
//
// Every core has the shape init(context), update(context, data, length),
// final(context, digest). They return 1, check no pointers, and do not
// reinitialise after final: a finished context is to be reinitialised or
// discarded. Export writes the chaining value in the stored state format and
// reinitialises the context as its own algorithm; import reads it back with a
// byte count and leaves the block buffer empty. Context layouts are fixed:
// other records embed them (SM2 keeps an Sm3Context).
#ifndef OVCOMMON_CRYPTO_DIGEST_CORE_H
#define OVCOMMON_CRYPTO_DIGEST_CORE_H

#include <cstddef>

#include "ovcommon/runtime/types.h"

// ---------------------------------------------------------------------------
// MD5 (RFC 1321). Words, digest, state and length field little-endian.

struct Md5Context {
  u32 au4State[4];  // A, B, C, D
  u32 u4CountLo;    // bit counter, low word
  u32 u4CountHi;    // bit counter, high word
  u8 abBuffer[64];
  u32 u4Buffered;   // bytes waiting in abBuffer, below 64 between calls
};
static_assert(sizeof(Md5Context) == 92);

OvBool Md5Init(Md5Context* pCtx);
OvBool Md5Update(Md5Context* pCtx, const void* pvData, u64 u8Len);
// Writes 16 bytes.
OvBool Md5Final(Md5Context* pCtx, u8* pbDigest);
// Compresses u8Blocks whole 64-byte blocks from any alignment.
void Md5Block(Md5Context* pCtx, const void* pvData, u64 u8Blocks);
void Md5Transform(Md5Context* pCtx, const void* pvBlock);
// State: 16 bytes. *pu8Count (if given) receives the bytes passed in, mod 2^32.
void Md5ExportState(Md5Context* pCtx, u8* pbState, u64* pu8Count);
void Md5ImportState(Md5Context* pCtx, const u8* pbState, u64 u8Count);

// ---------------------------------------------------------------------------
// SHA-1 (FIPS 180-4). Big-endian.

struct Sha1Context {
  u32 au4State[5];  // H0 to H4
  u32 u4CountLo;
  u32 u4CountHi;
  u8 abBuffer[64];
  u32 u4Buffered;
};
static_assert(sizeof(Sha1Context) == 96);

OvBool Sha1Init(Sha1Context* pCtx);
OvBool Sha1Update(Sha1Context* pCtx, const void* pvData, u64 u8Len);
// Writes 20 bytes.
OvBool Sha1Final(Sha1Context* pCtx, u8* pbDigest);
void Sha1Block(Sha1Context* pCtx, const void* pvData, u64 u8Blocks);
void Sha1Transform(Sha1Context* pCtx, const void* pvBlock);
// State: 20 bytes.
void Sha1ExportState(Sha1Context* pCtx, u8* pbState, u64* pu8Count);
void Sha1ImportState(Sha1Context* pCtx, const u8* pbState, u64 u8Count);

// ---------------------------------------------------------------------------
// SHA-224 and SHA-256 (FIPS 180-4): one context, told apart by the digest
// length that init stores. Big-endian.

struct Sha256Context {
  u32 au4State[8];  // H0 to H7
  u32 u4CountLo;
  u32 u4CountHi;
  u8 abBuffer[64];
  u32 u4Buffered;
  u32 u4DigestLen;  // 28 for SHA-224, 32 for SHA-256
};
static_assert(sizeof(Sha256Context) == 112);

OvBool Sha256Init(Sha256Context* pCtx);
OvBool Sha224Init(Sha256Context* pCtx);
OvBool Sha256Update(Sha256Context* pCtx, const void* pvData, u64 u8Len);
// Writes u4DigestLen bytes (whole words); 0 when that length is above 32.
OvBool Sha256Final(Sha256Context* pCtx, u8* pbDigest);
void Sha256Block(Sha256Context* pCtx, const void* pvData, u64 u8Blocks);
void Sha256Transform(Sha256Context* pCtx, const void* pvBlock);
// State: 32 bytes; the context is reinitialised as SHA-224 or SHA-256 by its
// digest length.
void Sha256ExportState(Sha256Context* pCtx, u8* pbState, u64* pu8Count);
// Keeps the digest length.
void Sha256ImportState(Sha256Context* pCtx, const u8* pbState, u64 u8Count);

inline OvBool Sha224Update(Sha256Context* pCtx, const void* pvData, u64 u8Len) {
  return Sha256Update(pCtx, pvData, u8Len);
}
inline OvBool Sha224Final(Sha256Context* pCtx, u8* pbDigest) { return Sha256Final(pCtx, pbDigest); }

// One-shot SHA-224 into pbDigest (28 bytes), or into a process-wide buffer
// when pbDigest is NULL (not thread-safe: copy it before the next such call).
// Returns the address of the digest.
u8* Sha224Digest(const void* pvData, u64 u8Len, u8* pbDigest);

// ---------------------------------------------------------------------------
// RIPEMD-160. Little-endian; the initial value is SHA-1's.

struct Rmd160Context {
  u32 au4State[5];  // h0 to h4
  u32 u4CountLo;
  u32 u4CountHi;
  u8 abBuffer[64];
  u32 u4Buffered;
};
static_assert(sizeof(Rmd160Context) == 96);

OvBool Rmd160Init(Rmd160Context* pCtx);
OvBool Rmd160Update(Rmd160Context* pCtx, const void* pvData, u64 u8Len);
// Writes 20 bytes.
OvBool Rmd160Final(Rmd160Context* pCtx, u8* pbDigest);
void Rmd160Block(Rmd160Context* pCtx, const void* pvData, u64 u8Blocks);
void Rmd160Transform(Rmd160Context* pCtx, const void* pvBlock);
// State: 20 bytes.
void Rmd160ExportState(Rmd160Context* pCtx, u8* pbState, u64* pu8Count);
void Rmd160ImportState(Rmd160Context* pCtx, const u8* pbState, u64 u8Count);

// ---------------------------------------------------------------------------
// SHA-512 and its truncated variants SHA-384, SHA-512/224, SHA-512/256
// (FIPS 180-4): one context with a 128-bit bit counter. Big-endian.

struct Sha512Context {
  u64 au8State[8];  // H0 to H7
  u64 u8CountLo;    // bit counter, low word
  u64 u8CountHi;    // bit counter, high word
  u8 abBuffer[128];
  u32 u4Buffered;   // below 128 between calls
  u32 u4DigestLen;  // 28, 32, 48 or 64
};
static_assert(sizeof(Sha512Context) == 216);

OvBool Sha512Init(Sha512Context* pCtx);
OvBool Sha384Init(Sha512Context* pCtx);
OvBool Sha512_224Init(Sha512Context* pCtx);
OvBool Sha512_256Init(Sha512Context* pCtx);
OvBool Sha512Update(Sha512Context* pCtx, const void* pvData, u64 u8Len);
// Writes u4DigestLen bytes; 0 when pbDigest is NULL or the length is not
// one of the four.
OvBool Sha512Final(Sha512Context* pCtx, u8* pbDigest);
void Sha512Block(Sha512Context* pCtx, const void* pvData, u64 u8Blocks);
void Sha512Transform(Sha512Context* pCtx, const void* pvBlock);
// State: 64 bytes (all eight words for every variant); the context is
// reinitialised as its own variant.
void Sha512ExportState(Sha512Context* pCtx, u8* pbState, u64* pu8Count);
void Sha512ImportState(Sha512Context* pCtx, const u8* pbState, u64 u8Count);

inline OvBool Sha384Update(Sha512Context* pCtx, const void* pvData, u64 u8Len) {
  return Sha512Update(pCtx, pvData, u8Len);
}
inline OvBool Sha384Final(Sha512Context* pCtx, u8* pbDigest) { return Sha512Final(pCtx, pbDigest); }
inline void Sha384ExportState(Sha512Context* pCtx, u8* pbState, u64* pu8Count) {
  Sha512ExportState(pCtx, pbState, pu8Count);
}
inline void Sha384ImportState(Sha512Context* pCtx, const u8* pbState, u64 u8Count) {
  Sha512ImportState(pCtx, pbState, u8Count);
}

// ---------------------------------------------------------------------------
// SHA-3 (FIPS 202, pad byte 0x06) and Keccak as submitted (pad byte 0x01)
// over Keccak-f[1600]. Lane (x, y) is at index x + 5y.

enum : u8 {
  OV_SHA3_PAD = 0x06,
  OV_KECCAK_PAD = 0x01,
};

struct KeccakContext {
  u64 au8Lanes[25];
  u64 u8CountLo;     // bit counter, low word
  u64 u8CountHi;     // bit counter, high word
  u64 u8Rate;        // block size: 200 - 2 x digest length
  u64 u8DigestLen;
  u64 u8Buffered;    // below the rate between calls
  u8 abBuffer[168];  // the largest rate
  u8 bPad;           // OV_SHA3_PAD or OV_KECCAK_PAD
};
static_assert(offsetof(KeccakContext, bPad) == 408);

// u4DigestLen from 16 to 96 in steps of 4 (28, 32, 48, 64 in use); any
// other length returns 0 and leaves the context as it was.
OvBool Sha3Init(KeccakContext* pCtx, u32 u4DigestLen, u8 bPad);
OvBool Sha3Update(KeccakContext* pCtx, const void* pvData, u64 u8Len);
// Writes u8DigestLen bytes.
OvBool Sha3Final(KeccakContext* pCtx, u8* pbDigest);
// State (if given): the 200-byte state string, lanes in index order, each
// little-endian. The context is reinitialised as the same digest.
void Sha3ExportState(KeccakContext* pCtx, u8* pbState, u64* pu8Count);
void Sha3ImportState(KeccakContext* pCtx, const u8* pbState, u64 u8Count);
// XORs whole blocks of u8Rate bytes into the lanes, permuting after each;
// returns the bytes left over (below the rate).
u64 Sha3Absorb(u64 au8Lanes[25], const void* pvData, u64 u8Len, u64 u8Rate);
void Sha3Squeeze(u64 au8Lanes[25], u8* pbOut, u64 u8Len, u64 u8Rate);
void KeccakF1600(u64 au8Lanes[25]);
// One round (index 0 to 23) from au8In into au8Out; the two must not overlap.
void KeccakRound(u64 au8Out[25], const u64 au8In[25], u32 u4Round);

// ---------------------------------------------------------------------------
// SM3 (GB/T 32905). Counts whole blocks, not bits: the state export reports
// whole blocks only.

struct Sm3Context {
  u32 au4State[8];  // V0 to V7
  u32 u4Blocks;     // 64-byte blocks compressed by update, or set by import
  u8 abBuffer[64];
  u32 u4Buffered;   // below 64 between calls
};
static_assert(sizeof(Sm3Context) == 104);

OvBool Sm3Init(Sm3Context* pCtx);
OvBool Sm3Update(Sm3Context* pCtx, const void* pvData, u64 u8Len);
// Writes 32 bytes. Messages up to 2^38 - 1 bytes.
OvBool Sm3Final(Sm3Context* pCtx, u8* pbDigest);
// Compresses u8Blocks whole blocks (0 does nothing); the block counter is
// left alone.
void Sm3Compress(Sm3Context* pCtx, const void* pvData, u64 u8Blocks);
void Sm3Transform(Sm3Context* pCtx, const void* pvBlock);
// State: 32 bytes. *pu8Count receives 64 x whole blocks, mod 2^32.
void Sm3ExportState(Sm3Context* pCtx, u8* pbState, u64* pu8Count);
// The block counter becomes u8Count / 64, rounded down.
void Sm3ImportState(Sm3Context* pCtx, const u8* pbState, u64 u8Count);

#endif
