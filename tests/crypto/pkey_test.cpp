// Public-key operations by container type: every function over every type,
// round trips, the refusals, and OpenSSL as the outside reference for RSA,
// SM2 and ECDSA.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/ecc_cases.h"
#include "crypto/rsa_keys.h"
#include "crypto/vectors.h"
#include "ovcommon.h"
#include "runtime/tempdir.h"

namespace {

using ovtest::Bytes;
using ovtest::HexOf;

constexpr u32 E2 = OV_E_NO_MEMORY;
constexpr u32 E3 = OV_E_FAILED;
constexpr u32 E5 = OV_E_BUFFER_TOO_SMALL;
// In the verify calls E6 means that the comparison ran and did not match, while E7 means that an
// argument, a length or an id was refused.
constexpr u32 E6 = OV_E_BAD_SIGNATURE;
constexpr u32 E7 = OV_E_INVALID_PARAM;
constexpr u32 E13 = OV_E_NOT_SUPPORTED;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Digest(u32 id, const Bytes& msg) {
  // The buffer starts at the longest digest and is cut to the length that the hash returns.
  Bytes d(OV_HASH_MAX_DIGEST);
  d.resize(HashDigest(id, msg.data(), static_cast<u32>(msg.size()), d.data()));
  return d;
}

Bytes Prefix(u32 id) {
  // The first call, with null, gives the length of the DigestInfo prefix; the second fills a
  // buffer of that size.
  Bytes p(OvHashGetDigestInfo(id, nullptr));
  OvHashGetDigestInfo(id, p.data());
  return p;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The key types with a key behind them: RSA, SM2 and the eight curves.
struct KeyType {
  const char* name;
  u32 type;
  u32 length;   // as the caller prepares it (EC: what generation sets)
  // RSA signatures are as long as the modulus. SM2 and EC signatures are r || s, each as long as
  // the key's numbers: 66 bytes for P-521 make 132.
  u32 sigLen;
  u32 hashId;   // for message signatures
  const char* openssl;  // curve name for OpenSSL (EC only)
};

// Lengths are in bytes and rounded up: 521 bits take 66. secp224k1 takes 29 because its group
// order is slightly above 2^224, although its coordinates fit 28.
const KeyType kKeyTypes[] = {
    {"RSA-1024", OV_KEY_RSA, 128, 128, OV_HASH_SHA256, nullptr},
    {"RSA-2048", OV_KEY_RSA, 256, 256, OV_HASH_SHA256, nullptr},
    {"RSA-4096", OV_KEY_RSA, 512, 512, OV_HASH_SHA256, nullptr},
    {"SM2", OV_KEY_SM2, 32, 64, OV_HASH_SM3, nullptr},
    {"P-192", OV_CURVE_P192, 24, 48, OV_HASH_SHA256, "prime192v1"},
    {"P-224", OV_CURVE_P224, 28, 56, OV_HASH_SHA256, "secp224r1"},
    {"P-256", OV_CURVE_P256, 32, 64, OV_HASH_SHA256, "prime256v1"},
    {"P-384", OV_CURVE_P384, 48, 96, OV_HASH_SHA384, "secp384r1"},
    {"P-521", OV_CURVE_P521, 66, 132, OV_HASH_SHA512, "secp521r1"},
    {"secp192k1", OV_CURVE_SECP192K1, 24, 48, OV_HASH_SHA256, "secp192k1"},
    {"secp224k1", OV_CURVE_SECP224K1, 29, 58, OV_HASH_SHA256, "secp224k1"},
    {"secp256k1", OV_CURVE_SECP256K1, 32, 64, OV_HASH_SHA256, "secp256k1"},
};

const KeyType& TypeNamed(const std::string& name) {
  for (const KeyType& t : kKeyTypes)
    if (name == t.name) return t;
  // A misspelt name ends the test with an exception instead of running it on some other key.
  throw std::runtime_error(name);
}

// SM2 is kept out although it is a curve too: it has its own record in the container, keeps the
// caller's length and can encrypt.
bool IsEc(const KeyType& t) { return t.type != OV_KEY_RSA && t.type != OV_KEY_SM2; }

// One generated key per type, made on first use.
const KeyContainer& KeyOf(const KeyType& t) {
  // The map lives as long as the process, so tests share these keys and RSA generation runs once
  // per size. Hence the const reference: a test that changes a container works on a copy.
  static std::map<std::string, std::unique_ptr<KeyContainer>> keys;
  auto& slot = keys[t.name];
  if (!slot) {
    slot = std::make_unique<KeyContainer>();
    std::memset(slot.get(), 0, sizeof(KeyContainer));
    slot->u4Type = t.type;
    // EC goes in with length 0, so a correct length afterwards proves that generation set it. RSA
    // and SM2 need theirs from the caller.
    slot->u4Length = IsEc(t) ? 0 : t.length;
    EXPECT_EQ(OvPkeyGenerate(slot.get()), OV_OK) << t.name;
  }
  return *slot;
}

// The input OvPkeySignRaw takes: a PKCS#1 block of DigestInfo || SHA-256
// for RSA, the digest itself (length bytes) otherwise.
Bytes RawInput(const KeyType& t, const Bytes& digest) {
  // The digest must have at least length bytes; 66 are enough for the widest curve, P-521.
  if (t.type != OV_KEY_RSA) return Bytes(digest.begin(), digest.begin() + t.length);
  Bytes block(t.length);
  // The SHA-256 prefix has 19 bytes, so the content is 51. In a 128-byte block, 00 01, 74 bytes of
  // FF and a 00 come before it.
  const Bytes content = Cat({Prefix(OV_HASH_SHA256), Bytes(digest.begin(), digest.begin() + 32)});
  EXPECT_EQ(OvPaddingAdd(content.data(), static_cast<u32>(content.size()), OV_PAD_PKCS1_T1, t.length,
                         block.data(), nullptr),
            OV_OK);
  return block;
}

// The fixture holds nothing itself: each test gets a row of kKeyTypes as its parameter and fetches
// the shared key through KeyOf.
class EveryType : public ::testing::TestWithParam<KeyType> {};

// Generation, the size negotiation of every signer, and sign/verify round
// trips with one changed bit of message and signature.
TEST_P(EveryType, SignsAndVerifies) {
  const KeyType& t = GetParam();
  const KeyContainer& kc = KeyOf(t);
  EXPECT_EQ(kc.u4Type, t.type);
  EXPECT_EQ(kc.u4Length, t.length);
  if (t.type == OV_KEY_RSA) {
    EXPECT_EQ(kc.rsa.u4ELen, 4u);
    // e is 65537, stored big-endian in four bytes with its leading zero kept.
    EXPECT_EQ(HexOf(kc.rsa.abE, 4), "00010001");
    // The top bit of the first byte is set, so the modulus has its full bit length and starts at
    // the front of its field.
    EXPECT_GE(kc.rsa.abN[0], 0x80);
  } else {
    // The numbers stand at the start of their fields; the rest stays zero.
    const u8* end = IsEc(t) ? kc.ecc.abZero : kc.sm2.abZero;
    EXPECT_EQ(HexOf(end, 16), std::string(32, '0'));
  }

  ovtest::Random rnd;
  // There is no message behind these bytes. They are 66 long so that every type finds enough, and
  // each takes its share from the front.
  const Bytes digest = rnd.Next(66);
  const Bytes in = RawInput(t, digest);

  // Raw signing: size query, short output, exact output, no length pointer.
  u32 len = 0;
  // A null output is a size query: it succeeds and replaces the 0 in len.
  EXPECT_EQ(OvPkeySignRaw(&kc, in.data(), nullptr, &len), OV_OK);
  EXPECT_EQ(len, t.sigLen);
  Bytes sig(t.sigLen);
  len = t.sigLen - 1;
  EXPECT_EQ(OvPkeySignRaw(&kc, in.data(), sig.data(), &len), E5);
  EXPECT_EQ(len, t.sigLen);
  // The missing input is refused even when just the size is asked for.
  EXPECT_EQ(OvPkeySignRaw(&kc, nullptr, nullptr, &len), E7);
  // With neither an output nor a length pointer there is nowhere to put an answer.
  EXPECT_EQ(OvPkeySignRaw(&kc, in.data(), nullptr, nullptr), E7);
  // More than is needed may be offered; len must come back as the true length, not as the 5000.
  len = 5000;
  ASSERT_EQ(OvPkeySignRaw(&kc, in.data(), sig.data(), &len), OV_OK);
  EXPECT_EQ(len, t.sigLen);
  Bytes sig2(t.sigLen);
  // Without a length pointer the call cannot check the room, so the buffer must hold a whole
  // signature. OvPkeySignMessage refuses this form.
  ASSERT_EQ(OvPkeySignRaw(&kc, in.data(), sig2.data(), nullptr), OV_OK);

  // RSA needs the id whose DigestInfo RawInput put into the block, and SM2 takes no other digest
  // than SM3.
  const u32 hashId = t.type == OV_KEY_SM2 ? OV_HASH_SM3 : OV_HASH_SHA256;
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, digest.data(), sig.data(), t.sigLen), OV_OK);
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, digest.data(), sig2.data(), t.sigLen), OV_OK);
  // The signature length must match exactly. A wrong one is an argument error, not a bad
  // signature.
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, digest.data(), sig.data(), t.sigLen - 1), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, digest.data(), sig.data(), 0), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, nullptr, sig.data(), t.sigLen), E7);
  Bytes other = digest;
  // Byte 0 lies in the part of the digest that each type uses, so the change cannot fall into
  // ignored bytes.
  other[0] ^= 1;
  EXPECT_EQ(OvPkeyVerifyHash(&kc, hashId, other.data(), sig.data(), t.sigLen), E6);

  // Message signatures.
  const Bytes msg = rnd.Next(1 + rnd.Below(300));
  const u32 msgLen = static_cast<u32>(msg.size());
  len = 0;
  EXPECT_EQ(OvPkeySignMessage(&kc, t.hashId, msg.data(), msgLen, nullptr, &len), OV_OK);
  EXPECT_EQ(len, t.sigLen);
  len = t.sigLen - 1;
  EXPECT_EQ(OvPkeySignMessage(&kc, t.hashId, msg.data(), msgLen, sig.data(), &len), E5);
  EXPECT_EQ(len, t.sigLen);
  EXPECT_EQ(OvPkeySignMessage(&kc, t.hashId, msg.data(), msgLen, sig.data(), nullptr), E7);
  len = t.sigLen;
  ASSERT_EQ(OvPkeySignMessage(&kc, t.hashId, msg.data(), msgLen, sig.data(), &len), OV_OK);
  EXPECT_EQ(len, t.sigLen);
  // The 1 asks for SM2's Z to be put before the message, as OvPkeySignMessage does. RSA and EC
  // give the same answer with 1 and with 0.
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, msg.data(), msgLen, sig.data(), t.sigLen), OV_OK);

  Bytes msg2 = msg;
  // XOR with a mask of a single bit cannot leave the byte as it was, so the message surely
  // differs.
  msg2[rnd.Below(msgLen)] ^= static_cast<u8>(1u << rnd.Below(8));
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, msg2.data(), msgLen, sig.data(), t.sigLen), E6);
  Bytes bad = sig;
  bad[rnd.Below(t.sigLen)] ^= static_cast<u8>(1u << rnd.Below(8));
  // RSA passes the unpadding's code: the opened block no longer decodes.
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, msg.data(), msgLen, bad.data(), t.sigLen),
            t.type == OV_KEY_RSA ? E3 : E6);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, msg.data(), 0, sig.data(), t.sigLen), E7);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, nullptr, msgLen, sig.data(), t.sigLen), E7);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, t.hashId, msg.data(), msgLen, sig.data(), t.sigLen + 1), E7);
  // SM2 signs SM3(Z || M): without Z the digest differs.
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, t.hashId, msg.data(), msgLen, sig.data(), t.sigLen),
            t.type == OV_KEY_SM2 ? E6 : OV_OK);

  // The digest signer: RSA only; its signature is the message signature's.
  Bytes sd(t.sigLen);
  // OvRsaSignDigest succeeds with len at 0 on entry, so the length is an output alone and the
  // caller must provide modulus-length room.
  len = 0;
  if (t.type == OV_KEY_RSA) {
    ASSERT_EQ(OvRsaSignDigest(&kc, t.hashId, Digest(t.hashId, msg).data(), sd.data(), &len), OV_OK);
    EXPECT_EQ(len, t.sigLen);
    // PKCS#1 type 1 padding has no random part, so signing the same digest twice gives the same
    // bytes and the two ways can be compared directly.
    EXPECT_EQ(HexOf(sd), HexOf(sig));
  } else {
    EXPECT_EQ(OvRsaSignDigest(&kc, OV_HASH_SHA256, digest.data(), sd.data(), &len), E13);
  }
  // For the types that are not RSA this is E7 rather than E13, so the missing output is noticed
  // before the type.
  EXPECT_EQ(OvRsaSignDigest(&kc, OV_HASH_SHA256, digest.data(), nullptr, &len), E7);
}

