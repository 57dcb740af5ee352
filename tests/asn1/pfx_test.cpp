// PFX import: the OpenSSL and Python cryptography export forms, keys of
// every type and curve (named and explicit), hand-assembled layouts, the
// pairing of key and certificate by localKeyId, the MAC and the encrypted
// parts under the absent and the empty password, iteration counts against
// the cap, and the refusals. Keys and certificates are checked against what
// Python's pkcs12 loader (PKCS12_parse), or the OpenSSL command line where
// it cannot read a file, gets from the same file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/der_build.h"
#include "asn1/pbe_cap.h"
#include "crypto/ecc_cases.h"  // curve cache for the whole program
#include "support/test_support.h"

namespace {

using namespace ovtest;

const std::string kDir = std::string(OV_SOURCE_DIR) + "/tests/asn1/data/pfx/";

Bytes Data(const std::string& name) {
  std::ifstream in(kDir + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Hex of a big-endian number without leading zeros, as Python prints it.
std::string Number(const u8* p, size_t n) {
  const std::string hex = HexOf(p, n);
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

bool IsZero(const KeyContainer& key) {
  const u8* p = reinterpret_cast<const u8*>(&key);
  for (size_t i = 0; i < sizeof key; ++i)
    if (p[i] != 0) return false;
  return true;
}

KeyContainer Junk() {
  KeyContainer key;
  memset(&key, 0xA5, sizeof key);
  return key;
}

struct Imported {
  u32 rc = 0;
  KeyContainer key = Junk();
  Bytes cert = Bytes(16384);
};

Imported Import(const Bytes& der, const char* password) {
  Imported r;
  u32 len = static_cast<u32>(r.cert.size());
  r.rc = OvP12ParsePfx(der.data(), static_cast<u32>(der.size()), password, &r.key, r.cert.data(), &len);
  r.cert.resize(r.rc == OV_OK ? len : 0);
  return r;
}

// The numbers of a container in the oracle's order: RSA n e d p q dmp1
// dmq1 iqmp, otherwise d x y.
std::vector<std::string> Numbers(const KeyContainer& key) {
  const u32 n = key.u4Length;
  if (key.u4Type == OV_KEY_RSA) {
    const RsaKeyRecord& r = key.rsa;
    return {Number(r.abN, n),        Number(r.abE, r.u4ELen),    Number(r.abD, n),
            Number(r.abP, n / 2),    Number(r.abQ, n / 2),       Number(r.abDmp1, n / 2),
            Number(r.abDmq1, n / 2), Number(r.abIqmp, n / 2)};
  }
  if (key.u4Type == OV_KEY_SM2)
    return {Number(key.sm2.abD, n), Number(key.sm2.abX, n), Number(key.sm2.abY, n)};
  return {Number(key.ecc.abD, n), Number(key.ecc.abX, n), Number(key.ecc.abY, n)};
}

// For each "file,password" line: file, the key's numbers and the
// certificate's DER, all in hex.
constexpr const char kOracle[] = R"PY(
import subprocess
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.serialization import pkcs12

def run(args, data=None):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout

def block(text, label):
    lines = text.splitlines()
    i = lines.index(label) + 1
    out = ""
    while i < len(lines) and lines[i].startswith(" "):
        out += lines[i].strip().replace(":", "")
        i += 1
    return bytes.fromhex(out)

def python(data, pw):
    for p in ([None, b""] if pw == "" else [pw.encode()]):
        try:
            key, cert, _ = pkcs12.load_key_and_certificates(data, p)
            break
        except Exception:
            key = None
    if key is None:
        raise ValueError("unreadable")
    if isinstance(key, rsa.RSAPrivateKey):
        v = key.private_numbers()
        nums = [v.public_numbers.n, v.public_numbers.e, v.d, v.p, v.q, v.dmp1, v.dmq1, v.iqmp]
    else:
        v = key.private_numbers()
        nums = [v.private_value, v.public_numbers.x, v.public_numbers.y]
    return ["%x" % x for x in nums], cert.public_bytes(serialization.Encoding.DER).hex()

def openssl(path, pw):
    pem = run(["openssl", "pkcs12", "-legacy", "-in", path, "-passin", "pass:" + pw, "-nodes", "-nocerts"])
    text = run(["openssl", "pkey", "-text", "-noout"], pem).decode()
    if "modulus:" in text:
        e = int(text.split("publicExponent: ")[1].split()[0])
        labels = ["modulus:", "privateExponent:", "prime1:", "prime2:", "exponent1:", "exponent2:", "coefficient:"]
        v = [int.from_bytes(block(text, l), "big") for l in labels]
        nums = [v[0], e] + v[1:]
    else:
        d, pub = block(text, "priv:"), block(text, "pub:")
        half = (len(pub) - 1) // 2
        nums = [int.from_bytes(x, "big") for x in (d, pub[1:1 + half], pub[1 + half:])]
    certs = run(["openssl", "pkcs12", "-legacy", "-in", path, "-passin", "pass:" + pw, "-nokeys", "-clcerts"])
    return ["%x" % x for x in nums], run(["openssl", "x509", "-outform", "DER"], certs).hex()

for line in CASES.split():
    name, pw = line.split(",")
    path = DIR + name
    try:
        nums, cert = python(open(path, "rb").read(), pw)
    except ValueError:
        nums, cert = openssl(path, pw)
    print(name, " ".join(nums), cert)
)PY";

struct FileCase {
  const char* file;
  const char* password;
  u32 type;
};

constexpr FileCase kFiles[] = {
    // OpenSSL's export forms.
    {"rsa_default.p12", "secret", OV_KEY_RSA},
    {"rsa_legacy.p12", "secret", OV_KEY_RSA},
    {"rsa_3des.p12", "secret", OV_KEY_RSA},
    {"rsa_plain.p12", "secret", OV_KEY_RSA},
    {"rsa_empty.p12", "", OV_KEY_RSA},
    {"rsa_nomac.p12", "secret", OV_KEY_RSA},
    {"rsa_plain_nomac.p12", "secret", OV_KEY_RSA},
    // No MAC and an empty password: decrypted under the absent password
    // (the second keeps its certificate in encryptedData).
    {"rsa_empty_nomac.p12", "", OV_KEY_RSA},
    {"rsa_empty_nomac_aes.p12", "", OV_KEY_RSA},
    // A SHA-1 MAC that passes only under the absent password, with an
    // RC2-40 encryptedData and a 3DES shrouded key under that form too.
    {"rsa_absent.p12", "", OV_KEY_RSA},
    {"rsa_chain.p12", "secret", OV_KEY_RSA},
    // Python cryptography's.
    {"py_best.p12", "secret", OV_KEY_RSA},
    {"py_3des.p12", "secret", OV_KEY_RSA},
    {"py_aes.p12", "secret", OV_KEY_RSA},
    {"py_none.p12", "", OV_KEY_RSA},
    // Curves by name and by explicit parameters.
    {"p256.p12", "secret", OV_CURVE_P256},
    {"p384.p12", "secret", OV_CURVE_P384},
    {"p521.p12", "secret", OV_CURVE_P521},
    {"k256.p12", "secret", OV_CURVE_SECP256K1},
    {"k224.p12", "secret", OV_CURVE_SECP224K1},
    {"sm2.p12", "secret", OV_KEY_SM2},
    {"p256_explicit.p12", "secret", OV_CURVE_P256},
    {"p384_explicit.p12", "secret", OV_CURVE_P384},
    {"p521_explicit.p12", "secret", OV_CURVE_P521},
    {"k256_explicit.p12", "secret", OV_CURVE_SECP256K1},
    {"k224_explicit.p12", "secret", OV_CURVE_SECP224K1},
    // Layouts no tool writes.
    {"layout_ca_first.p12", "secret", OV_KEY_RSA},
    {"layout_nested.p12", "secret", OV_KEY_RSA},
    {"layout_other_first.p12", "secret", OV_KEY_RSA},
};

TEST(OvP12ParsePfx, ImportsTheKeyAndItsCertificateAsPkcs12ParseReadsThem) {
  std::string cases;
  for (const FileCase& c : kFiles) cases += std::string(c.file) + "," + c.password + "\n";
  int status = -1;
  std::istringstream out(RunPython("DIR = '" + kDir + "'\nCASES = '''" + cases + "'''\n" + kOracle, &status));
  ASSERT_EQ(status, 0);
  std::map<std::string, std::vector<std::string>> want;
  for (std::string line; std::getline(out, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (std::string w; words >> w;) want[name].push_back(w);
  }
  ASSERT_EQ(want.size(), std::size(kFiles));
  const Bytes ownCert = Data("rsa.der");
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.file);
    const Imported r = Import(Data(c.file), c.password);
    ASSERT_EQ(r.rc, OV_OK);
    EXPECT_EQ(r.key.u4Type, c.type);
    EXPECT_EQ(r.key.u4Length, c.type == OV_KEY_RSA ? 256u : OvEccGetKeyBytes(c.type));
    std::vector<std::string> got = Numbers(r.key);
    got.push_back(HexOf(r.cert));
    EXPECT_EQ(got, want[c.file]);
    if (c.type == OV_KEY_RSA) {
      EXPECT_EQ(r.cert, ownCert);  // never the CA's or another key's
    }
    // Past the key's numbers the container is zero.
    const u8* body = r.key.abBody;
    size_t used = c.type == OV_KEY_RSA ? offsetof(RsaKeyRecord, abIqmp) + r.key.u4Length / 2
                  : c.type == OV_KEY_SM2 ? 3 * OV_SM2_FIELD_BYTES
                                         : 2 * OV_ECC_FIELD_BYTES + r.key.u4Length;
    EXPECT_EQ(Bytes(body + used, body + OV_KEY_BODY_SIZE), Bytes(OV_KEY_BODY_SIZE - used, 0));
  }
}

TEST(OvP12ParsePfx, ExplicitParametersOfAnUnnamedCurveAreRefused) {
  const Imported r = Import(Data("bp256_explicit.p12"), "secret");
  EXPECT_EQ(r.rc, OV_E_NOT_SUPPORTED);
  EXPECT_TRUE(IsZero(r.key));
}

TEST(OvP12ParsePfx, WrongPasswordsLeaveTheContainerZeroed) {
  struct Case {
    const char* file;
    const char* password;
    bool refusedByMac;
  } cases[] = {
      {"rsa_default.p12", "wrong", true},
      {"rsa_legacy.p12", "Secret", true},
      {"rsa_default.p12", "", true},
      {"rsa_empty.p12", "secret", true},
      {"py_none.p12", "secret", true},
      {"rsa_nomac.p12", "wrong", false},  // the key bag does not decrypt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.password);
    const Imported r = Import(Data(c.file), c.password);
    if (c.refusedByMac)
      EXPECT_EQ(r.rc, OV_E_FAILED);
    else
      EXPECT_NE(r.rc, OV_OK);
    EXPECT_TRUE(IsZero(r.key));
  }
  // Without MAC the empty password stands for the absent one, as in
  // PKCS12_parse, which refuses this file too: its PKCS#12-PBE key bag was
  // encrypted under the empty BMP password 00 00.
  EXPECT_NE(Import(Data("rsa_legacy_empty_nomac.p12"), "").rc, OV_OK);
  // Without MAC or encryption any password does.
  EXPECT_EQ(Import(Data("rsa_plain_nomac.p12"), "anything").rc, OV_OK);
  EXPECT_EQ(Import(Data("rsa_plain_nomac.p12"), "").rc, OV_OK);
}

// Iteration counts from the file: the MAC's and those of the encrypted
// parts are bounded by the cap (make_itercap.py assembles the crafted files;
// the others are OpenSSL's and Python's exports at 2048 iterations).
TEST(OvP12ParsePfx, IterationCountsOverTheCapAreRefusedBeforeAnyDerivation) {
  struct Case {
    const char* file;
    const char* password;
    u32 cap;
    u32 rc;
  } cases[] = {
      // Read as 4294967295 these ran for minutes; as 1 the MAC made under
      // 2048 does not match.
      {"mac_count_ff.p12", "secret", 0, OV_E_FAILED},
      {"mac_count_max.p12", "secret", 0, OV_E_LENGTH},
      {"mac_count_max.p12", "", 0, OV_E_LENGTH},
      // No MAC: the first encryptedData (2^24) refuses the import, whatever
      // the password, instead of being skipped.
      {"nomac_pbes2_2p24.p12", "secret", 0, OV_E_LENGTH},
      {"nomac_pbes2_2p24.p12", "wrong", 0, OV_E_LENGTH},
      {"nomac_pbes2_2p24.p12", "secret", (1u << 24) - 1, OV_E_LENGTH},
      // 2048 iterations: the MAC (SHA-256 or SHA-1), or without MAC the
      // shrouded key bag.
      {"rsa_default.p12", "secret", 0, OV_OK},
      {"rsa_default.p12", "secret", 2048, OV_OK},
      {"rsa_default.p12", "secret", 2047, OV_E_LENGTH},
      {"rsa_default.p12", "secret", 1000, OV_E_LENGTH},
      {"rsa_legacy.p12", "secret", 1000, OV_E_LENGTH},
      {"py_aes.p12", "secret", 1000, OV_E_LENGTH},
      {"rsa_nomac.p12", "secret", 0, OV_OK},
      {"rsa_nomac.p12", "secret", 1000, OV_E_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.password + " / " + std::to_string(c.cap));
    ScopedIterationCap cap(c.cap);
    const Imported r = Import(Data(c.file), c.password);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.rc == OV_OK, !IsZero(r.key));
  }
}

// A MAC count of 0 or below is one iteration: this file's MAC was made
// under one (key from OpenSSL's PKCS12KDF) and its count is written -1.
TEST(OvP12ParsePfx, MacCountsOfZeroAndBelowAreOneIteration) {
  const Imported want = Import(Data("rsa_default.p12"), "secret");
  ASSERT_EQ(want.rc, OV_OK);
  Bytes pfx = Data("mac_count_ff_valid.p12");
  ASSERT_EQ(Bytes(pfx.end() - 3, pfx.end()), Bytes({0x02, 0x01, 0xFF}));
  for (u8 count : {0xFF, 0x80, 0x00, 0x01}) {
    SCOPED_TRACE(static_cast<int>(count));
    pfx.back() = count;
    ScopedIterationCap cap(1);
    const Imported r = Import(pfx, "secret");
    // The encrypted parts keep their 2048 iterations.
    EXPECT_EQ(r.rc, OV_E_LENGTH);
    OvPbeSetIterationCap(2048);
    const Imported ok = Import(pfx, "secret");
    ASSERT_EQ(ok.rc, OV_OK);
    EXPECT_EQ(ok.cert, want.cert);
    EXPECT_EQ(Numbers(ok.key), Numbers(want.key));
  }
  pfx.back() = 0x02;
  EXPECT_EQ(Import(pfx, "secret").rc, OV_E_FAILED);
}

TEST(OvP12ParsePfx, CertificateIsSizeNegotiatedAndArgumentsAreChecked) {
  const Bytes pfx = Data("rsa_plain.p12");
  const Bytes cert = Data("rsa.der");
  KeyContainer key = Junk();
  u32 len = 0;
  ASSERT_EQ(OvP12ParsePfx(pfx.data(), static_cast<u32>(pfx.size()), "secret", &key, nullptr, &len), OV_OK);
  EXPECT_EQ(len, cert.size());
  EXPECT_EQ(key.u4Type, OV_KEY_RSA);
  Bytes out(cert.size() - 1);
  len = static_cast<u32>(out.size());
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), static_cast<u32>(pfx.size()), "secret", &key, out.data(), &len),
            OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, cert.size());
  EXPECT_TRUE(IsZero(key));

  const u32 n = static_cast<u32>(pfx.size());
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), n, nullptr, &key, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), n, "secret", nullptr, out.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), n, "secret", &key, out.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12ParsePfx(nullptr, n, "secret", &key, out.data(), &len), OV_E_FAILED);
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), 0, "secret", &key, out.data(), &len), OV_E_FAILED);
  EXPECT_EQ(OvP12ParsePfx(pfx.data(), n - 1, "secret", &key, out.data(), &len), OV_E_FAILED);
}

