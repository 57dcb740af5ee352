// SM4 (GB/T 32907) in ECB and CBC, 16-byte blocks and keys, no padding.
#ifndef OVCOMMON_CRYPTO_SM4_H
#define OVCOMMON_CRYPTO_SM4_H

#include "ovcommon/runtime/types.h"

enum : u32 { OV_SM4_BLOCK = 16 };

// Sm4Crypt is the front routine of the symmetric dispatcher: a non-zero |cbc|
// selects CBC, a non-zero |decrypt| deciphers. |iv| (16 bytes) may be NULL
// for a zero IV and is never written; |in| and |out| may be the same buffer.
// |len| must be a non-zero multiple of 16; |*outLen| (if given) receives
// |len|. Returns 0 or OV_E_INVALID_PARAM.
u32 Sm4Crypt(u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len, u8* out,
             u32* outLen);

#endif
