// DER element builders, BIT STRING readers and the flat element helpers.
#include "ovcommon/asn1/der.h"

#include <cstring>

#include "asn1/oid_internal.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/strutil.h"

namespace {

// The element's size from its header at p, reading no octet at or past
// avail; 0 when malformed, past avail or past 32 bits.
u32 TotalLength(const u8* p, u64 avail, u32* lenFieldSize) {
  if (p == nullptr || avail < 2) return 0;
  const u32 t = (p[0] & 0x1F) == 0x1F ? 2 : 1;
  if (avail < t + 1) return 0;
  const u8 l = p[t];
  u32 field = 1;
  u64 content = 0;
  if (l < 0x80) {
    content = l;
  } else if (l > 0x80) {
    const u32 n = l & 0x7F;
    field = 1 + n;
    if (avail < t + field) return 0;
    u32 i = 0;
    while (i < n && p[t + 1 + i] == 0) ++i;
    if (n - i > 4) return 0;
    for (; i < n; ++i) content = (content << 8) | p[t + 1 + i];
  }
  const u64 total = t + field + content;
  if (total > UINT32_MAX || total > avail) return 0;
  if (lenFieldSize != nullptr) *lenFieldSize = field;
  return static_cast<u32>(total);
}

}  // namespace

// ---- node builders ----

u32 OvDerNewNode(u16 tag, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  *out = nullptr;
  return OvBerNewNode(tag, 0, 0, nullptr, out);
}

u32 OvDerNewSequence(BerNode** out) { return OvDerNewNode(OV_DER_SEQUENCE, out); }

u32 OvDerNewSet(BerNode** out) { return OvDerNewNode(OV_DER_SET, out); }

u32 OvDerNewNull(BerNode** out) { return OvDerNewPrimitive(OV_DER_NULL, nullptr, 0, out); }

