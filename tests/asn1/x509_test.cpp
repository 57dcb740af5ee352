// Certificate parsing without a key: the parts' offsets against openssl
// asn1parse on OpenSSL-made certificates (unique IDs included), the levels,
// raw signatures against Python's cryptography, keyUsage bits, the bounded
// validity query, time texts (local time against Python's zoneinfo) and
// INTEGER content.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/key_files.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ReadAsn1File;
using ovtest::ToHex;
using ovtest::TreeGuard;

u32 Size(const Bytes& b) { return static_cast<u32>(b.size()); }

// The certificates made by OpenSSL (and the hand-assembled unique-ID one).
const char* const kCerts[] = {"rsa.cer",       "p256.cer",          "sm2.cer",          "x509/p384.cer",
                              "x509/k256.cer", "x509/k224.cer",     "x509/keyusage.cer", "x509/uniqueid.cer"};

// One element as asn1parse lists it: its offset in the file, its size with header, and the text
// after the numbers.
struct Line {
  u32 offset;
  u32 size;  // hl + l
  std::string what;
};

// The d=2 lines of the TBSCertificate as openssl asn1parse prints them:
// "  off:d=2  hl=H l=  L cons: what".
std::vector<Line> TbsLines(const std::string& file) {
  const std::string out =
      ovtest::RunCommand("openssl asn1parse -inform DER -in '" + ovtest::Asn1DataPath(file) + "'");
  std::vector<Line> lines;
  std::istringstream in(out);
  std::string text;
  // The certificate has three children at depth 1: the TBS, the algorithm and the signature.
  // Depth-2 lines belong to the TBS while one child has been seen; the algorithm's OID, also at
  // depth 2, comes after the second.
  u32 depthOneSeen = 0;
  while (std::getline(in, text)) {
    unsigned offset = 0, depth = 0, hl = 0, l = 0;
    int used = 0;
    // %n stores the position reached but does not count as a conversion, so a full match returns
    // 4. Lines of another shape are skipped.
    if (sscanf(text.c_str(), " %u:d=%u hl=%u l= %u %n", &offset, &depth, &hl, &l, &used) != 4) continue;
    if (depth == 1) ++depthOneSeen;
    if (depth == 2 && depthOneSeen == 1) lines.push_back({offset, hl + l, text.substr(used)});
  }
  return lines;
}

TEST(OvP7ParseCertificate, PartsLieWhereAsn1ParseShowsThem) {
  for (const char* f : kCerts) {
    SCOPED_TRACE(f);
    const Bytes der = ReadAsn1File(f);
    std::vector<Line> lines = TbsLines(f);
    ASSERT_GE(lines.size(), 7u);
    // Dropping the optional version fixes the indices: 0 serial number, 1 signature algorithm, 2
    // issuer, 3 validity, 4 subject.
    if (lines[0].what.find("cont [ 0 ]") != std::string::npos) lines.erase(lines.begin());
    // The levels add up: 0 gives names, validity and key, 1 adds the extensions, 2 the signature.
    for (u32 level = 0; level <= 2; ++level) {
      CertificateInfo info{};
      info.level = level;
      ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK);
      // The info's pointers lead into der itself, which is why subtracting der.data() gives file
      // offsets, and der must outlive info. The parts refer to entries of lines, so that vector
      // may not change from here on.
      const struct {
        const u8* p;
        u32 len;
        const Line& line;
      } parts[] = {{info.serialNumber, info.serialNumberLen, lines[0]},
                   {info.issuer, info.issuerLen, lines[2]},
                   {info.validity, info.validityLen, lines[3]},
                   {info.subject, info.subjectLen, lines[4]}};
      for (const auto& p : parts) {
        EXPECT_EQ(static_cast<u32>(p.p - der.data()), p.line.offset) << p.line.what;
        EXPECT_EQ(p.len, p.line.size) << p.line.what;
      }
      // Extensions are optional; without them the pointer has to be null at every level. When
      // present, pointer and length cover the whole [3] element with its header.
      const Line* ext = nullptr;
      for (const Line& l : lines) {
        if (l.what.find("cont [ 3 ]") != std::string::npos) ext = &l;
      }
      if (level == 0 || ext == nullptr) {
        EXPECT_EQ(info.extensions, nullptr);
        EXPECT_EQ(info.extensionsLen, 0u);
      } else {
        EXPECT_EQ(static_cast<u32>(info.extensions - der.data()), ext->offset);
        EXPECT_EQ(info.extensionsLen, ext->size);
      }
      EXPECT_EQ(info.signatureLen != 0, level >= 2);
      EXPECT_NE(info.publicKey.u4Type, 0u);
    }
  }
}

