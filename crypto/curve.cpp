/*
 * Keeps one ready-made EC_GROUP per supported curve and translates between library curve
 * identifiers, OpenSSL NIDs and explicit curve parameters. TinyEccCurveCacheInit must fill the
 * cache before keys can be made from it, and TinyEccCurveCacheFree empties it. New keys copy their
 * group from the cache, so they outlive it. Matching explicit parameters also works without the
 * cache, because a missing group is then built for the comparison. The cache has no lock, so
 * filling or emptying it must not overlap with its use.
 */
#include "ovcommon/crypto/curve.h"

#include <openssl/objects.h>

#include <cstring>
#include <vector>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/result.h"

namespace {

// A row's index is also its slot in g_cache, so both lookups below return an index that fits
// either array.
struct CachedCurve {
  u32 id;
  int nid;
};

// Cache order.
const CachedCurve kCached[] = {
    {OV_CURVE_SM2, NID_sm2},
    {OV_CURVE_P192, NID_X9_62_prime192v1},
    {OV_CURVE_P224, NID_secp224r1},
    {OV_CURVE_P256, NID_X9_62_prime256v1},
    {OV_CURVE_P384, NID_secp384r1},
    {OV_CURVE_P521, NID_secp521r1},
    {OV_CURVE_SECP192K1, NID_secp192k1},
    {OV_CURVE_SECP224K1, NID_secp224k1},
    {OV_CURVE_SECP256K1, NID_secp256k1},
};
constexpr size_t kCurveCount = sizeof(kCached) / sizeof(kCached[0]);

// Owns its groups. A null slot means the curve has not been built or has been freed.
EC_GROUP* g_cache[kCurveCount];

struct BuiltinCurve {
  int nid;
  const char* comment;
};

// The built-in list, in the order explicit parameters are matched.
const BuiltinCurve kBuiltin[] = {
    {NID_secp192k1, "SECG curve over a 192 bit prime field"},
    {NID_secp224k1, "SECG curve over a 224 bit prime field"},
    {NID_secp224r1, "NIST/SECG curve over a 224 bit prime field"},
    {NID_secp256k1, "SECG curve over a 256 bit prime field"},
    {NID_secp384r1, "NIST/SECG curve over a 384 bit prime field"},
    {NID_secp521r1, "NIST/SECG curve over a 521 bit prime field"},
    {NID_X9_62_prime192v1, "NIST/X9.62/SECG curve over a 192 bit prime field"},
    {NID_X9_62_prime256v1, "X9.62/SECG curve over a 256 bit prime field"},
    {NID_sm2, "SM2 curve over a 256 bit prime field"},
};

int SlotOf(u32 id) {
  for (size_t i = 0; i < kCurveCount; ++i)
    if (kCached[i].id == id) return static_cast<int>(i);
  return -1;
}

int SlotOfNid(int nid) {
  for (size_t i = 0; i < kCurveCount; ++i)
    if (kCached[i].nid == nid) return static_cast<int>(i);
  return -1;
}

// What the comparison looks at: field type, seed, cofactor, and p, a, b,
// generator x and y and the order, each big-endian padded to L bytes.
struct CurveParams {
  int fieldType = 0;
  int curveName = 0;
  std::vector<u8> seed;
  // Also true when the group carries no cofactor at all; the comparison then skips the cofactor.
  bool cofactorZero = true;
  std::vector<u8> cofactor;
  // The larger byte length of p and the order. They can differ: secp224k1 has a 28-byte p and a
  // 29-byte order, so each number takes 29 bytes.
  int length = 0;
  std::vector<u8> numbers;  // 6 x length bytes
};

// Flattens a group into bytes so that two curves can be compared with plain vector equality.
// Returns false when the group lacks a generator or a nonzero order, or when libcrypto fails.
bool ReadParams(const EC_GROUP* group, BN_CTX* ctx, CurveParams* out) {
  const EC_METHOD* method = EC_GROUP_method_of(group);
  if (method == nullptr) return false;
  out->curveName = EC_GROUP_get_curve_name(group);
  out->fieldType = EC_METHOD_get_field_type(method);
  const unsigned char* seed = EC_GROUP_get0_seed(group);
  const size_t seedLen = EC_GROUP_get_seed_len(group);
  if (seed != nullptr && seedLen > 0) out->seed.assign(seed, seed + seedLen);
  const BIGNUM* cofactor = EC_GROUP_get0_cofactor(group);
  out->cofactorZero = cofactor == nullptr || BN_is_zero(cofactor);
  if (!out->cofactorZero) {
    out->cofactor.resize(BN_num_bytes(cofactor));
    BN_bn2bin(cofactor, out->cofactor.data());
  }

  bool ok = false;
  BN_CTX_start(ctx);
  BIGNUM* p = BN_CTX_get(ctx);
  BIGNUM* a = BN_CTX_get(ctx);
  BIGNUM* b = BN_CTX_get(ctx);
  BIGNUM* x = BN_CTX_get(ctx);
  BIGNUM* y = BN_CTX_get(ctx);
  BIGNUM* order = BN_CTX_get(ctx);
  const EC_POINT* g = EC_GROUP_get0_generator(group);
  // BN_CTX_get keeps failing after its first failure, so a non-null order, the last one fetched,
  // proves the other five.
  if (order != nullptr && g != nullptr && EC_GROUP_get_curve(group, p, a, b, ctx) &&
      EC_POINT_get_affine_coordinates(group, g, x, y, ctx) &&
      EC_GROUP_get_order(group, order, ctx) && !BN_is_zero(order)) {
    out->length = BN_num_bytes(p) > BN_num_bytes(order) ? BN_num_bytes(p) : BN_num_bytes(order);
    out->numbers.assign(6 * static_cast<size_t>(out->length), 0);
    const BIGNUM* all[6] = {p, a, b, x, y, order};
    ok = true;
    for (int i = 0; i < 6 && ok; ++i) {
      // BN_bn2binpad returns the padded length on success and -1 when the number does not fit, so
      // anything but length ends the loop as a failure.
      ok = BN_bn2binpad(all[i], out->numbers.data() + i * out->length, out->length) ==
           out->length;
    }
  }
  BN_CTX_end(ctx);
  return ok;
}

// libcrypto does not expose its curve data, so a row's values are read
// from the group OpenSSL builds for that NID (the cached one when built).
bool RowParams(int nid, BN_CTX* ctx, CurveParams* out) {
  const int slot = SlotOfNid(nid);
  // A cached group is only borrowed; the one built below belongs to this call and is freed after
  // reading.
  if (slot >= 0 && g_cache[slot] != nullptr) return ReadParams(g_cache[slot], ctx, out);
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  if (group == nullptr) return false;
  const bool ok = ReadParams(group, ctx, out);
  EC_GROUP_free(group);
  return ok;
}

}  // namespace

