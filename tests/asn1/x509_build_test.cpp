// Certificate building: self-signed, issued by a CA certificate and by the
// CA record, for six issuer and six subject key kinds; Python's
// cryptography loads and checks them (signature, key identifier, keyUsage),
// OpenSSL checks the SM2 signatures and reads the secp224k1 keys; our own
// parser verifies them and refuses a flipped byte. The size query that the
// next signature may outgrow; the validity on 29 February and before 2020;
// serial numbers; the usage table; the CA record's refusals.
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/key_files.h"
#include "asn1/x509_internal.h"
#include "runtime/tempdir.h"

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ReadAsn1File;
using ovtest::ToHex;
using ovtest::TreeGuard;

u32 Size(const Bytes& b) { return static_cast<u32>(b.size()); }

struct Kind {
  const char* label;
  KeyContainer key;
  // False makes the script skip the signature check for certificates this key issued; their
  // extensions and dates are still checked. For a subject key Python cannot load, the key
  // identifier is still compared with the SHA-1 of the raw key bits.
  bool pythonKey;  // Python's cryptography has the curve (or RSA)
};

std::vector<Kind> Issuers() {
  return {{"rsa2048", ovtest::RsaKeyFile("rsa2048.der"), true},
          {"p256", ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256), true},
          {"p384", ovtest::EcKeyFile("ec_secp384r1.der", OV_CURVE_P384), true},
          {"k256", ovtest::EcKeyFile("ec_secp256k1.der", OV_CURVE_SECP256K1), true},
          {"k224", ovtest::EcKeyFile("ec_secp224k1.der", OV_CURVE_SECP224K1), false},
          {"sm2", ovtest::Sm2KeyFile(), false}};
}

std::vector<Kind> Subjects() {
  return {{"rsa1024", ovtest::RsaKeyFile("rsa1024.der"), true},
          {"p256", ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256), true},
          {"p521", ovtest::EcKeyFile("ec_secp521r1.der", OV_CURVE_P521), true},
          {"k256", ovtest::EcKeyFile("ec_secp256k1.der", OV_CURVE_SECP256K1), true},
          {"k224", ovtest::EcKeyFile("ec_secp224k1.der", OV_CURVE_SECP224K1), false},
          {"sm2", ovtest::Sm2KeyFile(), false}};
}

Bytes NameDer(const std::string& text) {
  u32 len = 0;
  // With a null buffer the name encoder reports the length and returns OV_OK, unlike the
  // certificate builder, which refuses null. The result is returned at the queried length without
  // trimming, so for names the query has to be exact.
  EXPECT_EQ(OvP7NameTextToDer(text.c_str(), nullptr, &len), OV_OK);
  Bytes out(len);
  EXPECT_EQ(OvP7NameTextToDer(text.c_str(), out.data(), &len), OV_OK);
  return out;
}

