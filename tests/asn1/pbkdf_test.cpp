// PBKDF1 and PBKDF2 cores: RFC 6070 and RFC 7914 answers, Python's hashlib
// and pycryptodome as oracles over digests, lengths and counts, and the
// process-wide iteration cap of every derivation.
#include <string>
#include <vector>

#include "asn1/pbe_cap.h"
#include "asn1/pbkdf_internal.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

std::string Pbkdf2(u32 hash, const std::string& pw, const std::string& salt, u32 iter, u32 n) {
  Bytes out(n);
  EXPECT_EQ(OvPbkdf2(hash, reinterpret_cast<const u8*>(pw.data()), static_cast<u32>(pw.size()),
                     reinterpret_cast<const u8*>(salt.data()), static_cast<u32>(salt.size()), iter,
                     out.data(), n),
            OV_OK);
  return ToHex(out);
}

std::string Pbkdf1(u32 hash, const std::string& pw, const std::string& salt, u32 iter, u32 n) {
  Bytes out(n);
  EXPECT_EQ(OvPbkdf1(hash, reinterpret_cast<const u8*>(pw.data()), static_cast<u32>(pw.size()),
                     reinterpret_cast<const u8*>(salt.data()), static_cast<u32>(salt.size()), iter,
                     out.data(), n),
            OV_OK);
  return ToHex(out);
}

TEST(OvPbkdf2, Rfc6070AndRfc7914) {
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, "password", "salt", 1, 20), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, "password", "salt", 2, 20), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, "password", "salt", 4096, 20), "4b007901b765489abead49d926f721d065a429c1");
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt",
                   4096, 25),
            "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16),
            "56fa6aa75548099dcc37d7f03425e0c3");
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA256, "passwd", "salt", 1, 64),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(OvPbkdf2, AgreesWithHashlib) {
  struct Digest {
    u32 id;
    const char* name;
  };
  const Digest digests[] = {{OV_HASH_MD5, "md5"},       {OV_HASH_SHA1, "sha1"},
                            {OV_HASH_SHA256, "sha256"}, {OV_HASH_SHA384, "sha384"},
                            {OV_HASH_SHA512, "sha512"}, {OV_HASH_SM3, "sm3"}};
  ovtest::Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  for (const Digest& d : digests) {
    // Lengths below, at and past one block; passwords past the HMAC block.
    for (u32 n : {1u, 16u, 20u, 32u, 33u, 64u, 65u, 200u}) {
      const Bytes pw = rnd.Next(rnd.Below(150)), salt = rnd.Next(rnd.Below(40));
      const u32 iter = 1 + rnd.Below(300);
      const std::string p(pw.begin(), pw.end()), s(salt.begin(), salt.end());
      cases += std::string(d.name) + " " + (pw.empty() ? "-" : ToHex(pw)) + " " +
               (salt.empty() ? "-" : ToHex(salt)) + " " + std::to_string(iter) + " " +
               std::to_string(n) + "\n";
      ours.push_back(Pbkdf2(d.id, p, s, iter, n));
    }
  }
  ovtest::ExpectOracleAgrees(cases, ours, R"PY(
import hashlib
h = lambda s: b"" if s == "-" else bytes.fromhex(s)
for line in CASES.split("\n"):
    if not line: continue
    name, pw, salt, it, n = line.split()
    print(hashlib.pbkdf2_hmac(name, h(pw), h(salt), int(it), int(n)).hex())
)PY");
}

TEST(OvPbkdf1, AgreesWithPycryptodome) {
  ovtest::Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  for (u32 i = 0; i < 16; ++i) {
    const bool md5 = i % 2 == 0;
    const Bytes pw = rnd.Next(rnd.Below(40)), salt = rnd.Next(8);
    const u32 iter = 1 + rnd.Below(2100), n = 1 + rnd.Below(md5 ? 16 : 20);
    cases += std::string(md5 ? "MD5" : "SHA1") + " " + (pw.empty() ? "-" : ToHex(pw)) + " " +
             ToHex(salt) + " " + std::to_string(iter) + " " + std::to_string(n) + "\n";
    ours.push_back(Pbkdf1(md5 ? OV_HASH_MD5 : OV_HASH_SHA1, std::string(pw.begin(), pw.end()),
                          std::string(salt.begin(), salt.end()), iter, n));
  }
  ovtest::ExpectOracleAgrees(cases, ours, R"PY(
from Cryptodome.Protocol.KDF import PBKDF1
from Cryptodome.Hash import MD5, SHA1
h = lambda s: b"" if s == "-" else bytes.fromhex(s)
for line in CASES.split("\n"):
    if not line: continue
    name, pw, salt, it, n = line.split()
    print(PBKDF1(h(pw), h(salt), int(n), int(it), {"MD5": MD5, "SHA1": SHA1}[name]).hex())
)PY");
}

