// The elliptic-curve key object: named and imported curves, raw points,
// point arithmetic, key pairs and curve-parameter records.
#include "ovcommon/crypto/ecc.h"

#include <malloc.h>

#include <cstring>
#include <vector>

#include "crypto/ossl_ptr.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Both callers ask for the object after all else that can fail, so on a null return their smart
// pointers still own and free the context and key.
EccKey* NewObject() {
  EccKey* obj = nullptr;
  if (OvBufAllocT(&obj, nullptr, sizeof(EccKey)) != OV_OK) return nullptr;
  return obj;
}

// Copies at most maxLen characters and adds the NUL itself, so text needs no terminator within
// maxLen, but obj->name must have room for maxLen + 1. Both constructors pass OV_ECC_NAME_CCH - 1
// for that reason.
void SetName(EccKey* obj, const char* text, size_t maxLen) {
  const size_t n = strnlen(text, maxLen);
  std::memcpy(obj->name, text, n);
  obj->name[n] = '\0';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A number field of the record: one or more hex digits and a NUL, all
// inside the field's width. Anything else (no NUL, a sign, junk after the
// digits) reads as no number.
BIGNUM* ReadField(const char* field, size_t width) {
  // The scan comes before BN_hex2bn because that call takes no length and would run on past a
  // field without a NUL. Leading zeros count as digits: "00FF" gives digits = 4 and the value 255.
  size_t digits = 0;
  while (digits < width && IsHexDigit(field[digits])) ++digits;
  // The width test must stand before field[digits] is read, since a field filled with digits
  // leaves digits equal to width, one past its end.
  if (digits == 0 || digits >= width || field[digits] != '\0') return nullptr;
  BIGNUM* bn = nullptr;
  // BN_hex2bn returns how many digits it took, so any other count means it failed part way;
  // BN_free accepts the null that an early failure leaves.
  if (BN_hex2bn(&bn, field) != static_cast<int>(digits)) {
    BN_free(bn);
    return nullptr;
  }
  return bn;
}

// d or k from byteLen bytes; NULL when it cannot be made. Marked secret,
// so libcrypto takes its constant-time paths with it.
BIGNUM* ReadScalar(const EccKey* obj, const u8* bytes) {
  // Reads exactly byteLen bytes, most significant first, so a shorter scalar has to arrive with
  // leading zeros.
  BIGNUM* bn = BN_bin2bn(bytes, obj->byteLen, nullptr);
  if (bn != nullptr) BN_set_flags(bn, BN_FLG_CONSTTIME);
  return bn;
}

u32 WritePoint(const EccKey* obj, const EC_POINT* point, RawPoint* out) {
  const u32 rc = TinyEccPointToBytes(obj, point, out);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

}  // namespace

namespace ovossl {

// The width of one coordinate, which can differ from the object's byteLen because that is taken
// from the order. On secp224k1 the field has 224 bits, so this gives 28, while the 225-bit order
// gives byteLen 29. A degree that is not positive gives 0, which the point readers refuse.
unsigned FieldBytes(const EC_GROUP* group) {
  const int degree = EC_GROUP_get_degree(group);
  return degree > 0 ? (static_cast<unsigned>(degree) + 7) / 8 : 0;
}

// True for d = 0, n, 2n and so on, and also whenever the answer can't be worked out (no group, a
// zero order, no memory). Callers refuse the key on true, so a failed check never lets a scalar
// through. A private BN_CTX is made only if ctx is null.
bool ScalarIsZeroModOrder(const EC_GROUP* group, const BIGNUM* d, BN_CTX* ctx) {
  const BIGNUM* order = group != nullptr ? EC_GROUP_get0_order(group) : nullptr;
  BnCtx own(ctx == nullptr ? BN_CTX_new() : nullptr);
  Bn rem(BN_new());
  if (order == nullptr || BN_is_zero(order) || (ctx == nullptr && own == nullptr) ||
      rem == nullptr || BN_nnmod(rem.get(), d, order, ctx != nullptr ? ctx : own.get()) != 1)
    return true;
  return BN_is_zero(rem.get());
}

}  // namespace ovossl

// Builds an object with a group but no key pair; TinyEccSetPrivateKey or TinyEccGenerateKey fills
// that in later. Returns null on any failure, and the caller frees the result with TinyEccFree.
EccKey* TinyEccCreate(u32 u4CurveId) {
  ovossl::BnCtx ctx(BN_CTX_new());
  ovossl::Key key(TinyEccNewKeyForCurve(u4CurveId));
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key.get()) : nullptr;
  if (ctx == nullptr || group == nullptr) return nullptr;
  EccKey* obj = NewObject();
  if (obj == nullptr) return nullptr;
  obj->curveId = u4CurveId;
  obj->fieldType = 1;
  obj->bitLen = static_cast<u16>(TinyEccOrderBits(key.get()));
  obj->byteLen = static_cast<u16>(TinyEccOrderBytes(key.get()));
  // Ownership moves to the object only here, after the last possible failure. The group pointer is
  // borrowed from the key, so it stays valid as long as obj->key does and must not be freed on its
  // own.
  obj->ctx = ctx.release();
  obj->key = key.release();
  obj->group = group;
  if (const char* comment = EcCurveComment(EC_GROUP_get_curve_name(group)))
    SetName(obj, comment, OV_ECC_NAME_CCH - 1);
  return obj;
}

