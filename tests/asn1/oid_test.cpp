// OIDs: dotted text to DER and back with their refusals, the
// AlgorithmIdentifier builders, the three maps row by row, and the table
// dump checked line by line against OpenSSL's encoding of every row.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/asn1_corpus.h"
#include "runtime/tempdir.h"

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ToHex;
using ovtest::TreeGuard;

std::string OidHex(const std::string& text, u32* rc = nullptr) {
  u8 out[OV_OID_MAX_ELEMENT];
  u32 len = 0;
  const u32 r = OvDerTextToOid(text.c_str(), out, &len);
  if (rc != nullptr) *rc = r;
  return r == OV_OK ? ToHex(out, len) : "";
}

std::string Text(const Bytes& content, u32 cap = 64, u32* rc = nullptr) {
  std::vector<char> out(cap, 'X');
  const u32 r = OvDerOidToText(content.empty() ? nullptr : content.data(), static_cast<u32>(content.size()),
                               out.data(), cap);
  if (rc != nullptr) *rc = r;
  return r == OV_OK ? std::string(out.data()) : "";
}

TEST(OvDerTextToOid, Encodings) {
  struct Case {
    std::string text;
    const char* der;
  } cases[] = {
      {"1.2.840.113549", "06062a864886f70d"},
      {"2.5.29.15", "0603551d0f"},
      {"2.5", "060155"},
      {"1.2.3.268435456", "06072a0381808080" "00"},
      {"1..2.3", "06022a03"},
      {"1.2.2147483647", "06062a87ffffff7f"},
      {"0.0", "060100"},
      {"2.47", "06017f"},
      {"2.999.3", "0603883703"},      // X.690: the first subidentifier in base 128
      {"1.2.x", "06022a00"},          // not a number: 0
      {"1.2.840.113549.1.1.1" + std::string(60, '.') + "5", "06092a864886f70d010101"},  // 63 characters read
  };
  for (const auto& c : cases) EXPECT_EQ(OidHex(c.text), c.der) << c.text;

  for (const char* bad : {"1", "", ".", "3.1", "1.40", "1.2.-5", "1.2.2147483648", "-1.2"}) {
    u32 rc = 0;
    OidHex(bad, &rc);
    EXPECT_EQ(rc, OV_E_FAILED) << bad;
  }
  u8 out[64];
  u32 len = 0;
  EXPECT_EQ(OvDerTextToOid(nullptr, out, &len), OV_E_INVALID_PARAM);
}

// Twenty negative arcs would take 81 content octets: refused, with nothing
// written past the 64 octets of the output.
TEST(OvDerTextToOid, NegativeArcsAreRefusedWithinTheOutput) {
  std::string text = "1.2";
  for (int i = 0; i < 20; ++i) text += ".-1";
  ASSERT_EQ(text.size(), 63u);
  std::vector<u8> out(128, 0xee);
  u32 len = 0;
  EXPECT_EQ(OvDerTextToOid(text.c_str(), out.data(), &len), OV_E_FAILED);
  for (size_t i = 64; i < out.size(); ++i) ASSERT_EQ(out[i], 0xee) << i;
  BerNode* node = nullptr;
  EXPECT_EQ(OvDerNewOid(text.c_str(), &node), OV_E_FAILED);
  EXPECT_EQ(node, nullptr);
}

