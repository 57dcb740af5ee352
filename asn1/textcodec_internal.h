// Output sizes of the text encodings, in 64 bits so that no sum wraps;
// callers refuse what passes 32 bits.
#ifndef OVCOMMON_ASN1_TEXTCODEC_INTERNAL_H
#define OVCOMMON_ASN1_TEXTCODEC_INTERNAL_H

#include "ovcommon/runtime/types.h"

// Padded Base64 text and its NUL.
inline u64 OvBase64EncodedSize(u32 u4Len) { return (static_cast<u64>(u4Len) + 2) / 3 * 4 + 1; }
// Octets that u4Len Base64 characters can give.
inline u64 OvBase64DecodedCap(u32 u4Len) { return (static_cast<u64>(u4Len) + 3) / 4 * 3; }
// Padded Base32 text and its NUL.
inline u64 OvBase32EncodedSize(u32 u4Len) { return (static_cast<u64>(u4Len) + 4) / 5 * 8 + 1; }
// Octets that cchText Base32 characters (padding removed) can give.
inline u64 OvBase32DecodedSize(u64 cchText) { return (cchText + 7) / 8 * 5; }
// Base-58 digits of the working number for u4Len octets after the zeros.
inline u64 OvBase58DigitCount(u32 u4Len) { return static_cast<u64>(u4Len) * 138 / 100 + 1; }

#endif
