// Message authentication codes: the CBC-MAC over any block cipher id.
#ifndef OVCOMMON_CRYPTO_MAC_H
#define OVCOMMON_CRYPTO_MAC_H

#include "ovcommon/runtime/types.h"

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
