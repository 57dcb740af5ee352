// Key encodings: OpenSSL's RSA, EC and SM2 key files round-trip byte for
// byte through the containers; the Part's edge cases; the mended faults
// (multi-prime keys, bounded header reads, secp224k1 points at the field's
// width, which OpenSSL reads back, RSA keys that nothing can use); keyUsage
// bits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/der_build.h"
#include "asn1/key_files.h"
#include "runtime/tempdir.h"

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ReadAsn1File;
using ovtest::ToHex;
using ovtest::TreeGuard;

// The tests feed OpenSSL's RSA, EC and SM2 key files, and hand-made hex, to the library's key
// readers and compare return codes and container fields. Where a read succeeds, the writers
// usually encode the container again through a size query and a second call, and the result must
// equal the input octet for octet. SubjectPublicKeyInfo is rebuilt from a container in the same
// way and compared with OpenSSL's file. Damaged inputs are mostly a good encoding with one thing
// changed, so that a refusal points to that change. The last tests read algorithm identifiers and
// keyUsage extensions, from a decoded tree and from DER.
u32 Size(const Bytes& b) { return static_cast<u32>(b.size()); }

// The first call passes no buffer and only learns the length; the second writes into a buffer of
// that length, with len going in as the capacity. The EXPECTs do not stop the test, so after a
// failed size query that leaves len at 0 the caller gets an empty result and its own comparison
// fails too.
Bytes PublicDer(const KeyContainer& key) {
  u32 len = 0;
  EXPECT_EQ(OvEncPublicKeyToDer(&key, nullptr, &len), OV_OK);
  Bytes out(len);
  EXPECT_EQ(OvEncPublicKeyToDer(&key, out.data(), &len), OV_OK);
  return out;
}

// Uses the same two calls as PublicDer. It suits RSA and SM2 containers only: for a P-256
// container the private writer answers OV_E_INVALID_PARAM.
Bytes PrivateDer(const KeyContainer& key) {
  u32 len = 0;
  EXPECT_EQ(OvEncPrivateKeyToDer(&key, nullptr, &len), OV_OK);
  Bytes out(len);
  EXPECT_EQ(OvEncPrivateKeyToDer(&key, out.data(), &len), OV_OK);
  return out;
}

// SubjectPublicKeyInfo of a container, built as a certificate builds it.
Bytes SpkiOf(const KeyContainer& key) {
  TreeGuard alg;
  EXPECT_EQ(OvDerNewKeyAlgorithmId(key.u4Type, 0, &alg.node), OV_OK);
  BerNode* pk = nullptr;
  EXPECT_EQ(OvDerNewPublicKey(&key, &pk), OV_OK);
  // For RSA the new node is the RSAPublicKey SEQUENCE, which must be encoded and put inside a BIT
  // STRING. For the curve types OvDerNewPublicKey already returns the BIT STRING with the point,
  // so wrapping it again would nest two of them.
  if (key.u4Type == OV_KEY_RSA) {
    const Bytes seq = Encode(pk);
    // The tree is freed before pk is reused as the output below; seq already holds its octets.
    OvDerFree(&pk);
    EXPECT_EQ(OvDerNewBitString(seq.data(), Size(seq), &pk), OV_OK);
  }
  // The key goes in first and the algorithm second, yet the algorithm comes first in the encoding.
  // The finished SEQUENCE comes back in alg.node, which is why that node is encoded.
  EXPECT_EQ(OvDerWrapPair(0x30, &pk, &alg.node), OV_OK);
  return Encode(alg.node);
}

TEST(KeyFiles, RsaKeysRoundTrip) {
  for (const char* name : {"rsa1024", "rsa2048", "rsa4096", "rsa1024_shortd"}) {
    SCOPED_TRACE(name);
    const Bytes priv = ReadAsn1File(std::string("x509/") + name + ".der");
    KeyContainer key{};
    ASSERT_EQ(OvEncPrivateKeyFromDer(priv.data(), Size(priv), &key), OV_OK);
    EXPECT_EQ(key.u4Type, OV_KEY_RSA);
    EXPECT_EQ(key.rsa.u4ELen, 3u);
    EXPECT_EQ(PrivateDer(key), priv);
    // The d of this key has a zero top octet, which DER drops. The reader must put that zero back,
    // and the comparison above shows that the writer drops it again.
    if (std::string(name) == "rsa1024_shortd") {
      EXPECT_EQ(key.u4Length, 128u);
      EXPECT_EQ(key.rsa.abD[0], 0);  // right-aligned to the modulus length
      EXPECT_NE(key.rsa.abD[127], 0);
      continue;
    }
    const Bytes pub = ReadAsn1File(std::string("x509/") + name + "_pub.der");
    KeyContainer pk{};
    ASSERT_EQ(OvEncPublicKeyFromDer(pub.data(), Size(pub), &pk), OV_OK);
    EXPECT_EQ(pk.u4Length, key.u4Length);
    EXPECT_EQ(PublicDer(pk), pub);
    // A private container gives the same public encoding as the public one, so the public writer
    // takes n and e and leaves the private fields out.
    EXPECT_EQ(PublicDer(key), pub);

    const Bytes spki = ReadAsn1File(std::string("x509/") + name + "_spki.der");
    KeyContainer fromInfo{};
    ASSERT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &fromInfo), OV_OK);
    EXPECT_EQ(SpkiOf(fromInfo), spki);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(spki.data(), Size(spki), &t.node), OV_OK);
    KeyContainer fromNode{};
    ASSERT_EQ(OvDerPublicKeyInfoToKey(t.node, &fromNode), OV_OK);
    // This compares the unused fields as well. Both containers start zeroed, so either reader
    // writing a stray octet would show.
    EXPECT_EQ(memcmp(&fromNode, &fromInfo, sizeof(KeyContainer)), 0);
  }
}

