// The password-based key derivations shared by the PKCS#5 and PKCS#12
// schemes, and the library's cap on their iteration counts.
#ifndef OVCOMMON_ASN1_PBKDF_INTERNAL_H
#define OVCOMMON_ASN1_PBKDF_INTERNAL_H

#include "ovcommon/runtime/types.h"

// Every iteration count that a derivation runs is at most the cap. Without
// a cap (the default, 0) counts run as given; the fuzz targets set a few so
// that hostile counts cost nothing.
void OvPbeSetIterationCap(u32 cap);
// The count a derivation runs for |requested|: 0 gives 1, then the cap.
u32 OvPbeIterations(u32 requested);

// PBKDF1 (RFC 8018 5.1): T_1 = H(password || salt), T_i = H(T_{i-1}),
// out = the first |outLen| bytes of T_c. |outLen| at most the digest size.
u32 OvPbkdf1(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen);

// PBKDF2 with HMAC over |hashId| (RFC 8018 5.2): |outLen| bytes T_1 || T_2
// ..., each block the XOR of |iterations| chained HMACs. The keyed inner
// and outer digest states are computed once and resumed for every HMAC.
u32 OvPbkdf2(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen);

#endif