// A certificate through a size query (a too small length) and a call with
// the size it reported.
Bytes Built(const std::function<u32(u8*, u32*)>& build) {
  // A real one-byte buffer with length 0 asks for the size, because the builder answers a null
  // buffer with OV_E_INVALID_PARAM.
  u8 none[1];
  u32 len = 0;
  EXPECT_EQ(build(none, &len), OV_E_BUFFER_TOO_SMALL);
  Bytes out(len);
  EXPECT_EQ(build(out.data(), &len), OV_OK);
  EXPECT_LE(len, out.size());
  // The reported size is an upper bound: an ECDSA or SM2 signature can come out a few bytes
  // shorter. Bytes left over at the end would count as trailing data, and the parser refuses
  // those.
  out.resize(len);
  return out;
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  // The stream closes when the function returns, so the file is complete before an outside program
  // is started on it.
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One certificate with what the checkers need to know about it. issuer and subject point into the
// test's Kind vectors, which must stay alive and unchanged in size as long as the records are
// used. Both are the same pointer for a self-signed certificate, and the secp224k1 check relies on
// that.
struct Made {
  std::string path;
  std::string issuerPath;  // the issuer's self-signed certificate
  const Kind* issuer;
  const Kind* subject;
  i32 usage;
  Bytes der;
};

// Parsing with the issuer's key verifies; a byte flipped in the subject's
// last value gives 0xE0600006.
void ExpectOurCheck(const Made& m) {
  CertificateInfo info{};
  // Level 2 also fills in the signature; the subject offset used below would be there at level 0
  // too.
  info.level = 2;
  // An ASSERT in a helper leaves the helper alone, so the calling test goes on to its next
  // certificate. The argument 1 includes Z in the SM2 digest, which SM2 issuers need.
  ASSERT_EQ(OvP7ParseCertificate(m.der.data(), Size(m.der), &m.issuer->key, 1, &info), OV_OK) << m.path;
  EXPECT_EQ(memcmp(&info.publicKey, &m.subject->key, 8), 0) << m.path;
  Bytes flipped = m.der;
  // info.subject points into m.der, so the difference is an offset that holds for the copy as
  // well. The last byte of the subject is string content; changing it leaves tags and lengths
  // intact, and the parse gets as far as the signature.
  flipped[static_cast<size_t>(info.subject - m.der.data()) + info.subjectLen - 1] ^= 0x01;
  CertificateInfo again{};
  EXPECT_EQ(OvP7ParseCertificate(flipped.data(), Size(flipped), &m.issuer->key, 1, &again), OV_E_BAD_SIGNATURE)
      << m.path;
}

// Each manifest line gives path, issuer path, usage and a verify flag, split at white space.
// spki_bits walks the DER by hand, since the library cannot load every key here: with the version
// present, the public key is the seventh TBS element, parts[6]. Usages other than 1 and 2 expect
// all five bits. A failed assert ends the script with a nonzero status. The .tbs and .sig files it
// writes are the input of the OpenSSL checks that follow.
const char kPythonCheck[] = R"PY(
import hashlib, sys
from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

def tlv(b, i):
    tag = b[i]; n = b[i + 1]; i += 2
    if n & 0x80:
        k = n & 0x7F; n = int.from_bytes(b[i:i + k], 'big'); i += k
    return tag, i, i + n

def spki_bits(der):
    _, c, _ = tlv(der, 0)
    _, t, _ = tlv(der, c)
    parts = []
    while len(parts) < 7:
        tag, s, e = tlv(der, t)
        parts.append((tag, s, e)); t = e
    _, s, e = parts[6]
    _, a, ae = tlv(der, s)
    tag, bs, be = tlv(der, ae)
    assert tag == 3
    return der[bs + 1:be]

usage_bits = {1: {'key_encipherment', 'data_encipherment', 'key_agreement'},
              2: {'digital_signature', 'content_commitment'}}
all_bits = ['digital_signature', 'content_commitment', 'key_encipherment', 'data_encipherment', 'key_agreement']
for line in open(sys.argv[1]):
    path, issuer_path, usage, verify = line.split()
    der = open(path, 'rb').read()
    c = x509.load_der_x509_certificate(der)
    ski = c.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
    assert ski == hashlib.sha1(spki_bits(der)).digest(), path
    try:
        pub = c.public_key()
    except Exception:
        pub = None
    if pub is not None:
        assert ski == x509.SubjectKeyIdentifier.from_public_key(pub).digest, path
    ku = c.extensions.get_extension_for_class(x509.KeyUsage).value
    want = usage_bits.get(int(usage), set(all_bits))
    got = {b for b in all_bits if getattr(ku, b)}
    assert got == want, (path, got, want)
    assert c.version == x509.Version.v3
    assert (c.not_valid_after.year - c.not_valid_before.year) == 30, path
    if verify == '1':
        ipub = x509.load_der_x509_certificate(open(issuer_path, 'rb').read()).public_key()
        if isinstance(ipub, rsa.RSAPublicKey):
            ipub.verify(c.signature, c.tbs_certificate_bytes, padding.PKCS1v15(), c.signature_hash_algorithm)
        else:
            ipub.verify(c.signature, c.tbs_certificate_bytes, ec.ECDSA(c.signature_hash_algorithm))
    open(path + '.tbs', 'wb').write(c.tbs_certificate_bytes)
    open(path + '.sig', 'wb').write(c.signature)
    print('ok', path)
)PY";