// Every size OpenSSL makes, old 512-bit and 3072-bit keys included, as
// RSAPrivateKey and inside a PKCS#8 PrivateKeyInfo (as PFX files carry it).
TEST(KeyFiles, RsaPrivateKeysOfEverySizeInBothForms) {
  for (const u32 bits : {512u, 1024u, 2048u, 3072u, 4096u}) {
    SCOPED_TRACE(bits);
    const std::string name = "x509/rsa" + std::to_string(bits);
    const Bytes pkcs1 = ReadAsn1File(name + ".der");
    KeyContainer key{};
    ASSERT_EQ(OvEncPrivateKeyFromDer(pkcs1.data(), Size(pkcs1), &key), OV_OK);
    // The container's length is that of the modulus in octets, for example 64 for 512 bits and 384
    // for 3072 bits.
    EXPECT_EQ(key.u4Length, bits / 8);
    EXPECT_EQ(PrivateDer(key), pkcs1);

    const Bytes p8 = ReadAsn1File(name + "_p8.der");
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(p8.data(), Size(p8), &t.node), OV_OK);
    // PrivateKeyInfo { version, AlgorithmIdentifier, OCTET STRING { RSAPrivateKey } }
    const BerNode* octets = t.node->firstChild->next->next;
    // The third child must be an OCTET STRING before its content is read as a key of its own.
    ASSERT_EQ(octets->tag, 4);
    KeyContainer inner{};
    ASSERT_EQ(OvEncPrivateKeyFromDer(octets->content, octets->contentLen, &inner), OV_OK);
    EXPECT_EQ(memcmp(&inner, &key, sizeof(key)), 0);
    KeyContainer imported{};  // the PFX import's path
    ASSERT_EQ(OvP12PrivateKeyInfoToKey(t.node, &imported), OV_OK);
    EXPECT_EQ(memcmp(&imported, &key, sizeof(key)), 0);
    KeyContainer outer{};
    // The outer wrapper must not pass for an RSAPrivateKey. Both start with a version INTEGER, but
    // then an AlgorithmIdentifier SEQUENCE stands where n is expected.
    EXPECT_NE(OvEncPrivateKeyFromDer(p8.data(), Size(p8), &outer), OV_OK);
  }
}

TEST(KeyFiles, EcAndSm2PublicKeysRoundTrip) {
  for (const auto& c : ovtest::kCurveFiles) {
    SCOPED_TRACE(c.name);
    const Bytes spki = ReadAsn1File(std::string("x509/ec_") + c.name + "_spki.der");
    KeyContainer key{};
    ASSERT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &key), OV_OK);
    EXPECT_EQ(key.u4Type, c.id);
    // The length follows from the curve and not from the point: secp224k1 has a container length
    // of 29 although its coordinates in the file take 28 octets.
    EXPECT_EQ(key.u4Length, OvEccGetKeyBytes(c.id));
    EXPECT_EQ(SpkiOf(key), spki);
    // The flat form is the BIT STRING's point.
    const Bytes point = PublicDer(key);
    // The point is the last thing in a SubjectPublicKeyInfo, so the file's tail of the same size
    // must match it. For P-256 that is 65 octets: 04, X and Y.
    EXPECT_EQ(ToHex(Bytes(spki.end() - point.size(), spki.end())), ToHex(point));
  }
  const Bytes spki = ReadAsn1File("x509/sm2_spki.der");
  KeyContainer key{};
  ASSERT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &key), OV_OK);
  EXPECT_EQ(key.u4Type, OV_KEY_SM2);
  EXPECT_EQ(SpkiOf(key), spki);
  const Bytes point = PublicDer(key);
  KeyContainer flat{};
  // Only SM2 is read back from the flat form. A bare point names no curve, and this reader takes a
  // 65-octet one as SM2, so a P-256 point would come back with the wrong type.
  ASSERT_EQ(OvEncPublicKeyFromDer(point.data(), Size(point), &flat), OV_OK);
  EXPECT_EQ(memcmp(&flat, &key, sizeof(KeyContainer)), 0);
}

// The same private number is read in two ways: from a bare INTEGER through the library's reader,
// and from the SEC1 file through EcKeyFile, which right-aligns it itself. Equal fields show that
// the library aligns d in the same way.
TEST(KeyFiles, Sm2PrivateKeyRoundTrips) {
  const Bytes d = ReadAsn1File("x509/sm2_d.der");
  KeyContainer key{};
  ASSERT_EQ(OvEncPrivateKeyFromDer(d.data(), Size(d), &key), OV_OK);
  EXPECT_EQ(PrivateDer(key), d);
  const KeyContainer sec1 = ovtest::Sm2KeyFile();
  EXPECT_EQ(ToHex(key.sm2.abD, 32), ToHex(sec1.sm2.abD, 32));
}