// Stops at the first curve that cannot be built. Slots filled before that stay filled until
// TinyEccCurveCacheFree releases them.
u32 TinyEccCurveCacheInit() {
  for (size_t i = 0; i < kCurveCount; ++i) {
    g_cache[i] = EC_GROUP_new_by_curve_name(kCached[i].nid);
    if (g_cache[i] == nullptr) {
      OV_LOG_RESULT(OV_E_NO_MEMORY);
      return OV_E_NO_MEMORY;
    }
  }
  return OV_OK;
}

void TinyEccCurveCacheFree() {
  for (size_t i = 0; i < kCurveCount; ++i) {
    EC_GROUP_free(g_cache[i]);
    // Clearing the slot makes a repeated free harmless and makes TinyEccNewKeyForCurve return null
    // until the next init.
    g_cache[i] = nullptr;
  }
}

// Returns a key with its curve set but no private or public part; the caller frees it. Null means
// an unknown identifier, an empty cache slot or a failed allocation.
EC_KEY* TinyEccNewKeyForCurve(u32 u4CurveId) {
  const int slot = SlotOf(u4CurveId);
  if (slot < 0 || g_cache[slot] == nullptr) return nullptr;
  EC_KEY* key = EC_KEY_new();
  if (key == nullptr) return nullptr;
  // The key gets its own copy of the group: nothing points into the cache.
  if (EC_KEY_set_group(key, g_cache[slot]) != 1) {
    EC_KEY_free(key);
    return nullptr;
  }
  return key;
}

// Returns 0 for a NID outside the cached set.
u32 EcCurveIdFromNid(i32 nid) {
  const int slot = SlotOfNid(nid);
  return slot < 0 ? 0 : kCached[slot].id;
}

EC_KEY* TinyEccNewSm2Key() { return TinyEccNewKeyForCurve(OV_CURVE_SM2); }

i32 TinyEccOrderBits(const EC_KEY* pKey) {
  const EC_GROUP* group = pKey != nullptr ? EC_KEY_get0_group(pKey) : nullptr;
  if (group == nullptr) return 0;
  const int bits = EC_GROUP_order_bits(group);
  return bits < 0 ? 0 : bits;
}

// Rounds the order's bits up to bytes: 521 bits give (521 + 7) / 8 = 66. A null key or one without
// a group gives 0.
u32 TinyEccOrderBytes(const EC_KEY* pKey) {
  return ((static_cast<u32>(TinyEccOrderBits(pKey)) & 0xFFFF) + 7) / 8;
}

const char* EcCurveComment(i32 nid) {
  if (nid < 1) return nullptr;
  for (const auto& row : kBuiltin)
    if (row.nid == nid) return row.comment;
  return nullptr;
}

// Returns the NID of the matching built-in curve, 0 when none matches, and -1 on bad arguments or
// a failed read.
i32 EcCurveNidFromParams(const EC_GROUP* pGroup, BN_CTX* pCtx) {
  if (pGroup == nullptr || pCtx == nullptr) return -1;
  CurveParams group;
  if (!ReadParams(pGroup, pCtx, &group)) return -1;
  for (const auto& row : kBuiltin) {
    CurveParams r;
    // A row that cannot be read ends the search with an error, because going on could report 0 for
    // a curve that was never compared.
    if (!RowParams(row.nid, pCtx, &r)) return -1;
    if (r.fieldType != group.fieldType || r.length != group.length) continue;
    // A group that already carries a name can match only the row of that name. Cofactor and seed
    // are optional in explicit parameters, so the next two checks compare them only where present.
    if (group.curveName > 0 && group.curveName != row.nid) continue;
    if (!group.cofactorZero && group.cofactor != r.cofactor) continue;
    if (!r.seed.empty() && !group.seed.empty() && r.seed != group.seed) continue;
    if (r.numbers == group.numbers) return row.nid;
  }
  return 0;
}
