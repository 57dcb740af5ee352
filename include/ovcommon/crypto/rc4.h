// The RC4 stream cipher (also called ARC4), with no key-stream bytes dropped.
#ifndef OVCOMMON_CRYPTO_RC4_H
#define OVCOMMON_CRYPTO_RC4_H

#include "ovcommon/runtime/types.h"

// Rc4Crypt XORs |len| bytes of |in| with the key stream of |key| into |out|;
// enciphering and deciphering are the same operation. Every call starts the
// key stream afresh. |in| and |out| may be the same buffer. Returns
// OV_E_INVALID_PARAM for a key length of 0 or above 256, a NULL key, input or
// output, or a length of 0; else 0.
u32 Rc4Crypt(const u8* key, u32 keyLen, const u8* in, u32 len, u8* out);

#endif