// Turns a record of hex strings into a key object. Everything is parsed and checked before the
// object is allocated, and any failure gives null without saying which field was at fault.
EccKey* TinyEccImportCurve(const CurveParamRecord* pRecord) {
  if (pRecord == nullptr) return nullptr;
  ovossl::BnCtx ctx(BN_CTX_new());
  ovossl::Key key(EC_KEY_new());
  if (ctx == nullptr || key == nullptr) return nullptr;
  ovossl::Bn p(ReadField(pRecord->p, sizeof(pRecord->p)));
  ovossl::Bn a(ReadField(pRecord->a, sizeof(pRecord->a)));
  ovossl::Bn b(ReadField(pRecord->b, sizeof(pRecord->b)));
  ovossl::Bn order(ReadField(pRecord->order, sizeof(pRecord->order)));
  ovossl::Bn x(ReadField(pRecord->x, sizeof(pRecord->x)));
  ovossl::Bn y(ReadField(pRecord->y, sizeof(pRecord->y)));
  ovossl::Bn cofactor(BN_new());
  if (!p || !a || !b || !order || !x || !y || !cofactor ||
      BN_set_word(cofactor.get(), pRecord->cofactor) != 1)
    return nullptr;
  // The two lengths must agree: bitLen 225 needs byteLen (225 + 7) / 8 = 29, and 28 or 30 is
  // refused. Field type 1 is the only one accepted, matching the prime-field constructor used
  // below.
  const u32 bytes = pRecord->byteLen;
  if (bytes < 1 || bytes > OV_ECC_MAX_KEY_BYTES || pRecord->bitLen > 8 * bytes ||
      bytes != (pRecord->bitLen + 7u) / 8 || pRecord->fieldType != 1)
    return nullptr;

  ovossl::Group group(EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), ctx.get()));
  if (group == nullptr) return nullptr;
  // The generator's coordinates are numbers of at most the field's width;
  // leading zero digits (secp224k1's 29-byte halves) are fine. Setting them
  // refuses a point off the curve.
  const u32 field = ovossl::FieldBytes(group.get());
  if (static_cast<u32>(BN_num_bytes(x.get())) > field ||
      static_cast<u32>(BN_num_bytes(y.get())) > field)
    return nullptr;
  ovossl::Point g(EC_POINT_new(group.get()));
  if (g == nullptr ||
      EC_POINT_set_affine_coordinates(group.get(), g.get(), x.get(), y.get(), ctx.get()) != 1 ||
      EC_GROUP_set_generator(group.get(), g.get(), order.get(), cofactor.get()) != 1 ||
      EC_KEY_set_group(key.get(), group.get()) != 1)
    return nullptr;

  EccKey* obj = NewObject();
  if (obj == nullptr) return nullptr;
  // A record whose parameters match a known curve gets that curve's id and comment in place of its
  // own name, so later tests on curveId, such as the one for SM2, treat it like a named curve.
  // Otherwise it becomes OV_CURVE_EXPLICIT and keeps the name from the record.
  const i32 nid = EcCurveNidFromParams(group.get(), ctx.get());
  const u32 id = EcCurveIdFromNid(nid);
  if (id != 0) {
    obj->curveId = id;
    SetName(obj, EcCurveComment(nid), OV_ECC_NAME_CCH - 1);
  } else {
    obj->curveId = OV_CURVE_EXPLICIT;
    SetName(obj, pRecord->name, OV_ECC_NAME_CCH - 1);
  }
  obj->fieldType = 1;
  // The object's lengths come from the order now in the key, not from the record's bitLen and
  // byteLen, which were only checked.
  obj->bitLen = static_cast<u16>(TinyEccOrderBits(key.get()));
  obj->byteLen = static_cast<u16>(TinyEccOrderBytes(key.get()));
  // EC_KEY_set_group stored a copy, and the local group is freed on return, so the object has to
  // point at the key's copy.
  obj->group = EC_KEY_get0_group(key.get());
  obj->ctx = ctx.release();
  obj->key = key.release();
  return obj;
}

