// PKCS#5 PBES2 (RFC 8018): a PBES2 AlgorithmIdentifier and a password to
// the symmetric cipher, mode, key and IV.
#ifndef OVCOMMON_ASN1_PKCS5_H
#define OVCOMMON_ASN1_PKCS5_H

#include "ovcommon/asn1/ber.h"

// algId: AlgorithmIdentifier { PBES2, { { PBKDF2, { salt, iterationCount,
// keyLength OPTIONAL, prf DEFAULT hmacWithSHA1 } }, { cipher, IV } } }.
// The prf is HMAC with MD5, SHA-1, SHA-256, SHA-384 or SHA-512; a given
// keyLength must be the cipher's key length. PBKDF2 derives the cipher's
// key length. *cipher receives the symmetric id, *mode 1 CBC or 0 ECB; key
// and IV go out size-negotiated (key first; a failed IV copy leaves the key
// copied). A NULL password is the empty one. Not PBES2: 0xE0600013; any
// other structure fault: 0xE0600003; a CBC IV other than one block:
// 0xE0600003; an IV over 256 bytes or an iteration count over the cap
// (below): 0xE0600004.
u32 OvP5Pbes2DeriveKeyIv(const BerNode* algId, const char* password, u32* cipher, u32* mode,
                         u8* key, u32* keyLen, u8* iv, u32* ivLen);

// The largest iteration count that any password-based derivation of the
// library accepts (PKCS#12, PBKDF1, PBKDF2, so PBES1/PBES2, encryptedData
// and the PFX MAC): a larger count is refused with 0xE0600004 before
// anything is derived, so that a file cannot make an import run for hours.
// The cap is process-wide. 0 restores the default, 0xFFFFFFFF lifts the
// bound. Returns the previous cap.
enum : u32 {
  OV_PBE_DEFAULT_ITERATION_CAP = 10000000,
};
u32 OvPbeSetIterationCap(u32 cap);
u32 OvPbeGetIterationCap(void);

#endif
