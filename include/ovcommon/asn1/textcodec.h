// Text encodings of binary data: Base64 (standard and URL-safe alphabets),
// Base32 and Base58 (encoder only). No state; re-entrant.
#ifndef OVCOMMON_ASN1_TEXTCODEC_H
#define OVCOMMON_ASN1_TEXTCODEC_H

#include "ovcommon/runtime/result.h"

// The two Base64 alphabets, and their decoding tables: the 6-bit value of
// each alphabet character, 254 for '=', 253 for TAB, LF, CR and space, 255
// for anything else (256 entries each).
extern const char g_szOvBase64Alphabet[65];
extern const char g_szOvBase64UrlAlphabet[65];
extern const u8* const g_pbOvBase64DecodeTable;
extern const u8* const g_pbOvBase64UrlDecodeTable;

// Base64 results are counts; 0 means refused (no result codes).

// Writes the text and a NUL; returns the characters written. u4OutCap must
// hold the padded text and its NUL (((u4Len + 2) / 3) * 4 + 1), also when
// bPad is 0 and no '=' is written. Never inserts line breaks.
u32 OvEncBase64EncodeEx(const u8* pbIn, u32 u4Len, const char* pszAlphabet, u8 bPad, char* pszOut, u32 u4OutCap);
// Standard alphabet, padded.
u32 OvEncBase64Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32 u4OutCap);
// URL-safe alphabet, padded when bPad is non-zero.
u32 OvEncBase64UrlEncode(const u8* pbIn, u32 u4Len, u8 bPad, char* pszOut, u32 u4OutCap);

// Decodes u4Len characters; returns the octets written. Whitespace and
// characters outside the table are refused, and so is an alphabet character
// after '='. With the standard table a last partial group must be padded to
// 4 characters; the URL-safe table takes any '=' count, none included. A
// refusal may come after some octets were written.
u32 OvEncBase64DecodeEx(const char* pszIn, u32 u4Len, u8* pbOut, u32 u4OutCap, const u8* pbTable);
// With the standard and the URL-safe table; pbOut must hold
// ((u4Len + 3) / 4) * 3 octets.
u32 OvEncBase64Decode(const char* pszIn, u32 u4Len, u8* pbOut);
u32 OvEncBase64UrlDecode(const char* pszIn, u32 u4Len, u8* pbOut);

// Size-negotiated, padded with '='; *pu4OutLen counts the NUL. 0xE0600007
// for no input or no length, 0xE0600004 for a text past 32 bits.
u32 OvEncBase32Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32* pu4OutLen);
// NUL-terminated upper-case text, trailing '=' ignored; size-negotiated
// (the needed size is ((characters + 7) / 8) * 5). 0xE0600007 for an empty
// text or one of only '=', 0xE0600003 for a character outside the alphabet
// or a text too short for one octet, 0xE0600004 for a size past 32 bits.
u32 OvEncBase32Decode(const char* pszText, u8* pbOut, u32* pu4OutLen);

// Bitcoin alphabet. pszOut is required (no size query): *pu4OutLen must be
// at least the leading zero octets + (the rest * 138) / 100 + 2, else
// 0xE0600005 with *pu4OutLen unchanged. On success *pu4OutLen counts the
// characters and the NUL. 0xE0600007 for missing arguments, 0xE0600004 for
// a size past 32 bits.
u32 OvEncBase58Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32* pu4OutLen);

#endif
