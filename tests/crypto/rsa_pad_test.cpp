#include <climits>
#include <map>
#include <sstream>

#include "crypto/rsa_keys.h"
#include "runtime/tempdir.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::HexOf;

const KeyContainer& Generated(u32 bits) {
  static std::map<u32, KeyContainer> keys;
  auto it = keys.find(bits);
  if (it == keys.end()) it = keys.emplace(bits, ovtest::GeneratedRsaKey(bits)).first;
  return it->second;
}

Bytes Sign(const KeyContainer& kc, const Bytes& block) {
  Bytes sig(kc.u4Length);
  EXPECT_EQ(TinyRsaPrivateEncryptRecord(kc.u4Length, &kc.rsa, block.data(), sig.data()), OV_OK);
  return sig;
}

Bytes Prefix(u32 id) {
  Bytes p(OvHashGetDigestInfo(id, nullptr));
  OvHashGetDigestInfo(id, p.data());
  return p;
}

Bytes Digest(u32 id, const Bytes& msg) {
  Bytes d(OV_HASH_MAX_DIGEST);
  d.resize(HashDigest(id, msg.data(), static_cast<u32>(msg.size()), d.data()));
  return d;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A type-1 block around the content: 00 01, FF up to the 00, content.
Bytes Type1(u32 modLen, const Bytes& content, u8 type = 1) {
  Bytes b(modLen, 0xFF);
  b[0] = 0;
  b[1] = type;
  b[modLen - content.size() - 1] = 0;
  std::copy(content.begin(), content.end(), b.end() - content.size());
  return b;
}

TEST(RsaPkcs1, EncodesTheTypeOneBlock) {
  const Bytes msg = {'a', 'b', 'c'};
  Bytes block(256), digest(32);
  ASSERT_EQ(OvRsaEncodePkcs1(256, OV_HASH_SHA256, msg.data(), 3, block.data(), digest.data()), OV_OK);
  EXPECT_EQ(HexOf(digest), HexOf(Digest(OV_HASH_SHA256, msg)));
  const Bytes want = Cat({{0, 1}, Bytes(202, 0xFF), {0}, Prefix(OV_HASH_SHA256), digest});
  EXPECT_EQ(HexOf(block), HexOf(want));

  for (u32 id : std::initializer_list<u32>{OV_HASH_MD5_SHA1, OV_HASH_RIPEMD160, OV_HASH_KECCAK_256, OV_HASH_VALUE,
                 OV_HASH_SM3_ALT1, OV_HASH_SHA256_SM3, 0u})
    EXPECT_EQ(OvRsaEncodePkcs1(256, id, msg.data(), 3, block.data(), nullptr), OV_E_INVALID_PARAM)
        << std::hex << id;
  EXPECT_EQ(OvRsaEncodePkcs1(256, OV_HASH_SHA256, msg.data(), 0, block.data(), nullptr),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaEncodePkcs1(192, OV_HASH_SHA256, msg.data(), 3, block.data(), nullptr),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaEncodePkcs1(256, OV_HASH_SHA256, msg.data(), 3, nullptr, nullptr), OV_E_INVALID_PARAM);
}

// Our block signed with the record equals OpenSSL's PKCS#1 v1.5 signature.
TEST(RsaPkcs1, SignaturesEqualOpenSslCommandLine) {
  ovtest::TempDir dir;
  ovtest::Random rnd;
  const Bytes msg = rnd.Next(1000);
  ovtest::WriteFile(dir / "msg", std::string(msg.begin(), msg.end()));
  const u32 bits[] = {1024, 2048, 4096};
  std::string script = std::string(R"(
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
def pem(path, line):
    n, e, d, p, q, dmp1, dmq1, iqmp = (int(x, 16) for x in line.split())
    k = rsa.RSAPrivateNumbers(p, q, d, dmp1, dmq1, iqmp, rsa.RSAPublicNumbers(e, n)).private_key()
    open(path, 'wb').write(k.private_bytes(serialization.Encoding.PEM,
        serialization.PrivateFormat.TraditionalOpenSSL, serialization.NoEncryption()))
)");
  for (u32 b : bits)
    script += "pem('" + dir / ("key" + std::to_string(b)) + "', '" +
              ovtest::RsaNumbersHex(Generated(b)) + "')\n";
  int status = -1;
  ovtest::RunPython(script, &status);
  ASSERT_EQ(status, 0);

  const std::pair<u32, const char*> mds[] = {
      {OV_HASH_MD5, "md5"},           {OV_HASH_SHA1, "sha1"},         {OV_HASH_SHA256, "sha256"},
      {OV_HASH_SHA384, "sha384"},     {OV_HASH_SHA512, "sha512"},     {OV_HASH_SHA3_224, "sha3-224"},
      {OV_HASH_SHA3_256, "sha3-256"}, {OV_HASH_SHA3_384, "sha3-384"}, {OV_HASH_SHA3_512, "sha3-512"},
      {OV_HASH_SM3, nullptr},
  };
  for (u32 b : bits) {
    const KeyContainer& kc = Generated(b);
    const std::string key = dir / ("key" + std::to_string(b));
    for (const auto& [id, name] : mds) {
      Bytes block(kc.u4Length), digest(OV_HASH_MAX_DIGEST);
      ASSERT_EQ(OvRsaEncodePkcs1(kc.u4Length, id, msg.data(), 1000, block.data(), digest.data()), OV_OK);
      std::string command;
      if (name != nullptr) {
        command = std::string("openssl dgst -") + name + " -sign " + key + " -out " + dir / "sig" +
                  " " + dir / "msg";
      } else {
        // The 3.0 command line refuses SM3 with RSA; pkeyutl pads raw input with type 1.
        const Bytes di = Cat({Prefix(id), Digest(id, msg)});
        ovtest::WriteFile(dir / "di", std::string(di.begin(), di.end()));
        command = "openssl pkeyutl -sign -inkey " + key + " -in " + dir / "di" + " -out " + dir / "sig";
      }
      std::remove((dir / "sig").c_str());
      ovtest::RunCommand(command, &status);
      ASSERT_EQ(status, 0) << command;
      const std::string theirs = ovtest::ReadFile(dir / "sig");
      EXPECT_EQ(HexOf(Sign(kc, block)), HexOf(theirs)) << b << " " << (name ? name : "sm3");
    }
  }
}

// The forgery of a small public exponent: a number whose cube is
// 00 01 FF x 8 00, 194 free bytes, DigestInfo and the SHA-256 digest.
struct Forgery {
  Bytes n, msg, sig;
};

Forgery MakeForgery() {
  int status = -1;
  std::istringstream out(ovtest::RunPython(R"(
import hashlib
from cryptography.hazmat.primitives.asymmetric import rsa
n = rsa.generate_private_key(3, 2048).public_key().public_numbers().n
i = 0
while True:
    msg = b'pay the bearer %d' % i
    dig = hashlib.sha256(msg).digest()
    if dig[-1] & 1: break
    i += 1
t = int.from_bytes(bytes.fromhex('3031300d060960864801650304020105000420') + dig, 'big')
bits = 408
s = 1
for k in range(1, bits):
    if ((s ** 3 - t) >> k) & 1: s += 1 << k
hi = int.from_bytes(b'\x00\x01' + b'\xff' * 8 + b'\x00\x01' + bytes(244), 'big')
r = 1 << 700
while True:
    r2 = (2 * r + hi // (r * r)) // 3
    if r2 >= r: break
    r = r2
while r ** 3 > hi: r -= 1
s = (r >> bits << bits) | s
assert s ** 3 < n and pow(s, 3, 1 << bits) == t
print(n.to_bytes(256, 'big').hex(), msg.hex(), s.to_bytes(256, 'big').hex())
)", &status));
  EXPECT_EQ(status, 0);
  std::string n, msg, sig;
  out >> n >> msg >> sig;
  return {Hex(n), Hex(msg), Hex(sig)};
}

TEST(RsaVerifyRaw, AcceptsOnlyTheWholeDigestInfo) {
  const KeyContainer& kc = Generated(2048);
  const RsaKeyRecord& r = kc.rsa;
  const Bytes msg = {'m', 's', 'g'};
  const Bytes di = Prefix(OV_HASH_SHA256), dig = Digest(OV_HASH_SHA256, msg);
  Bytes wrongOid = di;
  wrongOid[14] = 0x05;  // an OID arc no prefix of ours has
  const Bytes valid = Sign(kc, Type1(256, Cat({di, dig})));
  struct Case {
    const char* what;
    Bytes sig;
    Bytes expected;
    u32 rc;
  };
  const Case cases[] = {
      {"valid, DigestInfo and digest", valid, Cat({di, dig}), OV_OK},
      {"valid, digest alone", valid, dig, OV_OK},
      {"prefix alone", valid, di, OV_E_BAD_SIGNATURE},
      {"expected longer than the content", valid, Cat({{0}, di, dig}), OV_E_BAD_SIGNATURE},
      {"other digest", valid, Digest(OV_HASH_SHA256, {'x'}), OV_E_BAD_SIGNATURE},
      {"garbage before DigestInfo", Sign(kc, Type1(256, Cat({{1, 2, 3}, di, dig}))), dig,
       OV_E_BAD_SIGNATURE},
      {"garbage before DigestInfo, whole", Sign(kc, Type1(256, Cat({{1, 2, 3}, di, dig}))),
       Cat({di, dig}), OV_E_BAD_SIGNATURE},
      {"byte after the digest", Sign(kc, Type1(256, Cat({di, dig, {0}}))), Cat({di, dig}),
       OV_E_BAD_SIGNATURE},
      {"wrong OID", Sign(kc, Type1(256, Cat({wrongOid, dig}))), dig, OV_E_BAD_SIGNATURE},
      {"wrong OID, whole", Sign(kc, Type1(256, Cat({wrongOid, dig}))), Cat({di, dig}),
       OV_E_BAD_SIGNATURE},
      {"digest alone in the block", Sign(kc, Type1(256, dig)), dig, OV_OK},
      {"block type 2", Sign(kc, Type1(256, Cat({di, dig}), 2)), dig, OV_E_FAILED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 4, c.expected.data(),
                             static_cast<u32>(c.expected.size()), c.sig.data(), 256),
              c.rc)
        << c.what;
  }

  const Bytes& e = {0, 0, 0, 3};
  const Forgery f = MakeForgery();
  ASSERT_EQ(f.n.size(), 256u);
  const Bytes fdig = Digest(OV_HASH_SHA256, f.msg);
  // The forged block ends with DigestInfo and digest after a valid type-1 head.
  Bytes opened(256);
  ASSERT_EQ(OvRsaPublic(256, f.n.data(), e.data(), 4, f.sig.data(), opened.data()), OV_OK);
  EXPECT_EQ(HexOf(opened.data(), 11), "0001ffffffffffffffff00");
  EXPECT_EQ(HexOf(opened.data() + 205, 51), HexOf(Cat({di, fdig})));
  EXPECT_EQ(OvRsaVerifyRaw(256, f.n.data(), e.data(), 4, fdig.data(), 32, f.sig.data(), 256),
            OV_E_BAD_SIGNATURE);
  const Bytes whole = Cat({di, fdig});
  EXPECT_EQ(OvRsaVerifyRaw(256, f.n.data(), e.data(), 4, whole.data(), 51, f.sig.data(), 256),
            OV_E_BAD_SIGNATURE);

  // Refused arguments and a signature not below n.
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 4, dig.data(), 32, valid.data(), 255), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaVerifyRaw(128, r.abN, r.abE, 4, dig.data(), 32, valid.data(), 256), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 4, valid.data(), 257, valid.data(), 256),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 0, dig.data(), 32, valid.data(), 256), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 4, dig.data(), 0, valid.data(), 256), OV_E_INVALID_PARAM);
  const Bytes zeroE(4, 0);
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, zeroE.data(), 4, dig.data(), 32, valid.data(), 256),
            OV_E_INVALID_PARAM);
  const Bytes ff(256, 0xFF);
  EXPECT_EQ(OvRsaVerifyRaw(256, r.abN, r.abE, 4, dig.data(), 32, ff.data(), 256), OV_E_FAILED);
}