// The test certificates are self-signed, so a first parse without a key yields the key that the
// following parses verify with.
TEST(OvP7ParseCertificate, SignaturesVerifyWithTheCertificatesOwnKey) {
  for (const char* f : kCerts) {
    SCOPED_TRACE(f);
    const Bytes der = ReadAsn1File(f);
    CertificateInfo self{};
    ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &self), OV_OK);
    const KeyContainer key = self.publicKey;
    // Verification does not depend on the level: at level 0 the signature is checked although it
    // is not handed out.
    for (u32 level = 0; level <= 2; ++level) {
      CertificateInfo info{};
      info.level = level;
      EXPECT_EQ(OvP7ParseCertificate(der.data(), Size(der), &key, 1, &info), OV_OK);
      // With the key the ECDSA OIDs take its type, so r || s is padded.
      if (level == 2) {
        // Without a key an ECDSA signature reports the generic type 3 instead, as
        // RawSignatureAndKeyMatchPython shows.
        EXPECT_EQ(info.signatureKeyType, key.u4Type);
      }
    }
    // SM2 signatures cover Z: without it they do not verify.
    CertificateInfo noZ{};
    EXPECT_EQ(OvP7ParseCertificate(der.data(), Size(der), &key, 0, &noZ),
              key.u4Type == OV_KEY_SM2 ? OV_E_BAD_SIGNATURE : OV_OK);
    // A byte flipped in the subject's last value; the info is filled still.
    Bytes flipped = der;
    // Only string content changes, so the structure still parses and the signature is what fails.
    flipped[static_cast<size_t>(self.subject - der.data()) + self.subjectLen - 1] ^= 0x01;
    CertificateInfo bad{};
    bad.level = 2;
    EXPECT_EQ(OvP7ParseCertificate(flipped.data(), Size(flipped), &key, 1, &bad), OV_E_BAD_SIGNATURE);
    EXPECT_EQ(bad.subjectLen, self.subjectLen);
  }
}

TEST(OvP7ParseCertificate, RawSignatureAndKeyMatchPython) {
  for (const char* f : kCerts) {
    SCOPED_TRACE(f);
    const Bytes der = ReadAsn1File(f);
    CertificateInfo info{};
    info.level = 2;
    ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK);
    // RSA as stored; EC r || s at the halves' longer length (no key: the
    // ECDSA OIDs give the generic type 3); SM2 padded to 32.
    const std::string py = ovtest::RunPython(
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives.asymmetric import ec, rsa, utils\n"
        "c = x509.load_der_x509_certificate(open('" + ovtest::Asn1DataPath(f) + "','rb').read())\n"
        "oid = c.signature_algorithm_oid.dotted_string\n"
        "if oid.startswith('1.2.840.113549'):\n"
        "    print(1, c.signature.hex())\n"
        "else:\n"
        "    r, s = utils.decode_dss_signature(c.signature)\n"
        "    sm2 = oid == '1.2.156.10197.1.501'\n"
        "    n = 32 if sm2 else max((r.bit_length() + 7) // 8, (s.bit_length() + 7) // 8)\n"
        "    print(2 if sm2 else 3, (r.to_bytes(n, 'big') + s.to_bytes(n, 'big')).hex())\n");
    // The script prints the key type and the signature's hex on one line, separated by a space.
    std::istringstream in(py);
    u32 type = 0;
    std::string sig;
    in >> type >> sig;
    EXPECT_EQ(info.signatureKeyType, type);
    EXPECT_EQ(ToHex(info.signature, info.signatureLen), sig);
  }
}