TEST(OvP12ParsePfxFile, ReadsTheFile) {
  KeyContainer key = Junk();
  Bytes cert(4096);
  u32 len = static_cast<u32>(cert.size());
  ASSERT_EQ(OvP12ParsePfxFile((kDir + "rsa_default.p12").c_str(), "secret", &key, cert.data(), &len), OV_OK);
  cert.resize(len);
  EXPECT_EQ(cert, Data("rsa.der"));
  EXPECT_EQ(key.u4Type, OV_KEY_RSA);

  len = 4096;
  EXPECT_NE(OvP12ParsePfxFile((kDir + "missing.p12").c_str(), "secret", &key, cert.data(), &len), OV_OK);
  EXPECT_TRUE(IsZero(key));
  const std::string empty = "/tmp/ovpfx_empty." + std::to_string(getpid());
  std::ofstream(empty).close();
  EXPECT_EQ(OvP12ParsePfxFile(empty.c_str(), "secret", &key, cert.data(), &len), OV_E_FAILED);
  unlink(empty.c_str());
  EXPECT_EQ(OvP12ParsePfxFile(nullptr, "secret", &key, cert.data(), &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12ParsePfxFile(empty.c_str(), nullptr, &key, cert.data(), &len), OV_E_INVALID_PARAM);
}

// ---- hand-built structures: no MAC, plain bags in data ContentInfos ----

const std::string kBag = "1.2.840.113549.1.12.10.1.";

Bytes Attributes(u8 id) {
  return Tlv(0x31, Seq({Oid("1.2.840.113549.1.9.21"), Tlv(0x31, Octets(Bytes(20, id)))}));
}
Bytes KeyBag(const Bytes& p8, int id) {
  if (id < 0) return Seq({Oid(kBag + "1"), Tlv(0xA0, p8)});
  return Seq({Oid(kBag + "1"), Tlv(0xA0, p8), Attributes(static_cast<u8>(id))});
}
Bytes CertBag(const Bytes& cert, int id) {
  const Bytes value = Tlv(0xA0, Seq({Oid("1.2.840.113549.1.9.22.1"), Tlv(0xA0, Octets(cert))}));
  if (id < 0) return Seq({Oid(kBag + "3"), value});
  return Seq({Oid(kBag + "3"), value, Attributes(static_cast<u8>(id))});
}
Bytes DataInfo(std::initializer_list<Bytes> bags) {
  return Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Octets(Seq(bags)))});
}
Bytes Pfx(const std::vector<Bytes>& infos) {
  Bytes all;
  for (const Bytes& i : infos) all.insert(all.end(), i.begin(), i.end());
  return Seq({Int(3), Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Octets(Tlv(0x30, all)))})});
}

