// PBES2: PBKDF2 keys of the cipher's length (RFC 6070, RFC 7914 and
// hashlib answers) through AlgorithmIdentifiers built here, the default
// prf, keyLength, IVs and every refusal of the structure.
#include <string>

#include "asn1/der_build.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using namespace ovtest;

const char* const kAes256Cbc = "2.16.840.1.101.3.4.1.42";

// The AlgorithmIdentifier of a PRF, with the explicit NULL parameter. The OIDs passed to it name
// HMACs, not bare digests.
Bytes Prf(const char* oid) { return Seq({Oid(oid), Null()}); }
const Bytes kSha1 = Prf("1.2.840.113549.2.7");
const Bytes kSha256 = Prf("1.2.840.113549.2.9");

// PBES2 { PBKDF2 { salt, count, extra... }, { cipher, iv } }.
Bytes Pbes2(const Bytes& kdfParams, const Bytes& scheme) {
  // The second element pairs the key derivation with the cipher. Both arguments are complete
  // encodings placed unchanged, so a test can hand in a broken kdfParams or scheme and leave the
  // rest well formed.
  return Seq({Oid("1.2.840.113549.1.5.13"),
              Seq({Seq({Oid("1.2.840.113549.1.5.12"), kdfParams}), scheme})});
}
Bytes Scheme(const char* oid, const Bytes& iv) { return Seq({Oid(oid), Octets(iv)}); }
// The default IV is one AES block of bytes with value 7. Passing {} gives an empty IV and does not
// select this default.
Bytes Aes256(const Bytes& iv = Bytes(16, 7)) { return Scheme(kAes256Cbc, iv); }

struct Result {
  // No test expects mode 9, so it shows when a successful call has not written the mode.
  u32 rc = 0, cipher = 0, mode = 9;
  Bytes key, iv;
};

Result Derive(const Bytes& der, const char* pw, u32 keyCap = 256, u32 ivCap = 256) {
  Result r;
  BerNode* root = nullptr;
  EXPECT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &root), OV_OK);
  r.key.resize(keyCap);
  r.iv.resize(ivCap);
  u32 keyLen = keyCap, ivLen = ivCap;
  r.rc = OvP5Pbes2DeriveKeyIv(root, pw, &r.cipher, &r.mode, r.key.data(), &keyLen, r.iv.data(), &ivLen);
  OvBerFree(root);
  // The key vector keeps the reported length when a buffer was too small, the IV vector only on
  // success. After any other failure both are empty, so no stale capacity is mistaken for a
  // result.
  r.key.resize(r.rc == OV_OK || r.rc == OV_E_BUFFER_TOO_SMALL ? keyLen : 0);
  r.iv.resize(r.rc == OV_OK ? ivLen : 0);
  return r;
}

// The expectation does not stop the test. A failed derivation returns an empty string, which then
// also fails the comparison with a real key.
std::string Key(const Bytes& der, const char* pw) {
  const Result r = Derive(der, pw);
  EXPECT_EQ(r.rc, OV_OK);
  return ToHex(r.key);
}

