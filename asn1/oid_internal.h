// Dotted OID text to DER content octets, shared by the OID functions and
// the flat element writer.
#ifndef OVCOMMON_ASN1_OID_INTERNAL_H
#define OVCOMMON_ASN1_OID_INTERNAL_H

#include "ovcommon/runtime/types.h"

// The content octets of the OID in the first maxChars characters of text
// (at most 255), into cap octets of content. Empty arcs between dots are
// skipped; an arc that is not a number reads as 0. Fewer than two arcs, a
// first arc above 2, a second above 39 under a first of 0 or 1, a negative
// arc or one of 2^31 or more, or more than cap octets: 0xE0600003.
u32 OvOidTextToContent(const char* text, u32 maxChars, u8* content, u32 cap, u32* len);

#endif
