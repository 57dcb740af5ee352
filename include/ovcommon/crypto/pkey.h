// Public-key operations on a KeyContainer, chosen by its type: RSA (1),
// SM2 (2) or an elliptic curve (a curve identifier, bit 0x100 set).
//
// Output sizes: RSA the modulus length; SM2 signatures 64 bytes (r || s),
// SM2 ciphertexts C1 || C3 || C2 of input length + 96; EC signatures
// 2 x length bytes (r || s). Functions with an output length negotiate it:
// with no output they report the size and return 0, with a short output
// they report it and return OV_E_BUFFER_TOO_SMALL.
//
// Any other type gives OV_E_NOT_SUPPORTED; a type with bit 0x100 but no
// curve behind it gives OV_E_NO_MEMORY (OvPkeyVerifyMessage:
// OV_E_INVALID_PARAM). An RSA container whose length is 0 or above 512 is
// refused with OV_E_INVALID_PARAM. Only OvPkeyGenerate writes the container.
#ifndef OVCOMMON_CRYPTO_PKEY_H
#define OVCOMMON_CRYPTO_PKEY_H

#include "ovcommon/crypto/keycontainer.h"
#include "ovcommon/runtime/result.h"

// The caller clears the container and sets the type, and the length for
// RSA (128, 256 or 512) and SM2 (32); an EC key gets its curve's length.
u32 OvPkeyGenerate(KeyContainer* pKey);

// Signs an input prepared by the caller: the modulus-length PKCS#1 block
// (RSA), the 32-byte digest e (SM2), a digest of length bytes (EC). The
// input is needed even for a size query; pu4OutLen may be NULL when an
// output is given.
u32 OvPkeySignRaw(const KeyContainer* pKey, const u8* pbIn, u8* pbOut, u32* pu4OutLen);

// RSA: the raw operation on exactly modulus-length bytes (callers pad and
// unpad). SM2: encryption to X, Y; decryption takes either ciphertext
// order. EC keys offer neither.
u32 OvPkeyEncrypt(const KeyContainer* pKey, const u8* pbIn, u32 u4InLen, u8* pbOut, u32* pu4OutLen);
u32 OvPkeyDecrypt(const KeyContainer* pKey, const u8* pbIn, u32 u4InLen, u8* pbOut, u32* pu4OutLen);

// 0 valid, OV_E_BAD_SIGNATURE on a mismatch. RSA passes the unpadding's
// code through, so a damaged signature mostly gives OV_E_FAILED. SM2 takes
// only a 64-byte signature over an SM3 digest.
u32 OvPkeyVerifyHash(const KeyContainer* pKey, u32 u4HashId, const u8* pbDigest, const u8* pbSig,
                     u32 u4SigLen);

// Digests and signs the message. SM2 takes only SM3 and always hashes Z
// (default identifier) before the message.
u32 OvPkeySignMessage(const KeyContainer* pKey, u32 u4HashId, const void* pvMsg, u32 u4Len,
                      u8* pbOut, u32* pu4OutLen);

// Digests the message and verifies. u4UseZ (SM2 with SM3 only): non-zero
// hashes Z before the message, as OvPkeySignMessage does.
u32 OvPkeyVerifyMessage(const KeyContainer* pKey, u32 u4UseZ, u32 u4HashId, const void* pvMsg,
                        u32 u4Len, const u8* pbSig, u32 u4SigLen);

// PKCS#1 v1.5 signature of a digest the caller made (as long as the
// DigestInfo of u4HashId says). No size query: pbOut must hold the modulus
// length; pu4OutLen may be NULL. RSA containers only.
u32 OvRsaSignDigest(const KeyContainer* pKey, u32 u4HashId, const u8* pbDigest, u8* pbOut,
                    u32* pu4OutLen);

#endif