TEST(RsaMgf1, MatchesKnownMasks) {
  struct Case {
    u32 id;
    const char* seed;
    u32 len;
    const char* mask;
  };
  const Case cases[] = {
      {OV_HASH_SHA1, "foo", 3, "1ac907"},
      {OV_HASH_SHA1, "foo", 5, "1ac9075cd4"},
      {OV_HASH_SHA1, "bar", 5, "bc0c655e01"},
      {OV_HASH_SHA1, "bar", 50,
       "bc0c655e016bc2931d85a2e675181adcef7f581f76df2739da74faac41627be2f7f415c89e983fd0ce80ced9878641cb4876"},
      {OV_HASH_SHA256, "bar", 50,
       "382576a7841021cc28fc4c0948753fb8312090cea942ea4c4e735d10dc724b155f9f6069f289d61daca0cb814502ef04eae1"},
  };
  for (const Case& c : cases) {
    Bytes mask(c.len);
    ASSERT_EQ(OvMgf1(c.id, reinterpret_cast<const u8*>(c.seed), 3, mask.data(), c.len), OV_OK);
    EXPECT_EQ(HexOf(mask), c.mask) << c.seed << " " << c.len;
  }
  Bytes mask(20);
  ASSERT_EQ(OvMgf1(OV_HASH_SHA1, reinterpret_cast<const u8*>("seed"), 4, mask.data(), 20), OV_OK);
  const Bytes seed0 = {'s', 'e', 'e', 'd', 0, 0, 0, 0};
  EXPECT_EQ(HexOf(mask), HexOf(Digest(OV_HASH_SHA1, seed0)));

  u8 untouched = 0x5A;
  EXPECT_EQ(OvMgf1(OV_HASH_SHA1, seed0.data(), 8, &untouched, 0), OV_OK);
  EXPECT_EQ(untouched, 0x5A);
  // A caller-supplied value has no length to mask with.
  EXPECT_EQ(OvMgf1(OV_HASH_VALUE, seed0.data(), 8, mask.data(), 20), OV_E_INVALID_PARAM);
  EXPECT_NE(OvMgf1(0x12345678, seed0.data(), 8, mask.data(), 20), OV_OK);
}