TEST(OvPbkdf, CountsOfZeroRunOnceAndLengthsPastTheDigestAreRefused) {
  EXPECT_EQ(Pbkdf2(OV_HASH_SHA1, "password", "salt", 0, 20), Pbkdf2(OV_HASH_SHA1, "password", "salt", 1, 20));
  EXPECT_EQ(Pbkdf1(OV_HASH_MD5, "pw", "saltsalt", 0, 16), Pbkdf1(OV_HASH_MD5, "pw", "saltsalt", 1, 16));
  u8 out[32];
  EXPECT_EQ(OvPbkdf1(OV_HASH_SHA1, nullptr, 0, nullptr, 0, 1, out, 21), OV_E_LENGTH);
  EXPECT_EQ(OvPbkdf2(OV_HASH_SHA1, nullptr, 4, nullptr, 0, 1, out, 20), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvPbkdf2(0x1234, nullptr, 0, nullptr, 0, 1, out, 20), OV_E_INVALID_PARAM);
  // The absent password is the empty one.
  ASSERT_EQ(OvPbkdf2(OV_HASH_SHA256, nullptr, 0, reinterpret_cast<const u8*>("s"), 1, 3, out, 32), OV_OK);
  EXPECT_EQ(ToHex(out, 32), Pbkdf2(OV_HASH_SHA256, "", "s", 3, 32));
}

TEST(OvPbeIterationCap, SetReturnsThePreviousCapAndZeroRestoresTheDefault) {
  ASSERT_EQ(OvPbeGetIterationCap(), static_cast<u32>(OV_PBE_DEFAULT_ITERATION_CAP));
  EXPECT_EQ(OV_PBE_DEFAULT_ITERATION_CAP, 10000000u);
  EXPECT_EQ(OvPbeSetIterationCap(1000), static_cast<u32>(OV_PBE_DEFAULT_ITERATION_CAP));
  EXPECT_EQ(OvPbeGetIterationCap(), 1000u);
  EXPECT_EQ(OvPbeSetIterationCap(0xFFFFFFFF), 1000u);
  EXPECT_EQ(OvPbeGetIterationCap(), 0xFFFFFFFFu);
  EXPECT_EQ(OvPbeSetIterationCap(0), 0xFFFFFFFFu);
  EXPECT_EQ(OvPbeGetIterationCap(), static_cast<u32>(OV_PBE_DEFAULT_ITERATION_CAP));
}

// Each derivation at the cap gives what it gives without a bound; one count
// more is refused before anything is written to the output.
TEST(OvPbeIterationCap, EveryDerivationRefusesACountOverTheCap) {
  using Derivation = u32 (*)(u32 count, u8* out);
  struct Case {
    const char* name;
    Derivation derive;
    u32 n;
  };
  static const u8 kPw[] = "password", kSalt[] = "saltsalt";
  const Case cases[] = {
      {"PBKDF1", [](u32 c, u8* out) { return OvPbkdf1(OV_HASH_SHA1, kPw, 8, kSalt, 8, c, out, 16); }, 16},
      {"PBKDF2", [](u32 c, u8* out) { return OvPbkdf2(OV_HASH_SHA256, kPw, 8, kSalt, 8, c, out, 40); }, 40},
      {"PKCS#12", [](u32 c, u8* out) {
         return OvP12DeriveKey("password", 0xFFFFFFFF, kSalt, 8, OV_P12_ID_KEY, c, OV_HASH_SHA1, out, 24);
       }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes unbounded(c.n), capped(c.n, 0xA5), over(c.n, 0xA5);
    {
      ovtest::ScopedIterationCap cap(0xFFFFFFFF);
      ASSERT_EQ(c.derive(77, unbounded.data()), OV_OK);
    }
    ovtest::ScopedIterationCap cap(77);
    EXPECT_EQ(c.derive(77, capped.data()), OV_OK);
    EXPECT_EQ(capped, unbounded);
    EXPECT_EQ(c.derive(78, over.data()), OV_E_LENGTH);
    EXPECT_EQ(over, Bytes(c.n, 0xA5));
    // A count of 0 runs once, which any cap allows.
    OvPbeSetIterationCap(1);
    EXPECT_EQ(c.derive(0, capped.data()), OV_OK);
    // The default bound: a count that would run for hours is refused at once.
    OvPbeSetIterationCap(0);
    EXPECT_EQ(c.derive(0xFFFFFFFF, over.data()), OV_E_LENGTH);
    EXPECT_EQ(c.derive(OV_PBE_DEFAULT_ITERATION_CAP + 1, over.data()), OV_E_LENGTH);
    EXPECT_EQ(over, Bytes(c.n, 0xA5));
  }
}

}  // namespace