TEST(OvP7ParseCertificate, KeyUsageOfTheExtensions) {
  struct Case {
    const char* file;
    u32 usage;
  };
  // -addext keyUsage=critical,digitalSignature,keyAgreement,decipherOnly;
  // the unique-ID certificate's 03 02 05 A0.
  for (const Case& c : {Case{"x509/keyusage.cer", 0x0111}, Case{"x509/uniqueid.cer", 0x0005}}) {
    const Bytes der = ReadAsn1File(c.file);
    CertificateInfo info{};
    // Level 0 would leave the extensions null.
    info.level = 1;
    ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK) << c.file;
    u32 usage = 0;
    ASSERT_EQ(OvP7GetKeyUsage(info.extensions, info.extensionsLen, &usage), OV_OK) << c.file;
    EXPECT_EQ(usage, c.usage) << c.file;
  }
  // OpenSSL's req writes no keyUsage by default: the bits stay.
  const Bytes der = ReadAsn1File("rsa.cer");
  CertificateInfo info{};
  info.level = 1;
  ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK);
  // A missing keyUsage is no error and leaves the value as it was, so callers have to set it
  // beforehand to tell the two cases apart.
  u32 usage = 0x1234;
  ASSERT_EQ(OvP7GetKeyUsage(info.extensions, info.extensionsLen, &usage), OV_OK);
  EXPECT_EQ(usage, 0x1234u);
  EXPECT_EQ(OvP7GetKeyUsage(nullptr, 4, &usage), OV_E_INVALID_PARAM);
}

TEST(OvP7ParseCertificate, PublicKeyEqualsTheKeyFile) {
  struct Case {
    const char* cert;
    const char* spki;
  };
  const Case cases[] = {{"x509/p384.cer", "x509/ec_secp384r1_spki.der"},
                        {"x509/k256.cer", "x509/ec_secp256k1_spki.der"},
                        {"x509/k224.cer", "x509/ec_secp224k1_spki.der"},
                        {"x509/keyusage.cer", "x509/rsa2048_spki.der"}};
  for (const Case& c : cases) {
    const Bytes der = ReadAsn1File(c.cert);
    const Bytes spki = ReadAsn1File(c.spki);
    CertificateInfo info{};
    // The public key is filled in at level 0 already.
    ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK) << c.cert;
    KeyContainer key{};
    ASSERT_EQ(OvDerPublicKeyInfoFromDer(spki.data(), Size(spki), &key), OV_OK) << c.spki;
    // The whole containers are compared, unused bytes included. That works because both start
    // zeroed with {}.
    EXPECT_EQ(memcmp(&key, &info.publicKey, sizeof(key)), 0) << c.cert;
  }
}

// The certificate's TBSCertificate content and what follows it.
struct Split {
  Bytes tbsContent;
  Bytes rest;  // signatureAlgorithm and signature
};