// Encryption round trips (RSA padded with type 2 by the caller), sizes,
// and the EC refusal.
TEST_P(EveryType, EncryptsAndDecrypts) {
  const KeyType& t = GetParam();
  const KeyContainer& kc = KeyOf(t);
  ovtest::Random rnd;
  // At most 60 bytes, well below the 117 that type 2 padding leaves in a 128-byte block.
  const Bytes msg = rnd.Next(1 + rnd.Below(60));
  const u32 msgLen = static_cast<u32>(msg.size());
  Bytes out(1024);
  u32 len = 1024;
  // EC keys have no encryption here; both directions are refused and the rest of the test does not
  // apply.
  if (IsEc(t)) {
    EXPECT_EQ(OvPkeyEncrypt(&kc, msg.data(), msgLen, out.data(), &len), E13);
    EXPECT_EQ(OvPkeyDecrypt(&kc, msg.data(), msgLen, out.data(), &len), E13);
    return;
  }
  Bytes in = msg;
  // An SM2 ciphertext adds 96 bytes to the message: the 64-byte point and the 32-byte hash. A
  // message of 10 bytes gives 106.
  u32 cipherLen = msgLen + 96;
  if (t.type == OV_KEY_RSA) {
    // The RSA call is the bare modular operation and takes exactly one modulus-length block, so
    // padding is the caller's work.
    in.resize(t.length);
    ASSERT_EQ(OvPaddingAdd(msg.data(), msgLen, OV_PAD_PKCS1_T2, t.length, in.data(), nullptr), OV_OK);
    cipherLen = t.length;
    EXPECT_EQ(OvPkeyEncrypt(&kc, in.data(), t.length - 1, out.data(), &len), E7);
  }
  const u32 inLen = static_cast<u32>(in.size());
  len = 0;
  EXPECT_EQ(OvPkeyEncrypt(&kc, in.data(), inLen, nullptr, &len), OV_OK);
  EXPECT_EQ(len, cipherLen);
  len = cipherLen - 1;
  EXPECT_EQ(OvPkeyEncrypt(&kc, in.data(), inLen, out.data(), &len), E5);
  EXPECT_EQ(len, cipherLen);
  EXPECT_EQ(OvPkeyEncrypt(&kc, in.data(), inLen, out.data(), nullptr), E7);
  EXPECT_EQ(OvPkeyEncrypt(&kc, nullptr, inLen, out.data(), &len), E7);
  len = 1024;
  ASSERT_EQ(OvPkeyEncrypt(&kc, in.data(), inLen, out.data(), &len), OV_OK);
  ASSERT_EQ(len, cipherLen);
  // out is reused as the output of the decryption, so the ciphertext needs its own copy.
  const Bytes cipher(out.begin(), out.begin() + cipherLen);

  // RSA gives back the whole padded block, so the size is the modulus length; the message length
  // shows after unpadding.
  const u32 plainLen = t.type == OV_KEY_RSA ? t.length : msgLen;
  len = 0;
  EXPECT_EQ(OvPkeyDecrypt(&kc, cipher.data(), cipherLen, nullptr, &len), OV_OK);
  EXPECT_EQ(len, plainLen);
  len = plainLen - 1;
  EXPECT_EQ(OvPkeyDecrypt(&kc, cipher.data(), cipherLen, out.data(), &len), E5);
  EXPECT_EQ(len, plainLen);
  len = 1024;
  ASSERT_EQ(OvPkeyDecrypt(&kc, cipher.data(), cipherLen, out.data(), &len), OV_OK);
  ASSERT_EQ(len, plainLen);
  if (t.type == OV_KEY_RSA) {
    // The padding is removed in place, with out as input and output, and len becomes the length of
    // the message.
    ASSERT_EQ(OvPaddingRemove(out.data(), t.length, OV_PAD_PKCS1_T2, t.length, out.data(), &len), OV_OK);
  }
  EXPECT_EQ(HexOf(out.data(), len), HexOf(msg));
}