// ---------------------------------------------------------------------------
// PSS against cryptography, both ways.

const u32 kPssBits[] = {1017, 1020, 1024, 2041, 2048, 4096};
const std::pair<u32, const char*> kPssHashes[] = {
    {OV_HASH_SHA1, "SHA1"}, {OV_HASH_SHA256, "SHA256"}, {OV_HASH_SHA384, "SHA384"}, {OV_HASH_SHA512, "SHA512"}};
const i32 kSalts[] = {OV_PSS_SALT_DIGEST, OV_PSS_SALT_MAX, 0, 10};

const char* kPyPss = R"(
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa
def pss(h, s):
    s = int(s)
    salt = {-1: padding.PSS.DIGEST_LENGTH, -2: padding.PSS.MAX_LENGTH}.get(s, s)
    return padding.PSS(mgf=padding.MGF1(getattr(hashes, h)()), salt_length=salt)
)";

u32 HashLen(u32 id) { return id == OV_HASH_SHA1 ? 20 : id == OV_HASH_SHA256 ? 32 : id == OV_HASH_SHA384 ? 48 : 64; }

// The salt length resolved, or -1 when it does not fit.
i64 Resolved(u32 bits, u32 id, i32 salt) {
  const i64 emLen = (bits - 1 + 7) / 8, h = HashLen(id);
  const i64 s = salt == OV_PSS_SALT_DIGEST ? h : salt == OV_PSS_SALT_MAX ? emLen - h - 2 : salt;
  return s >= 0 && emLen >= h + s + 2 ? s : -1;
}

