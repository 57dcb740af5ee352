// The SM2 front end: encryption in both ciphertext orders, streamed
// encryption, the user-identity digest, signatures and keys.
#include <cstring>

#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/strutil.h"

namespace {

// C1||C2||C3 (len bytes) into C1||C3||C2 at out.
void ToCoreOrder(const u8* c, u32 len, u8* out) {
  // The callers have checked that len is at least OV_SM2_OVERHEAD; a smaller value would wrap
  // here.
  const u32 c2 = len - OV_SM2_OVERHEAD;
  memcpy(out, c, OV_SM2_C1_LEN);
  // C3 is found from the end of the input, because C2 before it has no fixed length. The copies
  // need c and out to be separate buffers.
  memcpy(out + OV_SM2_C1_LEN, c + len - OV_SM2_C3_LEN, OV_SM2_C3_LEN);
  memcpy(out + OV_SM2_OVERHEAD, c + OV_SM2_C1_LEN, c2);
}

// TinySm2Decrypt of a C1||C2||C3 ciphertext.
u32 DecryptStreamOrder(const u8* d, const u8* c, u32 len, u8* out, u32* n) {
  u8* buf = nullptr;
  if (OvBufAllocT(&buf, nullptr, len) != OV_OK) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    return OV_E_NO_MEMORY;
  }
  // Reordering goes through a temporary copy, so the caller's ciphertext stays unchanged.
  ToCoreOrder(c, len, buf);
  const u32 rc = TinySm2Decrypt(d, buf, len, out, n);
  // Freed before the result is looked at, so success and failure both release the copy.
  OvBufFreeT(&buf);
  return rc;
}

// Size negotiation of decryption: OV_OK to go on; otherwise the result
// (0 with out NULL), *pu4OutLen holding the needed size.
bool DecryptSize(u32 len, const u8* out, u32* pu4OutLen, u32* rc) {
  // The plaintext is as long as C2, and that is the same in either order, so one size serves both.
  const u32 need = len - OV_SM2_OVERHEAD;
  if (out == nullptr) {
    *pu4OutLen = need;
    *rc = OV_OK;
    return false;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    *rc = OV_E_BUFFER_TOO_SMALL;
    return false;
  }
  // Here *pu4OutLen is untouched and still holds the caller's capacity, which the callers pass on
  // to the core.
  return true;
}

}  // namespace

