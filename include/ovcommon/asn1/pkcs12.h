// PKCS#12 key derivation (RFC 7292 Appendix B).
#ifndef OVCOMMON_ASN1_PKCS12_H
#define OVCOMMON_ASN1_PKCS12_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/runtime/result.h"

// Derivation identifiers.
enum : u32 {
  OV_P12_ID_KEY = 1,
  OV_P12_ID_IV = 2,
  OV_P12_ID_MAC = 3,
};

// Writes n derived bytes to out (n bytes, no size negotiation). The
// password's bytes b become the BMP string 00 b ... 00 00 (a byte above 0x7F
// stays 00 b); pwLen 0xFFFFFFFF means NUL-terminated, and a NULL password
// is the absent one, which adds no bytes (an empty one adds 00 00). salt may
// be NULL only with saltLen 0. hashId: a digest of block size at most 128
// and digest size at most 64 bytes, else 0xE0600013. Iterations 0 and 1
// both give one hash. Sizes past 32 bits, or a count over the cap
// (OvPbeSetIterationCap): 0xE0600004.
u32 OvP12DeriveKey(const char* password, u32 pwLen, const u8* salt, u32 saltLen, u32 id,
                   u32 iterations, u32 hashId, u8* out, u32 n);

// For a password-based AlgorithmIdentifier { OID, { salt, iterations } }
// of the PKCS#12 family (key and IV by the derivation above) or of PBES1
// (PKCS#5 v1.5: PBKDF1 over the raw password bytes, key = DK[0..7], IV =
// DK[8..15]): the symmetric id, the mode (1 CBC, 0 ECB; RC4 is a stream
// cipher, 0 with no IV), the key and the IV, size-negotiated; a short
// capacity is reported before anything is derived. Iteration counts below
// 1 give 1; a count over the cap: 0xE0600004. cipher, mode, keyLen, ivLen
// required (0xE0600007); algId NULL, an OID outside the family or malformed
// parameters: 0xE0600003.
u32 OvP12DerivePbeKeyIv(const BerNode* algId, const char* password, u32* cipher, u32* mode,
                        u8* key, u32* keyLen, u8* iv, u32* ivLen);

#endif
