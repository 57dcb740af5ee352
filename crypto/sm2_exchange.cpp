// SM2 key exchange over key containers. The cofactor of the SM2 curve is 1,
// so the shared point is t x (P + x' x R) with w = 127.
#include "ovcommon/crypto/sm2_exchange.h"

#include <cstring>

#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/pkey.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Begin writes both tags and Finish compares them before it uses the context, so a block that
// Begin did not complete is refused.
constexpr char kTagHead[4] = {'X', 'T', 'G', 'A'};
constexpr char kTagTail[4] = {'A', 'G', 'T', 'T'};
constexpr u32 kN = OV_SM2_FIELD_BYTES;

bool IsSm2(const KeyContainer* kc) { return kc != nullptr && kc->u4Type == OV_KEY_SM2; }

// Logs a failure and passes the code on unchanged, so a call can be wrapped where its result is
// assigned.
u32 Callee(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

void PublicOf(const KeyContainer* kc, u8* xy) {
  TinyEccJoinHalves(kc->sm2.abX, kc->sm2.abY, kN, xy);
}

// A fresh ephemeral pair in place of a container of type 0.
u32 GenerateEphemeral(KeyContainer* eph) {
  // The container is wiped first, so nothing from its earlier use remains; type and length are
  // then set because OvPkeyGenerate is given the container alone.
  OvMemZero(eph, sizeof(*eph));
  eph->u4Type = OV_KEY_SM2;
  eph->u4Length = kN;
  return Callee(OvPkeyGenerate(eph));
}

// The curve object of one exchange step; freed on every path.
class Sm2Object {
 public:
  // Creation can fail, so users test get() for null before going on. Copying is deleted because
  // two owners would free the same key.
  Sm2Object() : key_(TinyEccCreate(OV_CURVE_SM2)) {}
  ~Sm2Object() { TinyEccFree(&key_); }
  Sm2Object(const Sm2Object&) = delete;
  Sm2Object& operator=(const Sm2Object&) = delete;
  EccKey* get() const { return key_; }

 private:
  EccKey* key_;
};

// K = KDF(x || y || Z_A || Z_B) of the point t x (P + x' x R), x' from
// R's x. P and R are read as curve points, so either off the curve fails.
u32 SharedKey(EccKey* obj, const u8* t, const KeyContainer* peer, const KeyContainer* peerEph,
              const u8* za, const u8* zb, u32 klen, u8* key) {
  // x' as a full-width big-endian number: the upper half stays zero, the lower half is copied from
  // R's x, and its top bit is set, as TinySm2ExchangeT does for the own side.
  u8 xbar[kN] = {};
  std::memcpy(xbar + kN / 2, peerEph->sm2.abX + kN / 2, kN / 2);
  xbar[kN / 2] |= 0x80;
  u8 p[2 * kN];
  u8 r[2 * kN];
  PublicOf(peer, p);
  PublicOf(peerEph, r);
  u8 a[2 * kN] = {};
  u8 seed[4 * kN] = {};
  // Builds x' x R, then P + x' x R in place, then multiplies by t into the first half of seed. Z_A
  // and Z_B fill the rest, with the initiator's first on both sides; swapping them on one side
  // would give different keys.
  u32 rc = Callee(TinyEccPointMul(obj, xbar, r, a));
  if (rc == OV_OK) rc = Callee(TinyEccPointAdd(obj, p, a, a));
  if (rc == OV_OK) rc = Callee(TinyEccPointMul(obj, t, a, seed));
  if (rc == OV_OK) {
    std::memcpy(seed + 2 * kN, za, kN);
    std::memcpy(seed + 3 * kN, zb, kN);
    rc = Callee(TinySm2Kdf(seed, sizeof(seed), nullptr, klen, key));
  }
  OvMemZero(a, sizeof(a));
  OvMemZero(seed, sizeof(seed));
  return rc;
}

}  // namespace

