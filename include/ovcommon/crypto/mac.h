// Message authentication codes: HMAC (RFC 2104) over any digest id, in one
// call or in steps, and the CBC-MAC over any block cipher id.
#ifndef OVCOMMON_CRYPTO_MAC_H
#define OVCOMMON_CRYPTO_MAC_H

#include "ovcommon/crypto/digest.h"
#include "ovcommon/runtime/types.h"

// A stepwise HMAC: the inner digest already fed with the key XOR ipad block
// and the outer one with the key XOR opad block. One context yields one MAC.
struct HmacContext {
  DigestContext* inner;
  DigestContext* outer;
};

// OvHmacPrepareKey writes the key as it enters the pads: the key itself when
// it is not longer than |blockLen|, else its digest under |algId|; an absent
// or empty key gives length 0. Size-negotiated output. A long key whose
// digest fails returns OV_E_INVALID_PARAM.
u32 OvHmacPrepareKey(const u8* key, u32 keyLen, u32 algId, u32 blockLen, u8* out, u32* outLen);

// OvHmacInit creates a context for the digest |algId|. |state| (NULL in the
// library's own calls) is an exported intermediate state both digests start
// from. |key| may be NULL. Returns OV_E_INVALID_PARAM, OV_E_NO_MEMORY or a
// digest code; on failure nothing is handed out.
u32 OvHmacInit(u32 algId, const u8* state, const u8* key, u32 keyLen, HmacContext** ppCtx);

// OvHmacUpdate feeds |len| bytes (0 changes nothing; |data| must be given).
u32 OvHmacUpdate(HmacContext* ctx, const u8* data, u32 len);

// OvHmacFinal writes the MAC, the digest length L. With |out| NULL |*outLen|
// receives L; with |*outLen| below L it receives L and the call returns
// OV_E_BUFFER_TOO_SMALL. After success the context is only good for
// OvHmacFree.
u32 OvHmacFinal(HmacContext* ctx, u8* out, u32* outLen);

// OvHmacUpdateFinal is OvHmacUpdate then OvHmacFinal; a size query (|out|
// NULL) does not feed the data, so that the real call feeds it once.
u32 OvHmacUpdateFinal(HmacContext* ctx, const u8* data, u32 len, u8* out, u32* outLen);

// OvHmacFree releases the context and both digests; NULL is accepted.
// Always returns 0.
u32 OvHmacFree(HmacContext* ctx);

// OvHmac computes the HMAC of a non-empty message in one call (an empty one
// needs the stepwise form). With |out| NULL |*outLen| receives L; with
// |*outLen| below L it receives L and the call returns OV_E_INVALID_PARAM.
u32 OvHmac(u32 algId, const u8* key, u32 keyLen, const u8* data, u32 len, u8* out, u32* outLen);

// OvSymmMac computes the 4-byte CBC-MAC of |in| under the symmetric cipher
// |id| with ISO/IEC 9797-1 padding method 2 (0x80, then zeros to a whole
// block; aligned input gains a whole padding block), chaining from |iv| (one
// block). For the triple-DES ids 2 and 4 every block but the last is chained
// with single DES under the first 8 key bytes and the last with triple DES:
// for id 2 that is ISO/IEC 9797-1 MAC algorithm 3, the retail MAC. There is
// no size query: |out| must be given, and |*outLen| below 4 is answered with
// 4 and OV_E_BUFFER_TOO_SMALL. Cipher failures are passed on unchanged.
u32 OvSymmMac(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out, u32* outLen);

#endif