// Writes pBn as 2n hex digits, padded with zeros on the left: 5 with n = 2 becomes "0005". The
// buffer must also have room for the NUL, so n = 32 needs at least 65 bytes.
u32 TinyEccHexFromBn(const BIGNUM* pBn, u16 n, char* pszOut, u32 u4Cap) {
  if (pBn == nullptr || pszOut == nullptr || n == 0) return OV_E_INVALID_PARAM;
  if (u4Cap < 2u * n + 1) return OV_E_LENGTH;
  std::vector<u8> bytes(n, 0);
  if (BN_num_bytes(pBn) <= n && BN_bn2binpad(pBn, bytes.data(), n) != n) return OV_E_FAILED;
  u32 len = u4Cap;
  return OvBytesToHexString(bytes.data(), n, pszOut, &len);
}

u32 TinyEccExportCurve(EccKey* pKey, u32* pu4CurveId, CurveParamRecord* pRecord) {
  if (pKey == nullptr || pu4CurveId == nullptr || pRecord == nullptr) return OV_E_INVALID_PARAM;
  const u16 n = pKey->byteLen;
  // The p to y fields hold 256 digits: a longer number has no record.
  if (2u * n + 1 > sizeof(pRecord->p)) return OV_E_LENGTH;
  CurveParamRecord rec;
  std::memset(&rec, 0, sizeof(rec));
  u32 rc = OV_OK;
  // p, a and b belong to this BN_CTX frame and are valid only until BN_CTX_end. That is why the
  // branches below set rc instead of returning: each path has to reach the end call.
  BN_CTX_start(pKey->ctx);
  BIGNUM* p = BN_CTX_get(pKey->ctx);
  BIGNUM* a = BN_CTX_get(pKey->ctx);
  BIGNUM* b = BN_CTX_get(pKey->ctx);
  const BIGNUM* order = EC_GROUP_get0_order(pKey->group);
  const BIGNUM* cofactor = EC_GROUP_get0_cofactor(pKey->group);
  const EC_POINT* g = EC_GROUP_get0_generator(pKey->group);
  std::vector<u8> raw(2u * n);
  // Once one BN_CTX_get fails, the later ones in the frame return null too, so testing the last
  // covers all three.
  if (b == nullptr) {
    rc = OV_E_NO_MEMORY;
  } else if (EC_GROUP_get_curve(pKey->group, p, a, b, pKey->ctx) != 1 || order == nullptr ||
             cofactor == nullptr || g == nullptr) {
    rc = OV_E_FAILED;
  } else {
    rec.bitLen = pKey->bitLen;
    rec.byteLen = n;
    rec.fieldType = pKey->fieldType;
    rc = TinyEccHexFromBn(p, n, rec.p, sizeof(rec.p));
    if (rc == OV_OK) rc = TinyEccHexFromBn(a, n, rec.a, sizeof(rec.a));
    if (rc == OV_OK) rc = TinyEccHexFromBn(b, n, rec.b, sizeof(rec.b));
    if (rc == OV_OK) rc = TinyEccHexFromBn(order, n, rec.order, sizeof(rec.order));
    // The generator is written as raw x || y, each half n bytes, and each half is then turned into
    // hex. This gives x and y the same fixed width as the other numbers.
    if (rc == OV_OK) rc = WritePoint(pKey, g, raw.data());
    u32 len = sizeof(rec.x);
    if (rc == OV_OK) rc = OvBytesToHexString(raw.data(), n, rec.x, &len);
    len = sizeof(rec.y);
    if (rc == OV_OK) rc = OvBytesToHexString(raw.data() + n, n, rec.y, &len);
    rec.cofactor = static_cast<u8>(BN_get_word(cofactor) & 0xFF);
  }
  BN_CTX_end(pKey->ctx);
  if (rc != OV_OK) return rc;
  // rec was zeroed and at most OV_ECC_NAME_CCH - 1 bytes are copied, so the name stays terminated.
  // The caller's record and id are written only from here on, so a failed export leaves both
  // untouched.
  std::memcpy(rec.name, pKey->name, strnlen(pKey->name, OV_ECC_NAME_CCH - 1));
  std::memcpy(pRecord, &rec, sizeof(rec));
  *pu4CurveId = pKey->curveId;
  return OV_OK;
}