INSTANTIATE_TEST_SUITE_P(Pkey, EveryType, ::testing::ValuesIn(kKeyTypes),
                         [](const auto& info) {
                           // Test names may not contain a dash, so RSA-1024 becomes RSA_1024.
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// Types without a key behind them: 0 and 3 are no key type; 0x106 and 0x1FF
// have the curve bit but no curve. Every function answers with its code.
TEST(PkeyTypes, WithoutAKeyBehindThem) {
  struct Row {
    u32 type;
    // Each column is the code one function must return, in the order of the calls below. For the
    // two types with the curve bit, verifying a hash and verifying a message give different codes.
    u32 generate, signRaw, encrypt, decrypt, verifyHash, signMessage, verifyMessage, signDigest;
  };
  const Row rows[] = {
      {0, E13, E13, E13, E13, E13, E13, E13, E13},
      {3, E13, E13, E13, E13, E13, E13, E13, E13},
      {0x106, E2, E2, E13, E13, E2, E2, E7, E13},
      {0x1FF, E2, E2, E13, E13, E2, E2, E7, E13},
  };
  u8 buf[1024] = {};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    KeyContainer kc;
    std::memset(&kc, 0, sizeof kc);
    kc.u4Type = r.type;
    kc.u4Length = 32;
    KeyContainer before = kc;
    EXPECT_EQ(OvPkeyGenerate(&kc), r.generate);
    // Generation may have touched the container, so the calls after it start from the copy again.
    kc = before;
    u32 len = sizeof(buf);
    EXPECT_EQ(OvPkeySignRaw(&kc, buf, buf, &len), r.signRaw);
    // The size query fails with the same code, so no size is given out for a type that cannot
    // sign.
    EXPECT_EQ(OvPkeySignRaw(&kc, buf, nullptr, &len), r.signRaw);
    EXPECT_EQ(OvPkeyEncrypt(&kc, buf, 32, buf, &len), r.encrypt);
    EXPECT_EQ(OvPkeyDecrypt(&kc, buf, 128, buf, &len), r.decrypt);
    EXPECT_EQ(OvPkeyVerifyHash(&kc, OV_HASH_SHA256, buf, buf, 64), r.verifyHash);
    EXPECT_EQ(OvPkeySignMessage(&kc, OV_HASH_SHA256, buf, 10, buf, &len), r.signMessage);
    EXPECT_EQ(OvPkeySignMessage(&kc, OV_HASH_SHA256, buf, 10, nullptr, &len), r.signMessage);
    EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, OV_HASH_SHA256, buf, 10, buf, 64), r.verifyMessage);
    EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, OV_HASH_SHA256_SM3, buf, 10, buf, 64), r.verifyMessage);
    EXPECT_EQ(OvRsaSignDigest(&kc, OV_HASH_SHA256, buf, buf, &len), r.signDigest);
    // The copy was put back after generation, so this shows that the signing, encrypting and
    // verifying calls left the container alone.
    EXPECT_EQ(std::memcmp(&kc, &before, sizeof kc), 0);
  }
  // Missing containers.
  u32 len = sizeof(buf);
  // A missing container gets E7 from all eight functions, which keeps it apart from the E13 for a
  // type that is no key type.
  EXPECT_EQ(OvPkeyGenerate(nullptr), E7);
  EXPECT_EQ(OvPkeySignRaw(nullptr, buf, buf, &len), E7);
  EXPECT_EQ(OvPkeyEncrypt(nullptr, buf, 32, buf, &len), E7);
  EXPECT_EQ(OvPkeyDecrypt(nullptr, buf, 32, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyHash(nullptr, OV_HASH_SHA256, buf, buf, 64), E7);
  EXPECT_EQ(OvPkeySignMessage(nullptr, OV_HASH_SHA256, buf, 10, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyMessage(nullptr, 0, OV_HASH_SHA256, buf, 10, buf, 64), E7);
  EXPECT_EQ(OvRsaSignDigest(nullptr, OV_HASH_SHA256, buf, buf, &len), E7);
}

TEST(PkeyGenerate, LengthsAndTypes) {
  KeyContainer kc;
  // The lengths are bytes, not bits: 128, 256 and 512 work elsewhere in these tests. 384, the
  // length of a 3072-bit modulus, is refused like the rest.
  for (u32 len : {0u, 64u, 200u, 384u, 1024u}) {
    std::memset(&kc, 0, sizeof kc);
    kc.u4Type = OV_KEY_RSA;
    kc.u4Length = len;
    EXPECT_EQ(OvPkeyGenerate(&kc), E7) << len;
  }
  // The curve's length replaces what the caller set.
  for (const auto& [type, want] : {std::pair{OV_CURVE_SECP256K1, 32u}, {OV_CURVE_SECP224K1, 29u}}) {
    std::memset(&kc, 0, sizeof kc);
    kc.u4Type = type;
    // 7 is no curve's length, so the expected value afterwards can have come from generation
    // alone.
    kc.u4Length = 7;
    EXPECT_EQ(OvPkeyGenerate(&kc), OV_OK);
    EXPECT_EQ(kc.u4Length, want);
    // secp224k1 numbers are 29 bytes over a 28-byte field.
    if (want == 29) {
      // The coordinates are below 2^224, so the first of their 29 bytes stays zero. The private
      // number is bounded by the larger group order and may use it.
      EXPECT_EQ(kc.ecc.abX[0] | kc.ecc.abY[0], 0);
    }
  }
  // SM2 keeps the caller's length.
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_SM2;
  kc.u4Length = 31;
  EXPECT_EQ(OvPkeyGenerate(&kc), OV_OK);
  EXPECT_EQ(kc.u4Length, 31u);
  // A key was made despite the odd length. Its private operations then refuse the container until
  // the length is 32.
  EXPECT_NE(HexOf(kc.sm2.abD, 32), std::string(64, '0'));
}

// Lengths and digest ids that a type does not take.
TEST(PkeyRefusals, LengthsAndDigestIds) {
  const KeyContainer& rsa = KeyOf(TypeNamed("RSA-1024"));
  const KeyContainer& sm2 = KeyOf(TypeNamed("SM2"));
  const KeyContainer& p256 = KeyOf(TypeNamed("P-256"));
  u8 buf[1024] = {};
  u32 len = sizeof(buf);
  // RSA input must be exactly one block: 100 is too short for the 128-byte modulus, and 129 below
  // is one too many.
  EXPECT_EQ(OvPkeyEncrypt(&rsa, buf, 100, buf, &len), E7);
  EXPECT_EQ(OvPkeyDecrypt(&rsa, buf, 129, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&p256, OV_HASH_SHA256, buf, buf, 63), E7);

  // RSA over MD5 || SHA-1 compares the 36 raw bytes; an id without a
  // DigestInfo is refused.
  const Bytes msg = Str("public-key operations");
  // 16 bytes of MD5 and 20 of SHA-1 make the 36.
  const Bytes both = Cat({Digest(OV_HASH_MD5, msg), Digest(OV_HASH_SHA1, msg)});
  Bytes block(128), sig(128);
  // No DigestInfo goes in, so the block has 128 - 3 - 36 = 89 bytes of FF.
  ASSERT_EQ(OvPaddingAdd(both.data(), 36, OV_PAD_PKCS1_T1, 128, block.data(), nullptr), OV_OK);
  ASSERT_EQ(OvPkeySignRaw(&rsa, block.data(), sig.data(), nullptr), OV_OK);
  EXPECT_EQ(OvPkeyVerifyHash(&rsa, OV_HASH_MD5_SHA1, both.data(), sig.data(), 128), OV_OK);
  // Here the call computes MD5 || SHA-1 from the 21 bytes of msg itself and must arrive at the
  // same 36 bytes.
  EXPECT_EQ(OvPkeyVerifyMessage(&rsa, 0, OV_HASH_MD5_SHA1, msg.data(), 21, sig.data(), 128), OV_OK);
  EXPECT_EQ(OvPkeyVerifyHash(&rsa, OV_HASH_RIPEMD160, both.data(), sig.data(), 128), E7);
  // The same content under a DigestInfo is another content.
  EXPECT_EQ(OvPkeyVerifyHash(&rsa, OV_HASH_SHA1, both.data() + 16, sig.data(), 128), E6);

  // SM2 takes SM3 only and 32-byte keys for its private operations.
  EXPECT_EQ(OvPkeySignMessage(&sm2, OV_HASH_SHA256, msg.data(), 21, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&sm2, OV_HASH_SHA256, buf, buf, 64), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&sm2, OV_HASH_SM3_ALT1, buf, buf, 64), E7);
  // A copy, because the container from KeyOf is shared with other tests. The key in it is still
  // good, so the length alone causes the refusals.
  KeyContainer short_sm2 = sm2;
  short_sm2.u4Length = 31;
  len = sizeof(buf);
  EXPECT_EQ(OvPkeySignRaw(&short_sm2, buf, buf, &len), E7);
  EXPECT_EQ(OvPkeyEncrypt(&short_sm2, buf, 10, buf, &len), E7);
  EXPECT_EQ(OvPkeyDecrypt(&short_sm2, buf, 200, buf, &len), E7);
  EXPECT_EQ(OvPkeySignMessage(&short_sm2, OV_HASH_SM3, msg.data(), 21, buf, &len), E7);

  // EC: the container's length must be the curve's.
  KeyContainer odd = p256;
  // The key is unchanged and the 64-byte signature length fits the curve, so the container's
  // length is what gets refused.
  odd.u4Length = 31;
  EXPECT_EQ(OvPkeySignRaw(&odd, buf, buf, &len), E7);
  EXPECT_EQ(OvPkeySignMessage(&odd, OV_HASH_SHA256, msg.data(), 21, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyHash(&odd, OV_HASH_SHA256, buf, buf, 64), E7);
  EXPECT_EQ(OvPkeyVerifyMessage(&odd, 0, OV_HASH_SHA256, msg.data(), 21, buf, 64), E7);
}

// A digest that did not come out is refused, not compared as zeros: a
// signature over 64 zero bytes would otherwise verify for any message.
TEST(PkeyMends, VerifyMessageRefusesAMissingDigest) {
  const KeyContainer& rsa = KeyOf(TypeNamed("RSA-2048"));
  const Bytes zeros(64, 0);
  Bytes sig(256);
  ASSERT_EQ(OvRsaSignDigest(&rsa, OV_HASH_SHA256_SM3, zeros.data(), sig.data(), nullptr), OV_OK);
  // The signature is good for these 64 zero bytes, 32 for each half of the dual digest. The E7
  // below therefore comes from the digest that could not be computed, not from a bad signature.
  EXPECT_EQ(OvPkeyVerifyHash(&rsa, OV_HASH_SHA256_SM3, zeros.data(), sig.data(), 256), OV_OK);
  const Bytes msg = Str("any message at all");
  for (u32 id : std::initializer_list<u32>{OV_HASH_SHA256_SM3, OV_HASH_VALUE, 0x80000011u})
    EXPECT_EQ(OvPkeyVerifyMessage(&rsa, 0, id, msg.data(), 18, sig.data(), 256), E7) << std::hex << id;

  // SM2 with the Z flag on a container whose length is not 32.
  KeyContainer sm2 = KeyOf(TypeNamed("SM2"));
  Bytes sm2sig(64);
  // Signing has to come before the length is changed, because the private operation needs 32.
  ASSERT_EQ(OvPkeySignRaw(&sm2, zeros.data(), sm2sig.data(), nullptr), OV_OK);
  sm2.u4Length = 31;
  // Checking against a ready digest does not look at the container's length; computing Z for the
  // message does.
  EXPECT_EQ(OvPkeyVerifyHash(&sm2, OV_HASH_SM3, zeros.data(), sm2sig.data(), 64), OV_OK);
  EXPECT_EQ(OvPkeyVerifyMessage(&sm2, 1, OV_HASH_SM3, msg.data(), 18, sm2sig.data(), 64), E7);
}

// Another type's signature is not modulus-length bytes: P-384 with SHA-1
// and P-521 with SHA-256 would return r alone.
TEST(PkeyMends, SignDigestTakesRsaOnly) {
  u8 out[1024];
  u32 len = 0;
  const Bytes digest(64, 0x5A);
  EXPECT_EQ(OvRsaSignDigest(&KeyOf(TypeNamed("P-521")), OV_HASH_SHA256, digest.data(), out, &len), E13);
  EXPECT_EQ(OvRsaSignDigest(&KeyOf(TypeNamed("P-384")), OV_HASH_SHA1, digest.data(), out, &len), E13);
  // The refusals leave len untouched, so a caller does not take a length from a failed call.
  EXPECT_EQ(len, 0u);
}

// RSA lengths that would index past the record or the local blocks are
// refused in every path (the container is exactly sized on the heap, so
// ASan sees any read past it).
TEST(PkeyMends, RsaLengthOutsideTheRecord) {
  const KeyContainer& good = KeyOf(TypeNamed("RSA-4096"));
  u8 buf[1024] = {};
  // Larger than the greatest length tried, 5000, so the input buffer itself is long enough for
  // each of them.
  u8 big[6000] = {};
  // 512 bytes is the width of abE and abN in the record, so 513 is the first length that no longer
  // fits.
  for (u32 length : {0u, 513u, 5000u}) {
    SCOPED_TRACE(length);
    // Each round gets a fresh copy of a good key in which the length alone is wrong.
    auto kc = std::make_unique<KeyContainer>(good);
    kc->u4Length = length;
    u32 len = sizeof(buf);
    EXPECT_EQ(OvPkeyGenerate(kc.get()), E7);
    EXPECT_EQ(OvPkeySignRaw(kc.get(), big, buf, &len), E7);
    EXPECT_EQ(OvPkeySignRaw(kc.get(), big, nullptr, &len), E7);
    EXPECT_EQ(OvPkeyEncrypt(kc.get(), big, length, buf, &len), E7);
    EXPECT_EQ(OvPkeyDecrypt(kc.get(), big, length, buf, &len), E7);
    // For length 0 a signature length of 1 is passed, since an empty signature is refused on its
    // own account.
    EXPECT_EQ(OvPkeyVerifyHash(kc.get(), OV_HASH_SHA256, big, big, length == 0 ? 1 : length), E7);
    EXPECT_EQ(OvPkeySignMessage(kc.get(), OV_HASH_SHA256, big, 10, buf, &len), E7);
    EXPECT_EQ(OvPkeyVerifyMessage(kc.get(), 0, OV_HASH_SHA256, big, 10, big, length), E7);
    EXPECT_EQ(OvRsaSignDigest(kc.get(), OV_HASH_SHA256, big, buf, &len), E7);
  }
  // An e length the record's readers do not take.
  auto kc = std::make_unique<KeyContainer>(good);
  std::memset(kc->rsa.abE, 0, sizeof(kc->rsa.abE));
  std::memset(kc->rsa.abN, 0, sizeof(kc->rsa.abN));
  kc->u4Length = 512;
  // The modulus length is back in range, so the e length is now the one out of bounds; 0xFFFFFFFF
  // would also wrap a 32-bit sum.
  kc->rsa.u4ELen = 0xFFFFFFFF;
  u32 len = sizeof(buf);
  EXPECT_EQ(OvPkeyEncrypt(kc.get(), big, 512, buf, &len), E7);
  EXPECT_EQ(OvPkeyVerifyHash(kc.get(), OV_HASH_SHA256, big, big, 512), E7);
}

// --- OpenSSL as the reference ---

int Openssl(const std::string& args, std::string* out = nullptr) {
  int status = -1;
  // The error stream is joined to the output so that a failed assertion can print what openssl
  // said.
  const std::string text = ovtest::RunCommand("openssl " + args + " 2>&1", &status);
  if (out != nullptr) *out = text;
  return status;
}

void Write(const std::string& path, const Bytes& b) {
  ovtest::WriteFile(path, std::string(b.begin(), b.end()));
}

Bytes Read(const std::string& path) { return Str(ovtest::ReadFile(path)); }

// DER: one element with its length, and an INTEGER of a big-endian number.
Bytes Der(u8 tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  // Below 128 the length is a single byte; 200 becomes 81 C8, and 300 becomes 82 01 2C. Two length
  // bytes are the most written here, so content must stay below 65536 bytes.
  if (n < 0x80) {
    out.push_back(static_cast<u8>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<u8>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<u8>(n >> 8), static_cast<u8>(n)});
  }
  return Cat({out, content});
}