TEST(OvEncPublicKeyToDer, RsaModulusGetsItsLeadingZero) {
  KeyContainer key{};
  key.u4Type = OV_KEY_RSA;
  key.u4Length = 256;
  key.rsa.u4ELen = 3;
  // The exponent 01 00 01 starts at abE[0] and u4ELen gives its length. It is not right-aligned as
  // d is.
  key.rsa.abE[0] = 0x01;
  key.rsa.abE[2] = 0x01;
  // The top octet C5 has its high bit set, so the INTEGER needs a 00 in front to stay positive.
  // The last octet is 255, which keeps the modulus odd; the reader below would refuse an even one.
  for (u32 i = 0; i < 256; ++i) key.rsa.abN[i] = static_cast<u8>(i == 0 ? 0xC5 : i);
  const Bytes der = PublicDer(key);
  // The modulus takes 4 header octets, the 00 and 256 octets, which is 261. The exponent takes 5,
  // giving 266 or 0x10a as the SEQUENCE length, and the outer header adds 4 for 270.
  ASSERT_EQ(der.size(), 270u);
  EXPECT_EQ(ToHex(Bytes(der.begin(), der.begin() + 10)), "3082010a0282010100c5");
  EXPECT_EQ(ToHex(Bytes(der.end() - 5, der.end())), "0203010001");
  KeyContainer back{};
  ASSERT_EQ(OvEncPublicKeyFromDer(der.data(), Size(der), &back), OV_OK);
  EXPECT_EQ(back.u4Length, 256u);
  EXPECT_EQ(back.rsa.u4ELen, 3u);
  EXPECT_EQ(memcmp(&back, &key, sizeof(key)), 0);
}

TEST(OvEncPublicKeyFromDer, FormsAndShortInputs) {
  Bytes point(65, 0x11);
  point[0] = 0x04;
  KeyContainer key{};
  ASSERT_EQ(OvEncPublicKeyFromDer(point.data(), Size(point), &key), OV_OK);
  EXPECT_EQ(key.u4Type, OV_KEY_SM2);
  EXPECT_EQ(key.u4Length, 32u);
  // The first octet selects the form. With 04 the input was a bare SM2 point; with 30 it is read
  // as an RSAPublicKey, whose content now starts with 11 instead of an INTEGER tag.
  point[0] = 0x30;
  EXPECT_EQ(OvEncPublicKeyFromDer(point.data(), Size(point), &key), OV_E_FAILED);
  // Headers that claim more than len, down to one or two octets: each input
  // is exactly sized on the heap, so a read past it would show.
  for (const char* hex : {"30", "3082", "3084ffffffff", "308201", "0401", "300402010102",
                          "30050201010201"}) {
    // In the last two inputs the outer length is right and the second INTEGER is at fault: one
    // stops after its tag, the other claims one content octet that is not there.
    const Bytes in = Hex(hex);
    std::vector<u8> exact(in.begin(), in.end());
    EXPECT_EQ(OvEncPublicKeyFromDer(exact.data(), Size(exact), &key), OV_E_FAILED) << hex;
  }
  // An absent input has its own code, OV_E_INVALID_PARAM, while malformed octets give OV_E_FAILED.
  EXPECT_EQ(OvEncPublicKeyFromDer(point.data(), 0, &key), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncPublicKeyFromDer(nullptr, 65, &key), OV_E_INVALID_PARAM);
  // The smallest RSAPublicKey: n = 1, e = 1.
  const Bytes tiny = Hex("3006020101020101");
  ASSERT_EQ(OvEncPublicKeyFromDer(tiny.data(), Size(tiny), &key), OV_OK);
  EXPECT_EQ(key.u4Length, 1u);
}

