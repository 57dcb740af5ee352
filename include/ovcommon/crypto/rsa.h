// Raw RSA over byte strings: every operation takes exactly the modulus
// length (modBytes: 128, 256 or 512 for the front functions) and returns
// exactly that many bytes, without padding. Each call builds one libcrypto
// RSA object from the bytes, runs one operation and frees it; nothing is
// cached. Numbers are big-endian; the CRT values and primes are modBytes/2
// bytes, n and d modBytes bytes.
#ifndef OVCOMMON_CRYPTO_RSA_H
#define OVCOMMON_CRYPTO_RSA_H

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include "ovcommon/crypto/keycontainer.h"
#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_RSA_E_65537 = 65537,
};

// --- Front functions (a failed routine is logged with its code) ---

// input^e mod n. e may carry leading zero bytes, but its value must fit
// 32 bits and not be 0. OV_E_INVALID_PARAM for missing arguments or a bad
// modBytes, OV_E_FAILED for an input not below n.
u32 OvRsaPublic(u32 u4ModBytes, const u8* pbN, const u8* pbE, u32 u4ELen, const u8* pbIn, u8* pbOut);
// input^d mod n for a key whose public exponent is 65537. n and d do not
// tell e, so the result is checked: when out^65537 mod n is not the input
// (a key with another e), out is wiped and OV_E_FAILED returned.
u32 OvRsaPrivate(u32 u4ModBytes, const u8* pbN, const u8* pbD, const u8* pbIn, u8* pbOut);
// The same from the CRT values for any e: e is recovered as dP^-1 mod (p-1)
// and must equal dQ^-1 mod (q-1), n = pq and d = e^-1 mod (p-1)(q-1).
// OV_E_FAILED when dP or dQ has no inverse or the two disagree.
u32 OvRsaPrivateCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                    const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut);
// A new two-prime key of 1024, 2048 or 4096 bits with e = 65537. n and d
// get bits/8 bytes, e 4 bytes, the other five bits/16 bytes each.
// OV_E_SYSTEM when libcrypto's generation fails.
u32 OvRsaGenerateKey(u32 u4Bits, u8* pbN, u8* pbE, u8* pbD, u8* pbP, u8* pbQ, u8* pbDmp1,
                     u8* pbDmq1, u8* pbIqmp);
// Clears the container and fills it as an RSA key from the primes (modBytes/2
// bytes each) and e, with d = e^-1 mod (p-1)(q-1). OV_E_FAILED when the
// numbers make no key (composite or equal primes, e even or 1, primes not of
// half the modulus bits); the container then stays cleared.
u32 OvRsaKeyFromPrimes(u32 u4E, const u8* pbP, const u8* pbQ, u32 u4ModBytes, KeyContainer* pKey);

// --- Key routines ---

// The big-endian value as u32; 0 for length 0, a NULL pointer or a value
// above 32 bits.
u32 TinyRsaBytesToWord(const u8* pb, u32 u4Len);
// Key objects, or NULL. Free with RSA_free.
RSA* TinyRsaNewPublicKey(u32 u4ModBytes, const u8* pbN, u32 u4E);
RSA* TinyRsaNewKey(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E);
// All eight numbers of the record. NULL for modBytes 0 or above 512, an e
// length of 5 or more, and an e of 0.
RSA* TinyRsaKeyFromRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord);
// n = pq, e = dP^-1 mod (p-1) (equal to dQ^-1 mod (q-1), else NULL),
// d = e^-1 mod (p-1)(q-1) and the given CRT values.
RSA* TinyRsaNewCrtKey(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                      const u8* pbDmq1, const u8* pbIqmp);
// Writes the key into a record the caller cleared: e with at least 4 bytes,
// n and d with modBytes = bytes of n, the rest modBytes/2. 1, or 0 when a
// number is missing, does not fit its field, or n is longer than 512 bytes.
i32 TinyRsaExportKey(const RSA* pKey, RsaKeyRecord* pRecord);
// libcrypto's two-prime generation with 8 x modBytes bits, exported into the
// record. OV_E_NO_MEMORY, OV_E_SYSTEM (generation failed), OV_E_FAILED
// (export failed).
u32 TinyRsaGenerateKey(u32 u4ModBytes, u32 u4E, RsaKeyRecord* pRecord);
// RsaKeyFromPrimes of the primes (modBytes/2 bytes each), exported into the
// record. OV_E_NO_MEMORY, OV_E_FAILED (no key from these numbers).
u32 TinyRsaDeriveKey(u32 u4ModBytes, const u8* pbP, const u8* pbQ, u32 u4E, RsaKeyRecord* pRecord);
// A key from two primes of exactly bits/2 bits each and an odd e other than
// 1, with d = e^-1 mod (p-1)(q-1); NULL when the numbers make none.
RSA* RsaKeyFromPrimes(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e, u32 u4Bits);