// DER integers are signed and as short as possible. 00 00 7F shrinks to 7F, while 80 grows to 00
// 80, as it would otherwise read as negative. A 32-byte coordinate can thus take 33 bytes.
Bytes DerInteger(Bytes v) {
  while (v.size() > 1 && v[0] == 0 && v[1] < 0x80) v.erase(v.begin());
  if (v.empty() || v[0] >= 0x80) v.insert(v.begin(), 0);
  return Der(0x02, v);
}

// Reads the elements of a SEQUENCE (short and one- or two-byte lengths).
std::vector<Bytes> DerSequence(const Bytes& der) {
  std::vector<Bytes> items;
  auto header = [&](size_t* at, size_t* len) {
    // The tag is stepped over without a check, so callers must know the order of the elements.
    ++*at;
    // at() throws if the data ends early, so a cut-off header does not read past the buffer.
    const u8 first = der.at((*at)++);
    *len = first;
    if (first >= 0x80) {
      *len = 0;
      // The low seven bits of the first byte count the length bytes that follow: after 82 come
      // two, and 01 2C gives 300.
      for (u8 i = 0; i < (first & 0x7F); ++i) *len = (*len << 8) | der.at((*at)++);
    }
  };
  size_t at = 0, len = 0;
  // This steps into the SEQUENCE. The loop then runs to the end of the data, which must hold
  // nothing after the SEQUENCE.
  header(&at, &len);
  while (at < der.size()) {
    size_t n = 0;
    header(&at, &n);
    // Just the content is kept. For an INTEGER it may carry a sign byte or lack leading zeros,
    // which is why callers pass it through Fit.
    items.emplace_back(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at + n));
    at += n;
  }
  return items;
}

