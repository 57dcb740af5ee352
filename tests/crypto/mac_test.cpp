// The MACs: HMAC against the RFC vectors and Python over every digest id,
// the CBC-MAC over every block cipher id against pycryptodome and Python's
// cryptography, and the argument checks of both.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/paths.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

// ---- HMAC ----

Bytes Mac(u32 id, const Bytes& key, const Bytes& data) {
  // 64 bytes hold the longest digest asked for here, that of SHA-512, SHA3-512 and Keccak-512. len
  // goes in as the room in out and comes back as the MAC's length.
  u8 out[64];
  u32 len = sizeof out;
  // An empty key goes in as null with length 0. The data must not be empty, since the one-shot
  // form refuses a zero length.
  EXPECT_EQ(OvHmac(id, key.empty() ? nullptr : key.data(), static_cast<u32>(key.size()),
                   data.data(), static_cast<u32>(data.size()), out, &len),
            OV_OK);
  return Bytes(out, out + len);
}

// The stepwise form, fed in two pieces.
Bytes MacInSteps(u32 id, const Bytes& key, const Bytes& data) {
  HmacContext* ctx = nullptr;
  // The null second argument is the place of a starting state; with null the digests start from
  // their own initial value.
  EXPECT_EQ(OvHmacInit(id, nullptr, key.empty() ? nullptr : key.data(),
                       static_cast<u32>(key.size()), &ctx),
            OV_OK);
  // EXPECT_EQ does not stop the function, so a failed init returns here before the null context is
  // used; the empty result then matches no real MAC.
  if (ctx == nullptr) return {};
  // The halves need not be equal: 5 bytes go in as 2 and 3, and 1 byte as 0 and 1, so a
  // zero-length update is covered too.
  const u32 half = static_cast<u32>(data.size() / 2);
  // data() of an empty vector may be null, and OvHmacUpdate refuses a null pointer even for length
  // 0. A real byte that is not read takes its place.
  static const u8 kNothing[1] = {};
  const u8* p = data.empty() ? kNothing : data.data();
  EXPECT_EQ(OvHmacUpdate(ctx, p, half), OV_OK);
  EXPECT_EQ(OvHmacUpdate(ctx, p + half, static_cast<u32>(data.size()) - half), OV_OK);
  u8 out[64];
  u32 len = sizeof out;
  EXPECT_EQ(OvHmacFinal(ctx, out, &len), OV_OK);
  EXPECT_EQ(OvHmacFree(ctx), OV_OK);
  return Bytes(out, out + len);
}

TEST(OvHmac, Rfc2202Rfc4231Rfc2286AndNistSha3Samples) {
  ovtest::ForEachCryptoPath([&] {
    const auto recs = ovtest::ReadVectors("hmac.txt");
    // The exact count keeps a vector file that lost records from passing with fewer checks.
    ASSERT_EQ(recs.size(), 41u);
    for (const auto& r : recs) {
      SCOPED_TRACE(r.at("name"));
      const u32 id = static_cast<u32>(std::stoul(r.at("id"), nullptr, 16));
      const Bytes key = Hex(r.at("key")), data = Hex(r.at("data")), mac = Hex(r.at("mac"));
      EXPECT_EQ(Mac(id, key, data), mac);
      EXPECT_EQ(MacInSteps(id, key, data), mac);
    }
  });
}

// "-" stands for an empty field.
constexpr const char* kHmacOracle = R"PY(
import hashlib, hmac
from Cryptodome.Hash import keccak

NAMES = {0x80000001: "md5", 0x80000002: "sha1", 0x80000003: "sha256", 0x80000004: "sha384",
         0x80000005: "sha512", 0x80000006: "sm3", 0x80000107: "sm3", 0x80000108: "sm3",
         0x80000008: "ripemd160", 0x80000009: "sha3_224", 0x8000000A: "sha3_256",
         0x8000000B: "sha3_384", 0x8000000C: "sha3_512"}
KECCAK = {0x8000000D: 224, 0x8000000E: 256, 0x8000000F: 384, 0x80000010: 512}

def keccak_hmac(bits, key, msg):
    rate = 200 - bits // 4
    h = lambda m: keccak.new(digest_bits=bits, data=m).digest()
    if len(key) > rate:
        key = h(key)
    key = key.ljust(rate, b"\0")
    inner = h(bytes(k ^ 0x36 for k in key) + msg)
    return h(bytes(k ^ 0x5C for k in key) + inner)