// --- Raw routines: 0; OV_E_INVALID_PARAM when no key object can be built;
// OV_E_FAILED when the operation did not give modBytes bytes (input not
// below n). Encrypt and decrypt of a pair compute the same value. Every
// private routine (n and d, record, CRT) also gives OV_E_FAILED, with the
// output wiped, when out^e mod n is not the input (e not d's), and the CRT
// ones when dP and dQ give no common e. ---

u32 TinyRsaPublicEncrypt(u32 u4ModBytes, const u8* pbN, u32 u4E, const u8* pbIn, u8* pbOut);
u32 TinyRsaPublicDecrypt(u32 u4ModBytes, const u8* pbN, u32 u4E, const u8* pbIn, u8* pbOut);
u32 TinyRsaPrivateEncrypt(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E, const u8* pbIn,
                          u8* pbOut);
u32 TinyRsaPrivateDecrypt(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E, const u8* pbIn,
                          u8* pbOut);
u32 TinyRsaPrivateEncryptRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord, const u8* pbIn, u8* pbOut);
u32 TinyRsaPrivateDecryptRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord, const u8* pbIn, u8* pbOut);
u32 TinyRsaPrivateEncryptCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                             const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut);
u32 TinyRsaPrivateDecryptCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                             const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut);

// --- Signature encodings ---

enum : u32 {
  OV_MGF1 = 1,
};
enum : i32 {
  OV_PSS_SALT_DIGEST = -1,  // the digest length
  OV_PSS_SALT_MAX = -2,     // emLen - hLen - 2
};

// The type-1 block 00 01 FF.. 00 DigestInfo || digest of the message, modLen
// bytes, into pbOut; the digest also into pbDigest when given.
// OV_E_INVALID_PARAM for an empty message, a bad modLen or a digest without
// a DigestInfo prefix.
u32 OvRsaEncodePkcs1(u32 u4ModLen, u32 u4HashId, const void* pvMsg, u32 u4MsgLen, u8* pbOut,
                     u8* pbDigest);
// Opens the signature with (n, e) and checks its type-1 block. The content
// must be the expected data itself, or a DigestInfo prefix of the digest
// length followed by it: the caller may pass DigestInfo || digest or the
// digest alone. OV_E_BAD_SIGNATURE on a mismatch.
u32 OvRsaVerifyRaw(u32 u4ModLen, const u8* pbN, const u8* pbE, u32 u4ELen, const u8* pbExpected,
                   u32 u4ExpectedLen, const u8* pbSig, u32 u4SigLen);
// MGF1 (RFC 8017 B.2.1) of the seed with the digest.
u32 OvMgf1(u32 u4HashId, const u8* pbSeed, u32 u4SeedLen, u8* pbMask, u32 u4MaskLen);
// EMSA-PSS (RFC 8017 9.1) of the message for the modulus n (modLen bytes)
// into modLen bytes of pbEm (a leading zero byte when the modulus bits are
// 8k + 1). Salt length: OV_PSS_SALT_DIGEST, OV_PSS_SALT_MAX or 0 and above;
// OV_E_INVALID_PARAM when it does not fit.
u32 OvRsaPssEncode(const u8* pbN, u32 u4ModLen, u32 u4HashId, u32 u4MgfId, i32 i4SaltLen,
                   const void* pvMsg, u32 u4MsgLen, u8* pbEm);
// Checks an EM (the signature after the raw public operation), whose salt
// must have exactly the given length. OV_E_BAD_SIGNATURE on a mismatch.
u32 OvRsaPssVerify(const u8* pbN, u32 u4ModLen, u32 u4HashId, u32 u4MgfId, i32 i4SaltLen,
                   const void* pvMsg, u32 u4MsgLen, const u8* pbEm);

#endif
