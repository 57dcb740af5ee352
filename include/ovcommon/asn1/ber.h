// The BER node tree: one heap node per TLV element, a decoder that keeps
// each element's header width so a decoded tree encodes back into the same
// bytes, an encoder with a size query, builders, child walks, a small
// INTEGER reader and character strings to UTF-8/16/32 text.
//
// Calling order: build or decode, walk and read, encode (size query first,
// then the real call), free the root once. Trees are built bottom-up: a
// child appended under a node that already hangs under a grandparent
// leaves the grandparent's contentLen stale, and the encoder refuses it.
#ifndef OVCOMMON_ASN1_BER_H
#define OVCOMMON_ASN1_BER_H

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_BER_MAX_DEPTH = 64,        // constructed levels the decoder accepts
  OV_BER_MAX_LENGTH_OCTETS = 15, // octets after 0x80|n in a decoded long form
  OV_BER_MAX_LENGTH_FIELD = 16,  // widest length field the writer makes
};

// Text modes of OvBerStringToText; any other value gives UTF-8.
enum : i32 {
  OV_BER_TEXT_UTF8 = 0,
  OV_BER_TEXT_UTF16LE = 2,
  OV_BER_TEXT_UTF32LE = 4,
};

struct BerNode {
  u16 tag;            // one identifier octet, or the first two (first in the high byte)
  u32 contentLen;     // constructed: the children's header + content sizes summed
  u8* content;        // owned copy of a primitive's content; NULL when empty
  u8 headerLen;       // identifier and length octets the encoding uses
  u32 constructed;    // 1 when bit 0x20 of the first identifier octet is set
  BerNode* next;      // next sibling
  BerNode* firstChild;
  BerNode* parent;
  BerNode* lastChild;  // kept by the decoder and OvBerAppendChild, so appending is O(1)
};

// One element read from bytes.
struct BerTlv {
  u16 tag;
  u32 contentLen;
  u8* content; // owned copy, or NULL
  u8 headerLen;
  u32 constructed;
};

// The header at p within avail bytes; the whole element must fit avail.
// out->content is set to NULL. Malformed or short input: 0xE0600003.
u32 OvBerReadHeader(const u8* p, u32 avail, BerTlv* out);
// A new BerTlv with a copy of the content. p NULL gives an empty record.
u32 OvBerReadTlv(const u8* p, u32 avail, BerTlv** out);
void OvBerFreeTlv(BerTlv* tlv);

// Decodes one element that fills len exactly. Constructed elements nest at
// most OV_BER_MAX_DEPTH levels, and a long length form has at most 15
// octets; anything else is 0xE0600003. *out is written only on success.
u32 OvBerDecode(const u8* der, u32 len, BerNode** out);
// Encodes the tree below node; out NULL is a size query. Too small *len:
// 0xE0600005 with *len unchanged. A constructed node whose children do not
// add up to its contentLen: 0xE0600003; a total past 32 bits: 0xE0600004.
u32 OvBerEncode(const BerNode* node, u8* out, u32* len);

// A new unlinked node with a copy of content. headerLen is the larger of
// the minimal header and minHeaderLen, at most the tag octets + 16.
// contentLen without content: 0xE0600007.
u32 OvBerNewNode(u16 tag, u8 minHeaderLen, u32 contentLen, const u8* content, BerNode** out);
// A constructed node of tag with the children first and second. On failure
// the children stay the caller's.
u32 OvBerNewConstructed(u16 tag, BerNode* first, BerNode* second, BerNode** out);
// Links child as the last child of a constructed parent, which takes it
// over; parent's contentLen grows and its header becomes minimal.
u32 OvBerAppendChild(BerNode* parent, BerNode* child);
// Frees the subtree below node (NULL ignored); does not unlink it.
void OvBerFree(BerNode* node);

// The tag octets (1 or 2) written to out when given; returns their count.
u32 OvBerWriteTag(u16 tag, u8* out);
// A length field of width octets (at most 16, never below minimal; width 0
// is minimal) written to out when given; returns its size.
u32 OvBerWriteLength(u32 length, u8 width, u8* out);
// Tag octets plus the minimal length field for node's contentLen.
u32 OvBerHeaderSize(const BerNode* node);
void OvBerMinHeaderLen(BerNode* node);

// The first *count children into array (NULL: only count them); *count
// receives the number of children, 0xE0600005 when array was too short.
u32 OvBerGetChildren(const BerNode* node, BerNode** array, u32* count);
// The children in a new array freed with OvBufFree (NULL when none).
u32 OvBerGetChildArray(const BerNode* node, BerNode*** array, u32* count);

// The value of an INTEGER of up to 4 content octets, sign-extended. More
// octets: 0xFFFFFFFF and value unchanged. Not an INTEGER: 0xE0600003.
u32 OvBerGetInteger(const BerNode* node, u32* value);

// A character-string node as terminated text in the mode's units;
// size-negotiated in units (out NULL: *len = the size). Unknown string tag
// or malformed content: 0xE0600003; a size past 32 bits: 0xE0600004.
u32 OvBerStringToText(const BerNode* node, i32 mode, u8* out, u32* len);

// 1 when the trees have equal tags, lengths, contents and children.
u32 OvBerCompare(const BerNode* a, const BerNode* b);

#endif
