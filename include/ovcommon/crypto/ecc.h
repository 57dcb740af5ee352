// The elliptic-curve key object, raw points and signatures, curve-parameter
// records, and ECDSA (SM2 signatures on curve 2) over that object.
//
// Raw forms carry no DER and no 0x04 prefix: a RawPoint is x || y and a
// RawSignature r || s, each half byteLen bytes (the order's byte length),
// big-endian and left-padded with zeros. Both are 2 x byteLen bytes: 64 on
// P-256, 58 on secp224k1 (halves of 29 bytes over a 28-byte field, so their
// first byte is zero), 132 on P-521.
#ifndef OVCOMMON_CRYPTO_ECC_H
#define OVCOMMON_CRYPTO_ECC_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>

#include "ovcommon/crypto/curve.h"
#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_ECC_NAME_CCH = 65,        // curve name and its NUL
  OV_ECC_MAX_KEY_BYTES = 256,  // longest byteLen of a record
  OV_ECC_RECORD_SIZE = 1876,
};

// One curve bound to an EC_KEY. Made by OvEccCreate or OvEccImportCurve,
// released by OvEccFree; not for two threads at once.
struct EccKey {
  u32 curveId;       // OV_CURVE_*, or OV_CURVE_EXPLICIT
  u16 fieldType;     // 1, prime field
  u16 byteLen;       // (bitLen + 7) / 8
  u16 bitLen;        // bits of the group order
  BN_CTX* ctx;       // owned
  EC_KEY* key;       // owned; its own group, and d and the public point once set
  const EC_GROUP* group;  // the group inside key
  char name[OV_ECC_NAME_CCH];
};

// Bytes of a RawPoint or a RawSignature: 2 x byteLen of them.
using RawPoint = u8;
using RawSignature = u8;

// A curve as upper-case hex text fields, each NUL-terminated. Integers are
// in host byte order.
struct CurveParamRecord {
  u32 reserved;      // 0
  u16 bitLen;        // bits of the order
  u16 byteLen;       // (bitLen + 7) / 8, at most 256
  u16 fieldType;     // 1, prime field
  char p[257];
  char a[257];
  char b[257];
  char x[257];       // generator
  char y[257];
  char order[513];
  u8 cofactor;
  char name[OV_ECC_NAME_CCH];
  u8 padding[2];     // export leaves them zero
};
static_assert(sizeof(CurveParamRecord) == OV_ECC_RECORD_SIZE);
static_assert(offsetof(CurveParamRecord, reserved) == 0);
static_assert(offsetof(CurveParamRecord, bitLen) == 4);
static_assert(offsetof(CurveParamRecord, byteLen) == 6);
static_assert(offsetof(CurveParamRecord, fieldType) == 8);
static_assert(offsetof(CurveParamRecord, p) == 10);
static_assert(offsetof(CurveParamRecord, a) == 267);
static_assert(offsetof(CurveParamRecord, b) == 524);
static_assert(offsetof(CurveParamRecord, x) == 781);
static_assert(offsetof(CurveParamRecord, y) == 1038);
static_assert(offsetof(CurveParamRecord, order) == 1295);
static_assert(offsetof(CurveParamRecord, cofactor) == 1808);
static_assert(offsetof(CurveParamRecord, name) == 1809);
static_assert(offsetof(CurveParamRecord, padding) == 1874);

// --- Work layer ---

// A new object for a named curve; NULL for an unknown identifier, an empty
// curve cache or no memory.
EccKey* TinyEccCreate(u32 u4CurveId);
// A new object for the record's curve, named by its built-in identifier
// when the parameters are one of the nine curves; NULL when the record is
// malformed or the curve cannot be built.
EccKey* TinyEccImportCurve(const CurveParamRecord* pRecord);
// Writes the curve as a record. OV_E_INVALID_PARAM, OV_E_NO_MEMORY,
// OV_E_FAILED, or OV_E_LENGTH when byteLen is above 128 (the p to y fields
// cannot hold such numbers); nothing is written then.
u32 TinyEccExportCurve(EccKey* pKey, u32* pu4CurveId, CurveParamRecord* pRecord);
// Releases and wipes the object and clears *ppKey.
void TinyEccFree(EccKey** ppKey);
u32 TinyEccGetKeyBytes(const EccKey* pKey);
u32 TinyEccGetKeyBits(const EccKey* pKey);
void TinyEccJoinHalves(const u8* pbX, const u8* pbY, u16 n, u8* pbOut);
void TinyEccSplitHalves(const u8* pbIn, u16 n, u8* pbX, u8* pbY);
// A new point on the object's group from its raw form, or NULL (wrong
// length, non-zero bytes in front of the field's width, not on the curve).
// Free with EC_POINT_free.
EC_POINT* TinyEccPointFromBytes(const EccKey* pKey, const RawPoint* pbPoint, u32 u4Len);
// Writes the raw form (2 x byteLen bytes). OV_E_FAILED for the point at
// infinity.
u32 TinyEccPointToBytes(const EccKey* pKey, const EC_POINT* pPoint, RawPoint* pbOut);
// out := P + Q; out := k x P (k byteLen bytes). OV_E_FAILED for unreadable
// points and for a result at infinity.
u32 TinyEccPointAdd(EccKey* pKey, const RawPoint* pbP, const RawPoint* pbQ, RawPoint* pbOut);
u32 TinyEccPointMul(EccKey* pKey, const u8* pbK, const RawPoint* pbP, RawPoint* pbOut);
// out := d x G; the object is not changed.
u32 TinyEccPublicFromPrivate(EccKey* pKey, const u8* pbD, RawPoint* pbOut);
// Sets d (byteLen bytes), with bWithPublic also d x G. OV_E_INVALID_PARAM
// for d = 0 mod n.
u32 TinyEccSetPrivateKey(EccKey* pKey, const u8* pbD, u8 bWithPublic);
// A new key pair in the object: d (byteLen bytes) and its public point.
u32 TinyEccGenerateKey(EccKey* pKey, u8* pbD, RawPoint* pbOut);
// The number as n bytes big-endian, written as 2n upper-case hex digits and
// a NUL; a number longer than n bytes as n zero bytes. OV_E_LENGTH, out
// untouched, when u4Cap is below 2n + 1.
u32 TinyEccHexFromBn(const BIGNUM* pBn, u16 n, char* pszOut, u32 u4Cap);