// A number of any width as exactly n bytes (leading zeros stripped or added).
Bytes Fit(Bytes v, size_t n) {
  while (v.size() > n && v[0] == 0) v.erase(v.begin());
  // With n = 32, a 33-byte 00 80 .. loses its 00 and a 31-byte number gets one in front. A number
  // that truly needs more than n bytes keeps its width.
  if (v.size() < n) v.insert(v.begin(), n - v.size(), 0);
  return v;
}

struct CurveOids {
  u32 type;
  const char* oid;  // DER of the named curve's OID
};
const CurveOids kCurveOids[] = {
    {OV_KEY_SM2, "06082a811ccf5501822d"},       {OV_CURVE_P192, "06082a8648ce3d030101"},
    {OV_CURVE_P224, "06052b81040021"},          {OV_CURVE_P256, "06082a8648ce3d030107"},
    {OV_CURVE_P384, "06052b81040022"},          {OV_CURVE_P521, "06052b81040023"},
    {OV_CURVE_SECP192K1, "06052b8104001f"},     {OV_CURVE_SECP224K1, "06052b81040020"},
    {OV_CURVE_SECP256K1, "06052b8104000a"},
};

Bytes CurveOid(u32 type) {
  for (const CurveOids& c : kCurveOids)
    if (c.type == type) return ovtest::Hex(c.oid);
  return {};
}