u32 OvDerNewPrimitive(u16 tag, const u8* content, u32 size, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  BerNode* node = nullptr;
  const u32 rc = OvBerNewNode(tag, 0, content == nullptr ? 0 : size, content, &node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  *out = node;
  return OV_OK;
}

u32 OvDerNewGeneralizedTime(const char* text, BerNode** out) {
  return OvDerNewPrimitive(OV_DER_GENERALIZED_TIME, reinterpret_cast<const u8*>(text), OvStrLen(text), out);
}

u32 OvDerNewUtcTime(const char* text, BerNode** out) {
  return OvDerNewPrimitive(OV_DER_UTC_TIME, reinterpret_cast<const u8*>(text), OvStrLen(text), out);
}

u32 OvDerNewPrintableString(const char* text, BerNode** out) {
  return OvDerNewPrimitive(OV_DER_PRINTABLE_STRING, reinterpret_cast<const u8*>(text), OvStrLen(text), out);
}

u32 OvDerNewUtf8String(const char* text, u32 len, BerNode** out) {
  return OvDerNewPrimitive(OV_DER_UTF8_STRING, reinterpret_cast<const u8*>(text), len, out);
}

u32 OvDerNewOctetString(const u8* bytes, u32 len, BerNode** out) {
  return OvDerNewPrimitive(OV_DER_OCTET_STRING, bytes, len, out);
}

u32 OvDerNewBitString(const u8* bytes, u32 len, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  if (bytes == nullptr) len = 0;
  if (len == UINT32_MAX) return OV_E_LENGTH;
  u8* content = nullptr;
  u32 rc = OvBufAllocT(&content, nullptr, len + 1);
  if (rc == OV_OK) {
    if (len > 0) memcpy(content + 1, bytes, len);
    rc = OvDerNewPrimitive(OV_DER_BIT_STRING, content, len + 1, out);
    OvBufFreeT(&content);
  }
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerNewInteger(const u8* bytes, u32 len, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  if (bytes == nullptr) len = 0;
  u32 skip = 0;
  while (skip < len && bytes[skip] == 0) ++skip;
  static const u8 kZero[1] = {0};
  if (skip == len) return OvDerNewPrimitive(OV_DER_INTEGER, kZero, 1, out);
  const u32 n = len - skip;
  if ((bytes[skip] & 0x80) == 0) return OvDerNewPrimitive(OV_DER_INTEGER, bytes + skip, n, out);
  if (n == UINT32_MAX) return OV_E_LENGTH;
  u8* content = nullptr;
  u32 rc = OvBufAllocT(&content, nullptr, n + 1);
  if (rc == OV_OK) {
    memcpy(content + 1, bytes + skip, n);
    rc = OvDerNewPrimitive(OV_DER_INTEGER, content, n + 1, out);
    OvBufFreeT(&content);
  }
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerNewIntegerU32(u32 value, BerNode** out) {
  const u8 be[5] = {0, static_cast<u8>(value >> 24), static_cast<u8>(value >> 16), static_cast<u8>(value >> 8),
                    static_cast<u8>(value)};
  return OvDerNewInteger(be, sizeof be, out);
}

// ---- plumbing ----

void OvDerFree(BerNode** node) {
  if (node == nullptr || *node == nullptr) return;
  OvBerFree(*node);
  *node = nullptr;
}

u32 OvDerWrap(u16 tag, BerNode** a) {
  if (a == nullptr || *a == nullptr) return OV_E_INVALID_PARAM;
  BerNode* outer = nullptr;
  u32 rc = OvDerNewNode(tag, &outer);
  if (rc == OV_OK) rc = OvBerAppendChild(outer, *a);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    OvBerFree(outer);
    return rc;
  }
  *a = outer;
  return OV_OK;
}

u32 OvDerWrapPair(u16 tag, BerNode** a, BerNode** b) {
  if (a == nullptr || b == nullptr || *a == nullptr || *b == nullptr) return OV_E_INVALID_PARAM;
  BerNode* outer = nullptr;
  u32 rc = OvDerNewNode(tag, &outer);
  // Both appends fail or succeed together: they differ only in the child.
  if (rc == OV_OK) rc = OvBerAppendChild(outer, *b);
  if (rc == OV_OK) rc = OvBerAppendChild(outer, *a);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    OvBerFree(outer);
    return rc;
  }
  *b = outer;
  *a = nullptr;
  return OV_OK;
}

// ---- BIT STRING readers ----

u32 OvDerBitStringContent(const u8* content, u32 len, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  if (content == nullptr || len == 0 || content[0] > 7) return OV_E_FAILED;
  const u8 unused = content[0];
  if (len == 1) {
    if (unused != 0) return OV_E_FAILED;
    *outLen = 0;
    return OV_OK;
  }
  const u32 rc = OvCopyOut(content + 1, len - 1, out, outLen);
  if (rc == OV_OK && out != nullptr) out[len - 2] &= static_cast<u8>(0xFF << unused);
  return rc;
}

u32 OvDerReadBitString(const u8* der, u32 len, u8* out, u32* outLen) {
  if (der == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  BerTlv h;
  u32 rc = OvBerReadHeader(der, len, &h);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (h.tag != OV_DER_BIT_STRING) return OV_E_FAILED;
  return OvDerBitStringContent(der + h.headerLen, h.contentLen, out, outLen);
}

u32 OvDerGetBitString(const BerNode* node, u8* out, u32* outLen) {
  if (node == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  if (node->tag != OV_DER_BIT_STRING || node->constructed) return OV_E_FAILED;
  return OvDerBitStringContent(node->content, node->contentLen, out, outLen);
}

// ---- flat helpers ----

u32 OvEncDerReadHeader(const u8* p, u32 avail, u16* tag, u32* contentLen, u32* headerLen) {
  if (p == nullptr || avail == 0) return OV_E_INVALID_PARAM;
  BerTlv h;
  const u32 rc = OvBerReadHeader(p, avail, &h);
  if (rc != OV_OK) return rc;
  if (tag != nullptr) *tag = h.tag;
  if (contentLen != nullptr) *contentLen = h.contentLen;
  if (headerLen != nullptr) *headerLen = h.headerLen;
  return OV_OK;
}

u32 OvEncDerSkip(const u8** p, u32* avail, u16 expectedTag) {
  if (p == nullptr || avail == nullptr) return OV_E_INVALID_PARAM;
  u16 tag = 0;
  u32 contentLen = 0, headerLen = 0;
  const u32 rc = OvEncDerReadHeader(*p, *avail, &tag, &contentLen, &headerLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (tag != expectedTag) return OV_E_FAILED;
  *p += headerLen + contentLen;
  *avail -= headerLen + contentLen;
  return OV_OK;
}

u32 OvEncDerReadInteger(const u8** p, u32* avail, u8* out, u32* outLen) {
  if (p == nullptr || avail == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  u16 tag = 0;
  u32 contentLen = 0, headerLen = 0;
  const u32 rc = OvEncDerReadHeader(*p, *avail, &tag, &contentLen, &headerLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // DER gives every INTEGER at least one content octet.
  if (tag != OV_DER_INTEGER || contentLen == 0) return OV_E_FAILED;
  const u8* content = *p + headerLen;
  *p += headerLen + contentLen;
  *avail -= headerLen + contentLen;
  u32 skip = 0;
  while (skip < contentLen && content[skip] == 0) ++skip;
  const u32 n = contentLen - skip;
  if (n > *outLen) return OV_E_BUFFER_TOO_SMALL;
  if (n > 0 && out == nullptr) return OV_E_INVALID_PARAM;
  if (n > 0) memcpy(out, content + skip, n);
  *outLen = n;
  return OV_OK;
}

u32 OvEncDerTotalLength(const u8* p, u32* lenFieldSize) { return TotalLength(p, UINT64_MAX, lenFieldSize); }

u32 OvEncDerTotalLengthBounded(const u8* p, u32 avail, u32* lenFieldSize) {
  return TotalLength(p, avail, lenFieldSize);
}

u32 OvEncDerWriteTlv(u32 tag, const void* value, u32 len, u8* out) {
  if (out == nullptr || tag > 0xFFFF) return 0;
  const u8* v = static_cast<const u8*>(value);
  u8 oid[127];
  if (v != nullptr && len == 0 && tag != OV_DER_OID) return 0;
  if (tag == OV_DER_OID) {
    if (v == nullptr) return 0;
    len = OvStrNLen(static_cast<const char*>(value), 255);
    u32 n = 0;
    if (len == 0 || OvOidTextToContent(static_cast<const char*>(value), len, oid, sizeof oid, &n) != OV_OK) {
      return 0;
    }
    v = oid;
    len = n;
  } else if (v == nullptr && len != 0) {
    return 0;
  }
  const u32 t = tag >= 0x100 ? 2 : 1;
  if (t == 2 && ((tag >> 8) & 0x1F) != 0x1F) return 0;
  u32 prefix = 0;
  if (tag == OV_DER_INTEGER) {
    while (len > 1 && v[0] == 0) ++v, --len;
    if (len == 0 || (v[0] & 0x80) != 0) prefix = 1;
  } else if (tag == OV_DER_BIT_STRING) {
    prefix = 1;
  }
  // The limit holds for what the length field counts: the prefix included.
  const u64 content = static_cast<u64>(len) + prefix;
  if (content > OV_DER_MAX_TLV_CONTENT) return 0;
  const u32 field = content <= 127 ? 1 : content <= 255 ? 2 : 3;
  const u32 head = t + field + prefix;
  // The value moves into place first, so out may overlap it.
  if (len > 0) memmove(out + head, v, len);
  u8* w = out;
  if (t == 2) *w++ = static_cast<u8>(tag >> 8);
  *w++ = static_cast<u8>(tag);
  if (field == 2) {
    *w++ = 0x81;
  } else if (field == 3) {
    *w++ = 0x82;
    *w++ = static_cast<u8>(content >> 8);
  }
  *w++ = static_cast<u8>(content);
  if (prefix) *w = 0;
  return head + len;
}