TEST(OvEncPublicKeyFromBytes, PointLengthsByKeyType) {
  struct Case {
    u32 type;
    u32 len;
    u32 rc;
    u32 keyLen;
  };
  // An uncompressed point has 1 + 2 * width octets: 65 for 32, 133 for 66. For secp224k1 the width
  // is the field's 28 octets, giving 57, while the container length is 29, as wide as the order.
  // The keyLen of a refused case is not looked at.
  const Case cases[] = {
      {OV_CURVE_P256, 65, OV_OK, 32},        {OV_CURVE_P256, 64, OV_E_FAILED, 0},
      {OV_CURVE_P256, 67, OV_E_FAILED, 0},   {OV_CURVE_P521, 133, OV_OK, 66},
      {OV_CURVE_SECP224K1, 57, OV_OK, 29},   {OV_CURVE_SECP224K1, 59, OV_E_FAILED, 0},  // octets past the field
      {OV_CURVE_SECP224K1, 58, OV_E_FAILED, 0}, {OV_KEY_SM2, 65, OV_OK, 32},
      {OV_KEY_SM2, 57, OV_E_FAILED, 0},      {0x1FF, 65, OV_E_FAILED, 0},
      {3, 65, OV_E_FAILED, 0},
  };
  for (const Case& c : cases) {
    Bytes in(c.len);
    // Octets that count upwards make a shifted coordinate or swapped halves visible. They also put
    // a 1 right after the lead octet, which is why the 59-octet secp224k1 case in the table fails
    // while the hand-made one below passes.
    for (u32 i = 0; i < c.len; ++i) in[i] = static_cast<u8>(i);
    in[0] = 0x04;
    KeyContainer key{};
    EXPECT_EQ(OvEncPublicKeyFromBytes(in.data(), c.len, c.type, &key), c.rc) << c.type << " " << c.len;
    if (c.rc != OV_OK) continue;
    EXPECT_EQ(key.u4Length, c.keyLen);
    // For secp224k1 half is 28 and the container length 29, so each coordinate is expected one
    // octet into its field. For the other accepted cases the two are equal and the offset is 0.
    const u32 half = (c.len - 1) / 2;
    const u8* x = c.type == OV_KEY_SM2 ? key.sm2.abX : key.ecc.abX;
    const u8* y = c.type == OV_KEY_SM2 ? key.sm2.abY : key.ecc.abY;
    // Coordinates end at the container's length.
    EXPECT_EQ(ToHex(x + (c.keyLen - half), half), ToHex(in.data() + 1, half));
    EXPECT_EQ(ToHex(y + (c.keyLen - half), half), ToHex(in.data() + 1 + half, half));
  }
  // The order's width is taken only with the field's width in use.
  Bytes wide(59, 0);
  // At 29 octets a coordinate, X starts at index 1 and Y at index 30. Those two octets lie above
  // the field and stay zero here; indexes 2 and 31 are the first octets inside it.
  wide[0] = 0x04;
  wide[2] = 0x01;
  wide[31] = 0x02;
  KeyContainer k224{};
  EXPECT_EQ(OvEncPublicKeyFromBytes(wide.data(), 59, OV_CURVE_SECP224K1, &k224), OV_OK);
  wide[1] = 0x01;
  EXPECT_EQ(OvEncPublicKeyFromBytes(wide.data(), 59, OV_CURVE_SECP224K1, &k224), OV_E_FAILED);
  // X is put right again so that the next refusal can come only from the octet above the field in
  // Y.
  wide[1] = 0;
  wide[30] = 0x01;
  EXPECT_EQ(OvEncPublicKeyFromBytes(wide.data(), 59, OV_CURVE_SECP224K1, &k224), OV_E_FAILED);
  // The length is right for P-256, so it is the lead octet 00 in place of 04 that gets this
  // refused.
  Bytes wrongLead(65, 0);
  KeyContainer key{};
  EXPECT_EQ(OvEncPublicKeyFromBytes(wrongLead.data(), 65, OV_CURVE_P256, &key), OV_E_FAILED);
}

TEST(Secp224k1, PointsAreWrittenAtTheFieldWidthThatOpenSslReads) {
  const Bytes spki = ReadAsn1File("x509/ec_secp224k1_spki.der");
  KeyContainer key{};
  ASSERT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &key), OV_OK);
  EXPECT_EQ(key.u4Length, 29u);
  // The fields are 29 octets wide, but the point is written with 28 for each coordinate: 1 + 2 *
  // 28 = 57.
  EXPECT_EQ(PublicDer(key).size(), 57u);
  const Bytes ours = SpkiOf(key);
  EXPECT_EQ(ours, spki);
  // OpenSSL reads what we write.
  const ovtest::TempDir dir;
  const std::string path = dir / "k224_spki.der";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(ours.data(), 1, ours.size(), f);
  fclose(f);
  int status = -1;
  // The exit status is the test: openssl must parse the file and accept the point. Its error text
  // is folded into the captured output.
  ovtest::RunCommand("openssl pkey -pubin -inform DER -in '" + path + "' -noout 2>&1", &status);
  EXPECT_EQ(status, 0);
  // The 59-octet form that has a non-zero octet before the field refuses
  // to be written shorter.
  key.ecc.abX[0] = 1;
  u32 len = 0;
  // The size query already refuses, so a caller learns of it before it allocates anything.
  // Dropping the set octet would encode a different point.
  EXPECT_NE(OvEncPublicKeyToDer(&key, nullptr, &len), OV_OK);
}

TEST(OvEncPrivateKeyFromDer, Sm2IntegerForms) {
  struct Case {
    std::string hex;
    u32 rc;
    std::string d;  // the 32-octet field afterwards
  };
  // Each octet of d32 is AA, with its high bit set. Strict DER needs a 00 in front of it, and the
  // reader is expected to take it with or without one.
  const std::string d32(64, 'a');
  const std::string d31(62, 'b');
  // A value of 31 octets is padded on the left to 32. A value of 33 passes only when the extra
  // first octet is 00, and 34 octets, an empty INTEGER and another tag are refused.
  const Case cases[] = {
      {"022100" + d32, OV_OK, d32},
      {"0220" + d32, OV_OK, d32},
      {"021f" + d31, OV_OK, "00" + d31},
      {"0222" + std::string(68, 'c'), OV_E_FAILED, ""},
      {"0221ff" + d32, OV_E_FAILED, ""},
      {"0200", OV_E_FAILED, ""},
      {"0403010203", OV_E_FAILED, ""},
      {"0221" + d32, OV_E_FAILED, ""},  // content runs past the input
  };
  for (const Case& c : cases) {
    const Bytes der = Hex(c.hex);
    KeyContainer key{};
    EXPECT_EQ(OvEncPrivateKeyFromDer(der.data(), Size(der), &key), c.rc) << c.hex;
    if (c.rc == OV_OK) {
      EXPECT_EQ(key.u4Type, OV_KEY_SM2);
      EXPECT_EQ(ToHex(key.sm2.abD, 32), c.d);
    }
  }
  KeyContainer key{};
  key.u4Type = OV_KEY_SM2;
  key.u4Length = 32;
  key.sm2.abD[0] = 0x80;
  // The writer, unlike the reader, has one form only: a top octet of 80 gets its 00, so the length
  // is 33 (0x21).
  EXPECT_EQ(ToHex(PrivateDer(key)).substr(0, 8), "02210080");
}

