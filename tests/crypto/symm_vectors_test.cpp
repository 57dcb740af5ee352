// Known-answer vectors of the cipher cores, run through the dispatcher in
// both directions, and the properties of each core that vectors miss.
#include <cstring>
#include <type_traits>

#include "crypto/paths.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ReadVectors;
using ovtest::Record;

// Enciphers and deciphers one record through OvSymmCrypt, out of place and
// in place.
void CheckRecord(u32 id, const Record& r) {
  SCOPED_TRACE(r.at("name"));
  // at() throws when a field is missing, so each record needs name, key, pt and ct.
  const Bytes key = Hex(r.at("key")), pt = Hex(r.at("pt")), ct = Hex(r.at("ct"));
  // The mode and the IV are optional: without them the record runs as ECB with a null IV. count()
  // has to come first because at() would throw.
  const bool cbc = r.count("mode") && r.at("mode") == "CBC";
  const Bytes iv = r.count("iv") ? Hex(r.at("iv")) : Bytes();
  const u8* ivp = iv.empty() ? nullptr : iv.data();
  for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
    const Bytes& from = decrypt ? ct : pt;
    const Bytes& to = decrypt ? pt : ct;
    Bytes out(from.size());
    u32 len = static_cast<u32>(out.size());
    ASSERT_EQ(OvSymmCrypt(id, cbc, decrypt, key.data(), ivp, from.data(),
                          static_cast<u32>(from.size()), out.data(), &len),
              OV_OK);
    EXPECT_EQ(out, to);
    EXPECT_EQ(len, from.size());
    Bytes inplace = from;
    // len still holds the data size from the call above and serves as the capacity here.
    ASSERT_EQ(OvSymmCrypt(id, cbc, decrypt, key.data(), ivp, inplace.data(),
                          static_cast<u32>(inplace.size()), inplace.data(), &len),
              OV_OK);
    EXPECT_EQ(inplace, to);
  }
}

TEST(SymmVectors, AesFips197AndSp80038a) {
  ovtest::ForEachCryptoPath([&] {
    const auto recs = ReadVectors("aes.txt");
    // ReadVectors returns no records for a file it cannot read, and the loop would then pass
    // without testing anything. The exact count prevents that, here and in the tests below.
    ASSERT_EQ(recs.size(), 6u);
    for (const Record& r : recs) CheckRecord(static_cast<u32>(std::stoul(r.at("id"))), r);
  });
}

TEST(SymmVectors, DesFips81AndTripleDes) {
  const auto recs = ReadVectors("des.txt");
  ASSERT_EQ(recs.size(), 3u);
  for (const Record& r : recs) CheckRecord(static_cast<u32>(std::stoul(r.at("id"))), r);
}

TEST(SymmVectors, Rc2Rfc2268) {
  const auto recs = ReadVectors("rc2.txt");
  ASSERT_EQ(recs.size(), 3u);
  for (const Record& r : recs) {
    // The cipher id is derived from the key length instead of being read from the record: 16 bytes
    // select the 128-bit id and any other length the 64-bit one.
    const size_t keyLen = Hex(r.at("key")).size();
    CheckRecord(keyLen == 16 ? OV_SYMM_RC2_128 : OV_SYMM_RC2_64, r);
  }
}

// The iterated example chains a million encryptions; CBC over zero blocks
// computes exactly that chain, 4096 blocks per call.
TEST(SymmVectors, Sm4GbT32907IncludingTheMillionIterations) {
  const auto recs = ReadVectors("sm4.txt");
  ASSERT_EQ(recs.size(), 2u);
  for (const Record& r : recs) {
    SCOPED_TRACE(r.at("name"));
    const Bytes key = Hex(r.at("key")), pt = Hex(r.at("pt")), ct = Hex(r.at("ct"));
    u32 remaining = static_cast<u32>(std::stoul(r.at("iterations")));
    // The single-step record also gets the decrypting and in-place checks. It still goes through
    // the chain below, as a chain of one block.
    if (remaining == 1) CheckRecord(OV_SYMM_SM4, r);
    constexpr u32 kChunk = 4096;
    Bytes buf(16 * kChunk, 0);
    u8 chain[16] = {};
    // With a zero chain value the first block enciphers the plaintext itself. Each later block is
    // zero, so the XOR leaves just the previous ciphertext, which is the next step of the
    // iteration.
    memcpy(buf.data(), pt.data(), 16);
    while (remaining != 0) {
      // A million steps take 244 full calls, 999424 blocks, and a last call of 576.
      const u32 blocks = remaining < kChunk ? remaining : kChunk;
      u32 len = 16 * blocks;
      ASSERT_EQ(OvSymmCbcEncrypt(OV_SYMM_SM4, key.data(), chain, buf.data(), len, buf.data(), &len),
                OV_OK);
      // The dispatcher leaves the caller's IV unchanged, so the chain is carried over by hand.
      // This must precede the memset, which wipes the ciphertext. In the last call of 576 blocks
      // the value sits at byte 9200.
      memcpy(chain, buf.data() + 16 * (blocks - 1), 16);
      // The call worked in place, so the buffer holds ciphertext. It must be zero again, the first
      // block included, because the plaintext enters the chain only once.
      memset(buf.data(), 0, buf.size());
      remaining -= blocks;
    }
    EXPECT_EQ(Bytes(chain, chain + 16), ct);
  }
}

