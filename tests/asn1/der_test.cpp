// DER builders, wrappers and BIT STRING readers; the flat element helpers
// (header reads, skips, INTEGER reads, total lengths, the element writer and
// its limits); and the signature conversions against Python's cryptography.
#include <cstring>
#include <string>
#include <vector>

#include "asn1/asn1_corpus.h"
#include "crypto/ecc_cases.h"  // the curve cache, as library start leaves it

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ToHex;
using ovtest::TreeGuard;

// The encoding of the node that make(&node) builds.
template <typename F>
std::string Built(F&& make) {
  TreeGuard t;
  EXPECT_EQ(make(&t.node), OV_OK);
  // A builder that leaves the node null gives an empty string here, so the caller's comparison
  // fails instead of Encode being handed a null tree.
  return t.node == nullptr ? "" : ToHex(Encode(t.node));
}

// ---- builders ----

TEST(OvDerBuilders, MinimalElements) {
  BerNode* n = nullptr;
  // The values are big-endian magnitudes. Leading zeros are dropped first and one 00 is put back
  // when the high bit is set, so 00 00 80 ends as the content 00 80, while 7f stays one octet.
  const Bytes v0080 = Hex("000080"), v7f = Hex("7f"), zeros = Hex("0000"), ab = Hex("ab");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewInteger(v0080.data(), 3, o); }), "02020080");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewInteger(v7f.data(), 1, o); }), "02017f");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewInteger(zeros.data(), 2, o); }), "020100");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewInteger(nullptr, 0, o); }), "020100");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewIntegerU32(65537, o); }), "0203010001");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewIntegerU32(0, o); }), "020100");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewIntegerU32(0x80000000, o); }), "02050080000000");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewBitString(ab.data(), 1, o); }), "030200ab");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewBitString(nullptr, 0, o); }), "030100");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewOctetString(ab.data(), 1, o); }), "0401ab");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewNull(o); }), "0500");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewSequence(o); }), "3000");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewSet(o); }), "3100");
  // With null content the length of 9 is disregarded and an empty element results, where
  // OvBerNewNode refuses a null content with a length.
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewPrimitive(4, nullptr, 9, o); }), "0400");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewUtcTime("250101000000Z", o); }), "170d3235303130313030303030305a");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewGeneralizedTime("20500101000000Z", o); }), "180f32303530303130313030303030305a");
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewPrintableString("CN", o); }), "1302434e");
  // The size counts octets, not characters: 2 takes the h and the first octet of the two-octet
  // character, and the builder does not object to the cut.
  EXPECT_EQ(Built([&](BerNode** o) { return OvDerNewUtf8String("h\xc3\xa9!", 2, o); }), "0c0268c3");
  const Bytes big(300, 0x11);
  BerNode* o = nullptr;
  ASSERT_EQ(OvDerNewOctetString(big.data(), 300, &o), OV_OK);
  // One tag octet and the length field 82 01 2c make four.
  EXPECT_EQ(o->headerLen, 4);
  OvDerFree(&o);
  EXPECT_EQ(o, nullptr);
  // The first call cleared the pointer, so this one gets null and has to be harmless.
  OvDerFree(&o);

  // The output starts as a pointer to nothing usable: the builder has to overwrite it without
  // following it.
  n = reinterpret_cast<BerNode*>(0x1);
  ASSERT_EQ(OvDerNewNode(0x30, &n), OV_OK);
  EXPECT_EQ(n->constructed, 1u);
  OvDerFree(&n);
  EXPECT_EQ(OvDerNewInteger(v7f.data(), 1, nullptr), OV_E_INVALID_PARAM);
}

