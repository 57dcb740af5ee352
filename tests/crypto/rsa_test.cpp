#include <openssl/rsa.h>

#include <map>
#include <memory>

#include "crypto/rsa_keys.h"

namespace {

using ovtest::Bytes;
using ovtest::HexOf;

const u32 kBits[] = {1024, 2048, 4096};

// One generated key per size for the whole program: generation is slow.
const KeyContainer& Generated(u32 bits) {
  static std::map<u32, KeyContainer> keys;
  auto it = keys.find(bits);
  if (it == keys.end()) it = keys.emplace(bits, ovtest::GeneratedRsaKey(bits)).first;
  return it->second;
}

// A key with e = 3, from cryptography (our generator always uses 65537).
const KeyContainer& KeyE3() {
  static const KeyContainer key = ovtest::PythonRsaKeys(3, {1024})[0];
  return key;
}

// A random value below n: its first byte is below n's.
Bytes InputBelow(const KeyContainer& kc, ovtest::Random& rnd) {
  Bytes m = rnd.Next(kc.u4Length);
  m[0] = static_cast<u8>(m[0] % kc.rsa.abN[0]);
  return m;
}

bool AllZero(const u8* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(RsaGenerate, KeysLoadInCryptographyAndFillTheirFields) {
  std::string cases;
  for (u32 bits : kBits) {
    const KeyContainer& kc = Generated(bits);
    const RsaKeyRecord& r = kc.rsa;
    const u32 m = bits / 8;
    EXPECT_EQ(r.u4ELen, 4u);
    EXPECT_EQ(HexOf(r.abE, 4), "00010001");
    EXPECT_GE(r.abN[0], 0x80) << bits;
    // Each field holds its number at its start and zeros after it.
    EXPECT_TRUE(AllZero(r.abE + 4, sizeof r.abE - 4));
    EXPECT_TRUE(AllZero(r.abN + m, sizeof r.abN - m)) << bits;
    EXPECT_TRUE(AllZero(r.abD + m, sizeof r.abD - m)) << bits;
    for (const u8* f : {r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp})
      EXPECT_TRUE(AllZero(f + m / 2, OV_RSA_MAX_HALF_BYTES - m / 2)) << bits;
    cases += std::to_string(bits) + " " + ovtest::RsaNumbersHex(kc) + "\n";
  }
  // The 128-byte key's n, seen as container bytes.
  const u8* bytes = reinterpret_cast<const u8*>(&Generated(1024));
  EXPECT_EQ(HexOf(bytes + 524, 128), HexOf(Generated(1024).rsa.abN, 128));
  EXPECT_NE(bytes[524], 0);
  EXPECT_TRUE(AllZero(bytes + 652, 1036 - 652));

  ovtest::ExpectOracleAgrees(cases, {"ok", "ok", "ok"}, R"(
import math
from cryptography.hazmat.primitives.asymmetric import rsa
for line in CASES.split('\n')[1:-1]:
    bits, *v = line.split()
    n, e, d, p, q, dmp1, dmq1, iqmp = (int(x, 16) for x in v)
    key = rsa.RSAPrivateNumbers(p, q, d, dmp1, dmq1, iqmp, rsa.RSAPublicNumbers(e, n)).private_key()
    lcm = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
    ok = key.key_size == int(bits) and n == p * q and e * d % lcm == 1
    print('ok' if ok else 'bad')
)");
}

// Every form of the private operation gives input^d mod n, and the public
// one input^e mod n, as Python's pow computes them.
TEST(RsaRaw, EveryFormMatchesPow) {
  ovtest::Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  auto check = [&](const KeyContainer& kc, bool e65537) {
    const RsaKeyRecord& r = kc.rsa;
    const u32 m = kc.u4Length;
    const u32 e = TinyRsaBytesToWord(r.abE, r.u4ELen);
    const Bytes in = InputBelow(kc, rnd);
    Bytes pub(m), back(m), rec(m), recDec(m), nd(m);
    ASSERT_EQ(OvRsaPublic(m, r.abN, r.abE, r.u4ELen, in.data(), pub.data()), OV_OK);
    ASSERT_EQ(TinyRsaPrivateEncryptRecord(m, &r, in.data(), rec.data()), OV_OK);
    ASSERT_EQ(TinyRsaPrivateDecryptRecord(m, &r, in.data(), recDec.data()), OV_OK);
    ASSERT_EQ(TinyRsaPrivateEncrypt(m, r.abD, r.abN, e, in.data(), nd.data()), OV_OK);
    EXPECT_EQ(recDec, rec);
    EXPECT_EQ(nd, rec);
    ASSERT_EQ(TinyRsaPublicDecrypt(m, r.abN, e, rec.data(), back.data()), OV_OK);
    EXPECT_EQ(back, in);
    if (e65537) {
      Bytes priv(m), crt(m), crtEnc(m);
      ASSERT_EQ(OvRsaPrivate(m, r.abN, r.abD, in.data(), priv.data()), OV_OK);
      ASSERT_EQ(OvRsaPrivateCrt(m, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp, in.data(), crt.data()),
                OV_OK);
      ASSERT_EQ(TinyRsaPrivateEncryptCrt(m, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp, in.data(),
                                         crtEnc.data()),
                OV_OK);
      EXPECT_EQ(priv, rec);
      EXPECT_EQ(crt, rec);
      EXPECT_EQ(crtEnc, rec);
      ASSERT_EQ(OvRsaPrivate(m, r.abN, r.abD, pub.data(), back.data()), OV_OK);
      EXPECT_EQ(back, in);
    }
    cases += ovtest::RsaNumbersHex(kc) + " " + HexOf(in) + "\n";
    ours.push_back(HexOf(pub) + " " + HexOf(rec));
  };
  for (u32 bits : kBits) check(Generated(bits), true);
  check(KeyE3(), false);
  ovtest::ExpectOracleAgrees(cases, ours, R"(
for line in CASES.split('\n')[1:-1]:
    n, e, d, p, q, dmp1, dmq1, iqmp, m = (int(x, 16) for x in line.split())
    L = (n.bit_length() + 7) // 8
    print(pow(m, e, n).to_bytes(L, 'big').hex(), pow(m, d, n).to_bytes(L, 'big').hex())
)");
}

TEST(RsaRaw, RefusedArgumentsAndInputs) {
  const KeyContainer& kc = Generated(1024);
  const RsaKeyRecord& r = kc.rsa;
  Bytes in(128, 0x11), out(128), ref(128);
  ASSERT_EQ(OvRsaPublic(128, r.abN, r.abE, 4, in.data(), ref.data()), OV_OK);

  // e with a leading zero byte, and e values that are not 32-bit numbers.
  const u8 e5[] = {0, 0, 1, 0, 1};
  EXPECT_EQ(OvRsaPublic(128, r.abN, e5, 5, in.data(), out.data()), OV_OK);
  EXPECT_EQ(out, ref);
  const u8 eBig[] = {1, 0, 0, 0, 1};
  const u8 eZero[] = {0, 0, 0, 0};
  EXPECT_EQ(OvRsaPublic(128, r.abN, eBig, 5, in.data(), out.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPublic(128, r.abN, eZero, 4, in.data(), out.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPublic(128, r.abN, r.abE, 0, in.data(), out.data()), OV_E_INVALID_PARAM);

  // Inputs not below n.
  EXPECT_EQ(OvRsaPublic(128, r.abN, r.abE, 4, r.abN, out.data()), OV_E_FAILED);
  const Bytes ff(128, 0xFF);
  EXPECT_EQ(OvRsaPublic(128, r.abN, r.abE, 4, ff.data(), out.data()), OV_E_FAILED);
  EXPECT_EQ(OvRsaPrivate(128, r.abN, r.abD, r.abN, out.data()), OV_E_FAILED);
  EXPECT_EQ(TinyRsaPrivateEncryptRecord(128, &r, ff.data(), out.data()), OV_E_FAILED);

  for (u32 m : {0u, 64u, 192u, 1024u}) {
    EXPECT_EQ(OvRsaPublic(m, r.abN, r.abE, 4, in.data(), out.data()), OV_E_INVALID_PARAM) << m;
    EXPECT_EQ(OvRsaPrivate(m, r.abN, r.abD, in.data(), out.data()), OV_E_INVALID_PARAM) << m;
    EXPECT_EQ(OvRsaPrivateCrt(m, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp, in.data(), out.data()),
              OV_E_INVALID_PARAM)
        << m;
  }
  EXPECT_EQ(OvRsaPublic(128, nullptr, r.abE, 4, in.data(), out.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPublic(128, r.abN, r.abE, 4, in.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPrivate(128, r.abN, nullptr, in.data(), out.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaPrivateCrt(128, r.abP, r.abQ, r.abDmp1, nullptr, r.abIqmp, in.data(), out.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRsaPrivateEncryptRecord(128, nullptr, in.data(), out.data()), OV_E_INVALID_PARAM);

  u8 n[512], e[4], d[512], h[5][256];
  for (u32 bits : {0u, 512u, 1023u, 3072u, 8192u})
    EXPECT_EQ(OvRsaGenerateKey(bits, n, e, d, h[0], h[1], h[2], h[3], h[4]), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaGenerateKey(1024, n, nullptr, d, h[0], h[1], h[2], h[3], h[4]), OV_E_INVALID_PARAM);

  EXPECT_EQ(TinyRsaBytesToWord(e5, 5), 65537u);
  EXPECT_EQ(TinyRsaBytesToWord(eBig, 5), 0u);
  EXPECT_EQ(TinyRsaBytesToWord(e5, 0), 0u);
  const u8 w4[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(TinyRsaBytesToWord(w4, 4), 0xFFFFFFFFu);
}

// Records that cannot make a key: no key object and 0xE0600007 from the
// operations, before any number is read.
TEST(RsaRecord, RefusesBadExponentAndModulusLength) {
  struct Case {
    const char* what;
    u32 modBytes;
    u32 eLen;
    u8 e[5];
  };
  const Case cases[] = {
      {"e length 5", 128, 5, {0, 0, 1, 0, 1}},
      {"e length 0", 128, 0, {0, 0, 0, 0, 0}},
      {"e bytes all zero", 128, 4, {0, 0, 0, 0, 0}},
      {"modBytes 0", 0, 4, {0, 1, 0, 1, 0}},
      {"modBytes 513", 513, 4, {0, 1, 0, 1, 0}},
      {"modBytes 1024", 1024, 4, {0, 1, 0, 1, 0}},
      {"modBytes 2^32-1", 0xFFFFFFFF, 4, {0, 1, 0, 1, 0}},
  };
  // An exactly sized record, so a read past it shows under the sanitizer.
  auto rec = std::make_unique<RsaKeyRecord>(Generated(1024).rsa);
  Bytes in(1024, 0x01), out(1024);
  for (const Case& c : cases) {
    RsaKeyRecord& r = *rec;
    r = Generated(1024).rsa;
    r.u4ELen = c.eLen;
    std::memset(r.abE, 0, sizeof r.abE);
    std::memcpy(r.abE, c.e, 5);
    EXPECT_EQ(TinyRsaKeyFromRecord(c.modBytes, &r), nullptr) << c.what;
    EXPECT_EQ(TinyRsaPrivateEncryptRecord(c.modBytes, &r, in.data(), out.data()), OV_E_INVALID_PARAM)
        << c.what;
    EXPECT_EQ(TinyRsaPrivateDecryptRecord(c.modBytes, &r, in.data(), out.data()), OV_E_INVALID_PARAM)
        << c.what;
  }
  // e of fewer than four bytes is still read; lengths up to 512 other than
  // the three sizes are left to the caller.
  *rec = Generated(1024).rsa;
  rec->u4ELen = 3;
  std::memcpy(rec->abE, "\x01\x00\x01", 3);
  RSA* key = TinyRsaKeyFromRecord(128, rec.get());
  ASSERT_NE(key, nullptr);
  const BIGNUM* e = nullptr;
  RSA_get0_key(key, nullptr, &e, nullptr);
  EXPECT_EQ(BN_get_word(e), 65537u);
  RSA_free(key);
  key = TinyRsaKeyFromRecord(200, rec.get());
  EXPECT_NE(key, nullptr);
  RSA_free(key);
}

TEST(RsaRecord, ExportWritesSmallExponentInFourBytes) {
  RsaKeyRecord rec;
  std::memset(&rec, 0, sizeof rec);
  ASSERT_EQ(TinyRsaGenerateKey(128, 3, &rec), OV_OK);
  EXPECT_EQ(rec.u4ELen, 4u);
  EXPECT_EQ(HexOf(rec.abE, 5), "0000000300");
  Bytes in(128, 0x42), sig(128), back(128);
  ASSERT_EQ(TinyRsaPrivateEncryptRecord(128, &rec, in.data(), sig.data()), OV_OK);
  ASSERT_EQ(TinyRsaPublicEncrypt(128, rec.abN, 3, sig.data(), back.data()), OV_OK);
  EXPECT_EQ(back, in);

  // A key object without its factors cannot be exported.
  RSA* pub = TinyRsaNewPublicKey(128, rec.abN, 3);
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(TinyRsaExportKey(pub, &rec), 0);
  RSA_free(pub);
  EXPECT_EQ(TinyRsaExportKey(nullptr, &rec), 0);
}

// The key from two primes has exactly d = e^-1 mod (p-1)(q-1), as has the
// CRT key object; the generated key's d (reduced modulo the lcm at 2048
// bits) gives the same results, checked in EveryFormMatchesPow.
TEST(RsaFromPrimes, DerivesTheKeyOrRefusesTheNumbers) {
  std::string cases;
  std::vector<std::string> ours;
  for (const KeyContainer* src : {&Generated(1024), &KeyE3()}) {
    const RsaKeyRecord& r = src->rsa;
    const u32 e = TinyRsaBytesToWord(r.abE, r.u4ELen);
    KeyContainer kc;
    ASSERT_EQ(OvRsaKeyFromPrimes(e, r.abP, r.abQ, 128, &kc), OV_OK);
    EXPECT_EQ(kc.u4Type, 1u);
    EXPECT_EQ(kc.u4Length, 128u);
    EXPECT_EQ(kc.rsa.u4ELen, 4u);
    EXPECT_EQ(HexOf(kc.rsa.abN, 512), HexOf(r.abN, 512));
    EXPECT_EQ(HexOf(kc.rsa.abE, 512), HexOf(r.abE, 512));
    cases += ovtest::RsaNumbersHex(kc) + "\n";
    ours.push_back("ok");
  }
  const RsaKeyRecord& g = Generated(2048).rsa;
  RSA* crt = TinyRsaNewCrtKey(256, g.abP, g.abQ, g.abDmp1, g.abDmq1, g.abIqmp);
  ASSERT_NE(crt, nullptr);
  KeyContainer crtKc;
  std::memset(&crtKc, 0, sizeof crtKc);
  crtKc.u4Length = 256;
  ASSERT_EQ(TinyRsaExportKey(crt, &crtKc.rsa), 1);
  RSA_free(crt);
  EXPECT_EQ(HexOf(crtKc.rsa.abN, 256), HexOf(g.abN, 256));
  cases += ovtest::RsaNumbersHex(crtKc) + "\n";
  ours.push_back("ok");
  ovtest::ExpectOracleAgrees(cases, ours, R"(
for line in CASES.split('\n')[1:-1]:
    n, e, d, p, q, dmp1, dmq1, iqmp = (int(x, 16) for x in line.split())
    ok = (n == p * q and d == pow(e, -1, (p - 1) * (q - 1)) and dmp1 == d % (p - 1)
          and dmq1 == d % (q - 1) and iqmp == pow(q, -1, p))
    print('ok' if ok else 'bad')
)");

  // Numbers that make no key leave the container cleared.
  const RsaKeyRecord& r = Generated(1024).rsa;
  u8 composite[64];
  std::memcpy(composite, r.abP, 64);
  composite[63] ^= 1;  // even, same length
  u8 shortPrime[64] = {};
  std::memcpy(shortPrime + 1, r.abP + 1, 63);  // fewer than 512 bits
  struct Case {
    const char* what;
    u32 e;
    const u8* p;
    const u8* q;
    u32 rc;
  };
  const Case cases2[] = {
      {"even e", 65536, r.abP, r.abQ, OV_E_FAILED},
      {"e 1", 1, r.abP, r.abQ, OV_E_FAILED},
      {"e 0", 0, r.abP, r.abQ, OV_E_FAILED},
      {"p = q", 65537, r.abP, r.abP, OV_E_FAILED},
      {"composite p", 65537, composite, r.abQ, OV_E_FAILED},
      {"short p", 65537, shortPrime, r.abQ, OV_E_FAILED},
  };
  for (const Case& c : cases2) {
    KeyContainer kc;
    std::memset(&kc, 0xAA, sizeof kc);
    EXPECT_EQ(OvRsaKeyFromPrimes(c.e, c.p, c.q, 128, &kc), c.rc) << c.what;
    EXPECT_TRUE(AllZero(reinterpret_cast<const u8*>(&kc), sizeof kc)) << c.what;
  }
  KeyContainer kc;
  EXPECT_EQ(OvRsaKeyFromPrimes(65537, r.abP, r.abQ, 192, &kc), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaKeyFromPrimes(65537, nullptr, r.abQ, 128, &kc), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvRsaKeyFromPrimes(65537, r.abP, r.abQ, 128, nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
