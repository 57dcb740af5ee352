// PKCS#12 key derivation: published answers, OpenSSL's PKCS12KDF as an
// oracle over ids, iteration counts, digests and password forms, and the
// refusals of sizes and digests; the PKCS#12 and PBES1 AlgorithmIdentifiers.
#include <sstream>
#include <string>
#include <vector>

#include "asn1/der_build.h"
#include "asn1/pbkdf_internal.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

// The length 0xFFFFFFFF asks for the password to be measured up to its NUL; a test below shows it
// giving the same key as an explicit length of 2 for "pw". An empty salt goes in as a null pointer
// with length 0. The status is tested with EXPECT because the ASSERT macros return void and cannot
// stand in a function that returns a value.
Bytes Derive(const char* pw, const Bytes& salt, u32 id, u32 iter, u32 hash, u32 n) {
  Bytes out(n);
  EXPECT_EQ(OvP12DeriveKey(pw, 0xFFFFFFFF, salt.empty() ? nullptr : salt.data(),
                           static_cast<u32>(salt.size()), id, iter, hash, out.data(), n),
            OV_OK);
  return out;
}

TEST(OvP12DeriveKey, PublishedAnswers) {
  const auto recs = ovtest::ReadVectors("pkcs12_kdf.txt", "tests/asn1/data");
  // With a short or empty record list the loop would pass having compared little or nothing, so
  // the count is fixed here and has to change together with the data file.
  ASSERT_EQ(recs.size(), 9u);
  for (const auto& r : recs) {
    const std::string pass = r.at("pass");
    SCOPED_TRACE(pass + " " + r.at("salt") + " id " + r.at("id"));
    const Bytes want = Hex(r.at("out"));
    // In a record "-" stands for the absent password, passed as null, which is a different input
    // from the empty string. The number of bytes to derive is taken from the length of the
    // expected answer.
    EXPECT_EQ(ToHex(Derive(pass == "-" ? nullptr : pass.c_str(), Hex(r.at("salt")),
                           std::stoul(r.at("id")), std::stoul(r.at("iter")), OV_HASH_SHA1,
                           static_cast<u32>(want.size()))),
              ToHex(want));
  }
}

// Hex of the BMP form OpenSSL's hexpass wants; "" for the absent password.
std::string HexPass(const char* pw) {
  // Null gives no bytes at all, while "" still gives its two-byte terminator, "0000". For "smeg"
  // the result is 0073006d006500670000.
  if (pw == nullptr) return "";
  std::string bmp;
  // The zero byte is built as a one-character std::string because a plain "\0" literal would
  // convert to an empty string and the high halves would be lost. The byte 0xE4 comes out as 00e4.
  for (const char* p = pw; *p; ++p) bmp += std::string(1, '\0') + *p;
  bmp += std::string(2, '\0');
  return ovtest::HexOf(bmp);
}

TEST(OvP12DeriveKey, AgreesWithOpenSsl) {
  struct Digest {
    u32 id;
    const char* name;
  };
  const Digest digests[] = {{OV_HASH_MD5, "MD5"},       {OV_HASH_SHA1, "SHA1"},
                            {OV_HASH_SHA256, "SHA256"}, {OV_HASH_SHA512, "SHA512"},
                            {OV_HASH_SM3, "SM3"},       {OV_HASH_SHA3_512, "SHA3-512"}};
  // The absent, the empty, a short and a two-block password, and bytes
  // above 0x7F (00 b in both).
  const char* passwords[] = {nullptr, "", "smeg", "a much longer password of seventy-one characters......................",
                             "\xE4\xF6\xFC"};
  const Bytes salts[] = {Hex("0A58CF64530D823F"), {}, Hex(std::string(150, 'a'))};
  std::ostringstream script;
  std::vector<std::string> ours, labels;
  u32 k = 0;
  // Six digests, three ids and three counts make 54 cases. The indexes k % 5, k % 3 and k % 4
  // repeat together only after 60 steps, so no triple of them comes back. For k = 6 they pick the
  // empty password, the 8-byte salt and 24 bytes.
  for (const Digest& d : digests) {
    for (u32 id = 1; id <= 3; ++id) {
      for (u32 iter : {1u, 2u, 2048u}) {
        // Spread the passwords, salts and lengths over the cases; 100
        // bytes runs the I_j + B + 1 step several times.
        const char* pw = passwords[k % 5];
        // OpenSSL cannot derive from nothing at all (no password, no salt).
        const Bytes& salt = salts[pw == nullptr ? 0 : k % 3];
        // SHA-1 yields 20 bytes a block, so 24 bytes need two blocks and 100 need five. For
        // SHA-512, 24 bytes are a cut of the first block and 100 run into the second.
        const u32 n = (k % 4 == 0) ? 100 : 24;
        ++k;
        // The openssl tool prints upper-case hex with colons, which tr turns into the form ToHex
        // is compared in. The closing echo ends the line even when openssl prints nothing, so
        // later answers still line up with their labels.
        script << "openssl kdf -keylen " << n << " -kdfopt digest:" << d.name
               << " -kdfopt hexpass:" << HexPass(pw) << " -kdfopt hexsalt:" << ToHex(salt)
               << " -kdfopt id:" << id << " -kdfopt iter:" << iter
               << " PKCS12KDF | tr -d ':\\n' | tr A-F a-f; echo\n";
        ours.push_back(ToHex(Derive(pw, salt, id, iter, d.id, n)));
        labels.push_back(std::string(d.name) + " id " + std::to_string(id) + " iter " +
                         std::to_string(iter));
      }
    }
  }
  int status = -1;
  std::istringstream answers(ovtest::RunCommand(script.str(), &status));
  ASSERT_EQ(status, 0);
  // Answers are paired with our results by position alone, so the script, ours and labels must be
  // filled in the same pass of the loop above.
  for (size_t i = 0; i < ours.size(); ++i) {
    std::string want;
    ASSERT_TRUE(std::getline(answers, want)) << labels[i];
    EXPECT_EQ(ours[i], want) << labels[i];
  }
}

