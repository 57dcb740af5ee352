// The BER tree and codec: header forms, decode and encode back byte for
// byte (the OpenSSL-made corpus included, with asn1parse's node counts),
// the nesting and length-field limits, builders and the encoder's checks,
// child walks, INTEGER values and string-to-text conversion.
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asn1/asn1_corpus.h"

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ToHex;
using ovtest::TreeGuard;

u32 Decode(const Bytes& in, BerNode** out) {
  return OvBerDecode(in.data(), static_cast<u32>(in.size()), out);
}

u32 CountNodes(const BerNode* n) {
  u32 count = 0;
  for (; n != nullptr; n = n->next) count += 1 + CountNodes(n->firstChild);
  return count;
}

u32 Depth(const BerNode* n) {
  u32 deepest = 0;
  for (const BerNode* c = n->firstChild; c != nullptr; c = c->next) deepest = std::max(deepest, Depth(c));
  return n->constructed ? deepest + 1 : deepest;
}

// The identifier and minimal length octets of tag with n content octets.
Bytes Header(u8 tag, u32 n) {
  Bytes out{tag};
  if (n < 128) {
    out.push_back(static_cast<u8>(n));
  } else {
    u32 s = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x1000000 ? 3 : 4;
    out.push_back(static_cast<u8>(0x80 | s));
    while (s-- > 0) out.push_back(static_cast<u8>(n >> (8 * s)));
  }
  return out;
}

// |levels| SEQUENCEs, one inside the other, around leaf.
Bytes Nested(u32 levels, const Bytes& leaf = {}) {
  std::vector<Bytes> headers(levels);
  u32 inner = static_cast<u32>(leaf.size());
  for (u32 i = levels; i-- > 0;) {
    headers[i] = Header(0x30, inner);
    inner += static_cast<u32>(headers[i].size());
  }
  Bytes out;
  for (const Bytes& h : headers) out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), leaf.begin(), leaf.end());
  return out;
}

// ---- decode and encode back ----

TEST(OvBerDecode, EdgeCasesDecodeAndEncodeBack) {
  struct Case {
    const char* in;
    const char* out;  // what the tree encodes to
  } cases[] = {
      {"3003020105", "3003020105"},
      {"04820003414243", "04820003414243"},  // the input's header width stays
      {"0485000000000700000000000000", "0485000000000700000000000000"},
      {"048100", "048100"},
      {"3080", "3000"},                   // the lone 80 reads as length 0
      {"300730800201050000", "300730000201050000"},
      {"bf2003020101", "bf2003020101"},   // two-octet tag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    TreeGuard t;
    ASSERT_EQ(Decode(Hex(c.in), &t.node), OV_OK);
    EXPECT_EQ(ToHex(Encode(t.node)), c.out);
  }
}

TEST(OvBerDecode, TreeShape) {
  TreeGuard t;
  ASSERT_EQ(Decode(Hex("3003020105"), &t.node), OV_OK);
  const BerNode* s = t.node;
  EXPECT_EQ(s->tag, 0x30);
  EXPECT_EQ(s->headerLen, 2);
  EXPECT_EQ(s->contentLen, 3u);
  EXPECT_EQ(s->content, nullptr);
  EXPECT_EQ(s->constructed, 1u);
  ASSERT_NE(s->firstChild, nullptr);
  EXPECT_EQ(s->firstChild->parent, s);
  EXPECT_EQ(s->firstChild->tag, 2);
  EXPECT_EQ(ToHex(s->firstChild->content, s->firstChild->contentLen), "05");
  EXPECT_EQ(s->firstChild->next, nullptr);

  TreeGuard hi;
  ASSERT_EQ(Decode(Hex("bf2003020101"), &hi.node), OV_OK);
  EXPECT_EQ(hi.node->tag, 0xbf20);
  EXPECT_EQ(hi.node->constructed, 1u);
  EXPECT_EQ(hi.node->headerLen, 3);
  ASSERT_NE(hi.node->firstChild, nullptr);
  EXPECT_EQ(hi.node->firstChild->tag, 2);

  TreeGuard ind;
  ASSERT_EQ(Decode(Hex("300730800201050000"), &ind.node), OV_OK);
  const BerNode* a = ind.node->firstChild;
  ASSERT_TRUE(a && a->next && a->next->next);
  EXPECT_EQ(a->tag, 0x30);
  EXPECT_EQ(a->firstChild, nullptr);
  EXPECT_EQ(a->next->tag, 2);
  EXPECT_EQ(a->next->next->tag, 0);
  EXPECT_EQ(a->next->next->contentLen, 0u);

  TreeGuard empty;
  ASSERT_EQ(Decode(Hex("048100"), &empty.node), OV_OK);
  EXPECT_EQ(empty.node->headerLen, 3);
  EXPECT_EQ(empty.node->contentLen, 0u);
  EXPECT_EQ(empty.node->content, nullptr);
}