TEST(OvEncPrivateKeyFromDer, RsaVersionOtherThanZeroIsRefused) {
  // openssl genpkey -pkeyopt rsa_keygen_primes:3: version 1, ten elements.
  const Bytes three = ReadAsn1File("x509/rsa3p.der");
  KeyContainer key{};
  // The whole key is refused rather than read as its first two primes.
  EXPECT_EQ(OvEncPrivateKeyFromDer(three.data(), Size(three), &key), OV_E_FAILED);

  Bytes two = ReadAsn1File("x509/rsa1024.der");
  // The lines below index up to the seventh octet, so a short file must end the test here.
  ASSERT_GT(two.size(), 8u);
  // 30 82 xx xx 02 01 00: the version's value octet.
  ASSERT_EQ(ToHex(Bytes(two.begin() + 4, two.begin() + 7)), "020100");
  // Only the version changes and the key still has nine elements, so this refusal comes from the
  // version and not from a surplus element.
  two[6] = 0x01;
  KeyContainer v1{};
  EXPECT_EQ(OvEncPrivateKeyFromDer(two.data(), Size(two), &v1), OV_E_FAILED);
}

TEST(OvEncPrivateKeyFromDer, RsaNumbersTooLongOrMissing) {
  // n of 513 octets (after its leading zero): 0xE0600005, as the reader
  // of too long numbers reports it.
  Bytes big = Hex("3082020c020100028202020001");
  // The lengths add up: 3 for the version, 4 + 514 for n and 3 for e make 524, or 0x20c. The input
  // ends after e, so the expected code also shows that n is judged before the lack of the other
  // numbers is noticed.
  big.resize(big.size() + 512, 0x7F);
  big.insert(big.end(), {0x02, 0x01, 0x03});
  KeyContainer key{};
  EXPECT_EQ(OvEncPrivateKeyFromDer(big.data(), Size(big), &key), OV_E_BUFFER_TOO_SMALL);
  const Bytes small = Hex("300c020100020101020101020101");  // stops after d
  EXPECT_NE(OvEncPrivateKeyFromDer(small.data(), Size(small), &key), OV_OK);
  // A version of 5 with nothing after it.
  const Bytes version = Hex("3003020105");
  EXPECT_EQ(OvEncPrivateKeyFromDer(version.data(), Size(version), &key), OV_E_FAILED);
}

// The nine INTEGER contents of an RSAPrivateKey, as they stand.
std::vector<Bytes> RsaFields(const Bytes& der) {
  std::vector<Bytes> fields;
  TreeGuard t;
  EXPECT_EQ(OvBerDecode(der.data(), Size(der), &t.node), OV_OK);
  // An empty list makes the caller's check for nine fields stop the test.
  if (t.node == nullptr) return fields;
  for (const BerNode* c = t.node->firstChild; c != nullptr; c = c->next) {
    fields.emplace_back(c->content, c->content + c->contentLen);
  }
  return fields;
}

// The inverse of RsaFields: each content gets an INTEGER header and all of them go into one
// SEQUENCE. Contents are not normalised, so a test can put in an empty or oversized one.
Bytes RsaKeyOf(const std::vector<Bytes>& fields) {
  Bytes content;
  for (const Bytes& f : fields) {
    const Bytes i = ovtest::Tlv(0x02, f);
    content.insert(content.end(), i.begin(), i.end());
  }
  return ovtest::Tlv(0x30, content);
}

