// SM2 (GM/T 0003) on curve 2 with SM3. The core functions work on an
// EC_KEY of the SM2 group and answer as libcrypto does (1 success, 0
// failure, -1 error); the TinySm2 functions take raw bytes (d of 32 bytes,
// a point as x || y of 64) and return result codes.
#ifndef OVCOMMON_CRYPTO_SM2_H
#define OVCOMMON_CRYPTO_SM2_H

#include <openssl/bn.h>
#include <openssl/ec.h>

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

#endif
