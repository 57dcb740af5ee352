// SM2 (GM/T 0003) on curve 2 with SM3. The core functions work on an
// EC_KEY of the SM2 group and answer as libcrypto does (1 success, 0
// failure, -1 error); the TinySm2 functions take raw bytes (d of 32 bytes,
// a point as x || y of 64) and return result codes.
//
// Ciphertext: C1 = x1||y1 (64 bytes, no 0x04 prefix), C3 = SM3(x2||M||y2)
// (32 bytes), C2 = M xor the key stream (as long as M). The core writes
// C1||C3||C2; the stream writes C1||C2||C3.
#ifndef OVCOMMON_CRYPTO_SM2_H
#define OVCOMMON_CRYPTO_SM2_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>

#include "ovcommon/crypto/digest_core.h"
#include "ovcommon/crypto/keycontainer.h"
#include "ovcommon/runtime/result.h"

// The user identifier taken when none is given.
#define OV_SM2_DEFAULT_ID "1234567812345678"

// --- Signatures and the user-identity digest Z ---

// Signs the digest e: writes r || s (64 bytes) and sets *pu4OutLen to 64.
// 1, or -1 on any failure.
int Sm2Sign(const u8* pbE, u32 u4ELen, u8* pbOut, u32* pu4OutLen, EC_KEY* pKey);
// 1 valid, 0 invalid, -1 for a signature length that is not even and
// positive or numbers that cannot be read.
int Sm2Verify(const u8* pbE, u32 u4ELen, const u8* pbSig, i32 iSigLen, EC_KEY* pKey);
// Z of the key's public point (32 bytes). A NULL identifier or length 0
// takes the default one; 8191 bytes and more are refused. 1 or 0.
int Sm2ComputeZ(EC_KEY* pKey, const u8* pbId, u64 u8IdLen, u8* pbOut);
// A new point d x G, or NULL. Without a context a temporary one is used.
EC_POINT* Sm2ComputePublic(const EC_GROUP* pGroup, const BIGNUM* pD, BN_CTX* pCtx);

// Z of the point x || y. OV_E_INVALID_PARAM when no key can be made,
// OV_E_FAILED for a point off the curve or a failed digest.
u32 TinySm2ComputeZ(const u8* pbId, u32 u4IdLen, const u8* pbXY, u8* pbOut);
// SM3(Z || M) with Z of the point x || y, or SM3(M) without a point.
u32 TinySm2HashMessage(const u8* pbXY, const u8* pbId, u32 u4IdLen, const void* pvMsg,
                       u32 u4Len, u8* pbOut);

// --- Encryption, key derivation and the key-exchange scalar ---

enum : u32 {
  OV_SM2_C1_LEN = 64,
  OV_SM2_C3_LEN = 32,
  OV_SM2_OVERHEAD = 96,           // C1 and C3
  OV_SM2_KDF_MAX = 0x40000000,    // longest key stream, and so longest message
};

// Ciphertext orders of the front end's modes.
enum : i32 {
  OV_SM2_ORDER_C1C2C3 = 1,
  OV_SM2_ORDER_C1C3C2 = 2,
};

// State of one streaming encryption, held by the caller: zero-filled before
// the first piece, zero-filled again by the final piece.
struct Sm2EncryptState {
  u32 started;   // 1 once C1 has been written
  u8 x2[32];     // k x P
  u8 y2[32];
  u32 counter;   // last key-derivation counter used
  Sm3Context hash;  // over x2 and the message so far
};
static_assert(offsetof(Sm2EncryptState, started) == 0);
static_assert(offsetof(Sm2EncryptState, x2) == 4);
static_assert(offsetof(Sm2EncryptState, y2) == 36);
static_assert(offsetof(Sm2EncryptState, counter) == 68);
static_assert(offsetof(Sm2EncryptState, hash) == 72);
static_assert(sizeof(Sm2EncryptState) == 176);

// Key derivation: u8OutLen bytes of SM3(Z || ct) for ct = 1, 2, ... (or
// *pu4Counter + 1, ...), each ct 4 bytes big-endian. With a counter it is
// left at the last ct used (one digest is made even for length 0). 1, or 0
// when a length is above OV_SM2_KDF_MAX or a needed pointer is NULL.
int Sm2Kdf(u8* pbOut, u64 u8OutLen, u32* pu4Counter, const u8* pbZ, u64 u8ZLen);

// Core encryption to the key's public point: writes C1||C3||C2 and sets
// *pu4OutLen to L + 96. 1, or 0; a capacity *pu4OutLen below L + 96 writes
// nothing and leaves the needed size there.
int Sm2Encrypt(EC_KEY* pKey, const u8* pbMsg, u64 u8Len, u8* pbOut, u32* pu4OutLen);
// Core decryption of C1||C3||C2 with the key's private number: writes M and
// sets *pu4OutLen to length - 96. 1, or 0 with the output area (*pu4OutLen
// bytes) zeroed; a capacity below length - 96 writes nothing and leaves the
// needed size there.
int Sm2Decrypt(EC_KEY* pKey, const u8* pbCipher, u64 u8Len, u8* pbOut, u32* pu4OutLen);

