// DES (FIPS 46-3) and triple DES (encrypt-decrypt-encrypt, two or three
// keys) in ECB and CBC. Blocks and single keys are 8 bytes; key parity bits
// are ignored; no padding is done here.
#ifndef OVCOMMON_CRYPTO_DES_H
#define OVCOMMON_CRYPTO_DES_H

#include "ovcommon/runtime/types.h"

enum : u32 { OV_DES_BLOCK = 8 };

// A key schedule: for each of the 16 rounds, in the order they are applied,
// the 48-bit subkey spread over two words as the round function reads it.
struct DesKey {
  u32 k[32];
};

// DesSetKey builds the encryption schedule of an 8-byte key.
void DesSetKey(const u8* key, DesKey* ks);

// DesEcbEncrypt and DesEcbDecrypt process |len| / 8 blocks with an 8-byte key.
// |in| and |out| may be the same buffer. They return the number of bytes
// written (|len| rounded down to whole blocks).
u32 DesEcbEncrypt(const u8* key, const u8* in, u32 len, u8* out);
u32 DesEcbDecrypt(const u8* key, const u8* in, u32 len, u8* out);

// DesCrypt is the front routine of the symmetric dispatcher. |id| 1 is single
// DES (key bytes 0-7), 2 two-key triple DES (K1 = bytes 0-7, K2 = 8-15,
// K3 = K1) and any other value three-key triple DES (24 bytes). A non-zero
// |cbc| selects CBC, a non-zero |decrypt| deciphers. |iv| (8 bytes) may be
// NULL for a zero IV and is never written. |len| must be a non-zero multiple
// of 8 and |out| must hold it; the caller checks both. Stores |len| into
// |*outLen| and returns 0.
u32 DesCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
             u8* out, u32* outLen);

#endif