unhex = lambda s: b"" if s == "-" else bytes.fromhex(s)
for line in CASES.strip().split("\n"):
    id, key, msg = line.split()
    id, key, msg = int(id), unhex(key), unhex(msg)
    if id in KECCAK:
        print(keccak_hmac(KECCAK[id], key, msg).hex())
    else:
        print(hmac.new(key, msg, NAMES[id]).hexdigest())
)PY";

// The script splits each line at white space, so an empty field would vanish and shift the ones
// after it.
std::string HexField(const Bytes& b) { return b.empty() ? "-" : ovtest::ToHex(b); }

// Keys of every length class around the block (the rate for SHA-3 and
// Keccak), the empty message through the stepwise form, every digest id.
TEST(OvHmac, EveryDigestIdMatchesPython) {
  ovtest::ForEachCryptoPath([&] {
    // The script maps 0x80000107 and 0x80000108 to SM3, like 0x80000006, so these three ids must
    // give the same MAC for the same input.
    const u32 ids[] = {0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005, 0x80000006,
                       0x80000107, 0x80000108, 0x80000008, 0x80000009, 0x8000000A, 0x8000000B,
                       0x8000000C, 0x8000000D, 0x8000000E, 0x8000000F, 0x80000010};
    ovtest::Random rnd;
    std::ostringstream cases;
    std::vector<std::string> ours;
    for (u32 id : ids) {
      u32 block = 0, digest = 0;
      ASSERT_EQ(OvHashGetSizesById(id, &block, nullptr, &digest), OV_OK);
      // With a 64-byte block these are 0, 1, 63, 64, 65 and 131. Up to 64 the key is used as it
      // is; 65 and 131 are digested first, so a wrong comparison at the boundary shows.
      const u32 keyLens[] = {0, 1, block - 1, block, block + 1, 2 * block + 3};
      for (u32 keyLen : keyLens) {
        const Bytes key = rnd.Next(keyLen);
        // The added 1 keeps the message from being empty, which Mac could not take.
        const Bytes msg = rnd.Next(1 + rnd.Below(3 * block));
        const Bytes one = Mac(id, key, msg);
        EXPECT_EQ(one.size(), digest);
        EXPECT_EQ(MacInSteps(id, key, msg), one);
        // Each result is stored together with its case line, because the script prints one answer
        // per line in the same order.
        ours.push_back(ovtest::ToHex(one));
        cases << id << ' ' << HexField(key) << ' ' << HexField(msg) << '\n';
      }
      // The seventh case of an id is the empty message, which has to go through the stepwise form
      // alone.
      const Bytes key = rnd.Next(5);
      ours.push_back(ovtest::ToHex(MacInSteps(id, key, Bytes())));
      cases << id << ' ' << HexField(key) << " -\n";
    }
    // The cases go to Python together, after the loop: 17 ids with 7 cases each make 119 lines on
    // each path.
    ovtest::ExpectOracleAgrees(cases.str(), ours, kHmacOracle);
  });
}