// X, Y and d of an EC or SM2 container as OpenSSL's field-width numbers.
struct EcNumbers {
  Bytes x, y, d;
};
EcNumbers Numbers(const KeyContainer& kc) {
  // The SM2 and EC records have fields of different widths, so the start of Y and d depends on the
  // type.
  const u8* x = kc.u4Type == OV_KEY_SM2 ? kc.sm2.abX : kc.ecc.abX;
  const u8* y = kc.u4Type == OV_KEY_SM2 ? kc.sm2.abY : kc.ecc.abY;
  const u8* d = kc.u4Type == OV_KEY_SM2 ? kc.sm2.abD : kc.ecc.abD;
  const u32 n = kc.u4Length;
  // secp224k1's numbers are 29 bytes; OpenSSL's coordinates are 28.
  const u32 field = kc.u4Type == OV_CURVE_SECP224K1 ? 28 : n;
  // d keeps all length bytes: for secp224k1 it may need the 29th, while the coordinates lose a
  // byte that is zero.
  return {Fit(Bytes(x, x + n), field), Fit(Bytes(y, y + n), field), Bytes(d, d + n)};
}

// pub.der (SubjectPublicKeyInfo) and key.pem of an EC or SM2 container.
void WriteEcKeys(const ovtest::TempDir& dir, const KeyContainer& kc) {
  const EcNumbers k = Numbers(kc);
  // The 00 is the count of unused bits that a BIT STRING starts with, and 04 marks an uncompressed
  // point. For 32-byte coordinates this makes 66 bytes.
  const Bytes point = Cat({{0x00, 0x04}, k.x, k.y});
  const Bytes spki =
      Der(0x30, Cat({Der(0x30, Cat({ovtest::Hex("06072a8648ce3d0201"), CurveOid(kc.u4Type)})),
                     Der(0x03, point)}));
  if (kc.u4Type == OV_KEY_SM2) {
    // Checks the hand-built encoding against its fixed header for a 32-byte curve. The literal
    // already ends in the 00 for unused bits, so substr(2) skips it in the point.
    ASSERT_EQ(HexOf(spki), "3059301306072a8648ce3d020106082a811ccf5501822d034200" + HexOf(point).substr(2));
  }
  Write(dir / "pub.der", spki);
  // An EC private key is version 1, d as an OCTET STRING, then the curve under tag 0 and the
  // public point under tag 1.
  const Bytes ecPrivate =
      Der(0x30, Cat({ovtest::Hex("020101"), Der(0x04, k.d), Der(0xA0, CurveOid(kc.u4Type)),
                     Der(0xA1, Der(0x03, point))}));
  Write(dir / "key.der", ecPrivate);
  std::string out;
  // The / binds tighter than +, so each path is complete before it joins the command. Turning DER
  // into PEM also shows that OpenSSL can read the key.
  ASSERT_EQ(Openssl("pkey -inform DER -in " + dir / "key.der" + " -out " + dir / "key.pem", &out), 0) << out;
  ASSERT_EQ(Openssl("pkey -pubin -inform DER -in " + dir / "pub.der" + " -out " + dir / "pub.pem", &out), 0)
      << out;
}

// r || s <-> DER with cryptography's helpers.
Bytes RawToDer(const Bytes& raw) {
  // Both halves have the same width, so the middle splits r from s; leading zeros vanish when
  // Python reads them as numbers.
  const size_t h = raw.size() / 2;
  int status = -1;
  const std::string hex = ovtest::RunPython(
      "from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature\n"
      "print(encode_dss_signature(int('" + HexOf(raw.data(), h) + "', 16), int('" +
          HexOf(raw.data() + h, h) + "', 16)).hex())\n",
      &status);
  EXPECT_EQ(status, 0);
  return ovtest::Hex(ovtest::Trim(hex));
}