TEST(OvDerOidToText, TextsAndCuts) {
  EXPECT_EQ(Text(Hex("2a864886f70d")), "1.2.840.113549");
  EXPECT_EQ(Text(Hex("2a86")), "1.2");  // the unfinished arc is dropped
  EXPECT_EQ(Text(Hex("55")), "2.5");
  EXPECT_EQ(Text(Hex("7f")), "2.47");
  EXPECT_EQ(Text(Hex("883703")), "2.999.3");
  EXPECT_EQ(Text(Hex("2a87ffffff7f")), "1.2.2147483647");
  u32 rc = 0;
  Text({}, 64, &rc);
  EXPECT_EQ(rc, OV_E_FAILED);
  Text(Hex("88"), 64, &rc);
  EXPECT_EQ(rc, OV_E_FAILED);
  EXPECT_EQ(Text(Hex("2a864886f70d"), 8), "1.2.840");
  EXPECT_EQ(Text(Hex("2a864886f70d"), 6), "1.2.8");
  EXPECT_EQ(Text(Hex("2a864886f70d"), 1), "");

  TreeGuard t;
  ASSERT_EQ(OvDerNewOid("1.2.840.10045.3.1.7", &t.node), OV_OK);
  EXPECT_EQ(ToHex(Encode(t.node)), "06082a8648ce3d030107");
  char text[64];
  ASSERT_EQ(OvDerNodeOidToText(t.node, text, sizeof text), OV_OK);
  EXPECT_STREQ(text, "1.2.840.10045.3.1.7");
  ASSERT_EQ(OvDerOidTlvToText(Hex("06082a8648ce3d030107").data(), text, sizeof text), OV_OK);
  EXPECT_STREQ(text, "1.2.840.10045.3.1.7");
  EXPECT_EQ(OvDerOidTlvToText(Hex("04012a").data(), text, sizeof text), OV_E_FAILED);
  EXPECT_EQ(OvDerOidTlvToText(Hex("0681012a").data(), text, sizeof text), OV_E_FAILED);
  TreeGuard n;
  ASSERT_EQ(OvDerNewNull(&n.node), OV_OK);
  EXPECT_EQ(OvDerNodeOidToText(n.node, text, sizeof text), OV_E_FAILED);
  EXPECT_EQ(OvDerNodeOidToText(nullptr, text, sizeof text), OV_E_FAILED);
}

// Arcs are 32 bits wide: one that needs more must not wrap into another
// OID. The encodings are openssl asn1parse -genstr OID:<text>.
TEST(OvDerOidToText, ArcsPast32BitsAreRefused) {
  struct Case {
    const char* content;
    const char* text;  // nullptr: refused
  } cases[] = {
      {"2a8fffffff7f", "1.2.4294967295"},      // 1.2.(2^32 - 1), the widest arc
      {"2a9080808000", nullptr},               // 1.2.2^32
      {"2a8648908086f70d01010b", nullptr},     // 1.2.840.(2^32 + 113549).1.1.11
      {"2a864886f70d01010b", "1.2.840.113549.1.1.11"},
      {"8fffffff7f", "2.4294967215"},          // the first subidentifier at 2^32 - 1
      {"9080808000", nullptr},
  };
  for (const Case& c : cases) {
    u32 rc = 0;
    const std::string text = Text(Hex(c.content), 64, &rc);
    if (c.text == nullptr) {
      EXPECT_EQ(rc, OV_E_FAILED) << c.content;
    } else {
      EXPECT_EQ(rc, OV_OK) << c.content;
      EXPECT_EQ(text, c.text) << c.content;
    }
  }

  // The maps: the wrapped form of SHA-256 with RSA names no algorithm.
  const Bytes wrapped = Hex("2a8648908086f70d01010b");
  TreeGuard t;
  ASSERT_EQ(OvBerNewNode(OV_DER_OID, 2, static_cast<u32>(wrapped.size()), wrapped.data(), &t.node), OV_OK);
  u32 keyType = 99, hashId = 99;
  EXPECT_EQ(OvDerOidToAlgorithm(t.node, &keyType, &hashId), OV_E_FAILED);
  u32 kdf = 0, cipher = 0, cbc = 0;
  EXPECT_EQ(OvDerPbeOidToCipher(t.node, &kdf, &cipher, &cbc), OV_E_FAILED);
  char out[64];
  EXPECT_EQ(OvDerNodeOidToText(t.node, out, sizeof out), OV_E_FAILED);
  EXPECT_EQ(OvDerOidTlvToText(Hex("060b2a8648908086f70d01010b").data(), out, sizeof out), OV_E_FAILED);
}

// ---- AlgorithmIdentifier ----

