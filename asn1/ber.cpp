// The BER node tree and its codec.
#include "ovcommon/asn1/ber.h"

#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

u32 TagOctets(u16 tag) { return tag >= 0x100 ? 2 : 1; }

u32 ConstructedOf(u16 tag) { return (tag >= 0x100 ? (tag & 0x2000) : (tag & 0x20)) != 0 ? 1 : 0; }

// A node; content, when given, is copied into the node's own block (one
// allocation a node, freed with it by OvBerFree).
u32 MakeNode(u16 tag, u8 headerLen, u32 contentLen, const u8* content, BerNode** out) {
  const u32 inlineLen = content != nullptr ? contentLen : 0;
  if (inlineLen > UINT32_MAX - sizeof(BerNode)) return OV_E_NO_MEMORY;
  auto* node = static_cast<BerNode*>(malloc(sizeof(BerNode) + inlineLen));
  if (node == nullptr) return OV_E_NO_MEMORY;
  *node = BerNode{};
  if (inlineLen > 0) {
    node->content = reinterpret_cast<u8*>(node + 1);
    memcpy(node->content, content, inlineLen);
  }
  node->tag = tag;
  node->headerLen = headerLen;
  node->contentLen = contentLen;
  node->constructed = ConstructedOf(tag);
  *out = node;
  return OV_OK;
}

// Frees one node and its content.
void FreeNode(BerNode* node) {
  if (node->content != reinterpret_cast<u8*>(node + 1)) OvBufFreeT(&node->content);
  OvBufFreeT(&node);
}