struct PssCase {
  size_t key;
  u32 id;
  const char* name;
  i32 salt;
  Bytes msg;
  Bytes theirs;  // cryptography's signature, empty when the salt does not fit
};

struct PssData {
  std::vector<KeyContainer> keys;
  std::vector<PssCase> cases;
};

// Keys and signatures of cryptography, made once.
const PssData& Pss() {
  static const PssData data = [] {
    PssData d;
    ovtest::Random rnd;
    std::string lines;
    for (size_t k = 0; k < std::size(kPssBits); ++k)
      for (const auto& [id, name] : kPssHashes)
        for (i32 s : kSalts) {
          d.cases.push_back({k, id, name, s, rnd.Next(1 + rnd.Below(300)), {}});
          lines += std::to_string(k) + " " + name + " " + std::to_string(s) + " " +
                   HexOf(d.cases.back().msg) + "\n";
        }
    std::string bits;
    for (u32 b : kPssBits) bits += std::to_string(b) + ",";
    int status = -1;
    std::istringstream out(ovtest::RunPython(std::string(kPyPss) + ovtest::kPyKeyNumbers +
                                                 "keys = [rsa.generate_private_key(65537, b) for b in [" +
                                                 bits + "]]\n"
                                                 "for k in keys: print(numbers(k))\n"
                                                 "for line in '''" + lines + R"('''.split('\n')[:-1]:
    k, h, s, m = line.split()
    try: print(keys[int(k)].sign(bytes.fromhex(m), pss(h, s), getattr(hashes, h)()).hex())
    except ValueError: print('-')
)",
                                             &status));
    EXPECT_EQ(status, 0);
    std::string line;
    for (u32 b : kPssBits) {
      std::getline(out, line);
      d.keys.push_back(ovtest::RsaContainerFromHex((b + 7) / 8, line));
    }
    for (PssCase& c : d.cases) {
      std::getline(out, line);
      if (line != "-") c.theirs = Hex(line);
    }
    return d;
  }();
  return data;
}