TEST(OvP12DeriveKey, IterationCountsZeroAndOneAgreeAndExplicitLengthsCount) {
  const Bytes salt = Hex("0102030405060708");
  EXPECT_EQ(Derive("pw", salt, 1, 0, OV_HASH_SHA256, 40), Derive("pw", salt, 1, 1, OV_HASH_SHA256, 40));
  // An explicit length reads only those bytes, NUL or not.
  Bytes a(20), b(20);
  // The literal holds p, w, NUL, x, y, z. Counted as six characters it becomes 14 bytes in BMP
  // form with the terminator, against 6 bytes for "pw", hence the different keys.
  ASSERT_EQ(OvP12DeriveKey("pw\0xyz", 6, salt.data(), 8, 1, 1, OV_HASH_SHA1, a.data(), 20), OV_OK);
  ASSERT_EQ(OvP12DeriveKey("pw", 2, salt.data(), 8, 1, 1, OV_HASH_SHA1, b.data(), 20), OV_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(b, Derive("pw", salt, 1, 1, OV_HASH_SHA1, 20));
  // Nothing at all to derive from: I is empty, each block is H(D).
  const Bytes d(64, 1);
  // With id 1 the diversifier D is one 64-byte SHA-1 block filled with 1. At one iteration the
  // first 20 output bytes are the plain digest of D, which are the first 40 hex digits compared
  // below.
  u8 h[20];
  ASSERT_EQ(OvHashDigest(OV_HASH_SHA1, d.data(), 64, h), 20u);
  EXPECT_EQ(ToHex(Derive(nullptr, {}, 1, 1, OV_HASH_SHA1, 40)).substr(0, 40), ToHex(h, 20));
}

TEST(OvP12DeriveKey, RefusesDigestsOutsideItsLimitsAndBadArguments) {
  u8 out[24];
  const u8 salt[8] = {};
  // SHA3-256 has a 136-byte block; the caller-supplied digest has no size.
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_SHA3_256, out, 24), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_VALUE, out, 24), OV_E_NOT_SUPPORTED);
  // An id that names no digest is a bad parameter, while the known digests above, whose sizes do
  // not fit, are merely unsupported. Callers can tell the two apart.
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, 0x12345678, out, 24), OV_E_INVALID_PARAM);
  EXPECT_NE(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_MD5_SHA1, out, 24), OV_OK);
  // A null pointer is refused when its length is not zero; the last call shows that a null output
  // with length 0 succeeds.
  EXPECT_EQ(OvP12DeriveKey("a", 1, nullptr, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_SHA1, nullptr, 24), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_SHA1, nullptr, 0), OV_OK);
}