// Raw-byte forms. Results are codes; with pbOut NULL *pu4OutLen receives the
// needed size, with a short capacity the needed size comes back with
// OV_E_BUFFER_TOO_SMALL.
u32 TinySm2Encrypt(const u8* pbXY, const u8* pbMsg, u32 u4Len, u8* pbOut, u32* pu4OutLen);
u32 TinySm2Decrypt(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen);
// One piece of a streaming encryption to (x, y); the pieces' outputs joined
// are C1||C2||C3. A piece that is not final is a multiple of 64 bytes.
u32 TinySm2EncryptStream(Sm2EncryptState* pState, u32 u4Final, const u8* pbX, const u8* pbY,
                         const u8* pbPiece, u32 u4Len, u8* pbOut, u32* pu4OutLen);
// Sm2Kdf as a result code: 0, or OV_E_INVALID_PARAM.
u32 TinySm2Kdf(const u8* pbZ, u32 u4ZLen, u32* pu4Counter, u32 u4OutLen, u8* pbOut);
// Key-exchange scalar t = (d + x' r) mod n, x' = 2^127 + (x_R mod 2^127),
// R = x||y; t is 32 bytes.
u32 TinySm2ExchangeT(const u8* pbD, const u8* pbR, const u8* pbRand, u8* pbT);

// --- Front end ---

// Raw keys (d, X, Y, 32 bytes each). Encryption and decryption
// negotiate the output size; mode is OV_SM2_ORDER_C1C2C3 (1) or
// OV_SM2_ORDER_C1C3C2 (2).

u32 OvSm2EncryptEx(const u8* pbX, const u8* pbY, const u8* pbMsg, u32 u4Len, u8* pbOut,
                   u32* pu4OutLen, i32 iMode);
// C1||C3||C2.
u32 OvSm2Encrypt(const u8* pbX, const u8* pbY, const u8* pbMsg, u32 u4Len, u8* pbOut,
                 u32* pu4OutLen);
u32 OvSm2DecryptEx(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen,
                   i32 iMode);
// Tries C1||C3||C2, then C1||C2||C3.
u32 OvSm2Decrypt(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen);
// TinySm2EncryptStream: output C1||C2||C3.
u32 OvSm2EncryptStream(const u8* pbX, const u8* pbY, u32 u4Final, Sm2EncryptState* pState,
                       const u8* pbPiece, u32 u4Len, u8* pbOut, u32* pu4OutLen);

// User-identity digest Z of X||Y. OvSm2ComputeZ takes NULL with length 0
// for the default identifier and refuses one without the other;
// OvSm2ComputeZStr takes NULL or "" for it.
u32 OvSm2ComputeZ(const u8* pbId, u32 u4IdLen, const u8* pbX, const u8* pbY, u8* pbOut);
u32 OvSm2ComputeZStr(const char* pszId, const u8* pbX, const u8* pbY, u8* pbOut);
// e = SM3(Z || M) with Z of a type-2 container's X||Y (an empty identifier:
// the default one), or SM3(M) without a container. 32, or 0 on any failure.
u32 OvSm2HashWithZ(const KeyContainer* pKey, const u8* pbId, u32 u4IdLen, const u8* pbMsg,
                   u32 u4Len, u8* pbOut);
// SM3(M), or with iUseZ SM3(Z || M) with the default identifier and the
// container's X||Y. 32, or 0 on any failure.
u32 OvSm2HashMessage(i32 iUseZ, const KeyContainer* pKey, const u8* pbMsg, u32 u4Len, u8* pbOut);

// r||s (64 bytes) over SM3(Z || M), Z of d's own public point with the
// default identifier.
u32 OvSm2SignMessage(const u8* pbD, const u8* pbMsg, u32 u4Len, u8* pbOut, u32* pu4SigLen);
// r and s (32 bytes each) over the digest e.
u32 OvSm2SignHash(const u8* pbD, const u8* pbE, u8* pbR, u8* pbS);
// 0 valid, OV_E_BAD_SIGNATURE invalid, OV_E_INVALID_PARAM for an unusable
// public point.
u32 OvSm2VerifyHash(const u8* pbX, const u8* pbY, const u8* pbE, const u8* pbR, const u8* pbS);
u32 OvSm2GenerateKey(u8* pbD, u8* pbX, u8* pbY);
u32 OvSm2PublicFromPrivate(const u8* pbD, u8* pbX, u8* pbY);

#endif