TEST(OvP12ParsePfx, WalksContentInfosAndBagsAsLaidOut) {
  const Bytes rsa = Data("rsa.p8"), rsaCert = Data("rsa.der");
  const Bytes ec = Data("p256.p8"), ecCert = Data("p256.der");
  const Bytes filler = DataInfo({Seq({Oid(kBag + "5"), Tlv(0xA0, Seq({Oid("1.2.3"), Tlv(0xA0, Null())}))})});
  struct Case {
    const char* what;
    std::vector<Bytes> infos;
    u32 rc;
    u32 type;
  } cases[] = {
      {"key then certificate", {DataInfo({KeyBag(rsa, 1)}), DataInfo({CertBag(rsaCert, 1)})}, OV_OK, OV_KEY_RSA},
      {"a key bag without localKeyId is skipped",
       {DataInfo({KeyBag(rsa, -1)}), DataInfo({CertBag(rsaCert, 1)})}, OV_E_FAILED, 0},
      {"a certificate bag without localKeyId is skipped",
       {DataInfo({KeyBag(rsa, 1)}), DataInfo({CertBag(rsaCert, -1)})}, OV_E_FAILED, 0},
      {"only the first bag of a SafeContents",
       {DataInfo({KeyBag(rsa, 1), CertBag(rsaCert, 1)})}, OV_E_FAILED, 0},
      {"a key and certificate of different localKeyIds do not pair",
       {DataInfo({KeyBag(rsa, 1)}), DataInfo({CertBag(ecCert, 2)})}, OV_E_FAILED, 0},
      // A later key overwrites an earlier one, and nothing of the earlier
      // (longer) key remains.
      {"a later key replaces an earlier one",
       {DataInfo({KeyBag(rsa, 1)}), DataInfo({KeyBag(ec, 2)}), DataInfo({CertBag(ecCert, 2)})}, OV_OK,
       OV_CURVE_P256},
      {"the certificate in the eighth ContentInfo",
       {filler, filler, filler, filler, filler, filler, DataInfo({KeyBag(rsa, 1)}), DataInfo({CertBag(rsaCert, 1)})},
       OV_OK, OV_KEY_RSA},
      {"the certificate in the ninth ContentInfo",
       {filler, filler, filler, filler, filler, filler, filler, DataInfo({KeyBag(rsa, 1)}),
        DataInfo({CertBag(rsaCert, 1)})},
       OV_E_FAILED, 0},
      {"an unknown bag type", {DataInfo({Seq({Oid(kBag + "7"), Tlv(0xA0, Null())})})}, OV_E_NOT_SUPPORTED, 0},
      {"no ContentInfo", {}, OV_E_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported r = Import(Pfx(c.infos), "x");
    EXPECT_EQ(r.rc, c.rc);
    if (c.rc != OV_OK) {
      EXPECT_TRUE(IsZero(r.key));
      continue;
    }
    EXPECT_EQ(r.key.u4Type, c.type);
    EXPECT_EQ(r.cert, c.type == OV_KEY_RSA ? rsaCert : ecCert);
    if (c.type == OV_CURVE_P256) {
      const u8* rest = r.key.ecc.abD + 32;
      EXPECT_EQ(Bytes(rest, r.key.abBody + OV_KEY_BODY_SIZE),
                Bytes(r.key.abBody + OV_KEY_BODY_SIZE - rest, 0));
    }
  }
}

// Bags nested in a safeContentsBag are read as well, up to OV_P12_MAX_BAGS
// in one import, the safeContentsBag itself and the top-level bags counted.
TEST(OvP12ParsePfx, ReadsAtMostTheBoundOfBagsNestedOrNot) {
  const Bytes rsa = Data("rsa.p8"), rsaCert = Data("rsa.der");
  const Bytes secret = Seq({Seq({Oid(kBag + "5"), Tlv(0xA0, Seq({Oid("1.2.3"), Tlv(0xA0, Null())}))})});
  // DataInfo{key}, DataInfo{safeContentsBag [0] {fillers x n, SafeContents{cert}}}.
  auto pfx = [&](u32 fillers, bool certFirst) {
    Bytes nested;
    const Bytes cert = Seq({CertBag(rsaCert, 1)});
    if (certFirst) nested = cert;
    for (u32 i = 0; i < fillers; ++i) nested.insert(nested.end(), secret.begin(), secret.end());
    if (!certFirst) nested.insert(nested.end(), cert.begin(), cert.end());
    return Pfx({DataInfo({KeyBag(rsa, 1)}), DataInfo({Seq({Oid(kBag + "6"), Tlv(0xA0, nested)})})});
  };
  const u32 fillers = OV_P12_MAX_BAGS - 3;  // with the key, the safeContentsBag and the cert
  struct Case {
    const char* what;
    u32 fillers;
    bool certFirst;
    u32 rc;
  } cases[] = {
      {"the certificate is the last bag allowed", fillers, false, OV_OK},
      {"the certificate is one bag too far", fillers + 1, false, OV_E_LENGTH},
      // The walk ends at the pair, whatever follows.
      {"the certificate comes first", fillers + 100, true, OV_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported r = Import(pfx(c.fillers, c.certFirst), "x");
    EXPECT_EQ(r.rc, c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(r.key.u4Type, OV_KEY_RSA);
      EXPECT_EQ(r.cert, rsaCert);
    } else {
      EXPECT_TRUE(IsZero(r.key));
    }
  }
}

// Certificates waiting for their key pair with it by localKeyId whatever
// their number, and the walk keeps the first one whose id matches.
TEST(OvP12ParsePfx, ManyWaitingCertificatesPairWithALaterKey) {
  const Bytes rsa = Data("rsa.p8"), rsaCert = Data("rsa.der"), ecCert = Data("p256.der");
  Bytes nested;
  for (u32 i = 0; i < 300; ++i) {
    // ids other than the key's, then the key's certificate, then another
    // with the key's id.
    const Bytes bag = Seq({CertBag(ecCert, static_cast<int>(2 + i % 200))});
    nested.insert(nested.end(), bag.begin(), bag.end());
  }
  for (const Bytes& cert : {rsaCert, ecCert}) {
    const Bytes bag = Seq({CertBag(cert, 1)});
    nested.insert(nested.end(), bag.begin(), bag.end());
  }
  const Imported r =
      Import(Pfx({DataInfo({Seq({Oid(kBag + "6"), Tlv(0xA0, nested)})}), DataInfo({KeyBag(rsa, 1)})}), "x");
  ASSERT_EQ(r.rc, OV_OK);
  EXPECT_EQ(r.cert, rsaCert);
}

// ---- PrivateKeyInfo with explicit curve parameters ----

struct Node {
  BerNode* node = nullptr;
  explicit Node(const Bytes& der) {
    EXPECT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &node), OV_OK);
  }
  ~Node() { OvBerFree(node); }
};

