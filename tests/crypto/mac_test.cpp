// The MACs: the CBC-MAC over every block cipher id against pycryptodome and
// Python's cryptography, and its argument checks.
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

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
  const u32 ids[] = {1, 2, 4, 8, 16, 32, 1024, 8192, 16384, 32768};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  auto bytes = [&](size_t n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
  };
  std::ostringstream cases;
  std::vector<std::string> ours;
  for (u32 id : ids) {
    u32 block = 0, keyLen = 0;
    ASSERT_EQ(OvSymmGetInfo(id, &block, &keyLen), OV_OK);
    // Lengths around one and two blocks, plus one random length.
    const u32 lens[] = {1, block - 1, block, block + 1, 2 * block, 1 + static_cast<u32>(rng() % 200)};
    for (u32 len : lens) {
      if (len == 0) continue;
      const Bytes key = bytes(keyLen), msg = bytes(len);
      const Bytes iv = rng() % 2 ? bytes(block) : Bytes(block, 0);
      u8 out[8] = {};
      u32 outLen = sizeof out;
      ASSERT_EQ(OvSymmMac(id, key.data(), iv.data(), msg.data(), len, out, &outLen), OV_OK);
      EXPECT_EQ(outLen, 4u);
      ours.push_back(ToHex(out, 4));
      cases << id << ' ' << ToHex(key) << ' ' << ToHex(iv) << ' ' << ToHex(msg) << '\n';
    }
  }
  int status = -1;
  std::istringstream answers(
      ovtest::RunPython("CASES = '''\n" + cases.str() + "'''\n" + kCbcMacOracle, &status));
  ASSERT_EQ(status, 0);
  std::string line;
  std::istringstream caseLines(cases.str());
  for (const std::string& mac : ours) {
    std::string want, which;
    ASSERT_TRUE(std::getline(answers, want));
    std::getline(caseLines, which);
    EXPECT_EQ(mac, want) << which;
  }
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
  DesEcbEncrypt(key.data(), data.data(), 8, e1);
  e1[0] ^= 0x80;
  DesEcbEncrypt(key.data(), e1, 8, e2);
  EXPECT_EQ(Bytes(mac, mac + 4), Bytes(e2, e2 + 4));
  ASSERT_EQ(OvSymmMac(OV_SYMM_DES, key.data(), iv.data(), data.data(), 7, mac, &macLen), OV_OK);
  u8 p[8];
  memcpy(p, data.data(), 7);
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
  EXPECT_TRUE(log.Lines().empty());
  outLen = 3;
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 16, out, &outLen), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(outLen, 4u);
  // A length whose working buffer (length + 16) would wrap is refused.
  outLen = 4;
  EXPECT_EQ(OvSymmMac(8, key, iv, in, 0xFFFFFFF0u, out, &outLen), OV_E_LENGTH);
  // RC4 is chained with an IV, which the dispatcher refuses.
  EXPECT_EQ(OvSymmMac(OV_SYMM_RC4, key, iv, in, 16, out, &outLen), 0xFFFFFFFFu);
  EXPECT_TRUE(log.Contains("u4Result = FFFFFFFF"));
  // An external id without a registered cipher.
  EXPECT_EQ(OvSymmMac(OV_SYMM_EXTERNAL1, key, iv, in, 16, out, &outLen), OV_E_NOT_SUPPORTED);
}

}  // namespace