// Decodes the element at p, which lies within avail bytes; *used receives
// its size. depth counts the constructed levels above it. The input is
// walked in place: constructed content is never copied.
u32 DecodeElement(const u8* p, u32 avail, u32 depth, BerNode** out, u32* used) {
  BerTlv h;
  u32 rc = OvBerReadHeader(p, avail, &h);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The writer makes length fields of at most 16 octets, so a wider one
  // would not come back out the same.
  if (h.headerLen - TagOctets(h.tag) > OV_BER_MAX_LENGTH_FIELD) {
    OV_LOG_RESULT(OV_E_FAILED);
    return OV_E_FAILED;
  }
  // Each level costs a stack frame: crafted nesting must not exhaust it.
  if (h.constructed && depth > OV_BER_MAX_DEPTH) {
    OV_LOG_RESULT(OV_E_FAILED);
    return OV_E_FAILED;
  }
  const u8* content = p + h.headerLen;
  BerNode* node = nullptr;
  rc = MakeNode(h.tag, h.headerLen, h.contentLen, h.constructed ? nullptr : content, &node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (h.constructed) {
    BerNode* tail = nullptr;
    u32 remaining = h.contentLen;
    while (remaining > 0) {
      BerNode* child = nullptr;
      u32 childSize = 0;
      rc = DecodeElement(content, remaining, depth + 1, &child, &childSize);
      if (rc != OV_OK) {
        OV_LOG_RESULT(rc);
        OvBerFree(node);
        return rc;
      }
      child->parent = node;
      if (tail == nullptr) {
        node->firstChild = child;
      } else {
        tail->next = child;
      }
      tail = child;
      node->lastChild = child;
      content += childSize;
      remaining -= childSize;
    }
  }
  *out = node;
  *used = h.headerLen + h.contentLen;
  return OV_OK;
}

// The length field OvBerWriteLength writes for length in width octets.
inline u32 LengthFieldSize(u32 length, u32 width) {
  if (width > OV_BER_MAX_LENGTH_FIELD) width = OV_BER_MAX_LENGTH_FIELD;
  if (length <= 127 && width < 2) return 1;
  const u32 s = length < 0x100 ? 1 : length < 0x10000 ? 2 : length < 0x1000000 ? 3 : 4;
  return width > s + 1 ? width : s + 1;
}

// The size the encoder writes for node, checking that every constructed
// node's children add up to its contentLen.
u32 Measure(const BerNode* node, u64* total) {
  const u32 t = TagOctets(node->tag);
  if (node->headerLen <= t) return OV_E_FAILED;
  if (node->constructed) {
    u64 sum = 0;
    for (const BerNode* c = node->firstChild; c != nullptr; c = c->next) {
      u64 size = 0;
      const u32 rc = Measure(c, &size);
      if (rc != OV_OK) return rc;
      sum += size;
      if (sum > node->contentLen) return OV_E_FAILED;
    }
    if (sum != node->contentLen) return OV_E_FAILED;
  } else if (node->contentLen > 0 && node->content == nullptr) {
    return OV_E_FAILED;
  }
  *total = t + LengthFieldSize(node->contentLen, node->headerLen - t) + static_cast<u64>(node->contentLen);
  return OV_OK;
}

// Writes node into the avail octets at out, checking as it goes what
// Measure checks, so one pass suffices; *used receives its size.
u32 Write(const BerNode* node, u8* out, u32 avail, u32* used) {
  const u32 t = TagOctets(node->tag);
  if (node->headerLen <= t) return OV_E_FAILED;
  const u32 width = node->headerLen - t;
  const u32 field = LengthFieldSize(node->contentLen, width);
  const u64 total = t + field + static_cast<u64>(node->contentLen);
  if (total > avail) return OV_E_FAILED;
  u8* p = out;
  if (t == 2) *p++ = static_cast<u8>(node->tag >> 8);
  *p++ = static_cast<u8>(node->tag);
  if (field == 1) {
    *p++ = static_cast<u8>(node->contentLen);
  } else {
    p += OvBerWriteLength(node->contentLen, static_cast<u8>(width), p);
  }
  if (node->constructed) {
    u32 remaining = node->contentLen;
    for (const BerNode* c = node->firstChild; c != nullptr; c = c->next) {
      u32 size = 0;
      const u32 rc = Write(c, p, remaining, &size);
      if (rc != OV_OK) return rc;
      p += size;
      remaining -= size;
    }
    if (remaining != 0) return OV_E_FAILED;
  } else if (node->contentLen > 0) {
    if (node->content == nullptr) return OV_E_FAILED;
    memcpy(p, node->content, node->contentLen);
  }
  *used = static_cast<u32>(total);
  return OV_OK;
}

u32 CountChildren(const BerNode* node) {
  u32 n = 0;
  for (const BerNode* c = node->firstChild; c != nullptr; c = c->next) ++n;
  return n;
}

// ---- character strings ----

enum : u8 { kNoString = 0, kUtf8 = 1, kByte = 2, kBmp = 3, kUniversal = 4 };

constexpr u8 kStringUnits[31] = {
    kNoString, kNoString, kNoString, kNoString, kNoString, kNoString, kNoString, kNoString,
    kNoString, kNoString, kNoString, kNoString, kUtf8,     kNoString, kNoString, kNoString,
    kNoString, kNoString, kByte,     kByte,     kByte,     kNoString, kByte,     kByte,
    kByte,     kNoString, kByte,     kNoString, kUniversal, kNoString, kBmp,
};

// One UTF-8 sequence at p (n octets left): *value and its octet count, or 0
// when malformed.
u32 Utf8Decode(const u8* p, u32 n, u32* value) {
  static constexpr u32 kMin[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  const u8 b = p[0];
  u32 len = 0;
  u32 v = 0;
  if (b < 0x80) {
    *value = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, v = b & 0x07;
  } else if ((b & 0xFC) == 0xF8) {
    len = 5, v = b & 0x03;
  } else if ((b & 0xFE) == 0xFC) {
    len = 6, v = b & 0x01;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (u32 i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[i] & 0x3F);
  }
  if (v < kMin[len]) return 0;
  *value = v;
  return len;
}

u32 Utf8Size(u32 v) {
  if (v < 0x80) return 1;
  if (v < 0x800) return 2;
  if (v < 0x10000) return 3;
  if (v < 0x200000) return 4;
  if (v < 0x4000000) return 5;
  return 6;
}

u8* Utf8Put(u32 v, u8* out) {
  const u32 n = Utf8Size(v);
  if (n == 1) {
    *out = static_cast<u8>(v);
    return out + 1;
  }
  static constexpr u8 kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (u32 i = n - 1; i > 0; --i) {
    out[i] = static_cast<u8>(0x80 | (v & 0x3F));
    v >>= 6;
  }
  out[0] = static_cast<u8>(kLead[n] | v);
  return out + n;
}

// Walks the characters of a string node, calling f(value) for each;
// false on malformed content.
template <typename F>
bool ForEachChar(u8 kind, const u8* p, u32 n, F&& f) {
  switch (kind) {
    case kByte:
      for (u32 i = 0; i < n; ++i) f(p[i]);
      return true;
    case kBmp:
      if (n % 2 != 0) return false;
      for (u32 i = 0; i < n; i += 2) f((static_cast<u32>(p[i]) << 8) | p[i + 1]);
      return true;
    case kUniversal:
      if (n % 4 != 0) return false;
      for (u32 i = 0; i < n; i += 4) {
        f((static_cast<u32>(p[i]) << 24) | (static_cast<u32>(p[i + 1]) << 16) |
          (static_cast<u32>(p[i + 2]) << 8) | p[i + 3]);
      }
      return true;
    default:
      for (u32 i = 0; i < n;) {
        u32 v = 0;
        const u32 used = Utf8Decode(p + i, n - i, &v);
        if (used == 0) return false;
        f(v);
        i += used;
      }
      return true;
  }
}

}  // namespace

u32 OvBerReadHeader(const u8* p, u32 avail, BerTlv* out) {
  if (p == nullptr || out == nullptr) return OV_E_INVALID_PARAM;
  if (avail < 2) return OV_E_FAILED;
  const u8 b0 = p[0];
  u32 t = 1;
  u16 tag = b0;
  if ((b0 & 0x1F) == 0x1F) {
    t = 2;
    if (avail < 3) return OV_E_FAILED;
    tag = static_cast<u16>((b0 << 8) | p[1]);
  }
  const u8 l = p[t];
  u32 headerLen = t + 1;
  u32 contentLen = 0;
  if (l < 0x80) {
    contentLen = l;
  } else if (l > 0x80) {
    const u32 n = l & 0x7F;
    headerLen = t + 1 + n;
    if (headerLen > avail) return OV_E_FAILED;
    const u8* q = p + t + 1;
    u32 i = 0;
    while (i < n && q[i] == 0) ++i;
    if (n - i > 4) return OV_E_FAILED;
    for (; i < n; ++i) contentLen = (contentLen << 8) | q[i];
  }
  if (avail < headerLen || avail - headerLen < contentLen) return OV_E_FAILED;
  out->tag = tag;
  out->headerLen = static_cast<u8>(headerLen);
  out->contentLen = contentLen;
  out->constructed = (b0 & 0x20) != 0 ? 1 : 0;
  out->content = nullptr;
  return OV_OK;
}

u32 OvBerReadTlv(const u8* p, u32 avail, BerTlv** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  BerTlv* tlv = nullptr;
  u32 rc = OvBufAllocT(&tlv, nullptr, sizeof(BerTlv));
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (p != nullptr) {
    rc = OvBerReadHeader(p, avail, tlv);
    if (rc == OV_OK && tlv->contentLen > 0) rc = OvBufAllocT(&tlv->content, p + tlv->headerLen, tlv->contentLen);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      OvBerFreeTlv(tlv);
      return rc;
    }
  }
  *out = tlv;
  return OV_OK;
}