TEST(RsaPss, TheirSignaturesVerifyHere) {
  const PssData& d = Pss();
  for (const PssCase& c : d.cases) {
    const KeyContainer& kc = d.keys[c.key];
    const u32 bits = kPssBits[c.key], m = kc.u4Length;
    const u32 len = static_cast<u32>(c.msg.size());
    SCOPED_TRACE(std::to_string(bits) + " " + c.name + " salt " + std::to_string(c.salt));
    if (Resolved(bits, c.id, c.salt) < 0) {
      EXPECT_TRUE(c.theirs.empty());
      Bytes em(m, 0xBC);
      em[0] = 0;
      EXPECT_EQ(OvRsaPssVerify(kc.rsa.abN, m, c.id, OV_MGF1, c.salt, c.msg.data(), len, em.data()),
                OV_E_INVALID_PARAM);
      continue;
    }
    ASSERT_EQ(c.theirs.size(), m);
    Bytes em(m);
    ASSERT_EQ(OvRsaPublic(m, kc.rsa.abN, kc.rsa.abE, 4, c.theirs.data(), em.data()), OV_OK);
    EXPECT_EQ(OvRsaPssVerify(kc.rsa.abN, m, c.id, OV_MGF1, c.salt, c.msg.data(), len, em.data()), OV_OK);
    // Another salt length, and a changed message.
    const i32 other = c.salt == 0 ? 10 : c.salt == OV_PSS_SALT_MAX ? OV_PSS_SALT_DIGEST : 0;
    EXPECT_EQ(OvRsaPssVerify(kc.rsa.abN, m, c.id, OV_MGF1, other, c.msg.data(), len, em.data()),
              Resolved(bits, c.id, other) < 0 ? OV_E_INVALID_PARAM : OV_E_BAD_SIGNATURE);
    Bytes changed = c.msg;
    changed[0] ^= 0x80;
    EXPECT_EQ(OvRsaPssVerify(kc.rsa.abN, m, c.id, OV_MGF1, c.salt, changed.data(), len, em.data()),
              OV_E_BAD_SIGNATURE);
  }
}