TEST(OvP12DeriveKey, SizesPastThirtyTwoBitsAreRefusedBeforeAnythingIsRead) {
  u8 out[24];
  const u8 salt[8] = {};
  // 2 * pwLen + 2 and S + P each overflow 32 bits; neither input is read.
  EXPECT_EQ(OvP12DeriveKey("a", 0x7FFFFFFF, salt, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
  // Here 2 * 0x7FFFFFF0 + 2 is 0xFFFFFFE2 and still fits, but rounding it up to a multiple of 64
  // and adding the salt's 64 bytes does not.
  EXPECT_EQ(OvP12DeriveKey("a", 0x7FFFFFF0, salt, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 0xFFFFFFF0, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
}

// ---- the password-based AlgorithmIdentifiers ----

struct Pbe {
  // The mode starts at 9, which differs from the 0 and 1 expected below, so a call that leaves the
  // mode unwritten shows up in the comparison.
  u32 rc = 0, cipher = 0, mode = 9;
  Bytes key, iv;
};

Pbe DerivePbe(const Bytes& der, const char* pw, u32 keyCap = 256, u32 ivCap = 256) {
  Pbe r;
  BerNode* root = nullptr;
  EXPECT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &root), OV_OK);
  r.key.resize(keyCap);
  r.iv.resize(ivCap);
  u32 keyLen = keyCap, ivLen = ivCap;
  r.rc = OvP12DerivePbeKeyIv(root, pw, &r.cipher, &r.mode, r.key.data(), &keyLen, r.iv.data(), &ivLen);
  OvBerFree(root);
  // A failed call leaves both vectors empty. When the buffers were too small they are resized
  // again to the reported lengths, so size() tells the space needed, but the bytes are then zeros
  // and not a key.
  r.key.resize(r.rc == OV_OK ? keyLen : 0);
  r.iv.resize(r.rc == OV_OK ? ivLen : 0);
  if (r.rc == OV_E_BUFFER_TOO_SMALL) {
    r.key.resize(keyLen);
    r.iv.resize(ivLen);
  }
  return r;
}

// The params are already encoded and go in as they are, which lets a test put a NULL or an empty
// SEQUENCE where the salt and count belong.
Bytes PbeId(const char* oid, const Bytes& params) { return ovtest::Seq({ovtest::Oid(oid), params}); }

TEST(OvP12DerivePbeKeyIv, SchemesGiveTheirCipherModeKeyAndIv) {
  using ovtest::Int;
  using ovtest::Octets;
  using ovtest::Seq;
  const Bytes salt = Hex("0A58CF64530D823F");
  struct Case {
    const char* oid;
    u32 cipher, mode, keyLen, ivLen;
  };
  const Case cases[] = {
      {"1.2.840.113549.1.12.1.1", OV_SYMM_RC4, 0, 16, 0},  // RC4 is a stream cipher
      {"1.2.840.113549.1.12.1.2", OV_SYMM_RC4_40, 0, 5, 0},
      {"1.2.840.113549.1.12.1.3", OV_SYMM_3DES_3KEY, 1, 24, 8},
      {"1.2.840.113549.1.12.1.4", OV_SYMM_3DES_2KEY, 1, 16, 8},
      {"1.2.840.113549.1.12.1.5", OV_SYMM_RC2_128, 1, 16, 8},
      {"1.2.840.113549.1.12.1.6", OV_SYMM_RC2_40, 1, 5, 8},
      {"1.2.840.113549.1.5.3", OV_SYMM_DES, 1, 8, 8},
      {"1.2.840.113549.1.5.6", OV_SYMM_RC2_64, 1, 8, 8},
      {"1.2.840.113549.1.5.10", OV_SYMM_DES, 1, 8, 8},
      {"1.2.840.113549.1.5.11", OV_SYMM_RC2_64, 1, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    const Pbe r = DerivePbe(PbeId(c.oid, Seq({Octets(salt), Int(2048)})), "smeg");
    ASSERT_EQ(r.rc, OV_OK);
    EXPECT_EQ(r.cipher, c.cipher);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.key.size(), c.keyLen);
    EXPECT_EQ(r.iv.size(), c.ivLen);
  }
  // PKCS#12: key id 1, IV id 2 over the BMP password.
  const Pbe des3 = DerivePbe(PbeId("1.2.840.113549.1.12.1.3", Seq({Octets(salt), Int(1)})), "smeg");
  EXPECT_EQ(ToHex(des3.key), "8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3");
  EXPECT_EQ(ToHex(des3.iv), "79993dfe048d3b76");
  // PBES1: PBKDF1 over the raw bytes, key then IV from one 16-byte block.
  const Pbe md5des = DerivePbe(PbeId("1.2.840.113549.1.5.3", Seq({Octets(salt), Int(5)})), "smeg");
  u8 dk[16];
  ASSERT_EQ(OvPbkdf1(OV_HASH_MD5, reinterpret_cast<const u8*>("smeg"), 4, salt.data(), 8, 5, dk, 16), OV_OK);
  // Bytes 0 to 7 of the block are the DES key and 8 to 15 the IV. The comparison expects the
  // derived bytes unaltered, DES parity bits included.
  EXPECT_EQ(ToHex(md5des.key) + ToHex(md5des.iv), ToHex(dk, 16));
}

TEST(OvP12DerivePbeKeyIv, IterationCountsBelowOneGiveOne) {
  using ovtest::Int;
  using ovtest::Octets;
  using ovtest::Seq;
  using ovtest::Tlv;
  const Bytes salt = Octets(Hex("0102030405060708"));
  const char* oid = "1.2.840.113549.1.12.1.3";
  const Bytes one = DerivePbe(PbeId(oid, Seq({salt, Int(1)})), "pw").key;
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({salt})), "pw").key, one);
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({salt, Int(0)})), "pw").key, one);
  // The four content bytes read as the signed value -2147483648, so a negative count is treated
  // like a missing one or 0.
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({salt, Tlv(0x02, {0x80, 0, 0, 0})})), "pw").key, one);
  // The first INTEGER after the salt counts.
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({salt, ovtest::Null(), Int(1)})), "pw").key, one);
  // This also backs the equalities above: had the derivations failed, the keys would be empty and
  // equal, and this line would not hold.
  EXPECT_NE(DerivePbe(PbeId(oid, Seq({salt, Int(2)})), "pw").key, one);
  // Five content bytes do not fit a 32-bit count, and that is an error, not a fall back to one
  // iteration.
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({salt, Tlv(0x02, {1, 0, 0, 0, 0})})), "pw").rc, OV_E_GENERIC);
}