Bytes DerToRaw(const Bytes& der, u32 half) {
  // Each number is printed with 2 * half hex digits, 64 for half = 32. Without that fixed width, a
  // small r would lose its leading zeros and move the border between r and s.
  int status = -1;
  const std::string text = ovtest::RunPython(
      "from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature\n"
      "r, s = decode_dss_signature(bytes.fromhex('" + HexOf(der) + "'))\n"
      "print('%0" + std::to_string(2 * half) + "x%0" + std::to_string(2 * half) + "x' % (r, s))\n",
      &status);
  EXPECT_EQ(status, 0);
  return ovtest::Hex(ovtest::Trim(text));
}

// key.pem of an RSA container, written by cryptography.
void WriteRsaKey(const ovtest::TempDir& dir, const KeyContainer& kc) {
  int status = -1;
  // The hex numbers must arrive in the order of the names on the left of the assignment.
  // cryptography checks that they belong together, so an inconsistent key fails at this point.
  ovtest::RunPython(std::string(R"(
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
n, e, d, p, q, dmp1, dmq1, iqmp = (int(x, 16) for x in ')") + ovtest::RsaNumbersHex(kc) + R"('.split())
k = rsa.RSAPrivateNumbers(p, q, d, dmp1, dmq1, iqmp, rsa.RSAPublicNumbers(e, n)).private_key()
open(')" + dir / "key.pem" + R"(', 'wb').write(k.private_bytes(serialization.Encoding.PEM,
    serialization.PrivateFormat.TraditionalOpenSSL, serialization.NoEncryption()))
)",
                    &status);
  ASSERT_EQ(status, 0);
}

TEST(PkeyOpenssl, RsaSignaturesAreOpenSslsBytes) {
  ovtest::TempDir dir;
  const KeyContainer& kc = KeyOf(TypeNamed("RSA-2048"));
  WriteRsaKey(dir, kc);
  ovtest::Random rnd;
  const Bytes msg = rnd.Next(777);
  Write(dir / "msg", msg);
  const std::pair<u32, const char*> mds[] = {
      {OV_HASH_MD5, "md5"},           {OV_HASH_SHA1, "sha1"},         {OV_HASH_SHA256, "sha256"},
      {OV_HASH_SHA384, "sha384"},     {OV_HASH_SHA512, "sha512"},     {OV_HASH_SHA3_224, "sha3-224"},
      {OV_HASH_SHA3_256, "sha3-256"}, {OV_HASH_SHA3_384, "sha3-384"}, {OV_HASH_SHA3_512, "sha3-512"},
      {OV_HASH_SM3, nullptr},
  };
  for (const auto& [id, name] : mds) {
    SCOPED_TRACE(std::to_string(id));
    std::string out;
    // Removes the last round's signature, so that a command that writes nothing cannot pass with
    // the old file.
    std::remove((dir / "sig").c_str());
    if (name != nullptr) {
      ASSERT_EQ(Openssl(std::string("dgst -") + name + " -sign " + dir / "key.pem" + " -out " + dir / "sig " +
                            dir / "msg",
                        &out),
                0)
          << out;
    } else {
      // dgst -sm3 refuses RSA keys in 3.0: pkeyutl pads DigestInfo || SM3.
      Write(dir / "di.bin", Cat({Prefix(id), Digest(id, msg)}));
      ASSERT_EQ(Openssl("pkeyutl -sign -inkey " + dir / "key.pem" + " -in " + dir / "di.bin" + " -out " +
                            dir / "sig",
                        &out),
                0)
          << out;
    }
    const Bytes theirs = Read(dir / "sig");
    Bytes ours(256), digestSigned(256);
    u32 len = 256;
    ASSERT_EQ(OvPkeySignMessage(&kc, id, msg.data(), 777, ours.data(), &len), OV_OK);
    // Type 1 padding is fixed, so two correct signers give the same bytes and equality is a fair
    // test.
    EXPECT_EQ(HexOf(ours), HexOf(theirs));
    ASSERT_EQ(OvRsaSignDigest(&kc, id, Digest(id, msg).data(), digestSigned.data(), nullptr), OV_OK);
    EXPECT_EQ(HexOf(digestSigned), HexOf(theirs));
    EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, id, msg.data(), 777, theirs.data(),
                                  static_cast<u32>(theirs.size())),
              OV_OK);
  }

  // pkeyutl signs the 36 bytes of MD5 || SHA-1 under a bare type-1 block.
  const Bytes both = Cat({Digest(OV_HASH_MD5, msg), Digest(OV_HASH_SHA1, msg)});
  Write(dir / "both", both);
  std::string out;
  ASSERT_EQ(Openssl("pkeyutl -sign -inkey " + dir / "key.pem" + " -in " + dir / "both" + " -out " + dir / "sig",
                    &out),
            0)
      << out;
  const Bytes sig = Read(dir / "sig");
  ASSERT_EQ(sig.size(), 256u);
  Bytes opened(256);
  u32 len = 256;
  // The public operation on a signature opens it, so OvPkeyEncrypt shows the padded block that
  // OpenSSL signed.
  ASSERT_EQ(OvPkeyEncrypt(&kc, sig.data(), 256, opened.data(), &len), OV_OK);
  // 00 01, then 256 - 3 - 36 = 217 bytes of FF, a 00 and the 36 bytes, with no DigestInfo between.
  EXPECT_EQ(HexOf(opened), HexOf(Cat({{0x00, 0x01}, Bytes(256 - 3 - 36, 0xFF), {0x00}, both})));
  EXPECT_EQ(OvPkeyVerifyHash(&kc, OV_HASH_MD5_SHA1, both.data(), sig.data(), 256), OV_OK);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, OV_HASH_MD5_SHA1, msg.data(), 777, sig.data(), 256), OV_OK);
}

TEST(PkeyOpenssl, Sm2SignaturesBothWays) {
  ovtest::TempDir dir;
  const KeyContainer& kc = KeyOf(TypeNamed("SM2"));
  WriteEcKeys(dir, kc);
  ovtest::Random rnd;
  const Bytes msg = rnd.Next(1 + rnd.Below(500));
  const u32 msgLen = static_cast<u32>(msg.size());
  Write(dir / "msg", msg);
  // The identifier is part of Z and so of the signed digest. Both sides must use the same one, or
  // good signatures fail to verify.
  const std::string distid = " -sigopt distid:1234567812345678";

  Bytes sig(64);
  u32 len = 64;
  ASSERT_EQ(OvPkeySignMessage(&kc, OV_HASH_SM3, msg.data(), msgLen, sig.data(), &len), OV_OK);
  Write(dir / "sig.der", RawToDer(sig));
  std::string out;
  EXPECT_EQ(Openssl("dgst -sm3 -verify " + dir / "pub.der" + " -keyform DER" + distid + " -signature " +
                        dir / "sig.der " + dir / "msg",
                    &out),
            0)
      << out;
  // The text is checked along with the exit status.
  EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;

  ASSERT_EQ(Openssl("dgst -sm3 -sign " + dir / "key.pem" + distid + " -out " + dir / "theirs.der " + dir / "msg",
                    &out),
            0)
      << out;
  const Bytes theirs = DerToRaw(Read(dir / "theirs.der"), 32);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, OV_HASH_SM3, msg.data(), msgLen, theirs.data(), 64), OV_OK);
  // The same signature without Z is compared with another digest, so it fails as a bad signature.
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, OV_HASH_SM3, msg.data(), msgLen, theirs.data(), 64), E6);

  // OpenSSL 3.0's own default identifier is empty, not ours.
  ASSERT_EQ(Openssl("dgst -sm3 -sign " + dir / "key.pem" + " -out " + dir / "noid.der " + dir / "msg", &out), 0)
      << out;
  const Bytes noid = DerToRaw(Read(dir / "noid.der"), 32);
  EXPECT_EQ(OvPkeyVerifyMessage(&kc, 1, OV_HASH_SM3, msg.data(), msgLen, noid.data(), 64), E6);
}