// Call with pbOut null to learn the size, then again with a buffer. The core writes C1||C3||C2;
// the other order is made from that in place.
u32 OvSm2EncryptEx(const u8* pbX, const u8* pbY, const u8* pbMsg, u32 u4Len, u8* pbOut,
                   u32* pu4OutLen, i32 iMode) {
  // The range test relies on C1C2C3 being the lower of the two mode constants. An empty message is
  // refused too.
  if (iMode < OV_SM2_ORDER_C1C2C3 || iMode > OV_SM2_ORDER_C1C3C2 || pbX == nullptr ||
      pbY == nullptr || pbMsg == nullptr || pu4OutLen == nullptr || u4Len == 0)
    return OV_E_INVALID_PARAM;
  // Refused before the size is formed, so it cannot wrap.
  if (u4Len > OV_SM2_KDF_MAX) return OV_E_INVALID_PARAM;
  const u32 need = u4Len + OV_SM2_OVERHEAD;
  if (pbOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  u8 xy[64];
  memcpy(xy, pbX, 32);
  memcpy(xy + 32, pbY, 32);
  // pu4OutLen goes in as the capacity and comes back as the length written.
  const u32 rc = TinySm2Encrypt(xy, pbMsg, u4Len, pbOut, pu4OutLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The moves below use offsets that hold only for exactly this length.
  if (*pu4OutLen != need) return OV_E_FAILED;
  if (iMode == OV_SM2_ORDER_C1C2C3) {
    // C3 has to be saved first, because moving C2 down overwrites it. The move must be memmove:
    // with a 32-byte C3 and a 100-byte message, source and destination share 68 bytes.
    u8 c3[OV_SM2_C3_LEN];
    memcpy(c3, pbOut + OV_SM2_C1_LEN, OV_SM2_C3_LEN);
    memmove(pbOut + OV_SM2_C1_LEN, pbOut + OV_SM2_OVERHEAD, u4Len);
    memcpy(pbOut + OV_SM2_C1_LEN + u4Len, c3, OV_SM2_C3_LEN);
  }
  return OV_OK;
}

u32 OvSm2Encrypt(const u8* pbX, const u8* pbY, const u8* pbMsg, u32 u4Len, u8* pbOut,
                 u32* pu4OutLen) {
  return OvSm2EncryptEx(pbX, pbY, pbMsg, u4Len, pbOut, pu4OutLen, OV_SM2_ORDER_C1C3C2);
}

u32 OvSm2DecryptEx(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen,
                   i32 iMode) {
  // A ciphertext of exactly OV_SM2_OVERHEAD bytes passes this test and stands for an empty C2.
  if (iMode < OV_SM2_ORDER_C1C2C3 || iMode > OV_SM2_ORDER_C1C3C2 || pbCipher == nullptr ||
      pbD == nullptr || pu4OutLen == nullptr || u4Len < OV_SM2_OVERHEAD)
    return OV_E_INVALID_PARAM;
  u32 rc = OV_OK;
  if (!DecryptSize(u4Len, pbOut, pu4OutLen, &rc)) return rc;
  // The core works on a copy of the capacity, so when it fails *pu4OutLen keeps the caller's
  // value.
  u32 n = *pu4OutLen;
  rc = iMode == OV_SM2_ORDER_C1C3C2 ? TinySm2Decrypt(pbD, pbCipher, u4Len, pbOut, &n)
                                    : DecryptStreamOrder(pbD, pbCipher, u4Len, pbOut, &n);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  *pu4OutLen = n;
  return OV_OK;
}

// Nothing in the arguments tells the order, so C1||C3||C2 is tried first and C1||C2||C3 if that
// fails. Only a failure of both is logged and returned.
u32 OvSm2Decrypt(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen) {
  if (pbCipher == nullptr || pbD == nullptr || pu4OutLen == nullptr || u4Len < OV_SM2_OVERHEAD)
    return OV_E_INVALID_PARAM;
  u32 rc = OV_OK;
  if (!DecryptSize(u4Len, pbOut, pu4OutLen, &rc)) return rc;
  u32 n = *pu4OutLen;
  rc = TinySm2Decrypt(pbD, pbCipher, u4Len, pbOut, &n);
  if (rc != OV_OK) {
    // The first try may have changed n, so the second starts from the full capacity again.
    n = *pu4OutLen;
    rc = DecryptStreamOrder(pbD, pbCipher, u4Len, pbOut, &n);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  *pu4OutLen = n;
  return OV_OK;
}

u32 OvSm2EncryptStream(const u8* pbX, const u8* pbY, u32 u4Final, Sm2EncryptState* pState,
                       const u8* pbPiece, u32 u4Len, u8* pbOut, u32* pu4OutLen) {
  const u32 rc = TinySm2EncryptStream(pState, u4Final, pbX, pbY, pbPiece, u4Len, pbOut, pu4OutLen);
  // A buffer that is too small is an ordinary answer of size negotiation and is kept out of the
  // log.
  if (rc != OV_OK && rc != OV_E_BUFFER_TOO_SMALL) OV_LOG_RESULT(rc);
  return rc;
}

namespace {

// The SM2 object the signature and key functions work on; NULL logged.
EccKey* NewObject() {
  // The caller owns the object and releases it with TinyEccFree.
  EccKey* key = TinyEccCreate(OV_CURVE_SM2);
  if (key == nullptr) OV_LOG_RESULT(OV_E_NO_MEMORY);
  return key;
}

// Hands the code back unchanged, so a call can be wrapped where its result is used.
u32 Logged(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

bool IsSm2Container(const KeyContainer* pKey) {
  // Has to hold before the key's sm2 coordinates are read as 32-byte values.
  return pKey->u4Type == OV_KEY_SM2 && pKey->u4Length == OV_SM2_FIELD_BYTES;
}

}  // namespace

u32 OvSm2ComputeZ(const u8* pbId, u32 u4IdLen, const u8* pbX, const u8* pbY, u8* pbOut) {
  if (pbX == nullptr || pbY == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  // Pointer and length must be both given or both absent; a null id with length 5 is refused, as
  // is a pointer with length 0. Both absent selects the default id further down.
  if ((pbId == nullptr) != (u4IdLen == 0)) return OV_E_INVALID_PARAM;
  u8 xy[64];
  TinyEccJoinHalves(pbX, pbY, 32, xy);
  return Logged(TinySm2ComputeZ(pbId, u4IdLen, xy, pbOut));
}

u32 OvSm2ComputeZStr(const char* pszId, const u8* pbX, const u8* pbY, u8* pbOut) {
  if (pbX == nullptr || pbY == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  const u32 len = OvStrLen(pszId);
  u8 xy[64];
  TinyEccJoinHalves(pbX, pbY, 32, xy);
  // An empty string is passed on as a null id, so it also ends up with the default id.
  return Logged(
      TinySm2ComputeZ(len > 0 ? reinterpret_cast<const u8*>(pszId) : nullptr, len, xy, pbOut));
}

// Returns the digest length, 32, or 0 on failure, not a result code.
u32 OvSm2HashWithZ(const KeyContainer* pKey, const u8* pbId, u32 u4IdLen, const u8* pbMsg,
                   u32 u4Len, u8* pbOut) {
  if (u4Len == 0 || pbMsg == nullptr || pbOut == nullptr) return 0;
  u32 rc;
  if (pKey != nullptr) {
    if (!IsSm2Container(pKey) || (pbId == nullptr) != (u4IdLen == 0)) return 0;
    u8 xy[64];
    TinyEccJoinHalves(pKey->sm2.abX, pKey->sm2.abY, 32, xy);
    rc = TinySm2HashMessage(xy, pbId, u4IdLen, pbMsg, u4Len, pbOut);
  } else {
    // Without a key there is no Z: the result is plain SM3 of the message, and the id arguments
    // are not looked at.
    rc = TinySm2HashMessage(nullptr, nullptr, 0, pbMsg, u4Len, pbOut);
  }
  return Logged(rc) == OV_OK ? 32 : 0;
}

u32 OvSm2HashMessage(i32 iUseZ, const KeyContainer* pKey, const u8* pbMsg, u32 u4Len, u8* pbOut) {
  if (u4Len == 0 || pbMsg == nullptr || pbOut == nullptr) return 0;
  // This path never looks at pKey, so it may be null here.
  if (iUseZ == 0) return OvHashDigest(OV_HASH_SM3, pbMsg, u4Len, pbOut) == 32 ? 32 : 0;
  if (pKey == nullptr || !IsSm2Container(pKey)) return 0;
  u8 xy[64];
  TinyEccJoinHalves(pKey->sm2.abX, pKey->sm2.abY, 32, xy);
  // The null id makes Z use the default id.
  return Logged(TinySm2HashMessage(xy, nullptr, 0, pbMsg, u4Len, pbOut)) == OV_OK ? 32 : 0;
}

u32 OvSm2SignMessage(const u8* pbD, const u8* pbMsg, u32 u4Len, u8* pbOut, u32* pu4SigLen) {
  if (pbD == nullptr || pbMsg == nullptr || pbOut == nullptr || pu4SigLen == nullptr || u4Len == 0)
    return OV_E_INVALID_PARAM;
  EccKey* key = NewObject();
  if (key == nullptr) return OV_E_NO_MEMORY;
  u32 rc = Logged(TinyEccSetPrivateKey(key, pbD, 1));
  // Skipped when the key was not accepted; the object is freed either way.
  if (rc == OV_OK) rc = Logged(TinyEccSignMessage(key, OV_HASH_SM3, pbMsg, u4Len, pbOut));
  TinyEccFree(&key);
  // The length is output only and its incoming value is not read, so pbOut must have room for 64
  // bytes, r then s.
  if (rc == OV_OK) *pu4SigLen = 64;
  return rc;
}

u32 OvSm2SignHash(const u8* pbD, const u8* pbE, u8* pbR, u8* pbS) {
  if (pbD == nullptr || pbE == nullptr || pbR == nullptr || pbS == nullptr)
    return OV_E_INVALID_PARAM;
  // Signing into a local buffer leaves pbR and pbS untouched when it fails.
  u8 sig[64];
  const u32 rc = Logged(TinyEccSignWithPrivate(OV_CURVE_SM2, pbD, pbE, sig));
  if (rc == OV_OK) TinyEccSplitHalves(sig, 32, pbR, pbS);
  return rc;
}

u32 OvSm2VerifyHash(const u8* pbX, const u8* pbY, const u8* pbE, const u8* pbR, const u8* pbS) {
  if (pbX == nullptr || pbY == nullptr || pbE == nullptr || pbR == nullptr || pbS == nullptr)
    return OV_E_INVALID_PARAM;
  EccKey* key = NewObject();
  if (key == nullptr) return OV_E_NO_MEMORY;
  u8 xy[64], rs[64];
  TinyEccJoinHalves(pbX, pbY, 32, xy);
  TinyEccJoinHalves(pbR, pbS, 32, rs);
  // The result goes back without logging, unlike in the signing functions.
  const u32 rc = OvEccVerifyHash(key, xy, pbE, rs);
  TinyEccFree(&key);
  return rc;
}

u32 OvSm2GenerateKey(u8* pbD, u8* pbX, u8* pbY) {
  if (pbD == nullptr || pbX == nullptr || pbY == nullptr) return OV_E_INVALID_PARAM;
  EccKey* key = NewObject();
  if (key == nullptr) return OV_E_NO_MEMORY;
  u8 xy[64];
  const u32 rc = Logged(TinyEccGenerateKey(key, pbD, xy));
  // X and Y are written only on success, whereas pbD is handed directly to the generator.
  if (rc == OV_OK) TinyEccSplitHalves(xy, 32, pbX, pbY);
  TinyEccFree(&key);
  return rc;
}

u32 OvSm2PublicFromPrivate(const u8* pbD, u8* pbX, u8* pbY) {
  if (pbD == nullptr || pbX == nullptr || pbY == nullptr) return OV_E_INVALID_PARAM;
  EccKey* key = NewObject();
  if (key == nullptr) return OV_E_NO_MEMORY;
  u8 xy[64];
  const u32 rc = Logged(TinyEccPublicFromPrivate(key, pbD, xy));
  // The same rule as for a new key: no coordinates are written on failure.
  if (rc == OV_OK) TinyEccSplitHalves(xy, 32, pbX, pbY);
  TinyEccFree(&key);
  return rc;
}
