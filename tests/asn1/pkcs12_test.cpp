// PKCS#12 key derivation: published answers, OpenSSL's PKCS12KDF as an
// oracle over ids, iteration counts, digests and password forms, and the
// refusals of sizes and digests.
#include <sstream>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

Bytes Derive(const char* pw, const Bytes& salt, u32 id, u32 iter, u32 hash, u32 n) {
  Bytes out(n);
  EXPECT_EQ(OvP12DeriveKey(pw, 0xFFFFFFFF, salt.empty() ? nullptr : salt.data(),
                           static_cast<u32>(salt.size()), id, iter, hash, out.data(), n),
            OV_OK);
  return out;
}

TEST(OvP12DeriveKey, PublishedAnswers) {
  const auto recs = ovtest::ReadVectors("pkcs12_kdf.txt", "tests/asn1/data");
  ASSERT_EQ(recs.size(), 9u);
  for (const auto& r : recs) {
    const std::string pass = r.at("pass");
    SCOPED_TRACE(pass + " " + r.at("salt") + " id " + r.at("id"));
    const Bytes want = Hex(r.at("out"));
    EXPECT_EQ(ToHex(Derive(pass == "-" ? nullptr : pass.c_str(), Hex(r.at("salt")),
                           std::stoul(r.at("id")), std::stoul(r.at("iter")), OV_HASH_SHA1,
                           static_cast<u32>(want.size()))),
              ToHex(want));
  }
}

// Hex of the BMP form OpenSSL's hexpass wants; "" for the absent password.
std::string HexPass(const char* pw) {
  if (pw == nullptr) return "";
  std::string bmp;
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
  for (const Digest& d : digests) {
    for (u32 id = 1; id <= 3; ++id) {
      for (u32 iter : {1u, 2u, 2048u}) {
        // Spread the passwords, salts and lengths over the cases; 100
        // bytes runs the I_j + B + 1 step several times.
        const char* pw = passwords[k % 5];
        // OpenSSL cannot derive from nothing at all (no password, no salt).
        const Bytes& salt = salts[pw == nullptr ? 0 : k % 3];
        const u32 n = (k % 4 == 0) ? 100 : 24;
        ++k;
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
  ASSERT_EQ(OvP12DeriveKey("pw\0xyz", 6, salt.data(), 8, 1, 1, OV_HASH_SHA1, a.data(), 20), OV_OK);
  ASSERT_EQ(OvP12DeriveKey("pw", 2, salt.data(), 8, 1, 1, OV_HASH_SHA1, b.data(), 20), OV_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(b, Derive("pw", salt, 1, 1, OV_HASH_SHA1, 20));
  // Nothing at all to derive from: I is empty, each block is H(D).
  const Bytes d(64, 1);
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
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, 0x12345678, out, 24), OV_E_INVALID_PARAM);
  EXPECT_NE(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_MD5_SHA1, out, 24), OV_OK);
  EXPECT_EQ(OvP12DeriveKey("a", 1, nullptr, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_SHA1, nullptr, 24), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 8, 1, 1, OV_HASH_SHA1, nullptr, 0), OV_OK);
}

TEST(OvP12DeriveKey, SizesPastThirtyTwoBitsAreRefusedBeforeAnythingIsRead) {
  u8 out[24];
  const u8 salt[8] = {};
  // 2 * pwLen + 2 and S + P each overflow 32 bits; neither input is read.
  EXPECT_EQ(OvP12DeriveKey("a", 0x7FFFFFFF, salt, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
  EXPECT_EQ(OvP12DeriveKey("a", 0x7FFFFFF0, salt, 8, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
  EXPECT_EQ(OvP12DeriveKey("a", 1, salt, 0xFFFFFFF0, 1, 1, OV_HASH_SHA1, out, 24), OV_E_LENGTH);
}

}  // namespace