// Accepts null at either level. The group is not freed because it belongs to the key, and the
// struct is wiped before its memory goes back so that no stale pointers remain in it.
void TinyEccFree(EccKey** ppKey) {
  if (ppKey == nullptr || *ppKey == nullptr) return;
  EccKey* obj = *ppKey;
  BN_CTX_free(obj->ctx);
  EC_KEY_free(obj->key);
  OvMemSet(obj, 0, sizeof(*obj));
  OvBufFreeT(ppKey);
}

u32 TinyEccGetKeyBytes(const EccKey* pKey) { return pKey != nullptr ? pKey->byteLen : 0; }

u32 TinyEccGetKeyBits(const EccKey* pKey) { return pKey != nullptr ? pKey->bitLen : 0; }

// x is moved first, so pbX may already be pbOut, but pbY must not lie in the first n bytes of
// pbOut, which that move overwrites.
void TinyEccJoinHalves(const u8* pbX, const u8* pbY, u16 n, u8* pbOut) {
  std::memmove(pbOut, pbX, n);
  std::memmove(pbOut + n, pbY, n);
}

// The reverse of TinyEccJoinHalves. pbX is written before y is read, so it must not overlap the
// second half of pbIn.
void TinyEccSplitHalves(const u8* pbIn, u16 n, u8* pbX, u8* pbY) {
  std::memmove(pbX, pbIn, n);
  std::memmove(pbY, pbIn + n, n);
}

// Decodes x || y, each half byteLen bytes, into a new point that the caller frees. Returns null
// for a wrong length, and EC_POINT_oct2point refuses coordinates that are off the curve. There is
// no encoding for the point at infinity here.
EC_POINT* TinyEccPointFromBytes(const EccKey* pKey, const RawPoint* pbPoint, u32 u4Len) {
  if (pKey == nullptr || pbPoint == nullptr || u4Len != 2u * pKey->byteLen) return nullptr;
  const u32 n = pKey->byteLen;
  const u32 field = ovossl::FieldBytes(pKey->group);
  if (field == 0 || field > n) return nullptr;
  // Only the field's width of each half carries the coordinate; the bytes
  // in front of it must be zero, or the bytes would name another point.
  for (u32 i = 0; i < n - field; ++i)
    if (pbPoint[i] != 0 || pbPoint[n + i] != 0) return nullptr;
  // Rebuilds the standard uncompressed form, 04 || x || y, at the field's width. With n = 29 and
  // field = 28, x is taken from bytes 1 to 28 and y from bytes 30 to 57, giving 57 bytes in all.
  std::vector<u8> oct(2 * field + 1);
  oct[0] = POINT_CONVERSION_UNCOMPRESSED;
  std::memcpy(oct.data() + 1, pbPoint + (n - field), field);
  std::memcpy(oct.data() + 1 + field, pbPoint + n + (n - field), field);
  // Callers may hand in a secret point (a shared one to add to).
  EC_POINT* point = EC_POINT_new(pKey->group);
  if (point == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
  } else if (EC_POINT_oct2point(pKey->group, point, oct.data(), oct.size(), pKey->ctx) != 1) {
    EC_POINT_clear_free(point);
    point = nullptr;
  }
  OvMemZero(oct.data(), oct.size());
  return point;
}

