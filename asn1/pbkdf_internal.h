// The password-based key derivations shared by the PKCS#5 and PKCS#12
// schemes, and the check of their iteration counts against the cap
// (OvPbeSetIterationCap).
#ifndef OVCOMMON_ASN1_PBKDF_INTERNAL_H
#define OVCOMMON_ASN1_PBKDF_INTERNAL_H

#include "ovcommon/runtime/types.h"

// *count = the rounds a derivation runs for |requested| (0 gives 1), or
// 0xE0600004 (logged for |func|) when |requested| is over the cap.
u32 OvPbeIterations(const char* func, u32 requested, u32* count);

// PBKDF1 (RFC 8018 5.1): T_1 = H(password || salt), T_i = H(T_{i-1}),
// out = the first |outLen| bytes of T_c. |outLen| at most the digest size.
// A count over the cap: 0xE0600004.
u32 OvPbkdf1(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen);

// PBKDF2 with HMAC over |hashId| (RFC 8018 5.2): |outLen| bytes T_1 || T_2
// ..., each block the XOR of |iterations| chained HMACs. The keyed inner
// and outer digest states are computed once and resumed for every HMAC.
// A count over the cap: 0xE0600004.
u32 OvPbkdf2(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen);

#endif
