// Object identifiers: dotted text and the DER element, AlgorithmIdentifier
// builders, the maps between OIDs and the numeric identifiers of the crypto
// layer, and the built-in table of 150 named OIDs.
//
// Supported OIDs: first arcs 0 or 1 with a second arc below 40, or 2, and
// every further arc below 2^31.
#ifndef OVCOMMON_ASN1_OID_H
#define OVCOMMON_ASN1_OID_H

#include "ovcommon/asn1/ber.h"

enum : u32 {
  OV_OID_MAX_ELEMENT = 64, // the output room of OvDerTextToOid
  OV_OID_TEXT_CCH = 64,    // what the maps read and OvP7AlgorithmOid callers pass
  OV_OID_TABLE_ROWS = 150,
};

// Key types of the maps beside RSA (1), SM2 (2) and the curve identifiers.
enum : u32 {
  OV_OID_KEY_DIGEST = 0,       // a plain digest OID
  OV_OID_KEY_EC = 3,           // an EC public key whose curve is not yet known
  OV_OID_KEY_SYMMETRIC = 4,    // the symmetric key of the enveloped keys
  OV_OID_KEY_PSEUDO_FIRST = 241, // 241-244: SHA-1 with RSA under arcs 1.3 to 1.6
  OV_OID_KEY_PSEUDO_LAST = 244,
};

// ---- dotted text and DER ----

// Dotted text (its first 63 characters) to the whole element in out, which
// holds OV_OID_MAX_ELEMENT octets; *outLen receives its size. Fewer than two
// arcs, an unsupported or negative arc: 0xE0600003.
u32 OvDerTextToOid(const char* text, u8* out, u32* outLen);
// Content octets to dotted text, NUL-terminated and cut to fit cap. An
// empty content or an arc of 2^32 or more: 0xE0600003. Octets after the
// last complete arc are ignored.
u32 OvDerOidToText(const u8* content, u32 len, char* out, u32 cap);
// The same for a node of tag 6 (else 0xE0600003).
u32 OvDerNodeOidToText(const BerNode* oid, char* out, u32 cap);
// The same for the element at tlv: tag 06 and a one-octet length below
// 0x80, else 0xE0600003.
u32 OvDerOidTlvToText(const u8* tlv, char* out, u32 cap);
// An OID node from dotted text.
u32 OvDerNewOid(const char* text, BerNode** out);

// ---- AlgorithmIdentifier ----

// SEQUENCE { OID, params }, with 05 00 when params is NULL. *out receives
// the SEQUENCE as soon as it is made: after a later failure the caller
// frees the partial SEQUENCE. Once appended, params belongs to it.
u32 OvDerNewAlgorithmId(const char* oidText, BerNode* params, BerNode** out);
// The AlgorithmIdentifier of a public key of keyType (1 RSA, with hashId an
// RSA signature; 2 SM2; a curve identifier). Other types: 0xE0600007.
u32 OvDerNewKeyAlgorithmId(u32 keyType, u32 hashId, BerNode** out);
// SEQUENCE { OID, params } straight to DER, size-negotiated; params NULL
// stands for 05 00.
u32 OvDerEncodeAlgorithmId(const char* oidText, const u8* params, u32 paramsLen, u8* out, u32* outLen);

// ---- maps ----

// Signature, key, digest or curve OID to (key type, digest id). Unknown:
// 0xE0600003.
u32 OvDerOidToAlgorithm(const BerNode* oid, u32* keyType, u32* hashId);
// Password-based-encryption or cipher OID to (KDF digest id, symmetric
// cipher id, CBC flag); *cbc is 1 before the lookup. Unknown: 0xE0600003.
u32 OvDerPbeOidToCipher(const BerNode* oid, u32* kdfHashId, u32* cipherId, u32* cbc);
// (key type, digest id) to OID text, cut to cap - 1 characters. A digest
// without a DigestInfo prefix: 0xE0600008; a digest RSA, SM2 or ECDSA do
// not pair with: 0xE0600007.
u32 OvP7AlgorithmOid(u32 keyType, u32 hashId, char* out, u32 cap);

// ---- the OID table ----

// Writes the 150 rows as C initialiser lines, CR LF after each, into a new
// file: {"name", at column 0, "dotted", at 48, and from 96 the element's
// octets as \xNN escapes in quotes, then }, .
u32 OvDerDumpOidTable(const char* path);
// Writes each octet as the four characters \xNN (upper-case hex) and a NUL
// after the last; returns 4n (n 0: writes nothing).
u32 OvDerHexEscape(const u8* bytes, u32 n, char* out);

#endif
