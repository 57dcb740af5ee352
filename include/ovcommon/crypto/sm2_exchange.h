// SM2 key exchange (GM/T 0003, without the optional confirmation hashes)
// between an initiator A and a responder B, over KeyContainers of type 2.
//
// A: OvSm2ExchangeBegin, send R_A (ephA's X and Y); B: OvSm2ExchangeRespond
// with R_A, send R_B; A: OvSm2ExchangeFinish with R_B. Both then hold
// K = KDF(x || y || Z_A || Z_B, klen). A NULL or empty identifier is the
// default one. An ephemeral container of type 0 is generated in place; its
// d is wiped afterwards. The key output must hold klen bytes.
#ifndef OVCOMMON_CRYPTO_SM2_EXCHANGE_H
#define OVCOMMON_CRYPTO_SM2_EXCHANGE_H

#include <cstddef>

#include "ovcommon/crypto/keycontainer.h"
#include "ovcommon/runtime/result.h"

// A's state between its two steps. It holds t_A, which gives this
// exchange's key: release it with OvAlgFreeBuffer, which wipes it.
struct Sm2ExchangeContext {
  char tagHead[4];  // "XTGA"
  u8 za[32];        // Z of A's public key and identifier
  u8 t[32];         // A's scalar t_A
  char tagTail[4];  // "AGTT"
};
static_assert(sizeof(Sm2ExchangeContext) == 72);
static_assert(offsetof(Sm2ExchangeContext, za) == 4);
static_assert(offsetof(Sm2ExchangeContext, t) == 36);
static_assert(offsetof(Sm2ExchangeContext, tagTail) == 68);

// A's first step: a new context in *ppCtx. ephA of type 0 receives a new
// key pair; ephA's d is wiped in every case on success.
u32 OvSm2ExchangeBegin(const char* pszIdA, const KeyContainer* pKeyA, KeyContainer* pEphA,
                       Sm2ExchangeContext** ppCtx);
// A's second step: the key from the context, B's key and R_B. The context
// is not changed and may be used again.
u32 OvSm2ExchangeFinish(const Sm2ExchangeContext* pCtx, const char* pszIdB,
                        const KeyContainer* pKeyB, const KeyContainer* pRB, u32 u4KeyLen,
                        u8* pbKey);
// B's only step: the key from A's key and R_A and B's own key pairs. ephB of
// type 0 receives a new key pair whose d is wiped before return; an ephB
// the caller brought is left as it is.
u32 OvSm2ExchangeRespond(const char* pszIdA, const KeyContainer* pKeyA, const KeyContainer* pRA,
                         const char* pszIdB, const KeyContainer* pKeyB, u32 u4KeyLen,
                         KeyContainer* pEphB, u8* pbKey);

#endif