TEST(OvP5Pbes2DeriveKeyIv, DerivesTheCiphersKeyLengthWithTheDefaultPrf) {
  struct Case {
    const char *pw, *salt;
    u64 count;
    const char* key;
  };
  // An AES-256 key of 32 bytes needs two HMAC-SHA-1 blocks, 20 bytes from the first and 12 from
  // the second. For count 1 the first 40 hex digits, ending in 2fe037a6, are the first block and
  // the rest comes from the second.
  const Case cases[] = {
      {"password", "salt", 1, "0c646f191080a7e5022067409a3a7fd53c9db26a13109dbeddcf5de3d2355331"},
      {"password", "salt", 2, "ea664ca83fb6c6b7384ca2f88ce69f2149cefcfe77fc16b971906f76efa15c0d"},
      {"password", "salt", 4096, "4b0622e695da0e7cb95e7a97a9a6f943d209a49cf3c16b3630a90a78b4858230"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038b6b89a48612c5a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes salt = Octets(std::string(c.salt));
    // No prf, an explicit hmacWithSHA1, and keyLength 32 with or without it.
    EXPECT_EQ(Key(Pbes2(Seq({salt, Int(c.count)}), Aes256()), c.pw), c.key);
    EXPECT_EQ(Key(Pbes2(Seq({salt, Int(c.count), kSha1}), Aes256()), c.pw), c.key);
    // With keyLength present and prf left out, the third element is an INTEGER, while in the line
    // above it is a SEQUENCE. The reader has to tell the two optional fields apart by their tags,
    // not by position.
    EXPECT_EQ(Key(Pbes2(Seq({salt, Int(c.count), Int(32)}), Aes256()), c.pw), c.key);
    EXPECT_EQ(Key(Pbes2(Seq({salt, Int(c.count), Int(32), kSha1}), Aes256()), c.pw), c.key);
  }
}

TEST(OvP5Pbes2DeriveKeyIv, Rfc7914WithHmacSha256) {
  EXPECT_EQ(Key(Pbes2(Seq({Octets(std::string("salt")), Int(1), kSha256}), Aes256()), "passwd"),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  // The 32-byte key is exactly one HMAC-SHA-256 block. The count 80000 is 0x013880, so this
  // INTEGER has three content bytes.
  EXPECT_EQ(Key(Pbes2(Seq({Octets(std::string("NaCl")), Int(80000), kSha256}), Aes256()), "Password"),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
}

TEST(OvP5Pbes2DeriveKeyIv, EveryPrfAndCipherAgreesWithHashlib) {
  struct Prfs {
    const char *oid, *name;
  };
  const Prfs prfs[] = {{"1.2.840.113549.2.6", "md5"},    {"1.2.840.113549.2.7", "sha1"},
                       {"1.2.840.113549.2.9", "sha256"}, {"1.2.840.113549.2.10", "sha384"},
                       {"1.2.840.113549.2.11", "sha512"}};
  struct Cipher {
    const char* oid;
    u32 id, keyLen, mode;
  };
  // The mode of 1 stands for CBC in these rows; keyLen is what the derivation must produce when
  // the structure carries no keyLength.
  const Cipher ciphers[] = {{"2.16.840.1.101.3.4.1.2", OV_SYMM_AES128, 16, 1},
                            {"2.16.840.1.101.3.4.1.22", OV_SYMM_AES192, 24, 1},
                            {kAes256Cbc, OV_SYMM_AES256, 32, 1},
                            {"1.2.840.113549.3.7", OV_SYMM_3DES_3KEY, 24, 1},
                            {"1.3.14.3.2.7", OV_SYMM_DES, 8, 1}};
  Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  for (const Prfs& p : prfs) {
    for (const Cipher& c : ciphers) {
      // Adding 1 keeps the password, the salt and the count from being empty or zero. An empty
      // salt would be refused, and a count of 0 has no counterpart in hashlib.
      Bytes pw = rnd.Next(1 + rnd.Below(30));
      // The bytes are mapped to the range 33 to 122, '!' to 'z'. None is NUL, so the C string
      // passed to Derive carries the whole password that Python gets in hex.
      for (u8& b : pw) b = static_cast<u8>('!' + b % 90);
      const Bytes salt = rnd.Next(1 + rnd.Below(20));
      const u32 count = 1 + rnd.Below(3000);
      // The IV has to be one cipher block: 8 bytes for DES and triple DES, 16 for the AES rows.
      const Bytes iv = rnd.Next(c.id == OV_SYMM_3DES_3KEY || c.id == OV_SYMM_DES ? 8 : 16);
      const std::string pws(pw.begin(), pw.end());
      const Result r = Derive(Pbes2(Seq({Octets(salt), Int(count), Prf(p.oid)}), Scheme(c.oid, iv)),
                              pws.c_str());
      EXPECT_EQ(r.rc, OV_OK);
      EXPECT_EQ(r.cipher, c.id);
      EXPECT_EQ(r.mode, c.mode);
      EXPECT_EQ(r.iv, iv);
      // Five fields parted by blanks, as the script's split() expects; hex keeps the password and
      // salt free of blanks. The script prints one key a line, in the order in which ours is
      // filled.
      cases += std::string(p.name) + " " + ToHex(pw) + " " + ToHex(salt) + " " +
               std::to_string(count) + " " + std::to_string(c.keyLen) + "\n";
      ours.push_back(ToHex(r.key));
    }
  }
  ExpectOracleAgrees(cases, ours, R"PY(
import hashlib
for line in CASES.split("\n"):
    if not line: continue
    name, pw, salt, it, n = line.split()
    print(hashlib.pbkdf2_hmac(name, bytes.fromhex(pw), bytes.fromhex(salt), int(it), int(n)).hex())
)PY");
}

TEST(OvP5Pbes2DeriveKeyIv, KeyLengthMustBeTheCiphersAndCountsBelowTwoRunOnce) {
  const Bytes salt = Octets(std::string("salt"));
  // A keyLength of 20 is refused because AES-256 needs 32; the key is neither cut nor extended.
  // The two lines below show that a 0 is refused too and not read as an absent field.
  EXPECT_EQ(Derive(Pbes2(Seq({salt, Int(1), Int(20), kSha1}), Aes256()), "password").rc, OV_E_FAILED);
  EXPECT_EQ(Derive(Pbes2(Seq({salt, Int(1), Int(0), kSha1}), Aes256()), "password").rc, OV_E_FAILED);
  EXPECT_EQ(Derive(Pbes2(Seq({salt, Int(1), Int(0)}), Aes256()), "password").rc, OV_E_FAILED);
  // Four bytes of 0xFF are the INTEGER -1. As a keyLength it is refused, as an iteration count
  // further down it is accepted and runs once.
  const Bytes negative = Tlv(0x02, {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Derive(Pbes2(Seq({salt, Int(1), negative, kSha1}), Aes256()), "password").rc, OV_E_FAILED);
  // An iteration count of 0, 1 or a negative one derives U1 alone.
  const std::string one = Key(Pbes2(Seq({salt, Int(1)}), Aes256()), "password");
  EXPECT_EQ(Key(Pbes2(Seq({salt, Int(0)}), Aes256()), "password"), one);
  EXPECT_EQ(Key(Pbes2(Seq({salt, negative}), Aes256()), "password"), one);
  // HMAC-SHA-256 with AES-128: the first 16 bytes of its block.
  EXPECT_EQ(Key(Pbes2(Seq({salt, Int(1), kSha256}), Scheme("2.16.840.1.101.3.4.1.2", Bytes(16))), "passwd"),
            "55ac046e56e3089fec1691c22544b605");
  // A NULL password is the empty one.
  EXPECT_EQ(Key(Pbes2(Seq({salt, Int(3)}), Aes256()), nullptr), Key(Pbes2(Seq({salt, Int(3)}), Aes256()), ""));
}

TEST(OvP5Pbes2DeriveKeyIv, IvsFollowTheMode) {
  const Bytes kdf = Seq({Octets(std::string("salt")), Int(1)});
  // ECB with an empty IV, as OpenSSL writes it.
  Result r = Derive(Pbes2(kdf, Scheme("2.16.840.1.101.3.4.1.1", {})), "pw");
  EXPECT_EQ(r.rc, OV_OK);
  EXPECT_EQ(r.mode, 0u);
  EXPECT_EQ(r.cipher, OV_SYMM_AES128);
  EXPECT_TRUE(r.iv.empty());
  // A CBC IV must be one block.
  EXPECT_EQ(Derive(Pbes2(kdf, Aes256({})), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(Derive(Pbes2(kdf, Aes256(Bytes(8))), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(Derive(Pbes2(kdf, Aes256(Bytes(17))), "pw").rc, OV_E_FAILED);
  // An IV of 257 bytes is one more than the 256 bytes Derive offers, and it is answered with a
  // length error, not with the code for a CBC IV of the wrong size.
  EXPECT_EQ(Derive(Pbes2(kdf, Scheme("2.16.840.1.101.3.4.1.1", Bytes(257))), "pw").rc, OV_E_LENGTH);
  // CBC needs its IV, so both a missing parameter and a NULL in its place are refused.
  EXPECT_EQ(Derive(Pbes2(kdf, Seq({Oid(kAes256Cbc)})), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(Derive(Pbes2(kdf, Seq({Oid(kAes256Cbc), Null()})), "pw").rc, OV_E_FAILED);
  // SM4 has no row in the cipher map.
  EXPECT_EQ(Derive(Pbes2(kdf, Scheme("1.2.156.10197.1.104.2", Bytes(16))), "pw").rc, OV_E_FAILED);
}

TEST(OvP5Pbes2DeriveKeyIv, SizeNegotiation) {
  const Bytes der = Pbes2(Seq({Octets(std::string("salt")), Int(1)}), Aes256());
  BerNode* root = nullptr;
  ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &root), OV_OK);
  u32 cipher = 0, mode = 0, keyLen = 0, ivLen = 0;
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(root, "p", &cipher, &mode, nullptr, &keyLen, nullptr, &ivLen), OV_OK);
  EXPECT_EQ(keyLen, 32u);
  EXPECT_EQ(ivLen, 16u);
  u8 key[32], iv[16];
  // One byte short of the key. The refusal writes the needed 32 back into keyLen, and the next
  // call relies on that: its key is large enough again, and only the IV length of 15 is short.
  keyLen = 31;
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(root, "p", &cipher, &mode, key, &keyLen, iv, &ivLen), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(keyLen, 32u);
  ivLen = 15;
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(root, "p", &cipher, &mode, key, &keyLen, iv, &ivLen), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(ivLen, 16u);
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(root, "p", nullptr, &mode, key, &keyLen, iv, &ivLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(root, "p", &cipher, &mode, key, nullptr, iv, &ivLen), OV_E_INVALID_PARAM);
  // A null node counts as a structure that cannot be read, a null output pointer as a bad
  // argument.
  EXPECT_EQ(OvP5Pbes2DeriveKeyIv(nullptr, "p", &cipher, &mode, key, &keyLen, iv, &ivLen), OV_E_FAILED);
  OvBerFree(root);
}

TEST(OvP5Pbes2DeriveKeyIv, RefusesOtherStructures) {
  const Bytes salt = Octets(std::string("salt"));
  const Bytes kdfOid = Oid("1.2.840.113549.1.5.12");
  const Bytes pbes2 = Oid("1.2.840.113549.1.5.13");
  struct Case {
    const char* what;
    Bytes der;
    u32 rc;
  };
  // A different outer OID has its own code, so a caller can tell another scheme from a damaged
  // PBES2 one. Most other rows break one element and expect OV_E_FAILED; a count of five bytes,
  // too wide for 32 bits, gives OV_E_GENERIC. The "salt choice" row puts an AlgorithmIdentifier
  // where the salt's OCTET STRING is expected.
  const Case cases[] = {
      {"not PBES2", Seq({Oid("1.2.840.113549.1.12.1.3"), Seq({salt, Int(1)})}), OV_E_NOT_SUPPORTED},
      {"no OID", Seq({}), OV_E_FAILED},
      {"no params", Seq({pbes2}), OV_E_FAILED},
      {"no scheme", Seq({pbes2, Seq({Seq({kdfOid, Seq({salt, Int(1)})})})}), OV_E_FAILED},
      {"not PBKDF2", Seq({pbes2, Seq({Seq({pbes2, Seq({salt, Int(1)})}), Aes256()})}), OV_E_FAILED},
      {"no kdf params", Seq({pbes2, Seq({Seq({kdfOid}), Aes256()})}), OV_E_FAILED},
      {"empty salt", Pbes2(Seq({Octets(Bytes{}), Int(1)}), Aes256()), OV_E_FAILED},
      {"salt choice", Pbes2(Seq({Seq({Oid("1.2.3")}), Int(1)}), Aes256()), OV_E_FAILED},
      {"no count", Pbes2(Seq({salt}), Aes256()), OV_E_FAILED},
      {"count not INTEGER", Pbes2(Seq({salt, Octets(Bytes{1})}), Aes256()), OV_E_FAILED},
      {"five-byte count", Pbes2(Seq({salt, Tlv(0x02, {1, 0, 0, 0, 0})}), Aes256()), OV_E_GENERIC},
      {"unknown prf", Pbes2(Seq({salt, Int(1), Prf("1.2.840.113549.2.8")}), Aes256()), OV_E_FAILED},
      {"prf not SEQUENCE", Pbes2(Seq({salt, Int(1), Null()}), Aes256()), OV_E_FAILED},
      {"scheme not SEQUENCE", Pbes2(Seq({salt, Int(1)}), Octets(Bytes(16))), OV_E_FAILED},
      {"unknown cipher", Pbes2(Seq({salt, Int(1)}), Scheme("1.2.3.4", Bytes(16))), OV_E_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Derive(c.der, "pw").rc, c.rc);
  }
}

}  // namespace