TEST(OvHmac, OutputSizesAndTheirTwoCodes) {
  const Bytes key(20, 0x0b), data = Hex("4869205468657265");
  u8 out[64];
  u32 len = 0;
  // A null output asks for the size: the call succeeds and replaces the 0 in len.
  EXPECT_EQ(OvHmac(OV_HASH_SHA256, key.data(), 20, data.data(), 8, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 32u);
  len = 31;
  // The one-shot form reports a short buffer as an invalid parameter, while OvHmacFinal below has
  // a code of its own for it. Both still store the needed size, here 32 for an offered 31.
  EXPECT_EQ(OvHmac(OV_HASH_SHA256, key.data(), 20, data.data(), 8, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(len, 32u);
  HmacContext* ctx = nullptr;
  ASSERT_EQ(OvHmacInit(OV_HASH_SHA256, nullptr, key.data(), 20, &ctx), OV_OK);
  len = 0;
  EXPECT_EQ(OvHmacUpdateFinal(ctx, data.data(), 8, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 32u);
  len = 31;
  // The refused final leaves the context open: the same context goes on to give the right MAC
  // below.
  EXPECT_EQ(OvHmacFinal(ctx, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 32u);
  // The size query did not feed the data; the real call feeds it once.
  len = sizeof out;
  ASSERT_EQ(OvHmacUpdateFinal(ctx, data.data(), 8, out, &len), OV_OK);
  EXPECT_EQ(Bytes(out, out + len), Mac(OV_HASH_SHA256, key, data));
  OvHmacFree(ctx);
}

TEST(OvHmac, EmptyKeysAndRefusedArguments) {
  const Bytes data = Hex("616263");
  u8 out[64], zero[1] = {0};
  u32 len = sizeof out;
  // A real pointer with key length 0 counts as the empty key, just like null with length 0.
  ASSERT_EQ(OvHmac(OV_HASH_SHA1, zero, 0, data.data(), 3, out, &len), OV_OK);
  EXPECT_EQ(Bytes(out, out + len), Mac(OV_HASH_SHA1, Bytes(), data));
  // The data pointer is good here, so the zero length alone is refused. OvHmacUpdate differs and
  // takes a zero length.
  EXPECT_EQ(OvHmac(OV_HASH_SHA1, nullptr, 0, data.data(), 0, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmac(OV_HASH_SHA1, nullptr, 0, nullptr, 3, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmac(OV_HASH_SHA1, nullptr, 0, data.data(), 3, out, nullptr), OV_E_INVALID_PARAM);
  {
    // The logger is confined to this block, so the line it finds comes from the call with the
    // unknown id.
    ovtest::CaptureLogger log;
    EXPECT_EQ(OvHmac(0x80000011, nullptr, 0, data.data(), 3, out, &len), OV_E_INVALID_PARAM);
    EXPECT_TRUE(log.Contains("u4Result = E0600007"));
  }
  HmacContext* ctx = nullptr;
  EXPECT_EQ(OvHmacInit(OV_HASH_SHA1, nullptr, nullptr, 0, nullptr), OV_E_INVALID_PARAM);
  // Ids that have a context but cannot be fed, and the dual id.
  for (u32 id : {u32{OV_HASH_MD5_SHA1}, u32{OV_HASH_VALUE}, u32{OV_HASH_SHA256_SM3}}) {
    EXPECT_EQ(OvHmacInit(id, nullptr, nullptr, 0, &ctx), OV_E_INVALID_PARAM) << id;
    // A refused init must not leave a pointer behind that a caller might go on to use or free.
    EXPECT_EQ(ctx, nullptr);
  }
  ASSERT_EQ(OvHmacInit(OV_HASH_SHA1, nullptr, nullptr, 0, &ctx), OV_OK);
  // Null is refused even with length 0, while a real pointer with length 0 is accepted two calls
  // later.
  EXPECT_EQ(OvHmacUpdate(ctx, nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacUpdate(nullptr, data.data(), 3), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacUpdate(ctx, data.data(), 0), OV_OK);
  EXPECT_EQ(OvHmacFinal(ctx, out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacFinal(nullptr, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacFree(ctx), OV_OK);
  EXPECT_EQ(OvHmacFree(nullptr), OV_OK);
}

TEST(OvHmacPrepareKey, ShortKeysAsTheyAreLongKeysDigested) {
  const Bytes key(100, 0xaa);
  u8 out[256];
  u32 len = sizeof out;
  // The key array has 100 bytes but 64 are passed, exactly one block. The key is digested when it
  // is longer than the block, not when it fills it.
  ASSERT_EQ(OvHmacPrepareKey(key.data(), 64, OV_HASH_SHA256, 64, out, &len), OV_OK);
  EXPECT_EQ(Bytes(out, out + len), Bytes(64, 0xaa));
  len = sizeof out;
  // 100 is more than 64, so the result is the 32-byte digest. It comes back without zero padding
  // up to the block.
  ASSERT_EQ(OvHmacPrepareKey(key.data(), 100, OV_HASH_SHA256, 64, out, &len), OV_OK);
  u8 digest[32];
  ASSERT_EQ(OvHashDigest(OV_HASH_SHA256, key.data(), 100, digest), 32u);
  EXPECT_EQ(Bytes(out, out + len), Bytes(digest, digest + 32));
  // The 7 shows that the call itself stores the 0. A null key counts as empty even when a length
  // of 9 comes with it.
  len = 7;
  EXPECT_EQ(OvHmacPrepareKey(nullptr, 9, OV_HASH_SHA256, 64, out, &len), OV_OK);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(OvHmacPrepareKey(key.data(), 9, OV_HASH_SHA256, 64, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacPrepareKey(key.data(), 9, OV_HASH_SHA256, 64, out, nullptr), OV_E_INVALID_PARAM);
  // A long key whose digest fails is an error, not the empty key.
  len = sizeof out;
  EXPECT_EQ(OvHmacPrepareKey(key.data(), 100, OV_HASH_MD5_SHA1, 64, out, &len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHmacPrepareKey(key.data(), 100, 0x80000011, 64, out, &len), OV_E_INVALID_PARAM);
}

// Both digests may start from an exported state; the algorithm's own initial
// value as that state gives the plain HMAC.
TEST(OvHmacInit, StartsBothDigestsFromAGivenState) {
  DigestContext* fresh = nullptr;
  ASSERT_EQ(OvHashCreate(&fresh, nullptr, OV_HASH_SHA256), OV_OK);
  u8 state[32];
  u32 count = 0;
  // Nothing has been fed yet, so the exported state is the initial value of SHA-256. It lies in
  // the caller's array and outlives the context freed next.
  ASSERT_EQ(OvHashExportState(fresh, state, &count), OV_OK);
  OvHashFree(fresh);
  const Bytes key(7, 0x11), data = Hex("0102030405");
  HmacContext* ctx = nullptr;
  ASSERT_EQ(OvHmacInit(OV_HASH_SHA256, state, key.data(), 7, &ctx), OV_OK);
  u8 out[32];
  u32 len = sizeof out;
  ASSERT_EQ(OvHmacUpdateFinal(ctx, data.data(), 5, out, &len), OV_OK);
  OvHmacFree(ctx);
  EXPECT_EQ(Bytes(out, out + 32), Mac(OV_HASH_SHA256, key, data));
  // One changed bit must change the MAC. Without this half of the test, an init that ignored the
  // given state would pass.
  state[0] ^= 1;
  ASSERT_EQ(OvHmacInit(OV_HASH_SHA256, state, key.data(), 7, &ctx), OV_OK);
  ASSERT_EQ(OvHmacUpdateFinal(ctx, data.data(), 5, out, &len), OV_OK);
  OvHmacFree(ctx);
  EXPECT_NE(Bytes(out, out + 32), Mac(OV_HASH_SHA256, key, data));
}

// ---- CBC-MAC ----

constexpr const char* kCbcMacOracle = R"PY(
from Cryptodome.Cipher import AES, DES, DES3, ARC2
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

def cbc(id, key, iv, data):
    if id == 1024:
        e = Cipher(algorithms.SM4(key), modes.CBC(iv)).encryptor()
        return e.update(data) + e.finalize()
    if id == 1:
        return DES.new(key, DES.MODE_CBC, iv=iv).encrypt(data)
    if id in (2, 4):
        return DES3.new(key, DES3.MODE_CBC, iv=iv).encrypt(data)
    if id in (8, 16, 32):
        return AES.new(key, AES.MODE_CBC, iv=iv).encrypt(data)
    return ARC2.new(key, ARC2.MODE_CBC, iv=iv, effective_keylen=8 * len(key)).encrypt(data)

def mac(id, key, iv, msg):
    n = len(iv)
    padded = msg + b"\x80" + bytes((-len(msg) - 1) % n)
    if id in (2, 4):
        body = padded[:-n]
        c = DES.new(key[:8], DES.MODE_CBC, iv=iv).encrypt(body)[-n:] if body else iv
        last = bytes(a ^ b for a, b in zip(padded[-n:], c))
        return DES3.new(key, DES3.MODE_ECB).encrypt(last)[:4]
    return cbc(id, key, iv, padded)[-n:][:4]

for line in CASES.strip().split("\n"):
    id, key, iv, msg = line.split()
    print(mac(int(id), bytes.fromhex(key), bytes.fromhex(iv), bytes.fromhex(msg)).hex())
)PY";

TEST(OvSymmMac, EveryBlockCipherMatchesPython) {
  // For ids 2 and 4 the script chains all blocks but the last with single DES under the first 8
  // key bytes and runs triple DES on the last alone. The other ids chain the whole padded message
  // with their own cipher.
  const u32 ids[] = {1, 2, 4, 8, 16, 32, 1024, 8192, 16384, 32768};
  ovtest::Random rnd;
  std::ostringstream cases;
  std::vector<std::string> ours;
  for (u32 id : ids) {
    u32 block = 0, keyLen = 0;
    ASSERT_EQ(OvSymmGetInfo(id, &block, &keyLen), OV_OK);
    // Lengths around one and two blocks, plus one random length.
    const u32 lens[] = {1, block - 1, block, block + 1, 2 * block, 1 + rnd.Below(200)};
    for (u32 len : lens) {
      // OvSymmMac refuses a zero length, which block - 1 would give for a one-byte block.
      if (len == 0) continue;
      const Bytes key = rnd.Next(keyLen), msg = rnd.Next(len);
      // Some cases get a random IV and some a zero one; with zeros alone, an ignored IV would go
      // unnoticed.
      const Bytes iv = rnd.Below(2) ? rnd.Next(block) : Bytes(block, 0);
      // There is room for 8 bytes, yet 4 must come back: the MAC is the first 4 bytes of the last
      // block, whether that block has 8 or 16.
      u8 out[8] = {};
      u32 outLen = sizeof out;
      ASSERT_EQ(OvSymmMac(id, key.data(), iv.data(), msg.data(), len, out, &outLen), OV_OK);
      EXPECT_EQ(outLen, 4u);
      ours.push_back(ToHex(out, 4));
      cases << id << ' ' << ToHex(key) << ' ' << ToHex(iv) << ' ' << ToHex(msg) << '\n';
    }
  }
  ovtest::ExpectOracleAgrees(cases.str(), ours, kCbcMacOracle);
}

// DES with a zero IV: 8 bytes take two blocks (data, then 80 00 .. 00); 7
// bytes take one (data and 0x80).
TEST(OvSymmMac, PaddingBlocksForDes) {
  const Bytes key = Hex("0123456789abcdef"), iv(8, 0);
  const Bytes data = Hex("4e6f772069732074");
  u8 mac[4];
  u32 macLen = 4;
  ASSERT_EQ(OvSymmMac(OV_SYMM_DES, key.data(), iv.data(), data.data(), 8, mac, &macLen), OV_OK);
  u8 e1[8], e2[8];
  // The zero IV drops out of the first XOR, so the first chaining value is the plain encryption of
  // the data.
  DesEcbEncrypt(key.data(), data.data(), 8, e1);
  // The second block is 80 00 .. 00, so the XOR with it changes just the first byte.
  e1[0] ^= 0x80;
  DesEcbEncrypt(key.data(), e1, 8, e2);
  EXPECT_EQ(Bytes(mac, mac + 4), Bytes(e2, e2 + 4));
  ASSERT_EQ(OvSymmMac(OV_SYMM_DES, key.data(), iv.data(), data.data(), 7, mac, &macLen), OV_OK);
  u8 p[8];
  memcpy(p, data.data(), 7);
  // Seven bytes leave room for the 0x80 and no zeros, so one encryption gives the whole MAC.
  p[7] = 0x80;
  DesEcbEncrypt(key.data(), p, 8, e1);
  EXPECT_EQ(Bytes(mac, mac + 4), Bytes(e1, e1 + 4));
}

TEST(OvSymmMac, ArgumentChecksAndPassedOnCipherCodes) {
  ovtest::CaptureLogger log;
  u8 key[32] = {}, iv[16] = {}, in[16] = {}, out[4];
  u32 outLen = 4;
  EXPECT_EQ(OvSymmMac(64, key, iv, in, 16, out, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, key, nullptr, in, 16, out, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, nullptr, iv, in, 16, out, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 0, out, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, key, iv, nullptr, 16, out, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 16, out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 16, nullptr, &outLen), OV_E_INVALID_PARAM);
  // None of the refusals above writes to the log, unlike the failing cipher call further down.
  EXPECT_TRUE(log.Lines().empty());
  // One byte less than the MAC needs; the refusal stores the needed 4.
  outLen = 3;
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 16, out, &outLen), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(outLen, 4u);
  // A length whose working buffer (length + 16) would wrap is refused.
  outLen = 4;
  // 0xFFFFFFF0 + 16 is 2^32, which wraps to 0 in 32 bits. The input has just 16 bytes, so the
  // refusal must come before any of it is read at that length.
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 0xFFFFFFF0u, out, &outLen), OV_E_LENGTH);
  // RC4 is chained with an IV, which the dispatcher refuses.
  EXPECT_EQ(OvSymmMac(OV_SYMM_RC4, key, iv, in, 16, out, &outLen), 0xFFFFFFFFu);
  EXPECT_TRUE(log.Contains("u4Result = FFFFFFFF"));
  // An external id without a registered cipher.
  EXPECT_EQ(OvSymmMac(OV_SYMM_EXTERNAL1, key, iv, in, 16, out, &outLen), OV_E_NOT_SUPPORTED);
}

}  // namespace