TEST(OvP12DerivePbeKeyIv, RefusalsAndSizeNegotiation) {
  using ovtest::Int;
  using ovtest::Octets;
  using ovtest::Seq;
  const Bytes params = Seq({Octets(Hex("0102030405060708")), Int(1)});
  const char* oid = "1.2.840.113549.1.12.1.3";
  EXPECT_EQ(DerivePbe(PbeId(oid, ovtest::Null()), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({})), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(DerivePbe(ovtest::Seq({ovtest::Oid(oid)}), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(DerivePbe(PbeId(oid, Seq({Octets(Bytes{}), Int(1)})), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(DerivePbe(Seq({}), "pw").rc, OV_E_FAILED);
  // PBES2 and plain cipher OIDs are not schemes of this family.
  EXPECT_EQ(DerivePbe(PbeId("1.2.840.113549.1.5.13", params), "pw").rc, OV_E_FAILED);
  EXPECT_EQ(DerivePbe(PbeId("2.16.840.1.101.3.4.1.2", params), "pw").rc, OV_E_FAILED);
  // A short capacity is reported, key first, before the parameters are read.
  Pbe r = DerivePbe(PbeId(oid, ovtest::Null()), "pw", 23, 8);
  EXPECT_EQ(r.rc, OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(r.key.size(), 24u);
  r = DerivePbe(PbeId(oid, ovtest::Null()), "pw", 24, 7);
  EXPECT_EQ(r.rc, OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(r.iv.size(), 8u);
  // Size query without buffers.
  BerNode* root = nullptr;
  const Bytes der = PbeId(oid, params);
  ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &root), OV_OK);
  u32 cipher = 0, mode = 0, keyLen = 0, ivLen = 0;
  // Null buffers make this a query: lengths of 0 on entry are not taken as too small, and the
  // needed sizes come back with OV_OK.
  EXPECT_EQ(OvP12DerivePbeKeyIv(root, "pw", &cipher, &mode, nullptr, &keyLen, nullptr, &ivLen), OV_OK);
  EXPECT_EQ(keyLen, 24u);
  EXPECT_EQ(ivLen, 8u);
  EXPECT_EQ(OvP12DerivePbeKeyIv(root, "pw", &cipher, nullptr, nullptr, &keyLen, nullptr, &ivLen),
            OV_E_INVALID_PARAM);
  // A null node is reported like a malformed structure, unlike the null mode pointer just before,
  // which is a bad argument.
  EXPECT_EQ(OvP12DerivePbeKeyIv(nullptr, "pw", &cipher, &mode, nullptr, &keyLen, nullptr, &ivLen),
            OV_E_FAILED);
  OvBerFree(root);
}

}  // namespace
