// AES (FIPS-197) with 128-, 192- and 256-bit keys in ECB and CBC, and the
// AES CBC-MAC. Blocks are 16 bytes; no padding is done except by the MACs.
// Input and output may be the same buffer everywhere.
#ifndef OVCOMMON_CRYPTO_AES_H
#define OVCOMMON_CRYPTO_AES_H

#include "ovcommon/runtime/types.h"

enum : u32 { OV_AES_BLOCK = 16 };

// A key schedule: 4 x (rounds + 1) of the 60 words are used. The decryption
// schedule is that of the equivalent inverse cipher.
struct AesKey {
  u32 rk[60];
  u32 rounds;  // 10, 12 or 14
};

// AesCrypt is the front routine of the symmetric dispatcher. |id| is 8, 16 or
// 32 (AES-128/192/256); a non-zero |cbc| selects CBC, a non-zero |decrypt|
// deciphers. |iv| (16 bytes) may be NULL for a zero IV and is never written.
// |len| must be a non-zero multiple of 16; |*outLen| receives |len|. Returns
// 0 or OV_E_INVALID_PARAM. The capacity of |out| is the caller's to check.
u32 AesCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
             u8* out, u32* outLen);

// AesSetEncryptKey builds the encryption schedule for a key of |bits| (128,
// 192 or 256). Any other count leaves |ks| untouched and returns
// OV_E_INVALID_PARAM.
u32 AesSetEncryptKey(const u8* key, u32 bits, AesKey* ks);

// AesSetKey builds the encryption schedule, or with a non-zero |decrypt| the
// decryption schedule. Returns as AesSetEncryptKey.
u32 AesSetKey(const u8* key, AesKey* ks, u32 bits, u32 decrypt);

// AesCryptBlock enciphers, or with a non-zero |decrypt| deciphers, one block
// with a schedule built for that direction.
void AesCryptBlock(u8* out, const u8* in, const AesKey* ks, u32 decrypt);

// AesEcbEncrypt and AesEcbDecrypt process every whole block of |len| bytes
// (a shorter tail is ignored). They return OV_E_INVALID_PARAM, leaving |out|
// untouched, for a key size other than 128, 192 or 256 bits, else 0.
u32 AesEcbEncrypt(u8* out, const u8* in, u32 len, const u8* key, u32 bits);
u32 AesEcbDecrypt(u8* out, const u8* in, u32 len, const u8* key, u32 bits);

// AesCbcEncrypt and AesCbcDecrypt chain from |chain| (16 bytes) over every
// whole block and write the last chaining value back into |chain|. Results as
// for ECB.
u32 AesCbcEncrypt(u8* out, const u8* in, u32 len, u8* chain, const u8* key, u32 bits);
u32 AesCbcDecrypt(u8* out, const u8* in, u32 len, u8* chain, const u8* key, u32 bits);

// AesCbcMac runs the CBC-MAC from the starting value in |mac| (16 bytes) and
// leaves the final chaining value there. With |pad| 1 the tail gets ISO/IEC
// 9797-1 padding method 2 (0x80 then zeros), so aligned input gains a whole
// padding block; otherwise a tail shorter than a block is ignored. Returns
// OV_E_INVALID_PARAM, leaving |mac| as it was, for a bad key size, else 0.
u32 AesCbcMac(u8* mac, const u8* in, u32 len, const u8* key, u32 pad, u32 bits);

// AesMac is the CBC-MAC by |mode|: 0 always pads (as AesCbcMac with |pad| 1);
// 2 never pads and returns OV_E_GENERIC, leaving |mac| unchanged, for a length
// that is not a multiple of 16; 1 and any other value pad only a partial
// tail. Returns 0, or OV_E_INVALID_PARAM for a bad key size.
u32 AesMac(u8* mac, const u8* in, u32 len, const u8* key, u32 bits, u32 mode);

#endif
