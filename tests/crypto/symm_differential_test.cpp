// Every cipher id in ECB and CBC, both directions, in place and not, against
// pycryptodome and Python's cryptography (SM4) on random keys, IVs and data.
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

// One call to OvSymmCrypt and its outcome. The test's first loop fills everything but out, the
// second runs the library and sets out, and the third turns each case into a line of text for the
// Python side. An empty iv means that a null pointer is passed.
struct Case {
  u32 id, cbc, decrypt;
  bool inPlace;
  Bytes key, iv, in, out;
};

// ExpectOracleAgrees puts the CASES assignment ahead of this text. Only the first six fields of a
// line are used, so the trailing in-place note serves failure messages alone. One hex line is
// printed per case, in input order, because the answers are matched by position. ARC4 encrypts for
// both directions, as it just XORs a key stream.
constexpr const char* kOracle = R"PY(
from Cryptodome.Cipher import AES, DES, DES3, ARC2, ARC4
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

def run(id, cbc, dec, key, iv, data):
    if id == 2048:
        return ARC4.new(key).encrypt(data)
    if id == 1024:
        c = Cipher(algorithms.SM4(key), modes.CBC(iv) if cbc else modes.ECB())
        op = c.decryptor() if dec else c.encryptor()
        return op.update(data) + op.finalize()
    if id == 1:
        m, kw = DES, {}
    elif id in (2, 4):
        m, kw = DES3, {}
    elif id in (8, 16, 32):
        m, kw = AES, {}
    else:
        m, kw = ARC2, {"effective_keylen": 8 * len(key)}
    c = m.new(key, m.MODE_CBC, iv=iv, **kw) if cbc else m.new(key, m.MODE_ECB, **kw)
    return c.decrypt(data) if dec else c.encrypt(data)

for line in CASES.strip().split("\n"):
    id, cbc, dec, key, iv, data = line.split()[:6]
    print(run(int(id), int(cbc), int(dec), bytes.fromhex(key), bytes.fromhex(iv),
              bytes.fromhex(data)).hex())
)PY";

TEST(SymmDifferential, EveryIdModeAndDirectionMatchesPython) {
  ovtest::ForEachCryptoPath([&] {
    const u32 ids[] = {1, 2, 4, 8, 16, 32, 1024, 2048, 8192, 16384, 32768};
    // Lives until the lambda ends, so a mismatch found by the oracle still reports the seed.
    ovtest::Random rnd;
    std::vector<Case> cases;
    for (int round = 0; round < 3; ++round) {
      for (u32 id : ids) {
        u32 block = 0, keyLen = 0;
        ASSERT_EQ(OvSymmGetInfo(id, &block, &keyLen), OV_OK);
        for (u32 cbc = 0; cbc < 2; ++cbc) {
          for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
            for (bool inPlace : {false, true}) {
              Case c{id, cbc, decrypt, inPlace, rnd.Next(keyLen), {}, {}, {}};
              // RC4 takes no IV; the others get one in CBC.
              if (cbc && id != OV_SYMM_RC4) c.iv = rnd.Next(block);
              const u32 blocks = 1 + rnd.Below(40);
              // A block size of 1 means a stream cipher, where multiples of 13 give lengths such
              // as 13 or 26 that no block cipher would take. The others need whole blocks: with
              // 16-byte blocks the input runs from 16 to 640 bytes.
              c.in = rnd.Next(block == 1 ? blocks * 13 : blocks * block);
              cases.push_back(c);
            }
          }
        }
      }
    }
    for (Case& c : cases) {
      const Bytes ivBefore = c.iv;
      const u8* iv = c.iv.empty() ? nullptr : c.iv.data();
      u32 len = static_cast<u32>(c.in.size());
      if (c.inPlace) {
        c.out = c.in;
        ASSERT_EQ(OvSymmCrypt(c.id, c.cbc, c.decrypt, c.key.data(), iv, c.out.data(), len,
                              c.out.data(), &len),
                  OV_OK);
      } else {
        // The buffer is larger than the data so that len must change: 16 bytes of input go in with
        // a capacity of 23, and len has to come back as 16. The 0xee filling shows any write
        // beyond the data.
        c.out.assign(c.in.size() + 7, 0xee);  // room to spare
        len = static_cast<u32>(c.out.size());
        ASSERT_EQ(OvSymmCrypt(c.id, c.cbc, c.decrypt, c.key.data(), iv, c.in.data(),
                              static_cast<u32>(c.in.size()), c.out.data(), &len),
                  OV_OK);
        EXPECT_EQ(Bytes(c.out.end() - 7, c.out.end()), Bytes(7, 0xee)) << "wrote past the data";
        c.out.resize(c.in.size());
      }
      EXPECT_EQ(len, c.in.size());
      EXPECT_EQ(c.iv, ivBefore) << "the caller's IV changed";
    }
    std::ostringstream lines;
    std::vector<std::string> ours;
    for (const Case& c : cases) {
      // The fields are split at white space, so an empty IV would vanish and shift the data into
      // its place. ECB therefore sends "00" and CBC without an IV, which here is only RC4, sends
      // zeros; the script ignores both.
      const Bytes iv = c.iv.empty() && c.cbc ? Bytes(16, 0) : c.iv;
      lines << c.id << ' ' << c.cbc << ' ' << c.decrypt << ' ' << ToHex(c.key) << ' '
            << (iv.empty() ? "00" : ToHex(iv)) << ' ' << ToHex(c.in) << " in-place=" << c.inPlace
            << '\n';
      ours.push_back(ToHex(c.out));
    }
    ovtest::ExpectOracleAgrees(lines.str(), ours, kOracle);
  });
}

// CBC with no IV is CBC with a zero IV, for every block cipher.
TEST(SymmDifferential, NullIvIsTheZeroIv) {
  ovtest::ForEachCryptoPath([&] {
    const u32 ids[] = {1, 2, 4, 8, 16, 32, 1024, 8192, 16384, 32768};
    // 32 bytes cover the longest key, and shorter ones use the front of it. 48 bytes are whole
    // blocks for both block sizes, six of 8 or three of 16.
    u8 key[32], data[48], zero[16] = {};
    for (int i = 0; i < 32; ++i) key[i] = static_cast<u8>(i * 3);
    for (int i = 0; i < 48; ++i) data[i] = static_cast<u8>(i * 5);
    for (u32 id : ids) {
      for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
        u8 a[48], b[48];
        u32 la = 48, lb = 48;
        ASSERT_EQ(OvSymmCrypt(id, 1, decrypt, key, nullptr, data, 48, a, &la), OV_OK);
        ASSERT_EQ(OvSymmCrypt(id, 1, decrypt, key, zero, data, 48, b, &lb), OV_OK);
        EXPECT_EQ(memcmp(a, b, 48), 0) << id;
      }
    }
  });
}

}  // namespace
