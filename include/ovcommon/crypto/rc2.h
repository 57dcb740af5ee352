// RC2 (RFC 2268) with 8-byte blocks in ECB and CBC. The effective key length
// is always eight times the key length in bytes. No padding is done here.
// Lengths are unsigned 32-bit throughout.
#ifndef OVCOMMON_CRYPTO_RC2_H
#define OVCOMMON_CRYPTO_RC2_H

#include "ovcommon/runtime/types.h"

enum : u32 { OV_RC2_BLOCK = 8, OV_RC2_SCHEDULE_WORDS = 64 };

// Rc2SetKey expands |keyLen| key bytes (only the first 128 count) into the
// 64-word schedule |ks| (each word holds one 16-bit subkey), which the
// caller provides zeroed. Returns OV_E_INVALID_PARAM for an empty or NULL
// key or a NULL schedule, else 0.
u32 Rc2SetKey(const u8* key, u32 keyLen, u32* ks);

// Rc2EncryptBlock and Rc2DecryptBlock transform one block held as two
// little-endian 32-bit words, in place.
void Rc2EncryptBlock(u32* block, const u32* ks);
void Rc2DecryptBlock(u32* block, const u32* ks);

typedef void (*Rc2BlockFunction)(u32* block, const u32* ks);

// Rc2ProcessBlock reads 8 bytes as two little-endian words, applies |fn| and
// writes the words back little-endian to |out|.
void Rc2ProcessBlock(const u8* in, u8* out, const u32* ks, Rc2BlockFunction fn);

// The mode functions return OV_E_INVALID_PARAM for a NULL schedule, input or
// output, a length of 0 or one that is not a multiple of 8, else 0. The CBC
// forms chain from |iv| (8 bytes, NULL for zeros) and never write it. Input
// and output may be the same buffer.
u32 Rc2EcbEncrypt(const u32* ks, const u8* in, u32 len, u8* out);
u32 Rc2EcbDecrypt(const u32* ks, const u8* in, u32 len, u8* out);
u32 Rc2CbcEncrypt(const u32* ks, const u8* in, u32 len, const u8* iv, u8* out);
u32 Rc2CbcDecrypt(const u32* ks, const u8* in, u32 len, const u8* iv, u8* out);

#endif