TEST(OvDerBuilders, WrapAndWrapPair) {
  BerNode* a = nullptr;
  BerNode* b = nullptr;
  ASSERT_EQ(OvDerNewIntegerU32(1, &a), OV_OK);
  ASSERT_EQ(OvDerNewIntegerU32(2, &b), OV_OK);
  // These copies show that a refused wrap changes neither pointer, so the caller still owns both
  // nodes and can use them in the next call.
  BerNode* const a0 = a;
  BerNode* const b0 = b;
  EXPECT_EQ(OvDerWrapPair(0x04, &a, &b), OV_E_INVALID_PARAM);  // primitive tag
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  EXPECT_EQ(a->parent, nullptr);
  ASSERT_EQ(OvDerWrapPair(0x30, &a, &b), OV_OK);
  EXPECT_EQ(a, nullptr);
  // The second argument becomes the first child: a held 1 and b held 2, and the 2 is written
  // first. The new parent is handed back through b and a is cleared, so freeing b releases the
  // whole tree.
  EXPECT_EQ(ToHex(Encode(b)), "3006020102020101");

  // A primitive tag cannot hold a child. The refusal leaves b on the SEQUENCE, which the next call
  // then wraps.
  EXPECT_EQ(OvDerWrap(0x02, &b), OV_E_INVALID_PARAM);
  EXPECT_EQ(b->tag, 0x30);
  ASSERT_EQ(OvDerWrap(0xa0, &b), OV_OK);
  EXPECT_EQ(ToHex(Encode(b)), "a0083006020102020101");
  OvDerFree(&b);
}