void OvBerFreeTlv(BerTlv* tlv) {
  if (tlv == nullptr) return;
  OvBufFreeT(&tlv->content);
  memset(tlv, 0, sizeof *tlv);
  OvBufFreeT(&tlv);
}

u32 OvBerDecode(const u8* der, u32 len, BerNode** out) {
  if (der == nullptr || out == nullptr) return OV_E_INVALID_PARAM;
  BerNode* node = nullptr;
  u32 used = 0;
  const u32 rc = DecodeElement(der, len, 1, &node, &used);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (used != len) {  // trailing bytes
    OvBerFree(node);
    OV_LOG_RESULT(OV_E_FAILED);
    return OV_E_FAILED;
  }
  *out = node;
  return OV_OK;
}

u32 OvBerEncode(const BerNode* node, u8* out, u32* len) {
  if (node == nullptr || len == nullptr) return OV_E_INVALID_PARAM;
  u32 rc = OV_OK;
  if (out == nullptr) {
    u64 total = 0;
    rc = Measure(node, &total);
    if (rc == OV_OK && total > UINT32_MAX) rc = OV_E_LENGTH;
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    *len = static_cast<u32>(total);
    return OV_OK;
  }
  const u32 t = TagOctets(node->tag);
  if (node->headerLen <= t) {
    OV_LOG_RESULT(OV_E_FAILED);
    return OV_E_FAILED;
  }
  const u64 total = t + LengthFieldSize(node->contentLen, node->headerLen - t) + static_cast<u64>(node->contentLen);
  if (total > UINT32_MAX) {
    OV_LOG_RESULT(OV_E_LENGTH);
    return OV_E_LENGTH;
  }
  if (total > *len) return OV_E_BUFFER_TOO_SMALL;
  // A tree whose counts do not match what it holds fails here, part
  // written: never with octets left unwritten inside the reported size.
  u32 used = 0;
  rc = Write(node, out, static_cast<u32>(total), &used);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  *len = used;
  return OV_OK;
}