// Writes the shortest DER length: 100 becomes 64, 200 becomes 81 C8, 300 becomes 82 01 2C. Content
// must stay below 65536 bytes, as two length bytes are the most it writes.
Bytes Element(u8 tag, const Bytes& content) {
  Bytes out{tag};
  const u32 n = Size(content);
  if (n < 128) {
    out.push_back(static_cast<u8>(n));
  } else if (n < 256) {
    out.insert(out.end(), {0x81, static_cast<u8>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<u8>(n >> 8), static_cast<u8>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Strips two headers, the certificate's and the TBS's, so that a test can change the TBS content
// and let Join write fitting lengths.
Split SplitCert(const Bytes& der) {
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  EXPECT_EQ(OvEncDerReadHeader(der.data(), Size(der), &tag, &contentLen, &headerLen), OV_OK);
  const u8* tbs = der.data() + headerLen;
  u32 tbsContent = 0;
  u32 tbsHeader = 0;
  EXPECT_EQ(OvEncDerReadHeader(tbs, contentLen, &tag, &tbsContent, &tbsHeader), OV_OK);
  Split s;
  s.tbsContent.assign(tbs + tbsHeader, tbs + tbsHeader + tbsContent);
  // Takes everything up to the end of the input, which for a whole certificate is the algorithm
  // and the signature.
  s.rest.assign(tbs + tbsHeader + tbsContent, der.data() + der.size());
  return s;
}

// Both enclosing lengths are computed anew, so the changed certificate carries just the fault put
// into its content and not a stale length as well.
Bytes Join(const Bytes& tbsContent, const Bytes& rest) {
  Bytes content = Element(0x30, tbsContent);
  content.insert(content.end(), rest.begin(), rest.end());
  return Element(0x30, content);
}

TEST(OvP7ParseCertificate, VersionAndShapeFaults) {
  const Bytes der = ReadAsn1File("p256.cer");
  Split s = SplitCert(der);
  // The version as [0] { INTEGER 2 }, v3: five bytes, the number the cuts below rely on.
  ASSERT_EQ(ToHex(Bytes(s.tbsContent.begin(), s.tbsContent.begin() + 5)), "a003020102");

  // Without the version the serial number comes first.
  const Bytes noVersion = Join(Bytes(s.tbsContent.begin() + 5, s.tbsContent.end()), s.rest);
  CertificateInfo info{};
  // The signature no longer fits the shortened TBS, but without a key it is not checked.
  ASSERT_EQ(OvP7ParseCertificate(noVersion.data(), Size(noVersion), nullptr, 0, &info), OV_OK);
  // The pointer starts at the INTEGER's tag, not at its value.
  EXPECT_EQ(info.serialNumber[0], 0x02);

  struct Case {
    const char* what;
    Bytes tbs;
  };
  std::vector<Case> cases;
  Bytes t = s.tbsContent;
  // Offset 2 is the tag inside [0], after a0 03.
  t[2] = 0x04;  // [0] { OCTET STRING }
  cases.push_back({"[0] without INTEGER", t});
  cases.push_back({"[0] alone", Hex("a003020102")});
  t = s.tbsContent;
  cases.push_back({"no subjectPublicKeyInfo", Bytes(t.begin(), t.begin() + 5)});
  Bytes noSerial(s.tbsContent.begin() + 5, s.tbsContent.end());
  // The version is cut off, so byte 0 is the serial number's tag.
  noSerial[0] = 0x04;
  cases.push_back({"serial not an INTEGER", noSerial});
  for (const Case& c : cases) {
    const Bytes bad = Join(c.tbs, s.rest);
    CertificateInfo i{};
    EXPECT_EQ(OvP7ParseCertificate(bad.data(), Size(bad), nullptr, 0, &i), OV_E_FAILED) << c.what;
  }
  // Trailing and missing bytes.
  Bytes longer = der;
  longer.push_back(0);
  EXPECT_EQ(OvP7ParseCertificate(longer.data(), Size(longer), nullptr, 0, &info), OV_E_FAILED);
  EXPECT_EQ(OvP7ParseCertificate(der.data(), Size(der) - 1, nullptr, 0, &info), OV_E_FAILED);
  // A zero length is a bad argument, where a certificate cut one byte short is a failed parse.
  EXPECT_EQ(OvP7ParseCertificate(der.data(), 0, nullptr, 0, &info), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, nullptr), OV_E_INVALID_PARAM);
}

TEST(OvP7GetCertValidity, SignerTypesDatesAndBounds) {
  // The dates come out in local time, so the zone is pinned to make the expected texts hold on any
  // machine.
  ovtest::ZoneScope utc("UTC");
  struct Case {
    const char* file;
    u32 type;
  };
  // Query 2 returns the signature's kind: 1 for RSA, 2 for SM2, 3 for ECDSA whatever the curve, as
  // P-256 and secp224k1 both show.
  for (const Case& c : {Case{"rsa.cer", 1}, Case{"p256.cer", 3}, Case{"sm2.cer", 2}, Case{"x509/k224.cer", 3}}) {
    const Bytes der = ReadAsn1File(c.file);
    u32 type = 0;
    // The length is the buffer's size going in and the number of bytes written coming out.
    u32 len = sizeof(type);
    ASSERT_EQ(OvP7GetCertValidity(der.data(), Size(der), 2, reinterpret_cast<u8*>(&type), &len), OV_OK);
    EXPECT_EQ(type, c.type) << c.file;
    EXPECT_EQ(len, 4u);
  }
  const Bytes der = ReadAsn1File("x509/uniqueid.cer");
  // Fourteen digits and the terminating NUL. Query 0 is the start of the validity, query 1 its
  // end.
  char text[15];
  u32 len = sizeof(text);
  ASSERT_EQ(OvP7GetCertValidity(der.data(), Size(der), 0, reinterpret_cast<u8*>(text), &len), OV_OK);
  EXPECT_STREQ(text, "20250101000000");
  len = sizeof(text);
  ASSERT_EQ(OvP7GetCertValidity(der.data(), Size(der), 1, reinterpret_cast<u8*>(text), &len), OV_OK);
  EXPECT_STREQ(text, "20350101000000");
  EXPECT_EQ(OvP7GetCertValidity(der.data(), Size(der), 3, reinterpret_cast<u8*>(text), &len), OV_E_INVALID_PARAM);

  // The certificate's own header may not take the parse past certLen: an
  // exactly sized copy of each prefix is refused without a read beyond it.
  for (u32 n : {1u, 2u, 4u, 100u, Size(der) - 1}) {
    // The vector is exactly n bytes long, so a memory checker would notice a read beyond it. With
    // n = 1 not even the length byte is there.
    std::vector<u8> prefix(der.begin(), der.begin() + n);
    len = sizeof(text);
    EXPECT_EQ(OvP7GetCertValidity(prefix.data(), n, 0, reinterpret_cast<u8*>(text), &len), OV_E_FAILED) << n;
  }
  // Bytes after the certificate are not looked at.
  Bytes longer = der;
  // OvP7ParseCertificate differs here: it refuses a single trailing byte.
  longer.insert(longer.end(), {0xFF, 0xFF});
  len = sizeof(text);
  EXPECT_EQ(OvP7GetCertValidity(longer.data(), Size(longer), 0, reinterpret_cast<u8*>(text), &len), OV_OK);
}

TEST(OvP7ValidityToLocalText, ShanghaiTimeAsZoneinfoGivesIt) {
  ovtest::ZoneScope zone("Asia/Shanghai");
  for (const char* f : kCerts) {
    const Bytes der = ReadAsn1File(f);
    CertificateInfo info{};
    ASSERT_EQ(OvP7ParseCertificate(der.data(), Size(der), nullptr, 0, &info), OV_OK) << f;
    char before[15];
    char after[15];
    u32 beforeLen = sizeof(before);
    u32 afterLen = sizeof(after);
    ASSERT_EQ(OvP7ValidityToLocalText(info.validity, info.validityLen, before, &beforeLen, after, &afterLen), OV_OK);
    EXPECT_EQ(beforeLen, 15u);
    // cryptography returns these dates in UTC without a zone, so the script marks them as UTC
    // before converting. print ends each line with a newline, which the comparison below adds to
    // our texts.
    const std::string py = ovtest::RunPython(
        "import datetime, zoneinfo\n"
        "from cryptography import x509\n"
        "c = x509.load_der_x509_certificate(open('" + ovtest::Asn1DataPath(f) + "','rb').read())\n"
        "z = zoneinfo.ZoneInfo('Asia/Shanghai')\n"
        "for t in (c.not_valid_before, c.not_valid_after):\n"
        "    print(t.replace(tzinfo=datetime.timezone.utc).astimezone(z).strftime('%Y%m%d%H%M%S'))\n");
    EXPECT_EQ(std::string(before) + "\n" + after + "\n", py) << f;
  }
}

TEST(OvP7ValidityToLocalText, OneSideAndShapes) {
  ovtest::ZoneScope utc("UTC");
  const Bytes validity = Hex("301e170d3235303130313030303030305a170d3335303130313030303030305a");
  char after[15];
  u32 afterLen = sizeof(after);
  // A side that is not wanted is passed as two null pointers.
  ASSERT_EQ(OvP7ValidityToLocalText(validity.data(), Size(validity), nullptr, nullptr, after, &afterLen), OV_OK);
  EXPECT_STREQ(after, "20350101000000");
  // One date only: 0xE0600003 rather than a read of a missing child.
  const Bytes one = Hex("300f170d3235303130313030303030305a");
  afterLen = sizeof(after);
  EXPECT_EQ(OvP7ValidityToLocalText(one.data(), Size(one), nullptr, nullptr, after, &afterLen), OV_E_FAILED);
  // The one date present would answer this request, yet it fails: both dates must be there
  // whichever side is asked for.
  EXPECT_EQ(OvP7ValidityToLocalText(one.data(), Size(one), after, &afterLen, nullptr, nullptr), OV_E_FAILED);
  const Bytes none = Hex("3000");
  EXPECT_EQ(OvP7ValidityToLocalText(none.data(), Size(none), after, &afterLen, nullptr, nullptr), OV_E_FAILED);
}

TEST(OvP7TimeToLocalText, Forms) {
  ovtest::ZoneScope utc("UTC");
  struct Case {
    u8 tag;
    const char* text;
    u32 rc;
    const char* out;
  };
  // Tag 23 is UTCTime, 24 GeneralizedTime, 19 PrintableString. Two-digit years from 50 on belong
  // to 19xx, those below to 20xx, so 50 gives 1950 and 49 gives 2049. The seconds may be missing
  // in UTCTime but not in GeneralizedTime; fractions and offsets other than Z are refused.
  const Case cases[] = {
      {23, "250102030405Z", OV_OK, "20250102030405"},
      {23, "2501020304Z", OV_OK, "20250102030400"},  // no seconds
      {23, "500101000000Z", OV_OK, "19500101000000"},
      {23, "490101000000Z", OV_OK, "20490101000000"},
      {23, "991231235959Z", OV_OK, "19991231235959"},
      {24, "20510228120000Z", OV_OK, "20510228120000"},
      {24, "20510228120000.5Z", OV_E_FAILED, ""},
      {24, "20510228120000+0800", OV_E_FAILED, ""},
      {24, "205102281200Z", OV_E_FAILED, ""},
      {23, "250102030405+0800", OV_E_FAILED, ""},
      {23, "25010203040Z", OV_E_FAILED, ""},
      {23, "2501020a0405Z", OV_E_FAILED, ""},
      {23, "", OV_E_FAILED, ""},
      {19, "250102030405Z", OV_E_FAILED, ""},
      {23, "251302030405Z", OV_OK, "20251302030405"},  // impossible dates keep the UTC digits
  };
  for (const Case& c : cases) {
    TreeGuard t;
    // The length comes from strlen, so the empty text makes an element without content.
    ASSERT_EQ(OvDerNewPrimitive(c.tag, reinterpret_cast<const u8*>(c.text), static_cast<u32>(strlen(c.text)),
                                &t.node),
              OV_OK);
    char out[15] = {};
    u32 len = sizeof(out);
    EXPECT_EQ(OvP7TimeToLocalText(t.node, out, &len), c.rc) << c.text;
    if (c.rc == OV_OK) {
      EXPECT_STREQ(out, c.out) << c.text;
      // A null buffer asks for the size and succeeds. A buffer of 14 has room for the digits but
      // not for the NUL, and the refusal still reports the 15 bytes needed.
      u32 query = 0;
      EXPECT_EQ(OvP7TimeToLocalText(t.node, nullptr, &query), OV_OK);
      EXPECT_EQ(query, 15u);
      query = 14;
      EXPECT_EQ(OvP7TimeToLocalText(t.node, out, &query), OV_E_BUFFER_TOO_SMALL);
      EXPECT_EQ(query, 15u);
    }
  }
  ovtest::ZoneScope zone("Asia/Shanghai");
  TreeGuard t;
  // 20:00 UTC is 04:00 the next day at eight hours ahead, so this one time carries into the day,
  // the month and the year.
  ASSERT_EQ(OvDerNewUtcTime("251231200000Z", &t.node), OV_OK);
  char out[15];
  u32 len = sizeof(out);
  ASSERT_EQ(OvP7TimeToLocalText(t.node, out, &len), OV_OK);
  EXPECT_STREQ(out, "20260101040000");
}

TEST(OvP7GetIntegerBytes, ContentAsStored) {
  struct Case {
    const char* hex;
    u32 rc;
    const char* out;
  };
  // The content comes back unchanged: 02 02 00 80 gives 00 80, with the sign byte kept. An INTEGER
  // without content is refused, and so are other tags, even a SEQUENCE with an INTEGER inside.
  const Case cases[] = {
      {"02020080", OV_OK, "0080"},
      {"020101", OV_OK, "01"},
      {"0200", OV_E_FAILED, ""},
      {"04020080", OV_E_FAILED, ""},
      {"3003020101", OV_E_FAILED, ""},
      {"0203008", OV_E_FAILED, ""},
  };
  for (const Case& c : cases) {
    const Bytes der = Hex(c.hex);
    u8 out[8];
    u32 len = sizeof(out);
    EXPECT_EQ(OvP7GetIntegerBytes(der.data(), Size(der), out, &len), c.rc) << c.hex;
    if (c.rc == OV_OK) {
      EXPECT_EQ(ToHex(out, len), c.out);
    }
  }
  const Bytes der = Hex("02020080");
  u32 len = 0;
  // A null buffer is a size query and returns OV_OK; a buffer that is too small fails, but also
  // reports the size needed.
  EXPECT_EQ(OvP7GetIntegerBytes(der.data(), Size(der), nullptr, &len), OV_OK);
  EXPECT_EQ(len, 2u);
  len = 1;
  u8 one[1];
  EXPECT_EQ(OvP7GetIntegerBytes(der.data(), Size(der), one, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(OvP7GetIntegerBytes(der.data(), Size(der), one, nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