TEST(SymmVectors, Rc4Rfc6229KeyStreams) {
  const auto recs = ReadVectors("rc4_rfc6229.txt");
  ASSERT_EQ(recs.size(), 252u);
  for (const Record& r : recs) {
    const Bytes key = Hex(r.at("key")), stream = Hex(r.at("stream"));
    const u32 offset = static_cast<u32>(std::stoul(r.at("offset")));
    // Enciphering zeros yields the key stream itself. The stream cannot be entered midway, so it
    // is produced from its start: offset 16 takes 32 bytes, of which the last 16 are compared.
    Bytes buf(offset + 16, 0);
    // The core is called directly because OvSymmCrypt has no argument for the key length.
    ASSERT_EQ(Rc4Crypt(key.data(), static_cast<u32>(key.size()), buf.data(),
                       static_cast<u32>(buf.size()), buf.data()),
              OV_OK);
    EXPECT_EQ(Bytes(buf.begin() + offset, buf.end()), stream)
        << r.at("key") << " at " << offset;
  }
}

TEST(Rc4Crypt, KeyLengthBoundsAndArguments) {
  // One byte more than the longest key allowed, so the length of 257 below still describes real
  // memory.
  u8 key[257] = {1, 2, 3};
  u8 data[4] = {};
  EXPECT_EQ(Rc4Crypt(key, 1, data, 4, data), OV_OK);
  EXPECT_EQ(Rc4Crypt(key, 256, data, 4, data), OV_OK);
  EXPECT_EQ(Rc4Crypt(key, 257, data, 4, data), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc4Crypt(key, 0, data, 4, data), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc4Crypt(nullptr, 5, data, 4, data), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc4Crypt(key, 5, nullptr, 4, data), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc4Crypt(key, 5, data, 4, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc4Crypt(key, 5, data, 0, data), OV_E_INVALID_PARAM);
}

TEST(AesCrypt, RefusesBadArgumentsAndLogsOnlyTheLengthChecks) {
  ovtest::CaptureLogger log;
  u8 key[32] = {}, buf[32] = {};
  u32 len = 32;
  // All the refusals in this test return the same code, so only the log tells them apart. Null
  // pointers and an id that is not AES are refused silently.
  EXPECT_EQ(AesCrypt(8, 0, 0, key, nullptr, nullptr, 16, buf, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(AesCrypt(8, 0, 0, nullptr, nullptr, buf, 16, buf, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(AesCrypt(8, 0, 0, key, nullptr, buf, 16, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(AesCrypt(1024, 0, 0, key, nullptr, buf, 16, buf, &len), OV_E_INVALID_PARAM);
  EXPECT_TRUE(log.Lines().empty());
  // From here each call logs one line: a partial block, a zero length and a missing length
  // pointer. The final check expects exactly these three.
  EXPECT_EQ(AesCrypt(8, 0, 0, key, nullptr, buf, 24, buf, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(AesCrypt(8, 0, 0, key, nullptr, buf, 0, buf, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(AesCrypt(8, 0, 0, key, nullptr, buf, 16, buf, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(log.Texts(), std::vector<std::string>(3, "u4Result = E0600007"));
}

TEST(Sm4Crypt, RefusesBadArgumentsAndTreatsAnyNonZeroFlagAsSet) {
  u8 key[16] = {1}, iv[16] = {2}, buf[32] = {3}, a[32], b[32];
  EXPECT_EQ(Sm4Crypt(0, 0, key, nullptr, buf, 0, a, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Sm4Crypt(0, 0, key, nullptr, buf, 24, a, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Sm4Crypt(0, 0, key, nullptr, nullptr, 16, a, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(Sm4Crypt(0, 0, key, nullptr, buf, 16, nullptr, nullptr), OV_E_INVALID_PARAM);
  // The length pointer may be null, as in every call of this test; the calls above are refused for
  // other reasons.
  ASSERT_EQ(Sm4Crypt(1, 1, key, iv, buf, 32, a, nullptr), OV_OK);
  memset(b, 0, sizeof b);
  ASSERT_EQ(Sm4Crypt(7, 2, key, iv, buf, 32, b, nullptr), OV_OK);
  EXPECT_EQ(memcmp(a, b, 32), 0);
}

// Builds the padded message and takes the last block of its CBC encryption,
// independently of the MAC code.
Bytes ReferenceCbcMac(const Bytes& key, Bytes msg, bool padAligned, bool padTail) {
  // Padding adds 0x80 and then zeros up to the block end, so 17 bytes become 32. An aligned
  // message of 16 grows to 32 only with padAligned, and an empty one then becomes a single padding
  // block.
  if (padTail && (msg.size() % 16 != 0 || padAligned)) {
    msg.push_back(0x80);
    while (msg.size() % 16 != 0) msg.push_back(0);
  }
  // Matters only without padTail, where it drops the incomplete tail: 33 bytes become 32 and 15
  // become none. A padded message is already aligned.
  msg.resize(msg.size() / 16 * 16);
  // Without a full block there is no ciphertext to take 16 bytes from, and the MAC is defined as
  // zeros.
  if (msg.empty()) return Bytes(16, 0);
  u8 chain[16] = {};
  Bytes out(msg.size());
  // The key size is given in bits. chain has to be a fresh zero block on each call because
  // AesCbcEncrypt overwrites it.
  EXPECT_EQ(AesCbcEncrypt(out.data(), msg.data(), static_cast<u32>(msg.size()), chain, key.data(),
                          static_cast<u32>(key.size() * 8)),
            OV_OK);
  return Bytes(out.end() - 16, out.end());
}

TEST(AesMac, ModesPadAsDocumented) {
  ovtest::ForEachCryptoPath([&] {
    const Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c000102030405060708090a0b0c0d0e0f");
    for (u32 keyLen : {16u, 24u, 32u}) {
      const Bytes k(key.begin(), key.begin() + keyLen);
      // Empty, just below, at and just above one block, then longer messages with and without a
      // tail, so each padding branch is reached.
      for (u32 n : {0u, 1u, 15u, 16u, 17u, 33u, 48u}) {
        SCOPED_TRACE(testing::Message() << "key " << keyLen << " length " << n);
        Bytes msg(n);
        for (u32 i = 0; i < n; ++i) msg[i] = static_cast<u8>(i * 7 + 1);
        u8 mac[16] = {};
        // Flag 1 always pads, also an aligned message, and must agree with mode 0 of AesMac below.
        ASSERT_EQ(AesCbcMac(mac, msg.data(), n, k.data(), 1, keyLen * 8), OV_OK);
        EXPECT_EQ(Bytes(mac, mac + 16), ReferenceCbcMac(k, msg, true, true));
        memset(mac, 0, 16);
        // Flag 0 does not pad: an incomplete tail is ignored, so messages under 16 bytes give a
        // zero MAC.
        ASSERT_EQ(AesCbcMac(mac, msg.data(), n, k.data(), 0, keyLen * 8), OV_OK);
        EXPECT_EQ(Bytes(mac, mac + 16), ReferenceCbcMac(k, msg, false, false));
        memset(mac, 0, 16);
        ASSERT_EQ(AesMac(mac, msg.data(), n, k.data(), keyLen * 8, 0), OV_OK);
        EXPECT_EQ(Bytes(mac, mac + 16), ReferenceCbcMac(k, msg, true, true));
        memset(mac, 0, 16);
        // Mode 1 pads only an incomplete tail: 33 bytes become 48, while 48 stay as they are.
        ASSERT_EQ(AesMac(mac, msg.data(), n, k.data(), keyLen * 8, 1), OV_OK);
        EXPECT_EQ(Bytes(mac, mac + 16), ReferenceCbcMac(k, msg, false, true));
        memset(mac, 0x5a, 16);
        // Mode 2 refuses an incomplete block instead of padding or dropping it, and the 0x5a
        // filling shows that mac is then left untouched.
        const u32 rc = AesMac(mac, msg.data(), n, k.data(), keyLen * 8, 2);
        if (n % 16 != 0) {
          EXPECT_EQ(rc, 0xFFFFFFFFu);
          EXPECT_EQ(Bytes(mac, mac + 16), Bytes(16, 0x5a));
        } else {
          EXPECT_EQ(rc, OV_OK);
        }
      }
    }
  });
}

// A key size the schedule does not know would leave it unbuilt.
TEST(AesMac, RefusesUnknownKeySizes) {
  u8 key[32] = {}, mac[16], msg[16] = {};
  // None of these is 128, 192 or 256. The 0x11 filling proves that none of the three refused calls
  // wrote to mac.
  for (u32 bits : {0u, 64u, 127u, 160u, 512u}) {
    memset(mac, 0x11, 16);
    EXPECT_EQ(AesCbcMac(mac, msg, 16, key, 1, bits), OV_E_INVALID_PARAM);
    EXPECT_EQ(AesMac(mac, msg, 16, key, bits, 0), OV_E_INVALID_PARAM);
    EXPECT_EQ(AesEcbEncrypt(mac, msg, 16, key, bits), OV_E_INVALID_PARAM);
    EXPECT_EQ(Bytes(mac, mac + 16), Bytes(16, 0x11));
  }
}

TEST(AesKeySchedule, BlockRoutineMatchesEcbAndChainValueIsWrittenBack) {
  ovtest::ForEachCryptoPath([&] {
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes pt = Hex("00112233445566778899aabbccddeeff");
    AesKey enc, dec;
    ASSERT_EQ(AesSetKey(key.data(), &enc, 128, 0), OV_OK);
    // The last argument selects the direction. Deciphering needs its own schedule, and
    // AesCryptBlock must be given the same direction as the schedule it uses.
    ASSERT_EQ(AesSetKey(key.data(), &dec, 128, 1), OV_OK);
    EXPECT_EQ(enc.rounds, 10u);
    u8 c[16], p[16];
    AesCryptBlock(c, pt.data(), &enc, 0);
    EXPECT_EQ(Bytes(c, c + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    AesCryptBlock(p, c, &dec, 1);
    EXPECT_EQ(Bytes(p, p + 16), pt);
    AesKey untouched;
    // The filling reads back as 0x77777777 in rounds, so a refused key size is seen to leave the
    // structure alone.
    memset(&untouched, 0x77, sizeof untouched);
    EXPECT_EQ(AesSetEncryptKey(key.data(), 100, &untouched), OV_E_INVALID_PARAM);
    EXPECT_EQ(untouched.rounds, 0x77777777u);
    // CBC hands back the last ciphertext block as the next chaining value.
    u8 chain[16] = {}, two[32] = {}, out[32];
    ASSERT_EQ(AesCbcEncrypt(out, two, 32, chain, key.data(), 128), OV_OK);
    EXPECT_EQ(memcmp(chain, out + 16, 16), 0);
  });
}

TEST(DesCores, TripleDesReducesToItsSingleKeyForms) {
  const Bytes k1 = Hex("0123456789abcdef"), k2 = Hex("fedcba9876543210");
  // k121 is K1, K2, K1 and k111 is K1 three times, each 24 bytes long. The two-key cipher reads
  // only the first 16 of them.
  Bytes k121 = k1, k111 = k1;
  k121.insert(k121.end(), k2.begin(), k2.end());
  k121.insert(k121.end(), k1.begin(), k1.end());
  k111.insert(k111.end(), k1.begin(), k1.end());
  k111.insert(k111.end(), k1.begin(), k1.end());
  const Bytes pt = Hex("4e6f77206973207468652074696d6520666f7220616c6c20");
  const Bytes iv = Hex("1234567890abcdef");
  auto run = [&](u32 id, const Bytes& key, u32 cbc) {
    Bytes out(pt.size());
    u32 len = static_cast<u32>(out.size());
    EXPECT_EQ(OvSymmCrypt(id, cbc, 0, key.data(), iv.data(), pt.data(), len, out.data(), &len),
              OV_OK);
    return out;
  };
  for (u32 cbc = 0; cbc < 2; ++cbc) {
    // Two-key triple DES uses its first key again as the third, so spelling that out for the
    // three-key cipher must change nothing.
    EXPECT_EQ(run(OV_SYMM_3DES_2KEY, k121, cbc), run(OV_SYMM_3DES_3KEY, k121, cbc));
    // Triple DES enciphers, deciphers and enciphers. With three equal keys the second step undoes
    // the first and a single DES remains.
    EXPECT_EQ(run(OV_SYMM_3DES_3KEY, k111, cbc), run(OV_SYMM_DES, k1, cbc));
  }
  // The parity bit of each key byte plays no part.
  Bytes flipped = k1;
  // The parity bit is the lowest one, so 0x01 becomes 0x00 and 0xef becomes 0xee.
  for (u8& b : flipped) b ^= 1;
  EXPECT_EQ(run(OV_SYMM_DES, flipped, 1), run(OV_SYMM_DES, k1, 1));
  // One CBC block is ECB of the plaintext XOR the IV.
  u8 x[8], e[8], c[8];
  for (int i = 0; i < 8; ++i) x[i] = pt[i] ^ iv[i];
  // The DES ECB cores return the number of bytes processed, not a result code.
  EXPECT_EQ(DesEcbEncrypt(k1.data(), x, 8, e), 8u);
  u32 len = 8;
  ASSERT_EQ(OvSymmCbcEncrypt(OV_SYMM_DES, k1.data(), iv.data(), pt.data(), 8, c, &len), OV_OK);
  EXPECT_EQ(memcmp(c, e, 8), 0);
  u8 back[8];
  EXPECT_EQ(DesEcbDecrypt(k1.data(), e, 8, back), 8u);
  EXPECT_EQ(memcmp(back, x, 8), 0);
}

TEST(Rc2Cores, KeyScheduleAndModeChecks) {
  // Only the first 128 key bytes count.
  u8 longKey[200];
  // 13 is odd, so the 200 bytes all differ and none of the ignored ones merely repeats an earlier
  // byte.
  for (int i = 0; i < 200; ++i) longKey[i] = static_cast<u8>(i * 13 + 5);
  u32 a[OV_RC2_SCHEDULE_WORDS] = {}, b[OV_RC2_SCHEDULE_WORDS] = {};
  ASSERT_EQ(Rc2SetKey(longKey, 200, a), OV_OK);
  ASSERT_EQ(Rc2SetKey(longKey, 128, b), OV_OK);
  EXPECT_EQ(memcmp(a, b, sizeof a), 0);
  // The schedule keeps 16-bit values in 32-bit words, so the upper halves must be zero.
  for (u32 w : a) EXPECT_LE(w, 0xffffu);
  EXPECT_EQ(Rc2SetKey(longKey, 0, a), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc2SetKey(nullptr, 8, a), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc2SetKey(longKey, 8, nullptr), OV_E_INVALID_PARAM);
  u8 buf[16] = {};
  // An empty input and one that is not a multiple of the 8-byte block.
  for (u32 len : {0u, 12u}) {
    EXPECT_EQ(Rc2EcbEncrypt(a, buf, len, buf), OV_E_INVALID_PARAM);
    EXPECT_EQ(Rc2EcbDecrypt(a, buf, len, buf), OV_E_INVALID_PARAM);
    EXPECT_EQ(Rc2CbcEncrypt(a, buf, len, nullptr, buf), OV_E_INVALID_PARAM);
    EXPECT_EQ(Rc2CbcDecrypt(a, buf, len, nullptr, buf), OV_E_INVALID_PARAM);
  }
  // The length is valid from here on, so the null pointer alone causes the refusal.
  EXPECT_EQ(Rc2EcbEncrypt(nullptr, buf, 8, buf), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc2CbcEncrypt(a, nullptr, 8, nullptr, buf), OV_E_INVALID_PARAM);
  EXPECT_EQ(Rc2CbcDecrypt(a, buf, 8, nullptr, nullptr), OV_E_INVALID_PARAM);
  // Lengths of 2^31 and more must not wrap into a negative count that skips
  // the work and leaves the plaintext in place as "ciphertext".
  static_assert(std::is_same_v<decltype(&Rc2EcbEncrypt), u32 (*)(const u32*, const u8*, u32, u8*)>);
  static_assert(std::is_same_v<decltype(&Rc2EcbDecrypt), u32 (*)(const u32*, const u8*, u32, u8*)>);
}

}  // namespace