// What the readers take must be a key the crypto layer can use and the
// writers can encode: no empty INTEGERs, no zero or even modulus, no zero
// exponent, no zero private component and none wider than its field.
TEST(OvEncPrivateKeyFromDer, RsaKeysNothingCanUseAreRefused) {
  const Bytes file = ReadAsn1File("x509/rsa1024.der");
  const std::vector<Bytes> good = RsaFields(file);
  ASSERT_EQ(good.size(), 9u);
  // The untouched fields must rebuild the file exactly. Otherwise a refusal below could come from
  // the rebuilding and not from the one changed field.
  ASSERT_EQ(RsaKeyOf(good), file);
  Bytes evenN = good[1];
  evenN.back() &= 0xFE;
  Bytes wideD(129, 0);  // a 1025-bit d under a 1024-bit n
  wideD[0] = 0x01;
  // One octet more than the 64 that a prime of a 128-octet modulus may take.
  const Bytes wideHalf(65, 0x01);

  // The field is an index into the RSAPrivateKey order: version 0, n 1, e 2, d 3, p 4, q 5, the
  // two reduced exponents 6 and 7, and the inverse of q 8.
  struct Case {
    const char* what;
    size_t field;
    Bytes content;
    u32 rc;
  };
  // Two codes are kept apart: empty, zero and even numbers give OV_E_FAILED, and a private number
  // too wide for its field gives OV_E_INVALID_PARAM.
  const Case cases[] = {
      {"empty version", 0, {}, OV_E_FAILED},
      {"empty n", 1, {}, OV_E_FAILED},
      {"empty e", 2, {}, OV_E_FAILED},
      {"empty d", 3, {}, OV_E_FAILED},
      {"empty q^-1 mod p", 8, {}, OV_E_FAILED},
      {"zero n", 1, {0}, OV_E_FAILED},
      {"zero n in two octets", 1, {0, 0}, OV_E_FAILED},
      {"even n", 1, evenN, OV_E_FAILED},
      {"zero e", 2, {0}, OV_E_FAILED},
      {"zero d", 3, {0}, OV_E_FAILED},
      {"zero p", 4, {0}, OV_E_FAILED},
      {"zero q", 5, {0}, OV_E_FAILED},
      {"zero d mod (p-1)", 6, {0}, OV_E_FAILED},
      {"zero d mod (q-1)", 7, {0}, OV_E_FAILED},
      {"zero q^-1 mod p", 8, {0, 0}, OV_E_FAILED},
      {"d wider than n", 3, wideD, OV_E_INVALID_PARAM},
      {"q wider than half of n", 5, wideHalf, OV_E_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> fields = good;
    fields[c.field] = c.content;
    const Bytes der = RsaKeyOf(fields);
    KeyContainer key;
    // The container starts with a non-zero pattern on purpose. Starting from zeros would hide a
    // reader that returns early without clearing it.
    memset(&key, 0x5A, sizeof(key));
    EXPECT_EQ(OvEncPrivateKeyFromDer(der.data(), Size(der), &key), c.rc) << c.what;
    // Nothing of what was read before the refusal stays behind.
    const u8* raw = reinterpret_cast<const u8*>(&key);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(key), [](u8 b) { return b == 0; })) << c.what;
  }

  // Nine INTEGERs of three octets each make 27, the 1b of the header. The last two inputs differ
  // in their primes: zero ones fail as zero, while non-zero ones fail by their width.
  const struct {
    const char* what;
    std::string hex;
    u32 rc;
  } whole[] = {
      {"nine zeros", "301b" + std::string("020100020100020100020100020100020100020100020100020100"), OV_E_FAILED},
      // n = 5: its halves have no room for any prime.
      {"one-octet n, zero primes", "301b020100020105020103020103020100020100020100020100020100", OV_E_FAILED},
      {"one-octet n", "301b020100020105020103020103020101020105020101020101020101", OV_E_INVALID_PARAM},
  };
  for (const auto& w : whole) {
    const Bytes der = Hex(w.hex);
    KeyContainer key{};
    EXPECT_EQ(OvEncPrivateKeyFromDer(der.data(), Size(der), &key), w.rc) << w.what;
  }
}

TEST(OvEncPublicKeyFromDer, RsaKeysNothingCanUseAreRefused) {
  const struct {
    const char* hex;
    u32 rc;
  } cases[] = {
      {"3006020100020103", OV_E_FAILED},    // n = 0
      {"300702020000020103", OV_E_FAILED},  // n = 0, a leading zero dropped
      {"3006020104020103", OV_E_FAILED},    // even n
      {"3006020105020100", OV_E_FAILED},    // e = 0
      {"30050200020103", OV_E_FAILED},      // empty n
      {"3006020105020103", OV_OK},
  };
  for (const auto& c : cases) {
    const Bytes der = Hex(c.hex);
    KeyContainer key{};
    EXPECT_EQ(OvEncPublicKeyFromDer(der.data(), Size(der), &key), c.rc) << c.hex;
    // The BIT STRING content is the key behind a 00 for no unused bits, so an 8-octet key gives 03
    // 09 00. The one-octet length is enough for these tiny keys.
    const Bytes bits = ovtest::Cat({Bytes{0x03, static_cast<u8>(der.size() + 1), 0x00}, der});
    const Bytes spki = ovtest::Seq({Hex("300d06092a864886f70d0101010500"), bits});
    // The key must get the same code inside a SubjectPublicKeyInfo as it gets bare, so neither way
    // in is more lenient than the other.
    EXPECT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &key), c.rc) << c.hex;
  }

  // OpenSSL's files with the modulus made even: its last octet stands just
  // before e = 02 03 01 00 01.
  for (const char* name : {"x509/rsa1024_pub.der", "x509/rsa1024_spki.der"}) {
    SCOPED_TRACE(name);
    Bytes der = ReadAsn1File(name);
    ASSERT_EQ(ToHex(Bytes(der.end() - 5, der.end())), "0203010001");
    // The exponent takes the last five octets, so the sixth from the end is the low octet of n.
    // Clearing its lowest bit makes n even and leaves every length as it was.
    der[der.size() - 6] &= 0xFE;
    KeyContainer key{};
    if (std::string(name).find("spki") == std::string::npos) {
      EXPECT_EQ(OvEncPublicKeyFromDer(der.data(), Size(der), &key), OV_E_FAILED);
      continue;
    }
    EXPECT_EQ(OvDerPublicKeyInfoFromDer(der.data(), Size(der), &key), OV_E_FAILED);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(der.data(), Size(der), &t.node), OV_OK);
    // The reader that starts from a decoded tree has to refuse the key as well. The decode itself
    // succeeds, since the DER is still well formed.
    EXPECT_EQ(OvDerPublicKeyInfoToKey(t.node, &key), OV_E_FAILED);
  }
}

