// Distinguished names as one line of text: NAME=value pairs joined by ','
// in encoding order, with no spaces and no escaping (CN=abc,O=xyz,C=CN).
// Reading text makes one single-valued RDN per pair.
#ifndef OVCOMMON_ASN1_NAME_H
#define OVCOMMON_ASN1_NAME_H

#include "ovcommon/asn1/ber.h"

// A Name tree (SEQUENCE of RDN SETs) as NUL-terminated UTF-8 text;
// size-negotiated, *outLen counts the NUL. A malformed tree or a value that
// is not a character string: 0xE0600003.
u32 OvDerNameToString(const BerNode* name, char* out, u32* outLen);
// One attribute (its OID node and value node) as NAME=value and a NUL;
// size-negotiated. A value holding a NUL character is refused with
// 0xE0600003, so no C-string reader sees a shortened value.
u32 OvDerAttributeToText(const BerNode* type, const BerNode* value, char* out, u32* outLen);
// len characters of text as a Name tree; pairs with unknown names are
// dropped. *out is cleared first and set on success. len 0xFFFFFFFF:
// 0xE0600004.
u32 OvDerStringToName(const char* text, u32 len, BerNode** out);
// Cuts the next NAME=value pair out of the writable text at *cursor in
// place: the '=' and the ',' after it become NULs, *cursor moves past the
// pair (NULL at the end). No pair left: 0xE0600003.
u32 OvDerSplitNamePair(char** cursor, char** name, char** value, u32* valueLen);
// SET { SEQUENCE { type, value } } for one pair: PrintableString when name
// is exactly "C", else a UTF8String of valueLen octets. Unknown name:
// 0xE0600007. *out is cleared first and set on success.
u32 OvDerNewRdn(const char* name, u32 valueLen, const char* value, BerNode** out);

#endif