// The first content octet counts the unused bits at the end, 0 to 7. The readers drop that octet
// and clear those bits: 04 ab cd ff gives ab cd f0, since the low four bits of ff are unused. A
// count of 8 is refused, as is a count of 1 with no data behind it, while 00 alone is a valid
// empty string.
TEST(OvDerBitString, Readers) {
  struct Case {
    const char* content;
    u32 rc;
    const char* bits;
  } cases[] = {
      {"01ff", OV_OK, "fe"},          {"00", OV_OK, ""},
      {"01", OV_E_FAILED, ""},        {"08ff", OV_E_FAILED, ""},
      {"", OV_E_FAILED, ""},          {"07abcd80", OV_OK, "abcd80"},
      {"04abcdff", OV_OK, "abcdf0"},  {"00abcd", OV_OK, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const Bytes content = Hex(c.content);
    u8 out[8];
    u32 len = sizeof out;
    EXPECT_EQ(OvDerBitStringContent(content.empty() ? nullptr : content.data(),
                                    static_cast<u32>(content.size()), out, &len),
              c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(ToHex(out, len), c.bits);
    }
    if (content.empty()) continue;

    // The same through a whole element and through a node.
    const Bytes der = Hex("03" + ToHex(Bytes{static_cast<u8>(content.size())}) + c.content);
    // The length goes in as the capacity and comes back as the octets written, so it is set again
    // before each reader.
    len = sizeof out;
    EXPECT_EQ(OvDerReadBitString(der.data(), static_cast<u32>(der.size()), out, &len), c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(ToHex(out, len), c.bits);
    }
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &t.node), OV_OK);
    len = sizeof out;
    EXPECT_EQ(OvDerGetBitString(t.node, out, &len), c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(ToHex(out, len), c.bits);
    }
  }
  const Bytes two = Hex("03030001ff");
  // The content 00 01 ff yields two octets, so a capacity of 1 is refused and len reports 2. The
  // call with a null output is a size query.
  u32 len = 1;
  u8 out[2];
  EXPECT_EQ(OvDerReadBitString(two.data(), 5, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(OvDerReadBitString(two.data(), 5, nullptr, &len), OV_OK);
  // An OCTET STRING with the same content is refused by the flat reader here and by the node
  // reader below.
  EXPECT_EQ(OvDerReadBitString(Hex("0401ff").data(), 3, out, &len), OV_E_FAILED);
  TreeGuard o;
  ASSERT_EQ(OvBerDecode(Hex("0401ff").data(), 3, &o.node), OV_OK);
  EXPECT_EQ(OvDerGetBitString(o.node, out, &len), OV_E_FAILED);
  EXPECT_EQ(OvDerGetBitString(nullptr, out, &len), OV_E_INVALID_PARAM);
}

// ---- flat helpers ----

TEST(OvEncDer, ReadHeaderSkipAndReadInteger) {
  // Four elements in a row, 14 octets: a SEQUENCE, an INTEGER 5 with two needless zeros, a NULL
  // and an empty OCTET STRING. The cursor p and the count avail walk over them together.
  const Bytes in = Hex("3003020105" "020300000505000400");
  u16 tag = 0;
  u32 contentLen = 0, headerLen = 0;
  ASSERT_EQ(OvEncDerReadHeader(in.data(), 5, &tag, &contentLen, &headerLen), OV_OK);
  EXPECT_EQ(tag, 0x30);
  EXPECT_EQ(contentLen, 3u);
  EXPECT_EQ(headerLen, 2u);
  // The two header octets are there, but the three content octets do not fit in the two left, and
  // the header read checks that too. No input at all is a parameter error instead.
  EXPECT_EQ(OvEncDerReadHeader(in.data(), 4, &tag, nullptr, nullptr), OV_E_FAILED);
  EXPECT_EQ(OvEncDerReadHeader(in.data(), 0, nullptr, nullptr, nullptr), OV_E_INVALID_PARAM);

  const u8* p = in.data();
  u32 avail = static_cast<u32>(in.size());
  // A tag other than the expected one fails without moving the cursor, so the same element can be
  // tried again with another tag.
  EXPECT_EQ(OvEncDerSkip(&p, &avail, 0x31), OV_E_FAILED);
  EXPECT_EQ(p, in.data());
  ASSERT_EQ(OvEncDerSkip(&p, &avail, 0x30), OV_OK);
  EXPECT_EQ(avail, 9u);
  u8 out[4];
  u32 len = sizeof out;
  // The value comes back without its leading zeros, 00 00 05 as 05, while the cursor passes the
  // whole five-octet element: offset 5 becomes 10 and 9 octets left become 4.
  ASSERT_EQ(OvEncDerReadInteger(&p, &avail, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "05");
  EXPECT_EQ(p, in.data() + 10);
  EXPECT_EQ(avail, 4u);
  len = sizeof out;
  EXPECT_EQ(OvEncDerReadInteger(&p, &avail, out, &len), OV_E_FAILED);  // a NULL
  ASSERT_EQ(OvEncDerSkip(&p, &avail, 0x05), OV_OK);
  EXPECT_EQ(OvEncDerSkip(&p, &avail, 0x04), OV_OK);
  EXPECT_EQ(avail, 0u);
  EXPECT_EQ(OvEncDerSkip(&p, &avail, 0x04), OV_E_INVALID_PARAM);

  // Zero, and too many octets (the pointer has moved on).
  const Bytes ints = Hex("020100" "0203010203");
  p = ints.data();
  avail = static_cast<u32>(ints.size());
  len = sizeof out;
  ASSERT_EQ(OvEncDerReadInteger(&p, &avail, out, &len), OV_OK);
  // Zero is handed back as no octets, so a caller has to take length 0 with OV_OK as the value 0.
  EXPECT_EQ(len, 0u);
  len = 2;
  // Unlike the other short-buffer cases here, len keeps the capacity of 2 and does not report the
  // 3 octets needed. With the cursor already past the element, a retry needs a saved position.
  EXPECT_EQ(OvEncDerReadInteger(&p, &avail, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(avail, 0u);

  // An INTEGER without content octets is not zero: refused where it stands.
  const Bytes empty = Hex("0200" "020100");
  p = empty.data();
  avail = static_cast<u32>(empty.size());
  len = sizeof out;
  EXPECT_EQ(OvEncDerReadInteger(&p, &avail, out, &len), OV_E_FAILED);
  EXPECT_EQ(p, empty.data());
  EXPECT_EQ(avail, 5u);
  EXPECT_EQ(len, sizeof out);
}

// The total counts tag, length field and content, and 0 is the refusal. The field width includes
// its first octet but not the tag: 30 82 01 00 has a field of 3 and a total of 1 + 3 + 256 = 260.
// The largest total is ffffffff, reached by 1 + 5 + fffffff9; one more content octet would wrap to
// 0.
TEST(OvEncDer, TotalLengths) {
  struct Case {
    const char* header;
    u32 avail;  // for the bounded form; 0: the whole header plus content
    u32 total;
    u32 field;
    u32 bounded;
  } cases[] = {
      {"30820100", 260, 260, 3, 260},
      {"0480", 2, 2, 1, 2},
      {"0403", 5, 5, 1, 5},
      {"0403", 4, 5, 1, 0},                   // the content passes avail
      {"04820100", 3, 260, 3, 0},             // the header passes avail
      {"0485000000000a", 17, 17, 6, 17},
      {"04850100000000", 100, 0, 0, 0},       // five significant octets
      {"3084fffffffa", 0xffffffff, 0, 0, 0},  // past 32 bits
      {"3084fffffff9", 0xffffffff, 0xffffffff, 5, 0xffffffff},
      {"1f2003", 6, 6, 1, 6},
      {"1f", 1, 3, 1, 0},  // unbounded, the zeros behind count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    Bytes h = Hex(c.header);
    // The unbounded form is given no size, so the zeros keep its reads inside the buffer. They
    // also complete the lone 1f: its second tag octet and its length both read as 00, for a total
    // of 3.
    h.resize(16, 0);
    u32 field = 0;
    EXPECT_EQ(OvEncDerTotalLength(h.data(), &field), c.total);
    if (c.total != 0) {
      EXPECT_EQ(field, c.field);
    }
    // The bounded form reads no octet at or past avail.
    const Bytes header = Hex(c.header);
    const u32 given = std::min<u32>(c.avail, static_cast<u32>(header.size()));
    // A buffer of just the permitted octets, so that a memory checker can catch a read past avail.
    std::vector<u8> exact(header.begin(), header.begin() + given);
    if (c.avail <= header.size()) {
      EXPECT_EQ(OvEncDerTotalLengthBounded(exact.data(), c.avail, nullptr), c.bounded);
    } else {
      // Here avail promises content that h does not hold, as with 260 against 16 octets: the
      // function may look at the header alone.
      EXPECT_EQ(OvEncDerTotalLengthBounded(h.data(), c.avail, &field), c.bounded);
    }
  }
  EXPECT_EQ(OvEncDerTotalLength(nullptr, nullptr), 0u);
  EXPECT_EQ(OvEncDerTotalLengthBounded(nullptr, 10, nullptr), 0u);
}

// The return value is the size of the whole element, 0 on refusal. INTEGER values are made
// minimal, BIT STRINGs gain a 00 octet for no unused bits, and tag 6 takes dotted text ended by
// its NUL, so the length passed for it is 0.
TEST(OvEncDerWriteTlv, ElementsAndLimits) {
  struct Case {
    u32 tag;
    std::string value;  // hex, or the text of tag 6
    u32 size;
    std::string out;
  } cases[] = {
      {2, "0000ff", 4, "020200ff"},
      {2, "000001", 3, "020101"},
      {2, "0000", 3, "020100"},
      {2, "7f", 3, "02017f"},
      {3, "ab", 4, "030200ab"},
      {4, "41", 3, "040141"},
      {0x30, "020105", 5, "3003020105"},
      {0xbf20, "0500", 5, "bf20020500"},
      {6, "1.2.840.113549", 8, "06062a864886f70d"},
      {6, "2.5.29.15", 5, "0603551d0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Bytes v = c.tag == 6 ? Bytes() : Hex(c.value);
    const void* value = c.tag == 6 ? static_cast<const void*>(c.value.c_str()) : v.data();
    // The spare octets hold a marker, and the one just behind the element has to keep it.
    std::vector<u8> out(c.size + 8, 0xee);
    EXPECT_EQ(OvEncDerWriteTlv(c.tag, value, static_cast<u32>(c.tag == 6 ? 0 : v.size()), out.data()), c.size);
    EXPECT_EQ(ToHex(out.data(), c.size), c.out);
    EXPECT_EQ(out[c.size], 0xee);
  }

  const Bytes big(300, 0x5a);
  std::vector<u8> out(70000);
  // 300 content octets need the field 82 01 2c, so 1 + 3 + 300 = 304. Below, 200 fits the field 81
  // c8 and makes 203.
  ASSERT_EQ(OvEncDerWriteTlv(4, big.data(), 300, out.data()), 304u);
  EXPECT_EQ(ToHex(out.data(), 4), "0482012c");
  EXPECT_EQ(OvEncDerWriteTlv(4, big.data(), 200, out.data()), 203u);
  EXPECT_EQ(ToHex(out.data(), 3), "0481c8");

  // Refusals: empty value, NULL with a length, no output, bad two-octet tag.
  EXPECT_EQ(OvEncDerWriteTlv(4, big.data(), 0, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(4, nullptr, 3, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(4, big.data(), 3, nullptr), 0u);
  // A first tag octet of 01 does not announce a second one, as the low five bits would all have to
  // be set. The tag after it does not fit in two octets.
  EXPECT_EQ(OvEncDerWriteTlv(0x0120, big.data(), 3, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(0x10000, big.data(), 3, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(6, "", 0, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(6, "1", 0, out.data()), 0u);
  EXPECT_EQ(ToHex(out.data(), 2), "0481");  // untouched by the refusals
  // NULL is the exception to the refusal of empty values: its element has no content, so a null
  // value of length 0 is right for it.
  EXPECT_EQ(OvEncDerWriteTlv(5, nullptr, 0, out.data()), 2u);
  EXPECT_EQ(ToHex(out.data(), 2), "0500");

  // The value may overlap the output.
  Bytes shared = Hex("00000000000000ff01");
  EXPECT_EQ(OvEncDerWriteTlv(2, shared.data() + 6, 3, shared.data()), 5u);
  EXPECT_EQ(ToHex(Bytes(shared.begin(), shared.begin() + 5)), "020300ff01");
  shared = Hex("010203000000");
  // The header 03 04 00 lands on the three octets where the value lies, so the value has to be
  // moved to offset 3 before the header is written.
  EXPECT_EQ(OvEncDerWriteTlv(3, shared.data(), 3, shared.data()), 6u);
  EXPECT_EQ(ToHex(shared), "030400010203");
}

// The 65535-octet limit counts the 00 prefix of BIT STRINGs and of
// INTEGERs with a high first bit: the length field could not hold more.
TEST(OvEncDerWriteTlv, LimitCountsThePrefixOctet) {
  // Every octet has its high bit set, so the INTEGER too would need a 00 in front and grow to
  // 65536 content octets, one more than two length octets can express.
  Bytes value(65535, 0x81);
  std::vector<u8> out(65540, 0xee);
  EXPECT_EQ(OvEncDerWriteTlv(3, value.data(), 65535, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(2, value.data(), 65535, out.data()), 0u);
  EXPECT_EQ(out[0], 0xee);
  EXPECT_EQ(OvEncDerWriteTlv(4, value.data(), 65535, out.data()), 65539u);
  EXPECT_EQ(ToHex(out.data(), 4), "0482ffff");
  // One value octet less leaves room for the 00: 65534 + 1 fills the field ffff, and the four
  // header octets make 65539.
  EXPECT_EQ(OvEncDerWriteTlv(3, value.data(), 65534, out.data()), 65539u);
  EXPECT_EQ(ToHex(out.data(), 5), "0382ffff00");
  EXPECT_EQ(OvEncDerWriteTlv(4, value.data(), 65536, out.data()), 0u);
  // With the high bit clear no 00 is needed, so an INTEGER of the same 65535 octets now fits.
  value[0] = 0x01;
  EXPECT_EQ(OvEncDerWriteTlv(2, value.data(), 65535, out.data()), 65539u);
  // Each element written decodes to the value again.
  TreeGuard t;
  ASSERT_EQ(OvBerDecode(out.data(), 65539, &t.node), OV_OK);
  EXPECT_EQ(Bytes(t.node->content, t.node->content + t.node->contentLen), value);
}

// Negative arcs take more octets than their text: they are refused, and
// nothing is written past what the element may use.
TEST(OvEncDerWriteTlv, OidTextRefusals) {
  std::string negative = "1.2";
  for (int i = 0; i < 20; ++i) negative += ".-1";
  std::vector<u8> out(200, 0xee);
  EXPECT_EQ(OvEncDerWriteTlv(6, negative.c_str(), 0, out.data()), 0u);
  EXPECT_EQ(out[0], 0xee);
  // 255 characters count: the longest content they make is 127 octets.
  std::string many = "1.2";
  for (int i = 0; i < 126; ++i) many += ".1";
  ASSERT_EQ(many.size(), 255u);
  // The text is 3 + 126 * 2 = 255 characters. 1.2 makes the octet 2a and each further arc one
  // octet, so the content is 127 and the element 129.
  EXPECT_EQ(OvEncDerWriteTlv(6, many.c_str(), 0, out.data()), 129u);
  EXPECT_EQ(ToHex(out.data(), 3), "067f2a");
  EXPECT_EQ(out[129], 0xee);
  // Characters behind the 255th are left out without an error, so the two added arcs change
  // nothing in the size.
  EXPECT_EQ(OvEncDerWriteTlv(6, (many + ".1.1").c_str(), 0, out.data()), 129u);
  // The arc is 2^31, one past the largest signed 32-bit number. In the next case the first arc is
  // out of range, as an OID starts with 0, 1 or 2.
  EXPECT_EQ(OvEncDerWriteTlv(6, "1.2.2147483648", 0, out.data()), 0u);
  EXPECT_EQ(OvEncDerWriteTlv(6, "3.1", 0, out.data()), 0u);
}

// ---- signatures ----

TEST(OvDerSignature, PartCases) {
  u8 out[16];
  u32 len = sizeof out;
  // The raw form is r and s in halves of equal size, as wide as the longer number: 0102 and 03
  // give 0102 0003.
  ASSERT_EQ(OvDerSignatureToRaw(Hex("300702020102020103").data(), 9, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "01020003");
  len = sizeof out;
  // The sign octet of 00 80 and the needless zero of 00 01 go before the width is chosen, so the
  // halves are one octet each.
  ASSERT_EQ(OvDerSignatureToRaw(Hex("30080202008002020001").data(), 10, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "8001");
  len = sizeof out;
  ASSERT_EQ(OvDerSignatureToRawPadded(Hex("300702020102020103").data(), 9, 4, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "0000010200000003");
  len = sizeof out;
  // r takes two octets and is not cut down to a half of one.
  EXPECT_EQ(OvDerSignatureToRawPadded(Hex("300702020102020103").data(), 9, 1, out, &len), OV_E_FAILED);

  len = sizeof out;
  // The input is split in the middle and each half becomes a minimal INTEGER: 80 gains a 00 octet,
  // 01 does not. An odd number of octets has no middle and is refused below.
  ASSERT_EQ(OvDerRawToSignature(Hex("8001").data(), 2, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "300702020080020101");
  len = sizeof out;
  ASSERT_EQ(OvDerRawToSignature(Hex("01020003").data(), 4, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "300702020102020103");
  EXPECT_EQ(OvDerRawToSignature(Hex("010203").data(), 3, out, &len), OV_E_FAILED);
  len = 3;
  EXPECT_EQ(OvDerRawToSignature(Hex("01020003").data(), 4, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 9u);
  EXPECT_EQ(OvDerRawToSignature(Hex("01020003").data(), 4, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 9u);
  const Bytes tooLong(2 * 508, 1);
  // The limit is on the half itself, not on the encoding: 508 octets of 01 need no 00 and would
  // come to the same 1028 octets as the accepted 507 octets of 80, which do.
  EXPECT_EQ(OvDerRawToSignature(tooLong.data(), 2 * 508, nullptr, &len), OV_E_FAILED);
  const Bytes longest(2 * 507, 0x80);
  std::vector<u8> der(1100);
  len = static_cast<u32>(der.size());
  ASSERT_EQ(OvDerRawToSignature(longest.data(), 2 * 507, der.data(), &len), OV_OK);
  // Each INTEGER is 4 + 1 + 507 = 512 octets, and the SEQUENCE header adds 4.
  EXPECT_EQ(len, 1028u);

  // Pad: each half right-aligned, in place too.
  Bytes sig = Hex("01020304");
  sig.resize(8);
  len = 8;
  // Input and output are one buffer. The first padded half covers octets 0 to 3, where the second
  // input half 03 04 still lies, so that half has to be moved or saved first.
  ASSERT_EQ(OvDerPadSignature(4, sig.data(), 4, sig.data(), &len), OV_OK);
  EXPECT_EQ(ToHex(sig), "0000010200000304");
  // Three octets do not split into halves, and ten give halves of five, wider than the four asked
  // for. A width of 0 is a parameter error.
  EXPECT_EQ(OvDerPadSignature(4, sig.data(), 3, out, &len), OV_E_FAILED);
  EXPECT_EQ(OvDerPadSignature(4, sig.data(), 10, out, &len), OV_E_FAILED);
  EXPECT_EQ(OvDerPadSignature(0, sig.data(), 2, out, &len), OV_E_INVALID_PARAM);
  // The output is twice the width whatever the input size, so 7 is one short and 8 is reported.
  len = 7;
  EXPECT_EQ(OvDerPadSignature(4, sig.data(), 2, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 8u);

  // Malformed DER.
  const char* bad[] = {"3100", "300302010102", "3006020101040101", "30050201010201", "3003020101",
                       "30040200020101", "0201013003020101"};
  for (const char* b : bad) {
    const Bytes d = Hex(b);
    len = sizeof out;
    EXPECT_EQ(OvDerSignatureToRaw(d.data(), static_cast<u32>(d.size()), out, &len), OV_E_FAILED) << b;
  }
  EXPECT_EQ(OvDerSignatureToRaw(nullptr, 0, out, nullptr), OV_E_INVALID_PARAM);
}

TEST(OvDerSignature, NumbersOfUpTo257OctetsWithOneLeadingZero) {
  Bytes r(256, 0xff), s{0x01};
  Bytes der = Hex("3082010a" "0282010100") ;
  der.insert(der.end(), r.begin(), r.end());
  der.insert(der.end(), {0x02, 0x01, 0x01});
  // The length in the literal is a placeholder. The content is 5 + 256 + 3 = 264 octets, written
  // over it as 01 08.
  der[2] = static_cast<u8>((der.size() - 4) >> 8);
  der[3] = static_cast<u8>(der.size() - 4);
  std::vector<u8> out(512);
  u32 len = 512;
  ASSERT_EQ(OvDerSignatureToRaw(der.data(), static_cast<u32>(der.size()), out.data(), &len), OV_OK);
  EXPECT_EQ(len, 512u);
  // s fills the second half, octets 256 to 511, so its single octet lands at the very end behind
  // 255 zeros.
  EXPECT_EQ(out[511], 1);
  EXPECT_EQ(out[256], 0);
  // 257 octets without a leading zero are too long.
  der[8] = 0x7f;
  len = 512;
  EXPECT_EQ(OvDerSignatureToRaw(der.data(), static_cast<u32>(der.size()), out.data(), &len), OV_E_FAILED);
}

// Random r and s of 1 to 66 octets (some with leading zero octets, some
// with the high bit set) against encode_dss_signature and
// decode_dss_signature.
TEST(OvDerSignature, AgreesWithPythonCryptography) {
  ovtest::Random rng;
  std::string cases;
  std::vector<std::string> ours;
  for (int i = 0; i < 200; ++i) {
    Bytes r = rng.Next(1 + rng.Below(66)), s = rng.Next(1 + rng.Below(66));
    // r = s = 0 first: an empty raw form, which the padding refuses.
    if (i == 0) r = s = Bytes{0};
    for (Bytes* x : {&r, &s}) {
      const u32 pick = rng.Below(4);
      if (pick == 0) (*x)[0] = 0;
      if (pick == 1) (*x)[0] |= 0x80;
      if (pick == 2 && x->size() > 2) (*x)[0] = (*x)[1] = 0;
    }
    const size_t h = std::max(r.size(), s.size());
    // Both halves have the width of the longer number and are right-aligned: with three octets of
    // r and one of s, r starts at 0 and s at 5 of 6.
    Bytes raw(2 * h, 0);
    std::copy(r.begin(), r.end(), raw.begin() + (h - r.size()));
    std::copy(s.begin(), s.end(), raw.begin() + (2 * h - s.size()));
    cases += ToHex(r) + " " + ToHex(s) + "\n";

    // Room for the largest case: two numbers of 66 octets, each with a 00 and a two-octet header,
    // make 138, and the SEQUENCE header adds 3.
    u8 der[160];
    u32 derLen = sizeof der;
    std::string line;
    if (OvDerRawToSignature(raw.data(), static_cast<u32>(raw.size()), der, &derLen) != OV_OK) {
      // A failed case still adds its line, so our lines and those of the Python script stay paired
      // by position.
      ours.push_back("raw-to-der failed");
      continue;
    }
    line += ToHex(der, derLen);
    u8 back[140];
    u32 backLen = sizeof back;
    const u32 plain = OvDerSignatureToRaw(der, derLen, back, &backLen);
    // When both numbers are zero the raw form is empty text, which leaves two spaces side by side.
    // Python's print does the same with an empty field, so the lines still match.
    line.append(1, ' ').append(plain == OV_OK ? ToHex(back, backLen) : std::string("x"));
    // The call before replaced the length, so the capacity is set again, to two halves of 66
    // octets.
    backLen = 132;
    const u32 padded = OvDerSignatureToRawPadded(der, derLen, 66, back, &backLen);
    line.append(1, ' ').append(padded == OV_OK ? ToHex(back, backLen) : std::string("x"));
    ours.push_back(line);
  }
  // The script takes its width from the bit length of the numbers, not from the text given, so
  // leading zeros in r and s have to vanish on our side as well.
  ovtest::ExpectOracleAgrees(cases, ours, R"PY(
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature, decode_dss_signature
for line in CASES.split("\n"):
    if not line:
        continue
    rh, sh = line.split()
    der = encode_dss_signature(int(rh, 16), int(sh, 16))
    r, s = decode_dss_signature(der)
    n = max((r.bit_length() + 7) // 8, (s.bit_length() + 7) // 8)
    print(der.hex(), (r.to_bytes(n, "big") + s.to_bytes(n, "big")).hex(),
          (r.to_bytes(66, "big") + s.to_bytes(66, "big")).hex() if n else "x")
)PY");
}

TEST(OvDerSignature, Sm2PadsToThirtyTwoOctets) {
  u8 out[64];
  u32 len = sizeof out;
  ASSERT_EQ(OvDerSm2SignatureToRaw(Hex("300702020102020103").data(), 9, out, &len), OV_OK);
  EXPECT_EQ(len, 64u);
  // The zeros are hex digits: 60 and the four of 0102 make one half of 32 octets, 62 and the two
  // of 03 the other.
  EXPECT_EQ(ToHex(out, 64), std::string(60, '0') + "0102" + std::string(62, '0') + "03");
  len = 63;
  EXPECT_EQ(OvDerSm2SignatureToRaw(Hex("300702020102020103").data(), 9, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 64u);
}

// The signature BIT STRINGs of the OpenSSL-made certificates, against
// decode_dss_signature (P-256, SM2) and cryptography's signature bytes (RSA).
TEST(OvDerBitStringToRawSignature, CorpusCertificates) {
  struct Case {
    const char* file;
    u32 keyType;
    u32 size;
  } cases[] = {{"p256.cer", 259, 64}, {"sm2.cer", 2, 64}, {"rsa.cer", 1, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes der = ovtest::ReadAsn1File(c.file);
    TreeGuard cert;
    ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &cert.node), OV_OK);
    // A certificate is a SEQUENCE of the signed part, the algorithm and the signature BIT STRING,
    // so the signature is the third child.
    const BerNode* sig = cert.node->firstChild->next->next;
    ASSERT_NE(sig, nullptr);
    u8 out[512];
    u32 len = 0;
    ASSERT_EQ(OvDerBitStringToRawSignature(sig, c.keyType, nullptr, &len), OV_OK);
    EXPECT_EQ(len, c.size);
    len = c.size - 1;
    EXPECT_EQ(OvDerBitStringToRawSignature(sig, c.keyType, out, &len), OV_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, c.size);
    // The refusal above left the needed size in len, which now serves as the capacity.
    ASSERT_EQ(OvDerBitStringToRawSignature(sig, c.keyType, out, &len), OV_OK);
    const std::string want = ovtest::RunPython(std::string(R"PY(
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
cert = x509.load_der_x509_certificate(open(")PY") + ovtest::Asn1DataPath(c.file) + R"PY(", "rb").read())
sig = cert.signature
if )PY" + std::to_string(c.keyType) + R"PY( == 1:
    print(sig.hex())
else:
    r, s = decode_dss_signature(sig)
    print((r.to_bytes(32, "big") + s.to_bytes(32, "big")).hex())
)PY");
    // The script's print ends its line with a newline, so one is added to our text.
    EXPECT_EQ(ToHex(out, len) + "\n", want);
  }
  // Not a BIT STRING, and an unknown curve (halves of the longer number).
  TreeGuard octets;
  ASSERT_EQ(OvDerNewOctetString(Hex("01").data(), 1, &octets.node), OV_OK);
  u32 len = 8;
  u8 out[8];
  EXPECT_EQ(OvDerBitStringToRawSignature(octets.node, 259, out, &len), OV_E_FAILED);
  TreeGuard bits;
  ASSERT_EQ(OvDerNewBitString(Hex("300702020102020103").data(), 9, &bits.node), OV_OK);
  len = sizeof out;
  ASSERT_EQ(OvDerBitStringToRawSignature(bits.node, 0x1FF, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "01020003");
  len = sizeof out;
  // This key type fixes the halves at 24 octets, so the same small numbers now need 48, more than
  // the 8 available.
  ASSERT_EQ(OvDerBitStringToRawSignature(bits.node, 257, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 48u);
}

}  // namespace
