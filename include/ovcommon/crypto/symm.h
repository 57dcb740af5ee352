// Symmetric ciphers by numeric identifier: the size table, the one
// dispatcher with its mode and direction wrappers, and the registration of
// caller-supplied ciphers under the identifiers 256 and 512. The dispatcher
// neither pads nor unpads; built-in ciphers read the IV and never update it.
#ifndef OVCOMMON_CRYPTO_SYMM_H
#define OVCOMMON_CRYPTO_SYMM_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_SYMM_DES = 1,
  OV_SYMM_3DES_2KEY = 2,
  OV_SYMM_3DES_3KEY = 4,
  OV_SYMM_AES128 = 8,
  OV_SYMM_AES192 = 16,
  OV_SYMM_AES256 = 32,
  OV_SYMM_EXTERNAL1 = 256,
  OV_SYMM_EXTERNAL2 = 512,
  OV_SYMM_SM4 = 1024,
  OV_SYMM_RC4 = 2048,
  OV_SYMM_RC4_40 = 4096,  // listed with its sizes, refused by OvSymmCrypt
  OV_SYMM_RC2_128 = 8192,
  OV_SYMM_RC2_64 = 16384,
  OV_SYMM_RC2_40 = 32768,
};

// A caller-supplied cipher: identifier (256 or 512), CBC flag (1 CBC, 0
// ECB), encrypt flag (1 encrypt, 0 decrypt), key, IV as the dispatcher's
// caller gave it (may be NULL), input, input length, output, in/out output
// length. Returns a result code and sets the output length.
typedef u32 (*ExternalCipherFunction)(u32 id, u32 cbc, u32 encrypt, const u8* key, const u8* iv,
                                      const u8* in, u32 len, u8* out, u32* outLen);

// One registration slot. Bit 0 of |flags| set: the cipher offers CBC.
struct ExternalCipherRecord {
  u32 id;
  u32 flags;
  ExternalCipherFunction function;
};

// OvSymmGetInfo reports the block and key lengths in bytes of |id| (either
// output may be NULL). An unknown id returns OV_E_INVALID_PARAM and sets the
// given outputs to 0.
u32 OvSymmGetInfo(u32 id, u32* blockLen, u32* keyLen);

// OvSymmCrypt enciphers or deciphers |len| bytes, a non-zero multiple of the
// block length, with the key length of |id|. |cbc| 1 selects CBC, |decrypt|
// 1 deciphers (any non-zero value counts as 1). |iv| is one block or NULL
// (a zero IV); RC4 refuses an IV with OV_E_GENERIC. With |out| NULL,
// |*outLen| receives |len|; with |*outLen| short it receives |len| and the
// call returns OV_E_BUFFER_TOO_SMALL. |in| and |out| may be the same buffer.
u32 OvSymmCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
                u8* out, u32* outLen);

// Wrappers of OvSymmCrypt for the four mode and direction pairs.
u32 OvSymmCbcEncrypt(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out,
                     u32* outLen);
u32 OvSymmCbcDecrypt(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out,
                     u32* outLen);
u32 OvSymmEcbEncrypt(u32 id, const u8* key, const u8* in, u32 len, u8* out, u32* outLen);
u32 OvSymmEcbDecrypt(u32 id, const u8* key, const u8* in, u32 len, u8* out, u32* outLen);

// OvSymmRegisterExternal sets the cipher that serves |id| (256 or 512); a
// NULL |function| makes the id unsupported again. Any other id returns
// OV_E_INVALID_PARAM and changes nothing. Register before any thread
// dispatches to the id: the slots are not locked.
u32 OvSymmRegisterExternal(u32 id, u32 flags, ExternalCipherFunction function);

#endif