TEST(OvDerAlgorithmId, KeyAlgorithms) {
  struct Case {
    u32 keyType, hashId;
    const char* der;
  } cases[] = {
      {259, 0, "3013" "06072a8648ce3d0201" "06082a8648ce3d030107"},
      {1, 0, "300d06092a864886f70d0101010500"},
      {1, OV_HASH_SHA256, "300d06092a864886f70d01010b0500"},
      {2, 0, "3013" "06072a8648ce3d0201" "06082a811ccf5501822d"},
      {257, 0, "3013" "06072a8648ce3d0201" "06082a8648ce3d030101"},
      {258, 0, "3010" "06072a8648ce3d0201" "06052b81040021"},
      {260, 0, "3010" "06072a8648ce3d0201" "06052b81040022"},
      {261, 0, "3010" "06072a8648ce3d0201" "06052b81040023"},
      {273, 0, "3010" "06072a8648ce3d0201" "06052b8104001f"},
      {274, 0, "3010" "06072a8648ce3d0201" "06052b81040020"},
      {275, 0, "3010" "06072a8648ce3d0201" "06052b8104000a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyType);
    TreeGuard t;
    ASSERT_EQ(OvDerNewKeyAlgorithmId(c.keyType, c.hashId, &t.node), OV_OK);
    EXPECT_EQ(ToHex(Encode(t.node)), c.der);
  }
  for (u32 bad : {0u, 3u, 262u, 276u, 511u}) {
    BerNode* out = reinterpret_cast<BerNode*>(0x1);
    EXPECT_EQ(OvDerNewKeyAlgorithmId(bad, 0, &out), OV_E_INVALID_PARAM) << bad;
    EXPECT_EQ(out, nullptr);
  }
  BerNode* out = nullptr;
  EXPECT_EQ(OvDerNewKeyAlgorithmId(1, OV_HASH_SHA3_256, &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(out, nullptr);
}

TEST(OvDerAlgorithmId, BuildersAndDirectEncoding) {
  TreeGuard t;
  BerNode* params = nullptr;
  ASSERT_EQ(OvDerNewOctetString(Hex("0102").data(), 2, &params), OV_OK);
  ASSERT_EQ(OvDerNewAlgorithmId("1.2.840.113549.3.7", params, &t.node), OV_OK);
  EXPECT_EQ(ToHex(Encode(t.node)), "300e06082a864886f70d030704020102");

  // A bad OID leaves the partial SEQUENCE for the caller; params stays its.
  TreeGuard partial;
  ASSERT_EQ(OvDerNewNull(&params), OV_OK);
  EXPECT_EQ(OvDerNewAlgorithmId("1", params, &partial.node), OV_E_FAILED);
  ASSERT_NE(partial.node, nullptr);
  EXPECT_EQ(partial.node->firstChild, nullptr);
  EXPECT_EQ(params->parent, nullptr);
  OvBerFree(params);

  u8 out[32];
  u32 len = 0;
  ASSERT_EQ(OvDerEncodeAlgorithmId("1.3.14.3.2.26", nullptr, 0, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 11u);
  len = 10;
  EXPECT_EQ(OvDerEncodeAlgorithmId("1.3.14.3.2.26", nullptr, 0, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 11u);
  ASSERT_EQ(OvDerEncodeAlgorithmId("1.3.14.3.2.26", nullptr, 0, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "300906052b0e03021a0500");
  len = sizeof out;
  ASSERT_EQ(OvDerEncodeAlgorithmId("1.2.840.10045.2.1", Hex("06082a8648ce3d030107").data(), 10, out, &len), OV_OK);
  EXPECT_EQ(ToHex(out, len), "301306072a8648ce3d020106082a8648ce3d030107");
  const Bytes big(200, 0x05);
  std::vector<u8> wide(260);
  len = static_cast<u32>(wide.size());
  ASSERT_EQ(OvDerEncodeAlgorithmId("2.5", big.data(), 200, wide.data(), &len), OV_OK);
  EXPECT_EQ(len, 206u);
  EXPECT_EQ(ToHex(wide.data(), 6), "3081cb060155");
  EXPECT_EQ(OvDerEncodeAlgorithmId("9", nullptr, 0, out, &len), OV_E_FAILED);
}

// ---- maps ----

u32 NodeOf(const char* text, TreeGuard* t) { return OvDerNewOid(text, &t->node); }

TEST(OvDerOidToAlgorithm, EveryRow) {
  struct Case {
    const char* oid;
    u32 keyType, hashId;
  } cases[] = {
      {"1.2.840.113549.1.1.1", 1, 0},
      {"1.2.840.113549.1.1.4", 1, OV_HASH_MD5},
      {"1.2.840.113549.1.1.5", 1, OV_HASH_SHA1},
      {"1.3.14.3.2.29", 1, OV_HASH_SHA1},
      {"1.2.840.113549.1.1.11", 1, OV_HASH_SHA256},
      {"1.2.840.113549.1.1.12", 1, OV_HASH_SHA384},
      {"1.2.840.113549.1.1.13", 1, OV_HASH_SHA512},
      {"1.2.156.10197.1.504", 1, OV_HASH_SM3},
      {"1.2.840.113549.2.5", 1, OV_HASH_MD5},
      {"1.3.14.3.2.26", 0, OV_HASH_SHA1},
      {"2.16.840.1.101.3.4.2.1", 0, OV_HASH_SHA256},
      {"2.16.840.1.101.3.4.2.2", 0, OV_HASH_SHA384},
      {"2.16.840.1.101.3.4.2.3", 0, OV_HASH_SHA512},
      {"1.2.156.10197.1.401", 0, OV_HASH_SM3},
      {"1.2.156.10197.1.301", 2, 0},
      {"1.2.156.10197.1.301.1", 2, 0},
      {"1.2.156.10197.1.301.2", 2, 0},
      {"1.2.156.10197.1.301.3", 2, 0},
      {"1.2.156.10197.1.501", 2, OV_HASH_SM3},
      {"1.2.840.10045.2.1", 3, 0},
      {"1.2.840.10045.4.1", 3, OV_HASH_SHA1},
      {"1.2.840.10045.4.3.2", 3, OV_HASH_SHA256},
      {"1.2.840.10045.4.3.3", 3, OV_HASH_SHA384},
      {"1.2.840.10045.4.3.4", 3, OV_HASH_SHA512},
      {"1.2.840.10045.3.1.1", 257, 0},
      {"1.3.132.0.33", 258, 0},
      {"1.2.840.10045.3.1.7", 259, 0},
      {"1.3.132.0.34", 260, 0},
      {"1.3.132.0.35", 261, 0},
      {"1.3.132.0.31", 273, 0},
      {"1.3.132.0.32", 274, 0},
      {"1.3.132.0.10", 275, 0},
      {"1.3.6.1.4.1.4929.1.7", 4, 0},
      {"1.3.840.113549.1.1.5", 241, OV_HASH_SHA1},
      {"1.4.840.113549.1.1.5", 242, OV_HASH_SHA1},
      {"1.5.840.113549.1.1.5", 243, OV_HASH_SHA1},
      {"1.6.840.113549.1.1.5", 244, OV_HASH_SHA1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    TreeGuard t;
    ASSERT_EQ(NodeOf(c.oid, &t), OV_OK);
    u32 keyType = 99, hashId = 99;
    ASSERT_EQ(OvDerOidToAlgorithm(t.node, &keyType, &hashId), OV_OK);
    EXPECT_EQ(keyType, c.keyType);
    EXPECT_EQ(hashId, c.hashId);
  }
  TreeGuard unknown, prefix;
  ASSERT_EQ(NodeOf("1.2.840.113549.1.1.14", &unknown), OV_OK);
  ASSERT_EQ(NodeOf("1.2.840.113549.1.1", &prefix), OV_OK);
  u32 keyType = 0, hashId = 0;
  EXPECT_EQ(OvDerOidToAlgorithm(unknown.node, &keyType, &hashId), OV_E_FAILED);
  EXPECT_EQ(OvDerOidToAlgorithm(prefix.node, &keyType, &hashId), OV_E_FAILED);
  TreeGuard notOid;
  ASSERT_EQ(OvDerNewNull(&notOid.node), OV_OK);
  EXPECT_EQ(OvDerOidToAlgorithm(notOid.node, &keyType, &hashId), OV_E_FAILED);
}

// The PBES1 RC2 rows take an 8-octet key of 64 effective bits (RFC 8018
// 6.1.1, 6.1.2), and RC4 runs without CBC.
TEST(OvDerPbeOidToCipher, EveryRow) {
  struct Case {
    const char* oid;
    u32 kdf, cipher, cbc;
  } cases[] = {
      {"1.2.840.113549.1.12.1.1", OV_HASH_SHA1, OV_SYMM_RC4, 0},
      {"1.2.840.113549.1.12.1.2", OV_HASH_SHA1, OV_SYMM_RC4_40, 0},
      {"1.2.840.113549.1.12.1.3", OV_HASH_SHA1, OV_SYMM_3DES_3KEY, 1},
      {"1.2.840.113549.1.12.1.4", OV_HASH_SHA1, OV_SYMM_3DES_2KEY, 1},
      {"1.2.840.113549.1.12.1.5", OV_HASH_SHA1, OV_SYMM_RC2_128, 1},
      {"1.2.840.113549.1.12.1.6", OV_HASH_SHA1, OV_SYMM_RC2_40, 1},
      {"1.2.840.113549.1.5.3", OV_HASH_MD5, OV_SYMM_DES, 1},
      {"1.2.840.113549.1.5.6", OV_HASH_MD5, OV_SYMM_RC2_64, 1},
      {"1.2.840.113549.1.5.10", OV_HASH_SHA1, OV_SYMM_DES, 1},
      {"1.2.840.113549.1.5.11", OV_HASH_SHA1, OV_SYMM_RC2_64, 1},
      {"2.16.840.1.101.3.4.1.1", 0, OV_SYMM_AES128, 0},
      {"2.16.840.1.101.3.4.1.2", 0, OV_SYMM_AES128, 1},
      {"2.16.840.1.101.3.4.1.21", 0, OV_SYMM_AES192, 0},
      {"2.16.840.1.101.3.4.1.22", 0, OV_SYMM_AES192, 1},
      {"2.16.840.1.101.3.4.1.41", 0, OV_SYMM_AES256, 0},
      {"2.16.840.1.101.3.4.1.42", 0, OV_SYMM_AES256, 1},
      {"1.3.14.3.2.6", 0, OV_SYMM_DES, 0},
      {"1.3.14.3.2.7", 0, OV_SYMM_DES, 1},
      {"1.2.840.113549.3.7", 0, OV_SYMM_3DES_3KEY, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oid);
    TreeGuard t;
    ASSERT_EQ(NodeOf(c.oid, &t), OV_OK);
    u32 kdf = 99, cipher = 99, cbc = 99;
    ASSERT_EQ(OvDerPbeOidToCipher(t.node, &kdf, &cipher, &cbc), OV_OK);
    EXPECT_EQ(kdf, c.kdf);
    EXPECT_EQ(cipher, c.cipher);
    EXPECT_EQ(cbc, c.cbc);
  }
  TreeGuard unknown;
  ASSERT_EQ(NodeOf("1.2.840.113549.1.5.13", &unknown), OV_OK);
  u32 kdf = 0, cipher = 0, cbc = 0;
  EXPECT_EQ(OvDerPbeOidToCipher(unknown.node, &kdf, &cipher, &cbc), OV_E_FAILED);
  EXPECT_EQ(cbc, 1u);
}

TEST(OvP7AlgorithmOid, Rows) {
  struct Case {
    u32 keyType, hashId, rc;
    const char* oid;
  } cases[] = {
      {1, 0, OV_OK, "1.2.840.113549.1.1.1"},
      {1, OV_HASH_MD5, OV_OK, "1.2.840.113549.1.1.4"},
      {1, OV_HASH_SHA1, OV_OK, "1.2.840.113549.1.1.5"},
      {1, OV_HASH_SHA256, OV_OK, "1.2.840.113549.1.1.11"},
      {1, OV_HASH_SHA384, OV_OK, "1.2.840.113549.1.1.12"},
      {1, OV_HASH_SHA512, OV_OK, "1.2.840.113549.1.1.13"},
      {1, OV_HASH_SM3, OV_OK, "1.2.156.10197.1.504"},
      {2, 0, OV_OK, "1.2.156.10197.1.301"},
      {2, OV_HASH_SM3, OV_OK, "1.2.156.10197.1.501"},
      {0x101, 0, OV_OK, "1.2.840.10045.4.3"},
      {259, OV_HASH_SHA1, OV_OK, "1.2.840.10045.4.1"},
      {260, OV_HASH_SHA256, OV_OK, "1.2.840.10045.4.3.2"},
      {261, OV_HASH_SHA384, OV_OK, "1.2.840.10045.4.3.3"},
      {275, OV_HASH_SHA512, OV_OK, "1.2.840.10045.4.3.4"},
      {241, 0, OV_OK, "1.3.840.113549.1.1.5"},
      {242, OV_HASH_SM3, OV_OK, "1.4.840.113549.1.1.5"},
      {243, 5, OV_OK, "1.5.840.113549.1.1.5"},
      {244, OV_HASH_SHA1, OV_OK, "1.6.840.113549.1.1.5"},
      {0, OV_HASH_SHA256, OV_OK, "2.16.840.1.101.3.4.2.1"},
      {3, OV_HASH_SHA1, OV_OK, "1.3.14.3.2.26"},
      {0, OV_HASH_MD5, OV_OK, "1.2.840.113549.2.5"},
      {0, OV_HASH_SM3, OV_OK, "1.2.156.10197.1.401"},
      {0x101, OV_HASH_MD5, OV_E_INVALID_PARAM, ""},
      {1, OV_HASH_SHA3_256, OV_E_INVALID_PARAM, ""},
      {2, OV_HASH_SHA256, OV_E_INVALID_PARAM, ""},
      {0, OV_HASH_MD5_SHA1, OV_E_UNKNOWN, ""},
      {4, 0, OV_E_UNKNOWN, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.keyType) + " " + std::to_string(c.hashId));
    char out[64] = {};
    EXPECT_EQ(OvP7AlgorithmOid(c.keyType, c.hashId, out, sizeof out), c.rc);
    if (c.rc == OV_OK) {
      EXPECT_STREQ(out, c.oid);
    }
  }
  // Cut to cap - 1 characters.
  char small[8];
  ASSERT_EQ(OvP7AlgorithmOid(1, 0, small, sizeof small), OV_OK);
  EXPECT_STREQ(small, "1.2.840");
  ASSERT_EQ(OvP7AlgorithmOid(0, OV_HASH_SHA256, small, sizeof small), OV_OK);
  EXPECT_STREQ(small, "2.16.84");
}

// ---- the table ----

TEST(OvDerHexEscape, Escapes) {
  char out[16];
  memset(out, 'X', sizeof out);
  EXPECT_EQ(OvDerHexEscape(Hex("06ab").data(), 2, out), 8u);
  EXPECT_STREQ(out, "\\x06\\xAB");
  memset(out, 'X', sizeof out);
  EXPECT_EQ(OvDerHexEscape(Hex("06").data(), 0, out), 0u);
  EXPECT_EQ(out[0], 'X');
}

struct DumpRow {
  std::string name, dotted;
  Bytes der;
};

// The dump's rows, each line checked for its columns and CR LF.
std::vector<DumpRow> ReadDump(const std::string& text) {
  std::vector<DumpRow> rows;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.substr(0, 2), "{\"");
    const size_t nameEnd = line.find("\",");
    EXPECT_EQ(line[48], '"');
    EXPECT_EQ(line[96], '"');
    EXPECT_EQ(line.substr(line.size() - 3), "\"},");
    DumpRow row;
    row.name = line.substr(2, nameEnd - 2);
    EXPECT_EQ(line.find_first_not_of(' ', nameEnd + 2), 48u);
    const size_t dottedEnd = line.find("\",", 49);
    row.dotted = line.substr(49, dottedEnd - 49);
    EXPECT_EQ(line.find_first_not_of(' ', dottedEnd + 2), 96u);
    const std::string escapes = line.substr(97, line.size() - 3 - 97);
    EXPECT_EQ(escapes.size() % 4, 0u);
    for (size_t i = 0; i + 3 < escapes.size(); i += 4) {
      EXPECT_EQ(escapes.substr(i, 2), "\\x");
      EXPECT_EQ(escapes.substr(i + 2, 2).find_first_not_of("0123456789ABCDEF"), std::string::npos);
      row.der.push_back(static_cast<u8>(std::stoul(escapes.substr(i + 2, 2), nullptr, 16)));
    }
    rows.push_back(row);
  }
  return rows;
}

// Every row's element equals OpenSSL's encoding of its dotted text (one
// asn1parse -genconf call gives the SEQUENCE of all 150), and converts back
// into the same text.
TEST(OvDerDumpOidTable, RowsMatchOpenSsl) {
  ovtest::TempDir dir;
  ASSERT_EQ(OvDerDumpOidTable((dir / "oids.txt").c_str()), OV_OK);
  const std::string text = ovtest::ReadFile(dir / "oids.txt");
  const std::vector<DumpRow> rows = ReadDump(text);
  ASSERT_EQ(rows.size(), 150u);
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "{\"RSA\"," + std::string(41, ' ') + "\"1.2.840.113549\"," + std::string(31, ' ') +
                "\"\\x06\\x06\\x2A\\x86\\x48\\x86\\xF7\\x0D\"},");

  std::string conf = "asn1=SEQUENCE:rows\n[rows]\n";
  size_t longest = 0;
  u32 digested = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    conf += "r" + std::to_string(i) + "=OID:" + rows[i].dotted + "\n";
    longest = std::max(longest, rows[i].der.size());
    if (rows[i].dotted == "1.2.840.113549.1.7.5") ++digested;
    char back[64];
    ASSERT_FALSE(rows[i].der.size() < 2);
    ASSERT_EQ(OvDerOidToText(rows[i].der.data() + 2, rows[i].der[1], back, sizeof back), OV_OK);
    EXPECT_EQ(back, rows[i].dotted);
    if (rows[i].name == "DS") {
      EXPECT_EQ(ToHex(rows[i].der), "060155");
    }
  }
  EXPECT_EQ(longest, 13u);
  EXPECT_EQ(digested, 2u);
  EXPECT_EQ(rows[0].name, "RSA");
  EXPECT_EQ(rows[149].name, "RSA_SM2");

  ovtest::WriteFile(dir / "rows.cnf", conf);
  int status = -1;
  ovtest::RunCommand("openssl asn1parse -genconf " + dir / "rows.cnf" + " -out " + dir / "rows.der" + " -noout",
                     &status);
  ASSERT_EQ(status, 0);
  const std::string der = ovtest::ReadFile(dir / "rows.der");
  TreeGuard seq;
  ASSERT_EQ(OvBerDecode(reinterpret_cast<const u8*>(der.data()), static_cast<u32>(der.size()), &seq.node), OV_OK);
  size_t i = 0;
  for (const BerNode* c = seq.node->firstChild; c != nullptr; c = c->next, ++i) {
    ASSERT_LT(i, rows.size());
    EXPECT_EQ(ToHex(Encode(c)), ToHex(rows[i].der)) << rows[i].name;
  }
  EXPECT_EQ(i, 150u);
}

TEST(OvDerDumpOidTable, UnwritablePathFails) {
  EXPECT_EQ(OvDerDumpOidTable("/nonexistent-dir/oids.txt"), OV_E_CREATE);
}

}  // namespace