u32 OvBerNewNode(u16 tag, u8 minHeaderLen, u32 contentLen, const u8* content, BerNode** out) {
  if (out == nullptr || (contentLen > 0 && content == nullptr)) return OV_E_INVALID_PARAM;
  const u32 t = TagOctets(tag);
  u32 headerLen = t + OvBerWriteLength(contentLen, 0, nullptr);
  if (minHeaderLen > headerLen) headerLen = minHeaderLen;
  // The writer makes no wider length field; a larger count would make the
  // node's parents claim octets that are never written.
  if (headerLen > t + OV_BER_MAX_LENGTH_FIELD) headerLen = t + OV_BER_MAX_LENGTH_FIELD;
  const u32 rc = MakeNode(tag, static_cast<u8>(headerLen), contentLen, content, out);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvBerAppendChild(BerNode* parent, BerNode* child) {
  if (parent == nullptr || child == nullptr || !parent->constructed) return OV_E_INVALID_PARAM;
  child->parent = parent;
  if (parent->firstChild == nullptr) {
    parent->firstChild = child;
  } else {
    // Walking from the first child made building n children O(n^2).
    BerNode* last = parent->lastChild != nullptr ? parent->lastChild : parent->firstChild;
    while (last->next != nullptr) last = last->next;
    last->next = child;
  }
  parent->lastChild = child;
  parent->contentLen += child->headerLen + child->contentLen;
  OvBerMinHeaderLen(parent);
  return OV_OK;
}

u32 OvBerNewConstructed(u16 tag, BerNode* first, BerNode* second, BerNode** out) {
  if (out == nullptr || first == nullptr || second == nullptr) return OV_E_INVALID_PARAM;
  BerNode* node = nullptr;
  const u32 rc = OvBerNewNode(tag, 0, 0, nullptr, &node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (!node->constructed) {
    OvBerFree(node);
    return OV_E_INVALID_PARAM;
  }
  OvBerAppendChild(node, first);
  OvBerAppendChild(node, second);
  *out = node;
  return OV_OK;
}

void OvBerFree(BerNode* node) {
  if (node == nullptr) return;
  // Iterative: each node's children are spliced into the work list in
  // front of its siblings, so any depth is freed without recursion.
  BerNode* work = node->firstChild;
  while (work != nullptr) {
    if (work->firstChild != nullptr) {
      BerNode* last = work->firstChild;
      while (last->next != nullptr) last = last->next;
      last->next = work->next;
      work->next = work->firstChild;
      work->firstChild = nullptr;
    }
    BerNode* next = work->next;
    FreeNode(work);
    work = next;
  }
  FreeNode(node);
}

u32 OvBerWriteTag(u16 tag, u8* out) {
  if (tag >= 0x100) {
    if (out != nullptr) {
      out[0] = static_cast<u8>(tag >> 8);
      out[1] = static_cast<u8>(tag);
    }
    return 2;
  }
  if (out != nullptr) out[0] = static_cast<u8>(tag);
  return 1;
}

u32 OvBerWriteLength(u32 length, u8 width, u8* out) {
  const u32 w = width < OV_BER_MAX_LENGTH_FIELD ? width : static_cast<u32>(OV_BER_MAX_LENGTH_FIELD);
  if (length <= 127 && w < 2) {
    if (out != nullptr) out[0] = static_cast<u8>(length);
    return 1;
  }
  u32 s = 1;
  while (s < 4 && (length >> (8 * s)) != 0) ++s;
  const u32 size = w > s + 1 ? w : s + 1;
  if (out != nullptr) {
    out[0] = static_cast<u8>(0x80 | (size - 1));
    memset(out + 1, 0, size - 1 - s);
    for (u32 i = 0; i < s; ++i) out[size - 1 - i] = static_cast<u8>(length >> (8 * i));
  }
  return size;
}

u32 OvBerHeaderSize(const BerNode* node) {
  if (node == nullptr) return 0;
  return TagOctets(node->tag) + OvBerWriteLength(node->contentLen, 0, nullptr);
}

void OvBerMinHeaderLen(BerNode* node) {
  if (node != nullptr) node->headerLen = static_cast<u8>(OvBerHeaderSize(node));
}

u32 OvBerGetChildren(const BerNode* node, BerNode** array, u32* count) {
  if (node == nullptr || count == nullptr) return OV_E_INVALID_PARAM;
  u32 n = 0;
  for (BerNode* c = node->firstChild; c != nullptr; c = c->next, ++n) {
    if (array != nullptr && n < *count) array[n] = c;
  }
  const bool fits = array == nullptr || *count >= n;
  *count = n;
  return fits ? OV_OK : OV_E_BUFFER_TOO_SMALL;
}

u32 OvBerGetChildArray(const BerNode* node, BerNode*** array, u32* count) {
  if (node == nullptr || array == nullptr || count == nullptr) return OV_E_INVALID_PARAM;
  *array = nullptr;
  *count = 0;
  const u32 n = CountChildren(node);
  if (n == 0) return OV_OK;
  const u64 bytes = static_cast<u64>(n) * sizeof(BerNode*);
  if (bytes > UINT32_MAX) {
    OV_LOG_RESULT(OV_E_LENGTH);
    return OV_E_LENGTH;
  }
  BerNode** list = nullptr;
  const u32 rc = OvBufAllocT(&list, nullptr, static_cast<u32>(bytes));
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  u32 i = 0;
  for (BerNode* c = node->firstChild; c != nullptr; c = c->next) list[i++] = c;
  *array = list;
  *count = n;
  return OV_OK;
}

u32 OvBerGetInteger(const BerNode* node, u32* value) {
  if (node == nullptr || value == nullptr || node->tag != 2) return OV_E_FAILED;
  if (node->contentLen == 0 || node->content == nullptr) {
    *value = 0;
    return OV_OK;
  }
  if (node->contentLen > 4) return OV_E_GENERIC;
  // Negative numbers are sign-extended, so callers reading a signed count
  // see them below zero.
  u32 v = (node->content[0] & 0x80) != 0 ? UINT32_MAX : 0;
  for (u32 i = 0; i < node->contentLen; ++i) v = (v << 8) | node->content[i];
  *value = v;
  return OV_OK;
}

u32 OvBerStringToText(const BerNode* node, i32 mode, u8* out, u32* len) {
  if (node == nullptr || len == nullptr) return OV_E_INVALID_PARAM;
  const u8 kind = node->tag < 31 ? kStringUnits[node->tag] : static_cast<u8>(kNoString);
  if (kind == kNoString) return OV_E_FAILED;
  const u32 unit = mode == OV_BER_TEXT_UTF16LE ? 2 : mode == OV_BER_TEXT_UTF32LE ? 4 : 1;
  const u8* p = node->content;
  const u32 n = p == nullptr ? 0 : node->contentLen;
  // Sizes in 64 bits: UTF-8 output may be twice the content and more.
  u64 size = 1;
  const bool ok = ForEachChar(kind, p, n, [&](u32 v) { size += unit == 1 ? Utf8Size(v) : 1; });
  if (!ok) {
    OV_LOG(OV_LOG_ERROR, "u4Result = %08X", static_cast<unsigned>(OV_E_FAILED));
    return OV_E_FAILED;
  }
  if (size > UINT32_MAX) return OV_E_LENGTH;
  if (out == nullptr) {
    *len = static_cast<u32>(size);
    return OV_OK;
  }
  if (size > *len) {
    *len = static_cast<u32>(size);
    return OV_E_BUFFER_TOO_SMALL;
  }
  u8* w = out;
  ForEachChar(kind, p, n, [&](u32 v) {
    if (unit == 1) {
      w = Utf8Put(v, w);
    } else if (unit == 2) {
      w[0] = static_cast<u8>(v);
      w[1] = static_cast<u8>(v >> 8);
      w += 2;
    } else {
      for (u32 i = 0; i < 4; ++i) w[i] = static_cast<u8>(v >> (8 * i));
      w += 4;
    }
  });
  memset(w, 0, unit);
  *len = static_cast<u32>(size);
  return OV_OK;
}

u32 OvBerCompare(const BerNode* a, const BerNode* b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  if (a->tag != b->tag || a->contentLen != b->contentLen || a->constructed != b->constructed) return 0;
  if (!a->constructed) {
    if (a->contentLen == 0) return 1;
    if (a->content == nullptr || b->content == nullptr) return a->content == b->content ? 1 : 0;
    return memcmp(a->content, b->content, a->contentLen) == 0 ? 1 : 0;
  }
  const BerNode* x = a->firstChild;
  const BerNode* y = b->firstChild;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (!OvBerCompare(x, y)) return 0;
  }
  return x == nullptr && y == nullptr ? 1 : 0;
}