TEST(RsaPss, OurEncodingsVerifyThere) {
  const PssData& d = Pss();
  std::string cases;
  std::vector<std::string> ours;
  for (const PssCase& c : d.cases) {
    const KeyContainer& kc = d.keys[c.key];
    const u32 bits = kPssBits[c.key], m = kc.u4Length;
    const u32 len = static_cast<u32>(c.msg.size());
    SCOPED_TRACE(std::to_string(bits) + " " + c.name + " salt " + std::to_string(c.salt));
    Bytes em(m, 0xEE);
    const u32 rc = OvRsaPssEncode(kc.rsa.abN, m, c.id, OV_MGF1, c.salt, c.msg.data(), len, em.data());
    if (Resolved(bits, c.id, c.salt) < 0) {
      EXPECT_EQ(rc, OV_E_INVALID_PARAM);
      continue;
    }
    ASSERT_EQ(rc, OV_OK);
    if (bits % 8 == 1) {
      EXPECT_EQ(em[0], 0);
    }
    EXPECT_EQ(em[m - 1], 0xBC);
    EXPECT_EQ(OvRsaPssVerify(kc.rsa.abN, m, c.id, OV_MGF1, c.salt, c.msg.data(), len, em.data()), OV_OK);
    cases += std::to_string(c.key) + " " + c.name + " " + std::to_string(c.salt) + " " +
             HexOf(c.msg) + " " + HexOf(Sign(kc, em)) + "\n";
    ours.push_back("ok");
  }
  std::string script = std::string(kPyPss) + R"(
from cryptography.exceptions import InvalidSignature
keys = {}
)";
  for (size_t k = 0; k < d.keys.size(); ++k) {
    script += "keys[" + std::to_string(k) + "] = rsa.RSAPublicNumbers(0x" +
              HexOf(d.keys[k].rsa.abE, 4) + ", 0x" + HexOf(d.keys[k].rsa.abN, d.keys[k].u4Length) +
              ").public_key()\n";
  }
  script += R"(
for line in CASES.split('\n')[1:-1]:
    k, h, s, m, sig = line.split()
    try:
        keys[int(k)].verify(bytes.fromhex(sig), bytes.fromhex(m), pss(h, s), getattr(hashes, h)())
        print('ok')
    except InvalidSignature:
        print('bad')
)";
  ovtest::ExpectOracleAgrees(cases, ours, script.c_str());
}

TEST(RsaPss, RefusesLengthsThatDoNotFitAndMalformedBlocks) {
  const PssData& d = Pss();
  const KeyContainer& kc = d.keys[1];  // 1020 bits: the top four bits of EM[0] are unused
  const u8* n = kc.rsa.abN;
  const Bytes msg = {'m'};
  Bytes em(128);
  ASSERT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()), OV_OK);
  ASSERT_EQ(OvRsaPssVerify(n, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()), OV_OK);

  // Salt lengths near 2^31 must not wrap the size check: EM is exactly sized.
  for (i32 salt : {INT_MAX, INT_MAX - 1, INT_MAX - 33, INT_MAX - 34, -3, INT_MIN, 95, 128}) {
    Bytes out(128);
    EXPECT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, OV_MGF1, salt, msg.data(), 1, out.data()),
              OV_E_INVALID_PARAM)
        << salt;
    EXPECT_EQ(OvRsaPssVerify(n, 128, OV_HASH_SHA256, OV_MGF1, salt, msg.data(), 1, em.data()),
              OV_E_INVALID_PARAM)
        << salt;
  }
  // The largest salt that fits: emLen 128 - 32 - 2.
  EXPECT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, OV_MGF1, 94, msg.data(), 1, em.data()), OV_OK);
  EXPECT_EQ(OvRsaPssVerify(n, 128, OV_HASH_SHA256, OV_MGF1, OV_PSS_SALT_MAX, msg.data(), 1, em.data()),
            OV_OK);

  EXPECT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, 2, 10, msg.data(), 1, em.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPssEncode(n, 192, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 0, em.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPssEncode(nullptr, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()),
            OV_E_INVALID_PARAM);
  const Bytes one(128, 0);
  EXPECT_EQ(OvRsaPssEncode(one.data(), 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPssEncode(n, 128, OV_HASH_VALUE, OV_MGF1, 10, msg.data(), 1, em.data()),
            OV_E_INVALID_PARAM);

  ASSERT_EQ(OvRsaPssEncode(n, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, em.data()), OV_OK);
  struct Tweak {
    const char* what;
    size_t at;
    u8 x;
  };
  const Tweak tweaks[] = {
      {"last byte", 127, 0x01},
      {"unused top bit", 0, 0x80},
      {"lowest unused bit", 0, 0x10},
      {"masked DB", 5, 0x01},
      {"H", 120, 0x01},
  };
  for (const Tweak& t : tweaks) {
    Bytes bad = em;
    bad[t.at] ^= t.x;
    EXPECT_EQ(OvRsaPssVerify(n, 128, OV_HASH_SHA256, OV_MGF1, 10, msg.data(), 1, bad.data()),
              OV_E_BAD_SIGNATURE)
        << t.what;
  }
}

}  // namespace