// The CA record is a global that these tests overwrite. Saving it before each test and restoring
// it afterwards keeps one test's CA key from reaching the next.
class CertificateBuild : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = g_ovCaRecord; }
  void TearDown() override { g_ovCaRecord = saved_; }
  CaRecord saved_{};
};

// Each issuer makes one self-signed certificate and two per subject, 13 in all, so the six issuers
// give 78. They are built first, then written and parsed by our own code, then handed to Python,
// and last to OpenSSL, which needs the files Python leaves behind.
TEST_F(CertificateBuild, OutsideCheckersAcceptEveryIssuerAndSubject) {
  const std::vector<Kind> issuers = Issuers();
  const std::vector<Kind> subjects = Subjects();
  // A directory of its own: other runs of this program may share /tmp.
  const ovtest::TempDir scratch;
  // With an empty path, dir would become "/" and the files would go to the root directory.
  ASSERT_FALSE(scratch.path().empty());
  const std::string dir = scratch.path() + "/";
  std::vector<Made> made;
  i32 usage = 0;
  for (const Kind& is : issuers) {
    // The same text names the self-signed certificate and the CA record, so one expected issuer
    // string fits the certificates from both ways of issuing.
    const std::string caText = std::string("C=CN,O=Example CA,CN=ca ") + is.label;
    const Bytes caName = NameDer(caText);
    Made self{dir + is.label + ".cer", dir + is.label + ".cer", &is, &is, 3, {}};
    self.der = Built([&](u8* out, u32* len) {
      // No issuer key and no issuer certificate means self-signed: the subject's key signs and its
      // name stands as issuer too.
      return OvP7IssueCertificate(nullptr, nullptr, 0, &is.key, caName.data(), Size(caName), 3, out, len);
    });
    // The vector gets a copy; self stays usable below as the issuer certificate for the subjects.
    made.push_back(self);
    // This replaces the record of the previous issuer, so it has to run before the
    // OvP7IssueCertificateByCa calls of this round.
    ASSERT_EQ(OvP7SetCaKey(&is.key, caText.c_str(), 255), OV_OK);
    for (const Kind& sub : subjects) {
      // Cycles through 1, 2, 3, 4. With six subjects the cycle is shifted by two for the next
      // issuer: the first issuer gives 1, 2, 3, 4, 1, 2 and the second 3, 4, 1, 2, 3, 4, so a
      // subject kind does not stay tied to one usage.
      usage = usage % 4 + 1;
      const std::string subText = std::string("C=CN,O=Example,CN=") + sub.label + " of " + is.label;
      const Bytes subName = NameDer(subText);
      Made byCert{dir + is.label + "_" + sub.label + "_cert.cer", self.path, &is, &sub, usage, {}};
      byCert.der = Built([&](u8* out, u32* len) {
        return OvP7IssueCertificate(&is.key, self.der.data(), Size(self.der), &sub.key, subName.data(),
                                    Size(subName), usage, out, len);
      });
      made.push_back(byCert);
      // usage + 4 lies in 5 to 8, values outside the table, for which the script expects all five
      // bits.
      Made byCa{dir + is.label + "_" + sub.label + "_ca.cer", self.path, &is, &sub, usage + 4, {}};
      byCa.der = Built([&](u8* out, u32* len) {
        return OvP7IssueCertificateByCa(&sub.key, subText.c_str(), 0, usage + 4, out, len);
      });
      made.push_back(byCa);
    }
  }
  std::string manifest;
  for (const Made& m : made) {
    WriteFile(m.path, m.der);
    // The script splits at spaces, so the paths must contain none; the labels keep to letters and
    // digits. The last field depends on the issuer alone: a secp224k1 subject signed by RSA can
    // still be verified in Python.
    manifest += m.path + " " + m.issuerPath + " " + std::to_string(m.usage) + " " +
                (m.issuer->pythonKey ? "1" : "0") + "\n";
    ExpectOurCheck(m);
    // The issuer is the CA's subject, the subject the one asked for.
    CertificateInfo info{};
    // Without a key the parse checks no signature; it is here to locate the issuer name.
    ASSERT_EQ(OvP7ParseCertificate(m.der.data(), Size(m.der), nullptr, 0, &info), OV_OK);
    char issuer[256];
    u32 len = sizeof(issuer);
    ASSERT_EQ(OvP7NameDerToText(info.issuer, info.issuerLen, issuer, &len), OV_OK);
    EXPECT_EQ(std::string(issuer), std::string("C=CN,O=Example CA,CN=ca ") + m.issuer->label);
  }
  WriteFile(dir + "manifest", Bytes(manifest.begin(), manifest.end()));
  const std::string script = dir + "check.py";
  // The -1 drops the literal's terminating NUL, which does not belong in the script file.
  WriteFile(script, Bytes(kPythonCheck, kPythonCheck + sizeof(kPythonCheck) - 1));
  int status = -1;
  // 2>&1 puts a Python traceback into out, where the failure message shows it.
  const std::string out = ovtest::RunCommand("/usr/bin/python3 '" + script + "' '" + dir + "manifest' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // Each certificate needs its own ok line, so an entry missing from the manifest fails even when
  // the exit status is 0.
  for (const Made& m : made) EXPECT_NE(out.find("ok " + m.path), std::string::npos) << m.path << "\n" << out;

  // SM2 signatures: OpenSSL verifies the TBS with the default id, and
  // refuses it with one byte flipped.
  const std::string sm2Pub = ovtest::Asn1DataPath("x509/sm2_pub.pem");
  for (const Made& m : made) {
    if (m.issuer->key.u4Type == OV_KEY_SM2) {
      // OpenSSL receives the TBS bytes themselves and computes the SM3 digest, with Z from the id,
      // on its own.
      const std::string cmd = "openssl pkeyutl -verify -pubin -inkey '" + sm2Pub +
                              "' -rawin -digest sm3 -pkeyopt distid:1234567812345678 -in '" + m.path +
                              ".tbs' -sigfile '" + m.path + ".sig' 2>&1";
      EXPECT_NE(ovtest::RunCommand(cmd).find("Signature Verified Successfully"), std::string::npos) << m.path;
      std::ifstream in(m.path + ".tbs", std::ios::binary);
      Bytes tbs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The changed TBS replaces the file, so this has to follow the successful check. The
      // secp224k1 check further down reads .tbs only where that key signed, so it never meets a
      // changed file.
      tbs[tbs.size() / 2] ^= 0x01;
      WriteFile(m.path + ".tbs", tbs);
      EXPECT_EQ(ovtest::RunCommand(cmd).find("Signature Verified Successfully"), std::string::npos) << m.path;
    }
    // OpenSSL reads our secp224k1 points.
    if (m.subject->key.u4Type == OV_CURVE_SECP224K1) {
      int rc = -1;
      ovtest::RunCommand("openssl x509 -inform DER -in '" + m.path + "' -noout -pubkey > '" + m.path + ".pub'", &rc);
      EXPECT_EQ(rc, 0) << m.path;
      // The key extracted from a certificate is its subject's, so it can verify the signature only
      // when the certificate is self-signed.
      if (m.issuer == m.subject) {
        const std::string verify = ovtest::RunCommand(
            "openssl pkeyutl -verify -pubin -inkey '" + m.path + ".pub' -rawin -digest sha256 -in '" + m.path +
            ".tbs' -sigfile '" + m.path + ".sig' 2>&1");
        EXPECT_NE(verify.find("Signature Verified Successfully"), std::string::npos) << verify;
      }
    }
  }
}

// ECDSA signatures vary in length, as each INTEGER drops leading zero bytes or gains a 00 before a
// set top bit. On P-256 an INTEGER has up to 33 content bytes, so the signature takes at most 2 +
// 2 * 35 = 72 bytes. Fifty rounds per key give the lengths room to vary; a query that merely
// measured one trial signature would sooner or later be too small.
TEST_F(CertificateBuild, SizeQueryTakesTheLongestSignature) {
  const Bytes name = NameDer("C=CN,CN=size");
  for (const Kind& is : Issuers()) {
    SCOPED_TRACE(is.label);
    for (int i = 0; i < 50; ++i) {
      u8 none[1];
      u32 len = 0;
      ASSERT_EQ(OvP7BuildCertificate(&is.key, name.data(), Size(name), &is.key, name.data(), Size(name), 3, none,
                                     &len),
                OV_E_BUFFER_TOO_SMALL);
      Bytes out(len);
      // The second call overwrites len with the real length, so the reported one is kept for the
      // comparison.
      const u32 reported = len;
      ASSERT_EQ(OvP7BuildCertificate(&is.key, name.data(), Size(name), &is.key, name.data(), Size(name), 3,
                                     out.data(), &len),
                OV_OK)
          << i;
      EXPECT_LE(len, reported);
      // *outLen is the certificate's real length.
      TreeGuard t;
      EXPECT_EQ(OvBerDecode(out.data(), len, &t.node), OV_OK);
      // An RSA signature is as long as the modulus, 256 bytes for this key, so here the query has
      // to be exact.
      if (is.key.u4Type == OV_KEY_RSA) {
        EXPECT_EQ(len, reported);
      }
    }
  }
}

// The children of the built TBSCertificate.
std::vector<Bytes> TbsParts(const Bytes& cert) {
  TreeGuard t;
  EXPECT_EQ(OvBerDecode(cert.data(), Size(cert), &t.node), OV_OK);
  // Built certificates carry a version, which fixes the indices: 0 version, 1 serial number, 2
  // signature algorithm, 3 issuer, 4 validity, 5 subject, 6 public key, 7 extensions. The parts
  // are encoded copies and do not depend on the tree.
  std::vector<Bytes> parts;
  // EXPECT_EQ does not stop the function, so a failed decode has to be caught before the node is
  // followed.
  if (t.node == nullptr) return parts;
  for (const BerNode* c = t.node->firstChild->firstChild; c != nullptr; c = c->next) parts.push_back(Encode(c));
  return parts;
}

// Self-signed, with the clock given by the caller. Built calls the builder twice, and the fixed
// time keeps both calls at the same validity.
Bytes BuildAt(const DateTime& when, const KeyContainer& key, const Bytes& name, i32 usage = 3) {
  return Built([&](u8* out, u32* len) {
    return OvP7BuildCertificateAt(&when, &key, name.data(), Size(name), &key, name.data(), Size(name), usage, out,
                                  len);
  });
}

TEST_F(CertificateBuild, ValidityYearsAndLeapDays) {
  const KeyContainer key = ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  const Bytes name = NameDer("CN=validity");
  struct Case {
    DateTime when;
    const char* validity;
  };
  // Fields not set here stay zero through DateTime{}.
  auto at = [](u16 y, u16 mo, u16 d, u16 h, u16 mi, u16 s) {
    DateTime t{};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
  };
  // The header length shows the chosen form: 30 1e is two UTCTimes of 2 + 13 bytes, 30 22 two
  // GeneralizedTimes of 2 + 15. For 29 February 2016 the texts are 160229120000Z and
  // 460301120000Z: the missing day moves on to 1 March and the time of day stays.
  const Case cases[] = {
      // 29 February 2016: 2046 has none.
      {at(2016, 2, 29, 12, 0, 0), "301e170d3136303232393132303030305a170d3436303330313132303030305a"},
      // 2019: both years below 2050, UTCTime.
      {at(2019, 12, 31, 23, 59, 59), "301e170d3139313233313233353935395a170d3439313233313233353935395a"},
      // 2020 on: GeneralizedTime for both.
      {at(2020, 1, 1, 0, 0, 0), "3022180f32303230303130313030303030305a180f32303530303130313030303030305a"},
      // 29 February 2024: 2054 has none either.
      {at(2024, 2, 29, 1, 2, 3), "3022180f32303234303232393031303230335a180f32303534303330313031303230335a"},
      // 1972 to 2002; a year 30 after a leap year never is one.
      {at(1972, 2, 29, 0, 0, 0), "301e170d3732303232393030303030305a170d3032303330313030303030305a"},
  };
  for (const Case& c : cases) {
    TreeGuard v;
    ASSERT_EQ(OvP7NewValidity(&c.when, &v.node), OV_OK);
    EXPECT_EQ(ToHex(Encode(v.node)), c.validity) << c.when.year;
    // The same validity stands in a whole certificate built then.
    const std::vector<Bytes> parts = TbsParts(BuildAt(c.when, key, name));
    // Stops before parts[4] could be read from a shorter list.
    ASSERT_GE(parts.size(), 5u);
    EXPECT_EQ(ToHex(parts[4]), c.validity);
  }
}

TEST_F(CertificateBuild, SerialNumberIsTheSubjectNamesDigest) {
  const KeyContainer p256 = ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  const KeyContainer rsa = ovtest::RsaKeyFile("rsa1024.der");
  DateTime now{};
  ASSERT_EQ(OvTimeGetUtcNow(&now), OV_OK);
  // Bytes 3, 2, 1, 0 of the MD5 as an unsigned INTEGER, whatever the keys.
  bool highSeen = false;
  // Runs until a name's serial number has its top bit set, so that the 00 sign byte is tested as
  // well. About every second digest qualifies, which makes 64 tries ample.
  for (int i = 0; i < 64 && !highSeen; ++i) {
    const Bytes name = NameDer("CN=serial " + std::to_string(i));
    u8 md5[16];
    ASSERT_EQ(OvHashDigest(OV_HASH_MD5, name.data(), Size(name), md5), 16u);
    // Leading zeros go first and the sign byte is added after; the other way round it would be
    // stripped again. Digest bytes 11 22 33 84 give 84 33 22 11 and the INTEGER 02 05 00 84 33 22
    // 11, while 11 22 33 00 gives 02 03 33 22 11.
    Bytes magnitude = {md5[3], md5[2], md5[1], md5[0]};
    while (magnitude.size() > 1 && magnitude[0] == 0) magnitude.erase(magnitude.begin());
    if (magnitude[0] & 0x80) {
      magnitude.insert(magnitude.begin(), 0);
      highSeen = true;
    }
    Bytes want = {0x02, static_cast<u8>(magnitude.size())};
    want.insert(want.end(), magnitude.begin(), magnitude.end());
    const Bytes a = TbsParts(BuildAt(now, p256, name))[1];
    EXPECT_EQ(ToHex(a), ToHex(want));
    u8 none[1];
    u32 len = 0;
    // The same names with another issuer key, another usage and the current time: the serial
    // number may depend on none of them.
    ASSERT_EQ(OvP7BuildCertificate(&rsa, name.data(), Size(name), &p256, name.data(), Size(name), 1, none, &len),
              OV_E_BUFFER_TOO_SMALL);
    Bytes other(len);
    ASSERT_EQ(OvP7BuildCertificate(&rsa, name.data(), Size(name), &p256, name.data(), Size(name), 1, other.data(),
                                   &len),
              OV_OK);
    other.resize(len);
    EXPECT_EQ(ToHex(TbsParts(other)[1]), ToHex(want));
  }
  EXPECT_TRUE(highSeen);
}

TEST_F(CertificateBuild, UsageTableAndSignatureAlgorithms) {
  DateTime now{};
  ASSERT_EQ(OvTimeGetUtcNow(&now), OV_OK);
  const Bytes name = NameDer("CN=usage");
  const KeyContainer p256 = ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  struct Case {
    i32 usage;
    const char* value;
  };
  // The BIT STRINGs start with the count of unused bits. 38 is 0011 1000, bits 2 to 4:
  // keyEncipherment, dataEncipherment, keyAgreement. c0 is bits 0 and 1: digitalSignature and
  // nonRepudiation. f8 is all five. Values outside 1 to 3 get the same as 3.
  for (const Case& c : {Case{1, "03020338"}, Case{2, "030206c0"}, Case{3, "030203f8"}, Case{7, "030203f8"},
                        Case{0, "030203f8"}, Case{-1, "030203f8"}}) {
    const std::vector<Bytes> parts = TbsParts(BuildAt(now, p256, name, c.usage));
    ASSERT_EQ(parts.size(), 8u);
    const std::string ext = ToHex(parts[7]);
    // 06 03 55 1d 0f is the keyUsage OID and 04 04 the OCTET STRING around the four-byte BIT
    // STRING. They are adjacent, so no critical flag stands between them.
    EXPECT_NE(ext.find("0603551d0f0404" + std::string(c.value)), std::string::npos) << c.usage << " " << ext;
  }
  struct Alg {
    KeyContainer key;
    const char* der;
  };
  // SHA-256 with RSA, ECDSA with SHA-256, and SM2 with SM3. All three carry a NULL parameter, the
  // final 05 00, the ECDSA one included.
  const Alg algs[] = {{ovtest::RsaKeyFile("rsa1024.der"), "300d06092a864886f70d01010b0500"},
                      {p256, "300c06082a8648ce3d0403020500"},
                      {ovtest::Sm2KeyFile(), "300c06082a811ccf550183750500"}};
  for (const Alg& a : algs) {
    const Bytes cert = BuildAt(now, a.key, name);
    EXPECT_EQ(ToHex(TbsParts(cert)[2]), a.der);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(cert.data(), Size(cert), &t.node), OV_OK);
    // The algorithm stands twice in a certificate, inside the TBS and right after it, and X.509
    // wants both to be equal.
    EXPECT_EQ(ToHex(Encode(t.node->firstChild->next)), a.der);
  }
  KeyContainer bad = p256;
  // Type 3 is the generic ECDSA type the parser reports when it has no key. It names no curve, so
  // it cannot sign.
  bad.u4Type = 3;
  u32 len = 100;
  u8 out[100];
  EXPECT_EQ(OvP7BuildCertificate(&bad, name.data(), Size(name), &p256, name.data(), Size(name), 3, out, &len),
            OV_E_INVALID_PARAM);
  bad.u4Type = 0;
  EXPECT_EQ(OvP7BuildCertificate(&bad, name.data(), Size(name), &p256, name.data(), Size(name), 3, out, &len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7BuildCertificate(&p256, name.data(), Size(name), &p256, name.data(), Size(name), 3, nullptr, &len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7BuildCertificate(&p256, name.data(), 0, &p256, name.data(), Size(name), 3, out, &len),
            OV_E_INVALID_PARAM);
  KeyContainer unknownSubject = p256;
  unknownSubject.u4Type = 0x1FF;
  // Only a failure is required for an unknown subject key type, not a particular code.
  EXPECT_NE(OvP7BuildCertificate(&p256, name.data(), Size(name), &unknownSubject, name.data(), Size(name), 3, out,
                                 &len),
            OV_OK);
  // None of the refused calls may touch the caller's length.
  EXPECT_EQ(len, 100u);
}

TEST_F(CertificateBuild, CaRecordRefusesWhatIssuingWouldRefuse) {
  const KeyContainer p256 = ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  const KeyContainer sm2 = ovtest::Sm2KeyFile();
  u8 out[4096];
  u32 len = sizeof(out);
  // An all-zero record counts as no CA key.
  g_ovCaRecord = CaRecord{};
  EXPECT_EQ(OvP7IssueCertificateByCa(&p256, "CN=s", 4, 3, out, &len), OV_E_NO_ISSUER_KEY);

  ASSERT_EQ(OvP7SetCaKey(&sm2, "C=CN,CN=ca", 255), OV_OK);
  // The calls refused below must leave the record exactly like this copy.
  const CaRecord good = g_ovCaRecord;
  EXPECT_EQ(good.dnLen, 10u);
  const std::string t255(255, 'a');
  const std::string t256(256, 'a');
  EXPECT_EQ(OvP7SetCaKey(&p256, ("CN=" + t256).c_str(), 1000), OV_E_INVALID_PARAM);
  // "CN=" and 253 letters make 256 characters, one more than the record takes, although the
  // caller's limit of 1000 would allow them.
  EXPECT_EQ(OvP7SetCaKey(&p256, ("CN=" + t255).substr(0, 256).c_str(), 1000), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7SetCaKey(&p256, "C=CN,CN=longer", 5), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7SetCaKey(nullptr, "CN=x", 5), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7SetCaKey(&p256, nullptr, 5), OV_E_INVALID_PARAM);
  EXPECT_EQ(memcmp(&g_ovCaRecord, &good, sizeof(good)), 0);
  // 255 characters fit, and so does a text exactly maxLen long.
  EXPECT_EQ(OvP7SetCaKey(&p256, ("CN=" + t255).substr(0, 255).c_str(), 255), OV_OK);
  EXPECT_EQ(g_ovCaRecord.dnLen, 255u);
  // The text has exactly 10 characters, the limit passed. This also brings back the SM2 key, which
  // the parse below verifies with.
  ASSERT_EQ(OvP7SetCaKey(&sm2, "C=CN,CN=ca", 10), OV_OK);
  len = sizeof(out);
  ASSERT_EQ(OvP7IssueCertificateByCa(&p256, "C=CN,CN=subject", 0, 2, out, &len), OV_OK);
  CertificateInfo info{};
  ASSERT_EQ(OvP7ParseCertificate(out, len, &sm2, 1, &info), OV_OK);
  EXPECT_EQ(OvP7IssueCertificateByCa(&p256, nullptr, 0, 2, out, &len), OV_E_INVALID_PARAM);
  // A record whose text was changed behind the setter's back is not set.
  g_ovCaRecord.dnLen = 3;
  // The stored length now says 3 while the text set above has 10 characters, and the mismatch
  // makes the record count as unset. len held the last certificate's size and is refilled, so that
  // a short buffer cannot be the cause of the failure.
  len = sizeof(out);
  EXPECT_EQ(OvP7IssueCertificateByCa(&p256, "CN=s", 0, 2, out, &len), OV_E_NO_ISSUER_KEY);
}

TEST_F(CertificateBuild, IssuingByACertificatePassesItsParseFailure) {
  const KeyContainer p256 = ovtest::EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  const Bytes name = NameDer("CN=s");
  // A SEQUENCE holding one INTEGER: well-formed DER, but no certificate.
  const Bytes junk = Hex("3003020101");
  u8 out[4096];
  u32 len = sizeof(out);
  EXPECT_EQ(OvP7IssueCertificate(&p256, junk.data(), Size(junk), &p256, name.data(), Size(name), 3, out, &len),
            OV_E_FAILED);
  // An issuer key without its certificate is refused; the self-signed form needs both to be
  // missing.
  EXPECT_EQ(OvP7IssueCertificate(&p256, nullptr, 0, &p256, name.data(), Size(name), 3, out, &len),
            OV_E_INVALID_PARAM);
  // The issuer is the certificate's subject, not its issuer.
  const Bytes ca = ReadAsn1File("p256.cer");
  len = sizeof(out);
  ASSERT_EQ(OvP7IssueCertificate(&p256, ca.data(), Size(ca), &p256, name.data(), Size(name), 3, out, &len), OV_OK);
  CertificateInfo info{};
  ASSERT_EQ(OvP7ParseCertificate(out, len, &p256, 0, &info), OV_OK);
  char text[128];
  u32 textLen = sizeof(text);
  ASSERT_EQ(OvP7NameDerToText(info.issuer, info.issuerLen, text, &textLen), OV_OK);
  EXPECT_STREQ(text, "C=CN,O=Example,CN=p256 test");
}

}  // namespace
