// Curve identifiers, the process-wide cache of the nine named curves, and
// the recognition of explicit curve parameters.
#ifndef OVCOMMON_CRYPTO_CURVE_H
#define OVCOMMON_CRYPTO_CURVE_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include "ovcommon/runtime/types.h"

// Curve identifiers; an elliptic-curve key's type is its curve identifier.
enum : u32 {
  OV_CURVE_SM2 = 2,
  OV_CURVE_P192 = 0x101,
  OV_CURVE_P224 = 0x102,
  OV_CURVE_P256 = 0x103,
  OV_CURVE_P384 = 0x104,
  OV_CURVE_P521 = 0x105,
  OV_CURVE_SECP192K1 = 0x111,
  OV_CURVE_SECP224K1 = 0x112,
  OV_CURVE_SECP256K1 = 0x113,
  OV_CURVE_EXPLICIT = 0x1FF,  // explicit parameters matching none of the nine
};

// Builds the nine cached groups; 0 or OV_E_NO_MEMORY. Run by library start.
u32 TinyEccCurveCacheInit();
// Frees the cached groups. Run by the last library stop.
void TinyEccCurveCacheFree();

// A new EC_KEY holding its own copy of the cached group of the identifier;
// NULL for an unknown identifier or an empty cache. Free with EC_KEY_free.
EC_KEY* TinyEccNewKeyForCurve(u32 u4CurveId);
EC_KEY* TinyEccNewSm2Key();

// Bit length of the key's group order; 0 without a group.
i32 TinyEccOrderBits(const EC_KEY* pKey);
// Byte length of the group order: private keys and each half of raw
// points and signatures have this length.
u32 TinyEccOrderBytes(const EC_KEY* pKey);

// The comment text of a built-in curve's NID, or NULL.
const char* EcCurveComment(i32 nid);
// NID of the built-in curve whose parameters equal the group's; 0 when
// none does, -1 on error.
i32 EcCurveNidFromParams(const EC_GROUP* pGroup, BN_CTX* pCtx);
// The curve identifier of a built-in curve's NID; 0 for any other NID.
u32 EcCurveIdFromNid(i32 nid);

#endif