// OpenSSL's SM2 ciphertext is SEQUENCE { x, y, C3, C2 }.
TEST(PkeyOpenssl, Sm2CiphertextsBothWays) {
  ovtest::TempDir dir;
  const KeyContainer& kc = KeyOf(TypeNamed("SM2"));
  WriteEcKeys(dir, kc);
  ovtest::Random rnd;
  // Each round brings a new point, message and length, so coordinates with leading zeros or a set
  // top bit get a chance to occur.
  for (int round = 0; round < 4; ++round) {
    const Bytes msg = rnd.Next(1 + rnd.Below(200));
    const u32 msgLen = static_cast<u32>(msg.size());
    Write(dir / "msg", msg);
    std::string out;
    ASSERT_EQ(Openssl("pkeyutl -encrypt -pubin -inkey " + dir / "pub.pem" + " -in " + dir / "msg" + " -out " +
                          dir / "ct.der",
                      &out),
              0)
        << out;
    const std::vector<Bytes> items = DerSequence(Read(dir / "ct.der"));
    ASSERT_EQ(items.size(), 4u);
    // The coordinates come as DER integers of varying width and must be 32 bytes each here. With
    // the 32 bytes of C3 that makes the 96 in front of C2.
    const Bytes c1c3c2 = Cat({Fit(items[0], 32), Fit(items[1], 32), items[2], items[3]});
    Bytes plain(msgLen);
    u32 len = msgLen;
    ASSERT_EQ(OvPkeyDecrypt(&kc, c1c3c2.data(), msgLen + 96, plain.data(), &len), OV_OK);
    EXPECT_EQ(HexOf(plain), HexOf(msg));

    Bytes ct(msgLen + 96);
    len = msgLen + 96;
    ASSERT_EQ(OvPkeyEncrypt(&kc, msg.data(), msgLen, ct.data(), &len), OV_OK);
    // The cuts at 32, 64 and 96 separate x, y, C3 and C2. The coordinates become INTEGERs, the
    // other two OCTET STRINGs.
    const Bytes der = Der(0x30, Cat({DerInteger(Bytes(ct.begin(), ct.begin() + 32)),
                                     DerInteger(Bytes(ct.begin() + 32, ct.begin() + 64)),
                                     Der(0x04, Bytes(ct.begin() + 64, ct.begin() + 96)),
                                     Der(0x04, Bytes(ct.begin() + 96, ct.end()))}));
    Write(dir / "ours.der", der);
    // A plaintext left by the round before must not be mistaken for this round's result.
    std::remove((dir / "plain").c_str());
    ASSERT_EQ(Openssl("pkeyutl -decrypt -inkey " + dir / "key.pem" + " -in " + dir / "ours.der" + " -out " +
                          dir / "plain",
                      &out),
              0)
        << out;
    EXPECT_EQ(HexOf(Read(dir / "plain")), HexOf(msg));
  }
}

TEST(PkeyOpenssl, EcdsaOnEveryCurve) {
  struct Case {
    const char* type;
    const char* md;
    u32 hashId;
  };
  // Digest and curve widths differ on purpose in some rows: SHA-512 is longer than P-384's 48
  // bytes and is cut to its leftmost bits, while SHA-256 is shorter than P-521's 66 and is used
  // whole.
  const Case cases[] = {
      {"P-192", "sha256", OV_HASH_SHA256},     {"P-224", "sha256", OV_HASH_SHA256},
      {"P-256", "sha256", OV_HASH_SHA256},     {"P-384", "sha384", OV_HASH_SHA384},
      {"P-384", "sha512", OV_HASH_SHA512},     {"P-521", "sha512", OV_HASH_SHA512},
      {"P-521", "sha256", OV_HASH_SHA256},     {"secp192k1", "sha1", OV_HASH_SHA1},
      {"secp224k1", "sha256", OV_HASH_SHA256}, {"secp256k1", "sha256", OV_HASH_SHA256},
  };
  ovtest::Random rnd;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.md);
    const KeyType& t = TypeNamed(c.type);
    const KeyContainer& kc = KeyOf(t);
    // A new directory for each case, so keys and signatures of the case before cannot be picked
    // up.
    ovtest::TempDir dir;
    WriteEcKeys(dir, kc);
    const Bytes msg = rnd.Next(1 + rnd.Below(500));
    const u32 msgLen = static_cast<u32>(msg.size());
    Write(dir / "msg", msg);

    Bytes sig(t.sigLen);
    u32 len = t.sigLen;
    ASSERT_EQ(OvPkeySignMessage(&kc, c.hashId, msg.data(), msgLen, sig.data(), &len), OV_OK);
    // ECDSA signatures contain a random number, so bytes cannot be compared as for RSA; each side
    // verifies the other's instead.
    Write(dir / "sig.der", RawToDer(sig));
    std::string out;
    EXPECT_EQ(Openssl(std::string("dgst -") + c.md + " -verify " + dir / "pub.der" + " -keyform DER -signature " +
                          dir / "sig.der " + dir / "msg",
                      &out),
              0)
        << out;

    ASSERT_EQ(Openssl(std::string("dgst -") + c.md + " -sign " + dir / "key.pem" + " -out " + dir / "theirs.der " +
                          dir / "msg",
                      &out),
              0)
        << out;
    // The half width is the length of the group's numbers, 29 for secp224k1, and not the
    // coordinate width of 28.
    const Bytes theirs = DerToRaw(Read(dir / "theirs.der"), t.length);
    EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, c.hashId, msg.data(), msgLen, theirs.data(), t.sigLen), OV_OK);
    Bytes msg2 = msg;
    // The message has at least one byte, so index 0 exists.
    msg2[0] ^= 0x80;
    EXPECT_EQ(OvPkeyVerifyMessage(&kc, 0, c.hashId, msg2.data(), msgLen, theirs.data(), t.sigLen), E6);
  }
}

}  // namespace