// The initiator's first step. It computes Z_A and t and keeps them in a new context that the
// caller then owns. A container of type 0 gets a fresh pair; otherwise the caller's pair is used
// and must include its abD. *ppCtx stays null if a step fails after the parameter check.
u32 OvSm2ExchangeBegin(const char* pszIdA, const KeyContainer* pKeyA, KeyContainer* pEphA,
                       Sm2ExchangeContext** ppCtx) {
  Sm2ExchangeContext* ctx = nullptr;
  if (OvBufAllocT(&ctx, nullptr, sizeof(*ctx)) != OV_OK) {
    OV_LOG_FAILED("OvSm2ExchangeBegin", "no memory for the context");
    return OV_E_NO_MEMORY;
  }
  void* block = ctx;
  if (!IsSm2(pKeyA) || pEphA == nullptr || ppCtx == nullptr) {
    OvAlgFreeBuffer(&block);
    OV_LOG_FAILED("OvSm2ExchangeBegin", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  *ppCtx = nullptr;
  u32 rc = Callee(OvSm2ComputeZStr(pszIdA, pKeyA->sm2.abX, pKeyA->sm2.abY, ctx->za));
  if (rc == OV_OK && pEphA->u4Type == 0) rc = GenerateEphemeral(pEphA);
  if (rc == OV_OK) {
    u8 r[2 * kN];
    PublicOf(pEphA, r);
    rc = Callee(TinySm2ExchangeT(pKeyA->sm2.abD, r, pEphA->sm2.abD, ctx->t));
  }
  if (rc != OV_OK) {
    OvAlgFreeBuffer(&block);
    return rc;
  }
  // t already contains what Finish needs from the ephemeral scalar, so abD is wiped for a supplied
  // pair too. The public half stays for sending to the peer.
  OvMemZero(pEphA->sm2.abD, kN);
  std::memcpy(ctx->tagHead, kTagHead, sizeof(kTagHead));
  std::memcpy(ctx->tagTail, kTagTail, sizeof(kTagTail));
  *ppCtx = ctx;
  return OV_OK;
}

// The initiator's second step, run once the peer's ephemeral point has arrived. The context is
// const here and is not released, so it remains the caller's to free.
u32 OvSm2ExchangeFinish(const Sm2ExchangeContext* pCtx, const char* pszIdB,
                        const KeyContainer* pKeyB, const KeyContainer* pRB, u32 u4KeyLen,
                        u8* pbKey) {
  Sm2Object obj;
  if (obj.get() == nullptr) {
    OV_LOG_FAILED("OvSm2ExchangeFinish", "no SM2 key object");
    return OV_E_NO_MEMORY;
  }
  if (pCtx == nullptr || std::memcmp(pCtx->tagHead, kTagHead, sizeof(kTagHead)) != 0 ||
      std::memcmp(pCtx->tagTail, kTagTail, sizeof(kTagTail)) != 0 || !IsSm2(pKeyB) ||
      pRB == nullptr || pbKey == nullptr) {
    OV_LOG_FAILED("OvSm2ExchangeFinish", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  u8 zb[kN];
  const u32 rc = Callee(OvSm2ComputeZStr(pszIdB, pKeyB->sm2.abX, pKeyB->sm2.abY, zb));
  if (rc != OV_OK) return rc;
  return SharedKey(obj.get(), pCtx->t, pKeyB, pRB, pCtx->za, zb, u4KeyLen, pbKey);
}

// The responder does everything in one call. Both sides reach the same point because P + x' x R
// equals t x G for the peer's own t, so each computes t_A x t_B x G.
u32 OvSm2ExchangeRespond(const char* pszIdA, const KeyContainer* pKeyA, const KeyContainer* pRA,
                         const char* pszIdB, const KeyContainer* pKeyB, u32 u4KeyLen,
                         KeyContainer* pEphB, u8* pbKey) {
  Sm2Object obj;
  if (obj.get() == nullptr) {
    OV_LOG_FAILED("OvSm2ExchangeRespond", "no SM2 key object");
    return OV_E_NO_MEMORY;
  }
  if (!IsSm2(pKeyA) || !IsSm2(pRA) || !IsSm2(pKeyB) || pEphB == nullptr || pbKey == nullptr) {
    OV_LOG_FAILED("OvSm2ExchangeRespond", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  u8 za[kN];
  u8 zb[kN];
  u32 rc = Callee(OvSm2ComputeZStr(pszIdA, pKeyA->sm2.abX, pKeyA->sm2.abY, za));
  if (rc == OV_OK) rc = Callee(OvSm2ComputeZStr(pszIdB, pKeyB->sm2.abX, pKeyB->sm2.abY, zb));
  if (rc != OV_OK) return rc;
  // Read before GenerateEphemeral changes the type; afterwards a generated pair could not be told
  // from a supplied one, whose abD is left alone.
  const bool generated = pEphB->u4Type == 0;
  if (generated) rc = GenerateEphemeral(pEphB);
  u8 t[kN] = {};
  if (rc == OV_OK) {
    u8 r[2 * kN];
    PublicOf(pEphB, r);
    rc = Callee(TinySm2ExchangeT(pKeyB->sm2.abD, r, pEphB->sm2.abD, t));
  }
  if (rc == OV_OK) rc = SharedKey(obj.get(), t, pKeyA, pRA, za, zb, u4KeyLen, pbKey);
  OvMemZero(t, sizeof(t));
  // The caller never held a d made here: it has no use after this step.
  if (generated) OvMemZero(pEphB->sm2.abD, kN);
  return rc;
}