TEST(OvBerDecode, MalformedInputIsRefusedAndOutputUntouched) {
  const char* cases[] = {
      "",
      "04",
      "1f",                             // two-octet tag without its second octet
      "1f01",
      "04034142",                       // content too short
      "04014100",                       // trailing byte
      "04850100000007",                 // five significant length octets
      "048400",                         // long length field past the input
      "3003020205",                     // child passes its parent
      "30040201050000",                 // trailing byte after the parent
      "3004020105",
      "30030401",                       // child header too short
      "0490000000000000000000000000000000000141",  // 16 length octets
      "04ff",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    BerNode* keep = reinterpret_cast<BerNode*>(0x1);
    const Bytes in = Hex(c);
    EXPECT_EQ(OvBerDecode(in.empty() ? reinterpret_cast<const u8*>("") : in.data(),
                          static_cast<u32>(in.size()), &keep),
              OV_E_FAILED);
    EXPECT_EQ(keep, reinterpret_cast<BerNode*>(0x1));
  }
  BerNode* out = nullptr;
  EXPECT_EQ(OvBerDecode(nullptr, 3, &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBerDecode(Hex("0500").data(), 2, nullptr), OV_E_INVALID_PARAM);
}

// A child encoding 16 octets shorter than its parent counts would leave
// the end of the output unwritten: the widest length form kept is 15 octets.
TEST(OvBerDecode, LengthFormsOfFifteenOctetsRoundTripSixteenAreRefused) {
  const Bytes fifteen = Hex("048f" + std::string(28, '0') + "01" + "41");
  TreeGuard t;
  ASSERT_EQ(Decode(fifteen, &t.node), OV_OK);
  EXPECT_EQ(t.node->headerLen, 17);
  EXPECT_EQ(Encode(t.node), fifteen);

  BerNode* out = nullptr;
  EXPECT_EQ(Decode(Hex("0490" + std::string(30, '0') + "01" + "41"), &out), OV_E_FAILED);
  // Inside a SEQUENCE too.
  EXPECT_EQ(Decode(Hex("3014" "0490" + std::string(30, '0') + "01" + "41"), &out), OV_E_FAILED);
  EXPECT_EQ(out, nullptr);
}

TEST(OvBerDecode, NestingDeeperThanSixtyFourLevelsIsRefused) {
  const Bytes deep64 = Nested(64);
  TreeGuard t;
  ASSERT_EQ(Decode(deep64, &t.node), OV_OK);
  EXPECT_EQ(Depth(t.node), 64u);
  EXPECT_EQ(Encode(t.node), deep64);

  BerNode* out = nullptr;
  EXPECT_EQ(Decode(Nested(65), &out), OV_E_FAILED);
  EXPECT_EQ(out, nullptr);
  // A primitive leaf under 64 levels is fine; the limit counts constructed ones.
  TreeGuard l;
  EXPECT_EQ(Decode(Nested(64, Hex("0500")), &l.node), OV_OK);
  EXPECT_EQ(Decode(Nested(64, Hex("3000")), &out), OV_E_FAILED);
}

// A nesting a hundred thousand levels deep is refused without recursing
// through it.
TEST(OvBerDecode, VeryDeepNestingIsRefused) {
  BerNode* out = nullptr;
  EXPECT_EQ(Decode(Nested(100000), &out), OV_E_FAILED);
  EXPECT_EQ(out, nullptr);
}

// Every corpus file round-trips with asn1parse's node count, and so does
// every OCTET STRING content that is a whole element of its own.
TEST(OvBerDecode, OpenSslCorpusRoundTrips) {
  std::ifstream counts(ovtest::Asn1DataPath("nodes.txt"));
  std::string name;
  u32 expected = 0;
  u32 files = 0, inner = 0;
  while (counts >> name >> expected) {
    SCOPED_TRACE(name);
    ++files;
    const Bytes der = ovtest::ReadAsn1File(name);
    TreeGuard t;
    ASSERT_EQ(Decode(der, &t.node), OV_OK);
    EXPECT_EQ(CountNodes(t.node), expected);
    EXPECT_EQ(Encode(t.node), der);
    EXPECT_EQ(OvBerCompare(t.node, t.node), 1u);

    std::function<void(const BerNode*)> walk = [&](const BerNode* n) {
      for (; n != nullptr; n = n->next) {
        if (n->tag == 4 && n->contentLen > 0) {
          const Bytes content(n->content, n->content + n->contentLen);
          TreeGuard sub;
          if (Decode(content, &sub.node) == OV_OK) {
            ++inner;
            EXPECT_EQ(Encode(sub.node), content);
            walk(sub.node);
          }
        }
        walk(n->firstChild);
      }
    };
    walk(t.node);
  }
  EXPECT_EQ(files, 9u);
  // Both PFX authSafes and SafeContents and the certificates' extensions.
  EXPECT_GE(inner, 20u);
}

// ---- encoding and building ----

TEST(OvBerWriteLength, Widths) {
  struct Case {
    u32 length;
    u8 width;
    std::string field;
  } cases[] = {
      {5, 3, "820005"},   {300, 0, "82012c"}, {300, 2, "82012c"}, {5, 1, "05"},
      {5, 0, "05"},       {127, 0, "7f"},     {128, 0, "8180"},   {0xffffffff, 0, "84ffffffff"},
      {0x10000, 4, "83010000"},
      {5, 20, "8f" + std::string(28, '0') + "05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    u8 buf[20] = {};
    const u32 n = OvBerWriteLength(c.length, c.width, buf);
    EXPECT_EQ(OvBerWriteLength(c.length, c.width, nullptr), n);
    EXPECT_EQ(ToHex(buf, n), c.field);
  }
  u8 tag[2];
  EXPECT_EQ(OvBerWriteTag(0x30, tag), 1u);
  EXPECT_EQ(OvBerWriteTag(0xbf20, tag), 2u);
  EXPECT_EQ(ToHex(tag, 2), "bf20");
}

TEST(OvBerEncode, SizeQueryAndShortBuffer) {
  TreeGuard t;
  ASSERT_EQ(Decode(Hex("3003020105"), &t.node), OV_OK);
  u32 len = 0;
  ASSERT_EQ(OvBerEncode(t.node, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 5u);
  u8 out[5] = {};
  len = 4;
  EXPECT_EQ(OvBerEncode(t.node, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 4u);  // not handed back on this path
  EXPECT_EQ(OvBerEncode(nullptr, nullptr, &len), OV_E_INVALID_PARAM);
}

TEST(OvBerBuild, AppendGrowsTheParentAndItsHeader) {
  TreeGuard seq;
  ASSERT_EQ(OvBerNewNode(0x30, 0, 0, nullptr, &seq.node), OV_OK);
  EXPECT_EQ(seq.node->constructed, 1u);
  BerNode* i = nullptr;
  ASSERT_EQ(OvBerNewNode(2, 0, 1, Hex("05").data(), &i), OV_OK);
  ASSERT_EQ(OvBerAppendChild(seq.node, i), OV_OK);
  EXPECT_EQ(seq.node->contentLen, 3u);
  EXPECT_EQ(seq.node->headerLen, 2);
  EXPECT_EQ(i->parent, seq.node);
  EXPECT_EQ(ToHex(Encode(seq.node)), "3003020105");

  const Bytes big(130, 0x41);
  BerNode* o = nullptr;
  ASSERT_EQ(OvBerNewNode(4, 0, 130, big.data(), &o), OV_OK);
  EXPECT_EQ(o->headerLen, 3);
  ASSERT_EQ(OvBerAppendChild(seq.node, o), OV_OK);
  EXPECT_EQ(seq.node->contentLen, 136u);
  EXPECT_EQ(seq.node->headerLen, 3);
  const Bytes der = Encode(seq.node);
  EXPECT_EQ(ToHex(Bytes(der.begin(), der.begin() + 8)), "3081880201050481");

  // A primitive parent keeps nothing.
  BerNode* leaf = nullptr;
  ASSERT_EQ(OvBerNewNode(4, 0, 0, nullptr, &leaf), OV_OK);
  EXPECT_EQ(OvBerAppendChild(i, leaf), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBerAppendChild(nullptr, leaf), OV_E_INVALID_PARAM);
  OvBerFree(leaf);
}

TEST(OvBerBuild, AppendGoesBehindTheLastChildOfADecodedOrBuiltNode) {
  TreeGuard decoded;
  ASSERT_EQ(Decode(Hex("3006020101020102"), &decoded.node), OV_OK);
  BerNode* three = nullptr;
  ASSERT_EQ(OvBerNewNode(2, 0, 1, Hex("03").data(), &three), OV_OK);
  ASSERT_EQ(OvBerAppendChild(decoded.node, three), OV_OK);
  EXPECT_EQ(ToHex(Encode(decoded.node)), "3009020101020102020103");

  // Many appends, each behind the one before, and a first one into an
  // emptied decoded SEQUENCE.
  TreeGuard built;
  ASSERT_EQ(Decode(Hex("3000"), &built.node), OV_OK);
  Bytes want;
  for (u32 k = 0; k < 1000; ++k) {
    const u8 v = static_cast<u8>(k % 100);
    BerNode* n = nullptr;
    ASSERT_EQ(OvBerNewNode(2, 0, 1, &v, &n), OV_OK);
    ASSERT_EQ(OvBerAppendChild(built.node, n), OV_OK);
    want.insert(want.end(), {0x02, 0x01, v});
  }
  const Bytes der = Encode(built.node);
  EXPECT_EQ(Bytes(der.begin() + 4, der.end()), want);
  EXPECT_EQ(ToHex(Bytes(der.begin(), der.begin() + 4)), "30820bb8");
}

// A header wider than the writer makes is capped at creation, so the
// parent counts what is really written.
TEST(OvBerBuild, WideMinimumHeaderEncodesToTheSizeQueried) {
  TreeGuard seq;
  ASSERT_EQ(OvBerNewNode(0x30, 0, 0, nullptr, &seq.node), OV_OK);
  BerNode* o = nullptr;
  ASSERT_EQ(OvBerNewNode(4, 30, 2, Hex("4142").data(), &o), OV_OK);
  EXPECT_EQ(o->headerLen, 17);
  ASSERT_EQ(OvBerAppendChild(seq.node, o), OV_OK);
  u32 len = 0;
  ASSERT_EQ(OvBerEncode(seq.node, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 2u + 19u);
  std::vector<u8> out(len + 4, 0xee);
  u32 got = len + 4;
  ASSERT_EQ(OvBerEncode(seq.node, out.data(), &got), OV_OK);
  EXPECT_EQ(got, len);
  EXPECT_EQ(ToHex(out.data(), len), "3013048f" + std::string(28, '0') + "024142");
  EXPECT_EQ(out[len], 0xee);

  TreeGuard back;
  ASSERT_EQ(OvBerDecode(out.data(), len, &back.node), OV_OK);
  EXPECT_EQ(OvBerCompare(back.node, seq.node), 1u);
}

// Trees whose counts do not match what would be written are refused, not
// encoded with a gap.
TEST(OvBerBuild, InconsistentTreesAreRefusedByTheEncoder) {
  u32 len = 0;
  // A constructed node made with content but no children.
  TreeGuard filled;
  ASSERT_EQ(OvBerNewNode(0x30, 0, 3, Hex("020105").data(), &filled.node), OV_OK);
  EXPECT_EQ(OvBerEncode(filled.node, nullptr, &len), OV_E_FAILED);

  // A grandchild appended after its parent was linked: the root is stale.
  TreeGuard root;
  BerNode* mid = nullptr;
  BerNode* leaf = nullptr;
  ASSERT_EQ(OvBerNewNode(0x30, 0, 0, nullptr, &root.node), OV_OK);
  ASSERT_EQ(OvBerNewNode(0x31, 0, 0, nullptr, &mid), OV_OK);
  ASSERT_EQ(OvBerAppendChild(root.node, mid), OV_OK);
  ASSERT_EQ(OvBerNewNode(5, 0, 0, nullptr, &leaf), OV_OK);
  ASSERT_EQ(OvBerAppendChild(mid, leaf), OV_OK);
  EXPECT_EQ(OvBerEncode(root.node, nullptr, &len), OV_E_FAILED);
  u8 out[16];
  len = sizeof out;
  EXPECT_EQ(OvBerEncode(root.node, out, &len), OV_E_FAILED);
  // The subtree on its own is sound.
  EXPECT_EQ(ToHex(Encode(mid)), "31020500");

  // Content length without content.
  BerNode* none = nullptr;
  EXPECT_EQ(OvBerNewNode(4, 0, 5, nullptr, &none), OV_E_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
}

TEST(OvBerBuild, NewConstructedPairsTwoChildren) {
  BerNode* a = nullptr;
  BerNode* b = nullptr;
  ASSERT_EQ(OvBerNewNode(2, 0, 1, Hex("01").data(), &a), OV_OK);
  ASSERT_EQ(OvBerNewNode(2, 0, 1, Hex("02").data(), &b), OV_OK);
  BerNode* out = nullptr;
  EXPECT_EQ(OvBerNewConstructed(0x04, a, b, &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(a->parent, nullptr);
  TreeGuard pair;
  ASSERT_EQ(OvBerNewConstructed(0xa0, a, b, &pair.node), OV_OK);
  EXPECT_EQ(ToHex(Encode(pair.node)), "a006020101020102");
  EXPECT_EQ(pair.node->headerLen, 2);
}

// ---- walks, values, text ----

TEST(OvBerGetChildren, CountsAndCopies) {
  TreeGuard t;
  ASSERT_EQ(Decode(Hex("3009020101020102020103"), &t.node), OV_OK);
  u32 count = 0;
  EXPECT_EQ(OvBerGetChildren(t.node, nullptr, &count), OV_OK);
  EXPECT_EQ(count, 3u);
  BerNode* two[2] = {};
  count = 2;
  EXPECT_EQ(OvBerGetChildren(t.node, two, &count), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(two[1]->content[0], 2);
  BerNode* all[3] = {};
  EXPECT_EQ(OvBerGetChildren(t.node, all, &count), OV_OK);
  EXPECT_EQ(all[2]->content[0], 3);
  EXPECT_EQ(OvBerGetChildren(nullptr, all, &count), OV_E_INVALID_PARAM);

  BerNode** list = nullptr;
  ASSERT_EQ(OvBerGetChildArray(t.node, &list, &count), OV_OK);
  ASSERT_EQ(count, 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(list[i], all[i]);
  OvBufFreeT(&list);
  ASSERT_EQ(OvBerGetChildArray(t.node->firstChild, &list, &count), OV_OK);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(OvBerGetInteger, Values) {
  struct Case {
    const char* der;
    u32 rc;
    u32 value;
  } cases[] = {
      {"0200", OV_OK, 0},
      {"02047fffffff", OV_OK, 0x7fffffff},
      {"020101", OV_OK, 1},
      {"02020100", OV_OK, 256},
      {"0201ff", OV_OK, 0xffffffff},  // negative numbers are sign-extended
      {"020180", OV_OK, 0xffffff80},
      {"020480000000", OV_OK, 0x80000000},
      {"02050080000000", OV_E_GENERIC, 1234},
      {"040101", OV_E_FAILED, 1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.der);
    TreeGuard t;
    ASSERT_EQ(Decode(Hex(c.der), &t.node), OV_OK);
    u32 v = 1234;
    EXPECT_EQ(OvBerGetInteger(t.node, &v), c.rc);
    EXPECT_EQ(v, c.value);
  }
  u32 v = 0;
  EXPECT_EQ(OvBerGetInteger(nullptr, &v), OV_E_FAILED);
}

TEST(OvBerStringToText, ModesAndRefusals) {
  struct Case {
    const char* der;
    i32 mode;
    u32 rc;
    const char* text;  // the output bytes
    u32 len;           // in units
  } cases[] = {
      {"1e04004100e9", 0, OV_OK, "41c3a900", 4},
      {"1e04004100e9", 2, OV_OK, "4100e9000000", 3},
      {"1e04004100e9", 4, OV_OK, "41000000e900000000000000", 3},
      {"1e03004100", 0, OV_E_FAILED, "", 0},
      {"1600", 4, OV_OK, "00000000", 1},
      {"0c02c080", 0, OV_E_FAILED, "", 0},         // overlong NUL
      {"0c03e282ac", 2, OV_OK, "ac200000", 2},     // U+20AC
      {"0c04f09f9880", 0, OV_OK, "f09f988000", 5}, // passed through
      {"0c04f09f9880", 2, OV_OK, "00f60000", 2},   // low 16 bits of U+1F600
      {"0c02e282", 0, OV_E_FAILED, "", 0},          // runs past the content
      {"0c0180", 0, OV_E_FAILED, "", 0},
      {"0c06fdbfbfbfbfbf", 4, OV_OK, "ffffff7f00000000", 2},  // 6-octet form
      {"1c08000000410001f600", 0, OV_OK, "41f09f988000", 6},
      {"1c03000041", 0, OV_E_FAILED, "", 0},
      {"1302e941", 0, OV_OK, "c3a94100", 4},       // one byte per character
      {"170130", 2, OV_OK, "30000000", 2},
      {"040141", 0, OV_E_FAILED, "", 0},           // not a string type
      {"1f2101ff", 0, OV_E_FAILED, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.der) + " mode " + std::to_string(c.mode));
    TreeGuard t;
    ASSERT_EQ(Decode(Hex(c.der), &t.node), OV_OK);
    u32 need = 0;
    EXPECT_EQ(OvBerStringToText(t.node, c.mode, nullptr, &need), c.rc);
    if (c.rc != OV_OK) continue;
    EXPECT_EQ(need, c.len);
    const u32 unit = c.mode == 2 ? 2 : c.mode == 4 ? 4 : 1;
    std::vector<u8> out(need * unit);
    u32 len = need - 1;
    EXPECT_EQ(OvBerStringToText(t.node, c.mode, out.data(), &len), OV_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, need);
    ASSERT_EQ(OvBerStringToText(t.node, c.mode, out.data(), &len), OV_OK);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(ToHex(out), c.text);
  }
  u32 len = 0;
  EXPECT_EQ(OvBerStringToText(nullptr, 0, nullptr, &len), OV_E_INVALID_PARAM);
}

TEST(OvBerCompare, TagsLengthsContentsAndChildren) {
  const char* trees[] = {"3003020105", "3003020106", "3103020105", "30050201050500", "3000", "0500"};
  for (const char* a : trees) {
    for (const char* b : trees) {
      TreeGuard x, y;
      ASSERT_EQ(Decode(Hex(a), &x.node), OV_OK);
      ASSERT_EQ(Decode(Hex(b), &y.node), OV_OK);
      EXPECT_EQ(OvBerCompare(x.node, y.node), std::string(a) == b ? 1u : 0u) << a << " " << b;
    }
  }
  // Header widths do not count.
  TreeGuard x, y;
  ASSERT_EQ(Decode(Hex("0482000141"), &x.node), OV_OK);
  ASSERT_EQ(Decode(Hex("040141"), &y.node), OV_OK);
  EXPECT_EQ(OvBerCompare(x.node, y.node), 1u);
}

TEST(OvBerReadTlv, HeaderAndContentCopy) {
  const Bytes in = Hex("04820003414243ff");
  BerTlv h;
  ASSERT_EQ(OvBerReadHeader(in.data(), 7, &h), OV_OK);
  EXPECT_EQ(h.headerLen, 4);
  EXPECT_EQ(h.contentLen, 3u);
  EXPECT_EQ(h.content, nullptr);
  EXPECT_EQ(OvBerReadHeader(in.data(), 6, &h), OV_E_FAILED);

  BerTlv* tlv = nullptr;
  ASSERT_EQ(OvBerReadTlv(in.data(), 8, &tlv), OV_OK);
  EXPECT_EQ(ToHex(tlv->content, tlv->contentLen), "414243");
  OvBerFreeTlv(tlv);
  ASSERT_EQ(OvBerReadTlv(nullptr, 0, &tlv), OV_OK);
  EXPECT_EQ(tlv->contentLen, 0u);
  OvBerFreeTlv(tlv);
  OvBerFreeTlv(nullptr);
  EXPECT_EQ(OvBerReadTlv(in.data(), 3, &tlv), OV_E_FAILED);
}

}  // namespace