TEST(KeyToDer, MissingArgumentsAndOtherTypesWriteNothing) {
  KeyContainer ec{};
  ec.u4Type = OV_CURVE_P256;
  ec.u4Length = 32;
  u8 out[16];
  // The pattern and the unchanged len below show that a refused call touches neither the buffer
  // nor the length.
  memset(out, 0xAB, sizeof(out));
  u32 len = sizeof(out);
  EXPECT_EQ(OvEncPrivateKeyToDer(&ec, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncPrivateKeyToDer(nullptr, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncPrivateKeyToDer(&ec, out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncPublicKeyToDer(nullptr, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncPublicKeyToDer(&ec, out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(len, sizeof(out));
  for (u8 b : out) EXPECT_EQ(b, 0xAB);
  // Types the public writer does not know give an empty result.
  KeyContainer none{};
  none.u4Type = 7;
  len = sizeof(out);
  // Success does not mean here that octets were written. A caller has to look at len, which comes
  // back as 0.
  EXPECT_EQ(OvEncPublicKeyToDer(&none, out, &len), OV_OK);
  EXPECT_EQ(len, 0u);
}

TEST(OvDerNewPublicKey, TypesAndLengths) {
  KeyContainer key{};
  key.u4Type = OV_CURVE_P256;
  // Type and length are checked separately: first a known curve with a length of 257, then an
  // unknown type with a length of 32.
  key.u4Length = 257;
  BerNode* out = nullptr;
  EXPECT_EQ(OvDerNewPublicKey(&key, &out), OV_E_INVALID_PARAM);
  key.u4Type = 5;
  key.u4Length = 32;
  EXPECT_EQ(OvDerNewPublicKey(&key, &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(out, nullptr);
  key.u4Type = OV_KEY_SM2;
  TreeGuard t;
  ASSERT_EQ(OvDerNewPublicKey(&key, &t.node), OV_OK);
  // 42 is 66 octets: the 00 for unused bits and a 65-octet point. The coordinates are all zero,
  // which is no point of the curve, so building the node does not check that.
  EXPECT_EQ(ToHex(Encode(t.node)).substr(0, 10), "0342000400");
}

TEST(OvDerPublicKeyInfoToKey, ShapeFaults) {
  // SEQUENCE { AlgId(ecPublicKey P-256), BIT STRING, NULL }: three children.
  const Bytes p256 = ReadAsn1File("x509/ec_prime256v1_spki.der");
  TreeGuard t;
  ASSERT_EQ(OvBerDecode(p256.data(), Size(p256), &t.node), OV_OK);
  BerNode* extra = nullptr;
  ASSERT_EQ(OvDerNewNull(&extra), OV_OK);
  ASSERT_EQ(OvBerAppendChild(t.node, extra), OV_OK);
  KeyContainer key{};
  // A surplus child has a code of its own, OV_E_BUFFER_TOO_SMALL, while a missing one further down
  // gives OV_E_FAILED.
  EXPECT_EQ(OvDerPublicKeyInfoToKey(t.node, &key), OV_E_BUFFER_TOO_SMALL);
  // ecPublicKey without a curve, and a point of the wrong curve.
  const Bytes noCurve = Hex("301c300906072a8648ce3d0201030f00040102030405060708090a0b0c0d");
  TreeGuard u;
  ASSERT_EQ(OvBerDecode(noCurve.data(), Size(noCurve), &u.node), OV_OK);
  // Both ways in must refuse this, but the test does not fix the code, as more than one thing is
  // wrong with the input.
  EXPECT_NE(OvDerPublicKeyInfoToKey(u.node, &key), OV_OK);
  EXPECT_NE(OvDerPublicKeyInfoFromDer(noCurve.data(), Size(noCurve), &key), OV_OK);
  // One child only.
  const Bytes one = Hex("300b300906072a8648ce3d0201");
  TreeGuard v;
  ASSERT_EQ(OvBerDecode(one.data(), Size(one), &v.node), OV_OK);
  EXPECT_EQ(OvDerPublicKeyInfoToKey(v.node, &key), OV_E_FAILED);
  // Truncated DER.
  EXPECT_EQ(OvDerPublicKeyInfoFromDer(p256.data(), Size(p256) - 1, &key), OV_E_FAILED);
}

TEST(OvDerAlgorithmId, KeyTypesAndDigests) {
  struct Case {
    const char* hex;
    u32 idsRc;
    u32 keyType;
    u32 hashId;
    u32 typeRc;  // OvDerAlgorithmIdDerToKeyType
  };
  // An EC algorithm that names no curve yields the general type 3. OvDerAlgorithmIdToIds accepts
  // that, but the lookup of a key type alone refuses it, since no curve can be chosen. A hash of 0
  // means that the identifier names no digest, as for the plain key algorithms.
  const Case cases[] = {
      {"300d06092a864886f70d01010b0500", OV_OK, 1, OV_HASH_SHA256, OV_OK},
      {"300a06082a8648ce3d040302", OV_OK, 3, OV_HASH_SHA256, OV_E_FAILED},
      {"301306072a8648ce3d020106082a8648ce3d030107", OV_OK, OV_CURVE_P256, 0, OV_OK},
      {"301306072a8648ce3d020106082a811ccf5501822d", OV_OK, OV_KEY_SM2, 0, OV_OK},
      {"300b06072a8648ce3d02010500", OV_OK, 3, 0, OV_E_FAILED},
      {"300c06082a811ccf55018375 0500", OV_OK, OV_KEY_SM2, OV_HASH_SM3, OV_OK},
      {"300706032a0304 0500", OV_E_FAILED, 0, 0, OV_E_FAILED},
      {"3000", OV_E_FAILED, 0, 0, OV_E_FAILED},
  };
  for (const Case& c : cases) {
    const Bytes der = Hex(c.hex);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(der.data(), Size(der), &t.node), OV_OK) << c.hex;
    // The start value is not an expected result, so an output that was never written shows, also
    // where 0 is expected.
    u32 type = 0xFFFF;
    u32 hash = 0xFFFF;
    EXPECT_EQ(OvDerAlgorithmIdToIds(t.node, &type, &hash), c.idsRc) << c.hex;
    if (c.idsRc == OV_OK) {
      EXPECT_EQ(type, c.keyType) << c.hex;
      EXPECT_EQ(hash, c.hashId) << c.hex;
    }
    // Reset so that the answer of the first function cannot stand in for that of the second.
    type = 0;
    EXPECT_EQ(OvDerAlgorithmIdDerToKeyType(der.data(), Size(der), &type), c.typeRc) << c.hex;
    if (c.typeRc == OV_OK) {
      EXPECT_EQ(type, c.keyType) << c.hex;
    }
  }
  EXPECT_EQ(OvDerAlgorithmIdToKeyType(nullptr, nullptr), OV_E_INVALID_PARAM);
}

TEST(OvDerGetKeyUsage, BitsFromExtensions) {
  struct Case {
    std::string hex;
    u32 rc;
    u32 usage;  // 0xDEAD: left as it was
  };
  // A3 { SEQUENCE { SEQUENCE { 2.5.29.15, [BOOLEAN,] OCTET STRING } } }
  auto ku = [](const std::string& bits, bool critical) {
    // Lengths are written as one octet, so each level must stay below 128. Halving the text length
    // also drops a single space in the hex: "0301 00" has 7 characters and counts as 3 octets. A
    // second space would make the length wrong.
    const std::string octets = "04" + ovtest::ToHex(Bytes{static_cast<u8>(bits.size() / 2)}) + bits;
    std::string ext = "0603551d0f" + std::string(critical ? "0101ff" : "") + octets;
    ext = "30" + ovtest::ToHex(Bytes{static_cast<u8>(ext.size() / 2)}) + ext;
    const std::string seq = "30" + ovtest::ToHex(Bytes{static_cast<u8>(ext.size() / 2)}) + ext;
    return "a3" + ovtest::ToHex(Bytes{static_cast<u8>(seq.size() / 2)}) + seq;
  };
  // Bit n of the BIT STRING, counted from the top of its first octet, becomes bit n of the result.
  // So a0 sets bits 0 and 2, giving 0x0005, and 80 80 sets bits 0 and 8, giving 0x0101. An empty
  // bit string writes 0, but a missing keyUsage returns OV_OK and leaves the output alone, so a
  // caller must set it beforehand to tell the two apart.
  const Case cases[] = {
      {ku("030205a0", false), OV_OK, 0x0005},
      {ku("03030780" "80", true), OV_OK, 0x0101},
      {ku("030203f8", false), OV_OK, 0x001F},
      {ku("03020780", false), OV_OK, 0x0001},
      {ku("0301 00", false), OV_OK, 0x0000},
      {ku("0304000102 03", false), OV_E_BUFFER_TOO_SMALL, 0xDEAD},
      {ku("040205a0", false), OV_E_FAILED, 0xDEAD},
      // subjectKeyIdentifier only
      {"a30f300d300b0603551d0e040404020102", OV_OK, 0xDEAD},
      {"a300", OV_OK, 0xDEAD},
      {"a2023000", OV_E_FAILED, 0xDEAD},
      {"a3023000", OV_E_FAILED, 0xDEAD},
      {"a30430020500", OV_E_FAILED, 0xDEAD},
      {"a30b3009300706035 51d0f0500", OV_E_FAILED, 0xDEAD},
      // four children
      {"a3153013301106035 51d0f010100010100040403020780", OV_E_BUFFER_TOO_SMALL, 0xDEAD},
  };
  for (const Case& c : cases) {
    const Bytes der = Hex(c.hex);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(der.data(), Size(der), &t.node), OV_OK) << c.hex;
    u32 usage = 0xDEAD;
    EXPECT_EQ(OvDerGetKeyUsage(t.node, &usage), c.rc) << c.hex;
    EXPECT_EQ(usage, c.usage) << c.hex;
    // The variant that takes DER must give the same code as the one that takes a tree.
    usage = 0xDEAD;
    EXPECT_EQ(OvP7GetKeyUsage(der.data(), Size(der), &usage), c.rc) << c.hex;
  }
}

}  // namespace