Bytes ContentOf(const BerNode* n) { return Bytes(n->content, n->content + n->contentLen); }

// The parts of a PrivateKeyInfo with ECParameters, to rebuild it altered.
struct ExplicitKey {
  Bytes version, fieldOid, prime, a, b, base, order, cofactor, privateKey;
  explicit ExplicitKey(const Bytes& p8) {
    Node t(p8);
    const BerNode* params = t.node->firstChild->next->firstChild->next;
    const BerNode* field = params->firstChild->next;
    fieldOid = Encode(field->firstChild);
    prime = ContentOf(field->firstChild->next);
    a = ContentOf(field->next->firstChild);
    b = ContentOf(field->next->firstChild->next);
    base = ContentOf(field->next->next);
    order = ContentOf(field->next->next->next);
    cofactor = ContentOf(field->next->next->next->next);
    privateKey = Encode(t.node->firstChild->next->next);
  }
  static Bytes Encode(const BerNode* n) {
    u32 len = 0;
    OvBerEncode(n, nullptr, &len);
    Bytes out(len);
    OvBerEncode(n, out.data(), &len);
    return out;
  }
  Bytes Der() const {
    const Bytes params = Seq({Int(1), Seq({fieldOid, Tlv(0x02, prime)}), Seq({Octets(a), Octets(b)}),
                              Octets(base), Tlv(0x02, order), Tlv(0x02, cofactor)});
    return Seq({Int(0), Seq({Oid("1.2.840.10045.2.1"), params}), privateKey});
  }
};