// The reverse of TinyEccPointFromBytes. pbOut must hold 2 * byteLen bytes and is written only on
// success.
u32 TinyEccPointToBytes(const EccKey* pKey, const EC_POINT* pPoint, RawPoint* pbOut) {
  if (pKey == nullptr || pPoint == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  const u32 n = pKey->byteLen;
  unsigned char* buf = nullptr;
  const size_t len =
      EC_POINT_point2buf(pKey->group, pPoint, POINT_CONVERSION_UNCOMPRESSED, &buf, pKey->ctx);
  u32 rc = OV_E_FAILED;
  // The point at infinity encodes as a single zero byte, so the test of the leading byte turns it
  // into OV_E_FAILED. The length test keeps halves wider than n from being written in front of
  // pbOut.
  if (buf != nullptr && len % 2 == 1 && len <= 2 * n + 1 && buf[0] == POINT_CONVERSION_UNCOMPRESSED) {
    const size_t h = (len - 1) / 2;
    // Right-aligns each half. With n = 29 and h = 28, x starts at byte 1 and y at byte 30, while
    // bytes 0 and 29 stay zero, as the reader requires.
    std::memset(pbOut, 0, 2 * n);
    std::memcpy(pbOut + n - h, buf + 1, h);
    std::memcpy(pbOut + 2 * n - h, buf + 1 + h, h);
    rc = OV_OK;
  }
  // The buffer holds the point's coordinates: for an exchange they are the
  // shared secret.
  if (buf != nullptr) OPENSSL_clear_free(buf, len);
  return rc;
}

// Both inputs are decoded before pbOut is written, so it may be the same buffer as either. P plus
// its own negative is the point at infinity and ends in OV_E_FAILED; a null input point does too,
// through the decoder.
u32 TinyEccPointAdd(EccKey* pKey, const RawPoint* pbP, const RawPoint* pbQ, RawPoint* pbOut) {
  if (pKey == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Point p(TinyEccPointFromBytes(pKey, pbP, 2u * pKey->byteLen));
  ovossl::Point q(TinyEccPointFromBytes(pKey, pbQ, 2u * pKey->byteLen));
  if (p == nullptr || q == nullptr) return OV_E_FAILED;
  ovossl::Point r(EC_POINT_new(pKey->group));
  if (r == nullptr) return OV_E_NO_MEMORY;
  if (EC_POINT_add(pKey->group, r.get(), p.get(), q.get(), pKey->ctx) != 1) return OV_E_FAILED;
  return WritePoint(pKey, r.get(), pbOut);
}

u32 TinyEccPointMul(EccKey* pKey, const u8* pbK, const RawPoint* pbP, RawPoint* pbOut) {
  if (pKey == nullptr || pbK == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Point p(TinyEccPointFromBytes(pKey, pbP, 2u * pKey->byteLen));
  if (p == nullptr) return OV_E_FAILED;
  ovossl::Bn k(ReadScalar(pKey, pbK));
  ovossl::Point r(EC_POINT_new(pKey->group));
  if (k == nullptr || r == nullptr) return OV_E_NO_MEMORY;
  // The null argument is the generator's scalar, so the result is k * P alone. A k that is a
  // multiple of P's order gives infinity, which WritePoint then refuses.
  if (EC_POINT_mul(pKey->group, r.get(), nullptr, p.get(), k.get(), pKey->ctx) != 1)
    return OV_E_FAILED;
  return WritePoint(pKey, r.get(), pbOut);
}

// Only computes: neither d nor the point is stored in the object, unlike in TinyEccSetPrivateKey.
u32 TinyEccPublicFromPrivate(EccKey* pKey, const u8* pbD, RawPoint* pbOut) {
  if (pKey == nullptr || pbD == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Bn d(ReadScalar(pKey, pbD));
  if (d == nullptr) return OV_E_FAILED;
  ovossl::Point pub(Sm2ComputePublic(pKey->group, d.get(), pKey->ctx));
  if (pub == nullptr) return OV_E_FAILED;
  // d = 0 gives the point at infinity, which has no raw form.
  return WritePoint(pKey, pub.get(), pbOut);
}

// Stores d in the object. With bWithPublic 0 the public key already there stays as it was, so a
// caller that later relies on the pair matching must pass 1.
u32 TinyEccSetPrivateKey(EccKey* pKey, const u8* pbD, u8 bWithPublic) {
  if (pKey == nullptr || pbD == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Bn d(ReadScalar(pKey, pbD));
  // libcrypto takes d = 0 mod n and signs with it; no public key matches.
  if (d == nullptr || ovossl::ScalarIsZeroModOrder(pKey->group, d.get(), pKey->ctx) ||
      EC_KEY_set_private_key(pKey->key, d.get()) != 1)
    return OV_E_INVALID_PARAM;
  if (bWithPublic == 0) return OV_OK;
  ovossl::Point pub(Sm2ComputePublic(pKey->group, d.get(), pKey->ctx));
  if (pub == nullptr || EC_KEY_set_public_key(pKey->key, pub.get()) != 1) return OV_E_FAILED;
  return OV_OK;
}

// Leaves the new pair in the object as well as writing it out. d is padded to byteLen bytes, so a
// small d comes out with leading zeros.
u32 TinyEccGenerateKey(EccKey* pKey, u8* pbD, RawPoint* pbOut) {
  if (pKey == nullptr || pbD == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  if (EC_KEY_generate_key(pKey->key) != 1) return OV_E_FAILED;
  const BIGNUM* d = EC_KEY_get0_private_key(pKey->key);
  const EC_POINT* pub = EC_KEY_get0_public_key(pKey->key);
  if (d == nullptr || pub == nullptr || BN_bn2binpad(d, pbD, pKey->byteLen) != pKey->byteLen)
    return OV_E_FAILED;
  return WritePoint(pKey, pub, pbOut);
}

// --- Front end ---

u32 OvEccCreate(u32 u4CurveId, EccKey** ppKey) {
  // Any earlier object in *ppKey is overwritten, not freed, and a failed creation leaves null
  // there.
  if (ppKey == nullptr) return OV_E_INVALID_PARAM;
  *ppKey = TinyEccCreate(u4CurveId);
  return *ppKey != nullptr ? OV_OK : OV_E_INVALID_PARAM;
}

u32 OvEccImportCurve(const CurveParamRecord* pRecord, EccKey** ppKey) {
  if (pRecord == nullptr || ppKey == nullptr || pRecord->byteLen != (pRecord->bitLen + 7u) / 8 ||
      pRecord->byteLen > OV_ECC_MAX_KEY_BYTES || pRecord->reserved != 0)
    return OV_E_INVALID_PARAM;
  *ppKey = TinyEccImportCurve(pRecord);
  return *ppKey != nullptr ? OV_OK : OV_E_INVALID_PARAM;
}

// Goes through local copies because TinyEccExportCurve insists on both outputs, while here either
// pointer may be null if the caller does not want that part.
u32 OvEccExportCurve(EccKey* pKey, u32* pu4CurveId, CurveParamRecord* pRecord) {
  CurveParamRecord rec;
  std::memset(&rec, 0, sizeof(rec));
  u32 id = 0;
  const u32 rc = TinyEccExportCurve(pKey, &id, &rec);
  if (rc != OV_OK) return rc;
  if (pu4CurveId != nullptr) *pu4CurveId = id;
  if (pRecord != nullptr) std::memcpy(pRecord, &rec, sizeof(rec));
  return OV_OK;
}

u32 OvEccFree(EccKey** ppKey) {
  TinyEccFree(ppKey);
  return OV_OK;
}

// Builds a whole key object just to read its length. If the curve can't be created, the null
// object passes through the getter, which returns 0, and through the free.
u32 OvEccGetKeyBytes(u32 u4CurveId) {
  EccKey* obj = TinyEccCreate(u4CurveId);
  const u32 n = TinyEccGetKeyBytes(obj);
  TinyEccFree(&obj);
  return n;
}

u32 OvEccGetKeyBits(u32 u4CurveId) {
  EccKey* obj = TinyEccCreate(u4CurveId);
  const u32 n = TinyEccGetKeyBits(obj);
  TinyEccFree(&obj);
  return n;
}

u32 OvEccGenerateKey(EccKey* pKey, u8* pbD, RawPoint* pbOut) {
  if (pbD == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  return TinyEccGenerateKey(pKey, pbD, pbOut);
}

u32 OvEccPublicFromPrivate(EccKey* pKey, const u8* pbD, RawPoint* pbOut) {
  if (pbD == nullptr || pbOut == nullptr) return OV_E_INVALID_PARAM;
  return TinyEccPublicFromPrivate(pKey, pbD, pbOut);
}

u32 OvEccPointAdd(EccKey* pKey, const RawPoint* pbP, const RawPoint* pbQ, RawPoint* pbOut) {
  return TinyEccPointAdd(pKey, pbP, pbQ, pbOut);
}

u32 OvEccPointMul(EccKey* pKey, const u8* pbK, const RawPoint* pbP, RawPoint* pbOut) {
  return TinyEccPointMul(pKey, pbK, pbP, pbOut);
}

// Checks length, padding and curve membership through the decoder, then the range of the
// coordinates, then the subgroup.
u32 OvEccCheckPublicKey(EccKey* pKey, const RawPoint* pbPoint, u32 u4Len) {
  if (pKey == nullptr) return OV_E_INVALID_PARAM;
  ovossl::Point point(TinyEccPointFromBytes(pKey, pbPoint, u4Len));
  if (point == nullptr) return OV_E_FAILED;
  ovossl::Bn x(BN_new()), y(BN_new());
  ovossl::Point work(EC_POINT_new(pKey->group));
  if (x == nullptr || y == nullptr || work == nullptr) return OV_E_NO_MEMORY;
  const BIGNUM* order = EC_GROUP_get0_order(pKey->group);
  if (order == nullptr ||
      EC_POINT_get_affine_coordinates(pKey->group, point.get(), x.get(), y.get(), pKey->ctx) != 1)
    return OV_E_FAILED;
  // Coordinates are held to the order, not to the field prime.
  if (BN_cmp(x.get(), order) >= 0 || BN_cmp(y.get(), order) >= 0) return OV_E_FAILED;
  // order * Q must be infinity. On a curve with a cofactor above 1, a point can satisfy the curve
  // equation and still lie outside the generator's subgroup; this step refuses it.
  if (EC_POINT_mul(pKey->group, work.get(), nullptr, point.get(), order, pKey->ctx) != 1 ||
      EC_POINT_is_at_infinity(pKey->group, work.get()) != 1)
    return OV_E_FAILED;
  return OV_OK;
}

u32 OvAlgFreeBuffer(void** ppBuf) {
  // Such buffers may hold key material (an exchange context holds t):
  // the whole block is wiped before it goes back.
  if (ppBuf != nullptr && *ppBuf != nullptr) OvMemZero(*ppBuf, malloc_usable_size(*ppBuf));
  OvBufFree(ppBuf);
  return OV_OK;
}
