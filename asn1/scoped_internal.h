// Scope guards of the ASN.1 code: decoded trees and heap buffers freed
// however a function leaves, and secrets wiped before they go.
#ifndef OVCOMMON_ASN1_SCOPED_INTERNAL_H
#define OVCOMMON_ASN1_SCOPED_INTERNAL_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/runtime/mem.h"

namespace ovasn1 {

// Zeroes the content of every primitive in node, its siblings and below.
inline void WipeNodes(BerNode* node) {
  for (BerNode* n = node; n != nullptr; n = n->next) {
    if (n->content != nullptr) OvMemZero(n->content, n->contentLen);
    WipeNodes(n->firstChild);
  }
}

// A decoded tree; wiped first when it held secrets.
struct Tree {
  BerNode* node = nullptr;
  bool wipe = false;
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() {
    if (wipe && node != nullptr) {
      if (node->content != nullptr) OvMemZero(node->content, node->contentLen);
      WipeNodes(node->firstChild);
    }
    OvBerFree(node);
  }
  BerNode* Release() {
    BerNode* n = node;
    node = nullptr;
    return n;
  }
};

// A heap buffer (OvBufAlloc); wiped first when it held secrets.
struct Buffer {
  u8* p = nullptr;
  u32 len = 0;
  bool wipe = false;
  Buffer() = default;
  explicit Buffer(bool wipeFirst) : wipe(wipeFirst) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() {
    if (wipe && p != nullptr) OvMemZero(p, len);
    OvBufFreeT(&p);
  }
};

// Key material on the stack, zero at first and wiped at the end.
template <u32 N>
struct Secret {
  u8 bytes[N] = {};
  ~Secret() { OvMemZero(bytes, sizeof bytes); }
};

}  // namespace ovasn1

#endif