u32 ToKey(const Bytes& p8, KeyContainer* key) {
  Node t(p8);
  return OvP12PrivateKeyInfoToKey(t.node, key);
}

Bytes Prefixed(u8 b, const Bytes& v) {
  Bytes out(v.size() + 1, b);
  std::copy(v.begin(), v.end(), out.begin() + 1);
  return out;
}

TEST(OvP12PrivateKeyInfoToKey, ExplicitParametersAreReadByValue) {
  const ExplicitKey p521(Data("p521_explicit.p8"));
  ASSERT_EQ(p521.prime.size(), 66u);  // 01 FF ...: no leading zero byte
  KeyContainer key{};
  ASSERT_EQ(ToKey(p521.Der(), &key), OV_OK);
  EXPECT_EQ(key.u4Type, OV_CURVE_P521);
  EXPECT_EQ(key.u4Length, 66u);

  struct Case {
    const char* what;
    void (*alter)(ExplicitKey&);
    u32 rc;
  } cases[] = {
      {"a leading zero on the prime", [](ExplicitKey& k) { k.prime = Prefixed(0, k.prime); }, OV_OK},
      {"leading zeros on order and cofactor",
       [](ExplicitKey& k) {
         k.order = Prefixed(0, Prefixed(0, k.order));
         k.cofactor = Prefixed(0, k.cofactor);
       },
       OV_OK},
      {"a one byte short", [](ExplicitKey& k) { k.a.pop_back(); }, OV_E_FAILED},
      {"b one byte long", [](ExplicitKey& k) { k.b.push_back(0); }, OV_E_FAILED},
      {"a compressed base point",
       [](ExplicitKey& k) {
         k.base.resize(67);
         k.base[0] = 0x02;
       },
       OV_E_FAILED},
      {"a base point not beginning 04", [](ExplicitKey& k) { k.base[0] = 0x05; }, OV_E_FAILED},
      {"an order of k + 2 bytes", [](ExplicitKey& k) { k.order = Prefixed(1, Prefixed(1, k.order)); }, OV_E_FAILED},
      {"a two-byte cofactor", [](ExplicitKey& k) { k.cofactor = {0x01, 0x00}; }, OV_E_FAILED},
      {"a zero prime", [](ExplicitKey& k) { k.prime = {0}; }, OV_E_FAILED},
      {"a characteristic-two field", [](ExplicitKey& k) { k.fieldOid = Oid("1.2.840.10045.1.2"); },
       OV_E_NOT_SUPPORTED},
      {"a prime longer than a record holds", [](ExplicitKey& k) { k.prime = Prefixed(1, Bytes(128, 0xFF)); },
       OV_E_NOT_SUPPORTED},
      {"parameters of no named curve", [](ExplicitKey& k) { k.b.back() ^= 1; }, OV_E_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExplicitKey k = p521;
    c.alter(k);
    KeyContainer out{};
    EXPECT_EQ(ToKey(k.Der(), &out), c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(Numbers(out), Numbers(key));
    }
  }

  // brainpoolP256r1 is no named curve of ours.
  EXPECT_EQ(ToKey(Data("bp256_explicit.p8"), &key), OV_E_NOT_SUPPORTED);
}

TEST(OvP12PrivateKeyInfoToKey, RefusesMalformedKeys) {
  const Bytes ecKey = Seq({Int(1), Octets(Bytes(32, 7))});
  struct Case {
    const char* what;
    Bytes der;
    u32 rc;
  } cases[] = {
      {"an EC key without parameters", Seq({Int(0), Seq({Oid("1.2.840.10045.2.1")}), Octets(ecKey)}), OV_E_FAILED},
      {"parameters neither OID nor SEQUENCE",
       Seq({Int(0), Seq({Oid("1.2.840.10045.2.1"), Null()}), Octets(ecKey)}), OV_E_FAILED},
      {"d shorter than the curve's",
       Seq({Int(0), Seq({Oid("1.2.840.10045.2.1"), Oid("1.2.840.10045.3.1.7")}),
            Octets(Seq({Int(1), Octets(Bytes(31, 7))}))}),
       OV_E_FAILED},
      {"no privateKey OCTET STRING", Seq({Int(0), Seq({Oid("1.2.840.10045.2.1"), Oid("1.2.840.10045.3.1.7")})}),
       OV_E_FAILED},
      {"no version", Seq({Seq({Oid("1.2.840.113549.1.1.1"), Null()}), Octets(ecKey)}), OV_E_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyContainer key{};
    EXPECT_EQ(ToKey(c.der, &key), c.rc);
  }
  // A P-256 key by OID gives d and its public point.
  KeyContainer key{};
  const Bytes good = Seq({Int(0), Seq({Oid("1.2.840.10045.2.1"), Oid("1.2.840.10045.3.1.7")}), Octets(ecKey)});
  ASSERT_EQ(ToKey(good, &key), OV_OK);
  EXPECT_EQ(key.u4Type, OV_CURVE_P256);
  EXPECT_EQ(Bytes(key.ecc.abD, key.ecc.abD + 32), Bytes(32, 7));
}

}  // namespace