// Digest for signing (byteLen bytes): SM3(Z || message) on curve 2 with
// SM3 and bUseZ (Z of pbPublic, or of the object's own point), otherwise
// the message digest cut to the order's leftmost bits.
u32 TinyEccHashForSign(EccKey* pKey, const RawPoint* pbPublic, u8 bUseZ, u32 u4HashId,
                       const void* pvMsg, u32 u4Len, u8* pbOut);
// Signs a byteLen-byte digest with the object's d: SM2 on curve 2, ECDSA
// elsewhere. Writes 2 x byteLen bytes.
u32 TinyEccSign(EccKey* pKey, const u8* pbDigest, RawSignature* pbSig);
// As TinyEccSign with d (the curve's key bytes) in a key of its own.
u32 TinyEccSignWithPrivate(u32 u4CurveId, const u8* pbD, const u8* pbDigest, RawSignature* pbSig);
u32 TinyEccSignMessage(EccKey* pKey, u32 u4HashId, const void* pvMsg, u32 u4Len,
                       RawSignature* pbSig);
// 0 valid, OV_E_BAD_SIGNATURE invalid, OV_E_INVALID_PARAM for an unusable
// public key.
u32 TinyEccVerify(EccKey* pKey, const RawPoint* pbPublic, const u8* pbDigest,
                  const RawSignature* pbSig);
// Against the object's own public point.
u32 TinyEccVerifyWithKey(EccKey* pKey, const u8* pbDigest, const RawSignature* pbSig);

// --- Front end ---

u32 OvEccCreate(u32 u4CurveId, EccKey** ppKey);
u32 OvEccImportCurve(const CurveParamRecord* pRecord, EccKey** ppKey);
// Either output may be NULL; nothing is written on failure.
u32 OvEccExportCurve(EccKey* pKey, u32* pu4CurveId, CurveParamRecord* pRecord);
u32 OvEccFree(EccKey** ppKey);
// Key bytes and order bits of a named curve; 0 when unknown.
u32 OvEccGetKeyBytes(u32 u4CurveId);
u32 OvEccGetKeyBits(u32 u4CurveId);
u32 OvEccGenerateKey(EccKey* pKey, u8* pbD, RawPoint* pbOut);
u32 OvEccPublicFromPrivate(EccKey* pKey, const u8* pbD, RawPoint* pbOut);
u32 OvEccPointAdd(EccKey* pKey, const RawPoint* pbP, const RawPoint* pbQ, RawPoint* pbOut);
u32 OvEccPointMul(EccKey* pKey, const u8* pbK, const RawPoint* pbP, RawPoint* pbOut);
// 0 for a point of the curve whose coordinates are below the order and
// whose multiple by the order is infinity; OV_E_FAILED otherwise.
u32 OvEccCheckPublicKey(EccKey* pKey, const RawPoint* pbPoint, u32 u4Len);
// Wipes and releases a buffer the library allocated and clears the pointer.
u32 OvAlgFreeBuffer(void** ppBuf);

// Digest for signing on a named curve; with x and y (byteLen bytes each)
// Z enters on curve 2 with SM3.
u32 OvEccHashForSign(u32 u4CurveId, u32 u4HashId, const u8* pbX, const u8* pbY,
                     const void* pvMsg, u32 u4Len, u8* pbOut);
u32 OvEccSignHash(EccKey* pKey, const u8* pbD, const u8* pbDigest, RawSignature* pbSig);
u32 OvEccSignMessage(EccKey* pKey, const u8* pbD, u32 u4HashId, const void* pvMsg, u32 u4Len,
                     RawSignature* pbSig);
u32 OvEccVerifyHash(EccKey* pKey, const RawPoint* pbPublic, const u8* pbDigest,
                    const RawSignature* pbSig);
u32 OvEccVerifyMessage(EccKey* pKey, const RawPoint* pbPublic, u32 u4HashId, const void* pvMsg,
                       u32 u4Len, const RawSignature* pbSig);

#endif
