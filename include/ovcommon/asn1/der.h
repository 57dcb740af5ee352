// DER on top of the BER tree: builders of single elements with minimal
// headers, wrappers, BIT STRING readers; flat helpers that read and write
// elements in place without a tree; and the conversions between raw r||s
// signatures and the DER SEQUENCE { INTEGER r, INTEGER s }.
//
// Builders hand back a new unlinked node that the caller appends
// (OvBerAppendChild) or frees with OvDerFree; *out is written only on
// success.
#ifndef OVCOMMON_ASN1_DER_H
#define OVCOMMON_ASN1_DER_H

#include "ovcommon/asn1/ber.h"

// Tags used by the builders.
enum : u16 {
  OV_DER_INTEGER = 0x02,
  OV_DER_BIT_STRING = 0x03,
  OV_DER_OCTET_STRING = 0x04,
  OV_DER_NULL = 0x05,
  OV_DER_OID = 0x06,
  OV_DER_UTF8_STRING = 0x0C,
  OV_DER_PRINTABLE_STRING = 0x13,
  OV_DER_UTC_TIME = 0x17,
  OV_DER_GENERALIZED_TIME = 0x18,
  OV_DER_SEQUENCE = 0x30,
  OV_DER_SET = 0x31,
};

enum : u32 {
  OV_DER_MAX_SIGNATURE_HALF = 256,  // r or s once one leading 00 is dropped
  OV_DER_MAX_RAW_HALF = 507,        // halves OvDerRawToSignature takes
  OV_DER_MAX_SIGNATURE_BITS = 1024, // signature octets of a certificate's BIT STRING
  OV_DER_MAX_TLV_CONTENT = 65535,   // content OvEncDerWriteTlv writes
};

// ---- node builders ----

// An empty element of tag (*out is cleared first).
u32 OvDerNewNode(u16 tag, BerNode** out);
u32 OvDerNewSequence(BerNode** out);
u32 OvDerNewSet(BerNode** out);
// 05 00.
u32 OvDerNewNull(BerNode** out);
// A primitive element with a copy of size octets; content NULL gives an
// empty element whatever size says.
u32 OvDerNewPrimitive(u16 tag, const u8* content, u32 size, BerNode** out);
// Elements of the C string's bytes.
u32 OvDerNewGeneralizedTime(const char* text, BerNode** out);
u32 OvDerNewUtcTime(const char* text, BerNode** out);
u32 OvDerNewPrintableString(const char* text, BerNode** out);
u32 OvDerNewUtf8String(const char* text, u32 len, BerNode** out);
u32 OvDerNewOctetString(const u8* bytes, u32 len, BerNode** out);
// Content 00 (no unused bits) followed by the len bytes.
u32 OvDerNewBitString(const u8* bytes, u32 len, BerNode** out);
// The minimal INTEGER of an unsigned big-endian number (empty or all
// zeros: 02 01 00).
u32 OvDerNewInteger(const u8* bytes, u32 len, BerNode** out);
u32 OvDerNewIntegerU32(u32 value, BerNode** out);

// ---- plumbing ----

// Frees the tree at *node, if any, and clears *node.
void OvDerFree(BerNode** node);
// *a becomes tag { *a }.
u32 OvDerWrap(u16 tag, BerNode** a);
// *b becomes tag { *b, *a } and *a is cleared. A primitive tag: 0xE0600007
// with *a and *b as they were.
u32 OvDerWrapPair(u16 tag, BerNode** a, BerNode** b);

// ---- BIT STRING readers (the bit octets without the unused-bits octet,
// size-negotiated; the unused low bits of the last octet are cleared) ----

u32 OvDerBitStringContent(const u8* content, u32 len, u8* out, u32* outLen);
// From a whole element, which must have tag 3.
u32 OvDerReadBitString(const u8* der, u32 len, u8* out, u32* outLen);
// From a primitive node of tag 3.
u32 OvDerGetBitString(const BerNode* node, u8* out, u32* outLen);

// ---- flat DER helpers ----

// The header of the element at p, which must fit avail (each output may be
// NULL). p NULL or avail 0: 0xE0600007; a header that does not fit:
// 0xE0600003.
u32 OvEncDerReadHeader(const u8* p, u32 avail, u16* tag, u32* contentLen, u32* headerLen);
// Requires an element of expectedTag at *p and moves *p and *avail past it.
u32 OvEncDerSkip(const u8** p, u32* avail, u16 expectedTag);
// Reads the INTEGER at *p, moves past it and copies its magnitude without
// leading zero octets; *outLen is the capacity on entry and the count on
// return (0 for zero). Too many octets: 0xE0600005, *outLen unchanged. Not
// an INTEGER, or one without content octets: 0xE0600003, *p not moved.
u32 OvEncDerReadInteger(const u8** p, u32* avail, u8* out, u32* outLen);
// The whole size of the element at p and the size of its length field; 0
// for NULL, more than 4 significant length octets or a total past 32 bits.
// Reads only the header: for callers that hold a whole element.
u32 OvEncDerTotalLength(const u8* p, u32* lenFieldSize);
// OvEncDerTotalLength for bytes from outside: 0 also when the header or
// the whole element passes avail.
u32 OvEncDerTotalLengthBounded(const u8* p, u32 avail, u32* lenFieldSize);
// Writes one element into out (sized by the caller; out may overlap
// value) and returns its size, 0 on failure. Tag 6 takes dotted OID text
// (len is its length, the first 255 characters count); tag 2 writes a
// minimal INTEGER of the unsigned value; tag 3 puts the 00 unused-bits
// octet in front. Contents above 65535 octets with that prefix: 0.
u32 OvEncDerWriteTlv(u32 tag, const void* value, u32 len, u8* out);

// ---- signature encodings ----

// DER signature to r||s with halves of the longer number's length.
u32 OvDerSignatureToRaw(const u8* der, u32 len, u8* out, u32* outLen);
// An r||s of any even length up to 2 x coordLen, re-padded to exactly
// 2 x coordLen octets, each half right-aligned.
u32 OvDerPadSignature(u32 coordLen, const u8* sig, u32 sigLen, u8* out, u32* outLen);
u32 OvDerSignatureToRawPadded(const u8* der, u32 len, u32 coordLen, u8* out, u32* outLen);
// With coordLen 32 (SM2).
u32 OvDerSm2SignatureToRaw(const u8* der, u32 len, u8* out, u32* outLen);
// A certificate's signature BIT STRING to the raw form by the signer's key
// type: RSA (1) as it is, elliptic-curve types padded to the curve's order
// length (unknown curves: halves of the longer number).
u32 OvDerBitStringToRawSignature(const BerNode* bitString, u32 keyType, u8* out, u32* outLen);
// r||s (halves of at most 507 octets) to the DER SEQUENCE.
u32 OvDerRawToSignature(const u8* raw, u32 rawLen, u8* out, u32* outLen);

#endif
