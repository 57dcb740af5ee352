// The BER decoder over arbitrary bytes (certificates, PKCS#7 and PFX files
// arrive from anywhere). A decoded tree must stay within the nesting limit,
// encode back into the input (only lone 0x80 length octets come out as
// 0x00), decode again into an equal tree, and turn every string node into
// text within exactly sized outputs. The flat DER readers run over the same
// bytes and never pass them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

u32 Depth(const BerNode* n) {
  u32 deepest = 0;
  for (const BerNode* c = n->firstChild; c != nullptr; c = c->next) {
    const u32 d = Depth(c);
    if (d > deepest) deepest = d;
  }
  return n->constructed ? deepest + 1 : deepest;
}

// Walks the tree in input order; marks in |lone| the offsets of lone 0x80
// length octets and converts every string node.
void Walk(const BerNode* n, const u8* in, u32* pos, std::vector<bool>& lone) {
  for (; n != nullptr; n = n->next) {
    const u32 t = n->tag >= 0x100 ? 2 : 1;
    if (in[*pos + t] == 0x80) lone[*pos + t] = true;
    for (i32 mode : {0, 2, 4}) {
      u32 units = 0;
      if (OvBerStringToText(n, mode, nullptr, &units) != OV_OK) continue;
      const u32 unit = mode == 0 ? 1 : static_cast<u32>(mode);
      std::vector<u8> text(static_cast<size_t>(units) * unit);
      u32 got = units;
      if (OvBerStringToText(n, mode, text.data(), &got) != OV_OK || got != units) abort();
      for (u32 i = 0; i < unit; ++i) {
        if (text[text.size() - 1 - i] != 0) abort();
      }
    }
    *pos += n->headerLen;
    if (n->constructed) {
      Walk(n->firstChild, in, pos, lone);
    } else {
      *pos += n->contentLen;
    }
  }
}

void CheckTree(const u8* data, u32 size) {
  BerNode* tree = nullptr;
  if (OvBerDecode(data, size, &tree) != OV_OK) return;
  if (Depth(tree) > OV_BER_MAX_DEPTH) abort();
  std::vector<bool> lone(size, false);
  u32 pos = 0;
  Walk(tree, data, &pos, lone);
  if (pos != size) abort();

  u32 need = 0;
  if (OvBerEncode(tree, nullptr, &need) != OV_OK || need != size) abort();
  std::vector<u8> out(need);
  u32 got = need;
  if (OvBerEncode(tree, out.data(), &got) != OV_OK || got != need) abort();
  for (u32 i = 0; i < size; ++i) {
    if (out[i] != data[i] && !(lone[i] && out[i] == 0)) abort();
  }
  BerNode* again = nullptr;
  if (OvBerDecode(out.data(), got, &again) != OV_OK) abort();
  if (OvBerCompare(tree, again) != 1) abort();
  OvBerFree(again);
  OvBerFree(tree);
}

// The flat readers walk the input element by element, each step within
// what is left.
void CheckFlat(const u8* data, u32 size) {
  u16 tag = 0;
  u32 contentLen = 0, headerLen = 0;
  if (OvEncDerReadHeader(data, size, &tag, &contentLen, &headerLen) == OV_OK) {
    if (static_cast<u64>(headerLen) + contentLen > size) abort();
    u32 field = 0;
    if (OvEncDerTotalLengthBounded(data, size, &field) != headerLen + contentLen) abort();
  }
  for (u32 avail = 0; avail <= size && avail < 16; ++avail) {
    const u32 total = OvEncDerTotalLengthBounded(data, avail, nullptr);
    if (total > avail) abort();
  }
  const u8* p = data;
  u32 avail = size;
  while (avail > 0) {
    const u8* before = p;
    u8 number[64];
    u32 numberLen = sizeof number;
    const u32 rc = OvEncDerReadInteger(&p, &avail, number, &numberLen);
    if (rc == OV_OK && numberLen > sizeof number) abort();
    if (p == before && OvEncDerSkip(&p, &avail, before[0]) != OV_OK) break;
    if (p < before || p > data + size || static_cast<u32>(data + size - p) != avail) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  // A copy of exactly the input's size, so reads past it show.
  std::vector<u8> in(data, data + size);
  const u8* p = in.empty() ? nullptr : in.data();
  if (p == nullptr) return 0;
  CheckTree(p, static_cast<u32>(size));
  CheckFlat(p, static_cast<u32>(size));
  return 0;
}
