/*
 * Checks OvPaddingAdd and OvPaddingRemove with fixed vectors, in-place use, an exchange with
 * Python's cryptography package and a random generator that has been shut down. Most cases go
 * through the Add and Remove helpers, which take and return byte vectors and hand the status back
 * through rc. Add first asks for the length and then fills a buffer of that size, while Remove
 * offers room for the whole input. For the exchange, ModExp does the raw RSA step, so that the
 * library supplies nothing but the padding.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bn.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

// Converts pairs of hex digits to bytes, skipping spaces between pairs; a single digit left at the
// end is ignored.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      // Together with the loop's i += 2 this moves on by one character. At i == 0 the unsigned
      // index wraps and comes back to 1.
      i--;
      continue;
    }
    out.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string ToHex(const Bytes& b) { return ovtest::HexOf(b.data(), b.size()); }

// Asks for the length with a null output, then pads for real. On failure the result is empty,
// which is why the failing table rows expect "".
Bytes Add(const Bytes& in, u32 mode, u32 block, u32* rc) {
  u32 len = 0;
  *rc = OvPaddingAdd(in.data(), static_cast<u32>(in.size()), mode, block, nullptr, &len);
  if (*rc != OV_OK) return {};
  Bytes out(len + 1, 0xEE);  // one guard byte
  // The second call gets a length of 0 and still has to succeed: OvPaddingAdd does not read it as
  // a capacity, so the caller must size the buffer from the first call.
  u32 len2 = 0;
  *rc = OvPaddingAdd(in.data(), static_cast<u32>(in.size()), mode, block, out.data(), &len2);
  EXPECT_EQ(len2, len);
  EXPECT_EQ(out[len], 0xEE) << "wrote past the announced length";
  out.resize(len);
  return out;
}

Bytes Remove(const Bytes& in, u32 mode, u32 block, u32* rc) {
  Bytes out(in.size() + 1, 0xEE);
  // The length goes in as the room available, because mode 128 refuses an output that is too
  // small. Unpadded data is never longer than its input, so the input size is enough.
  u32 len = static_cast<u32>(in.size());
  *rc = OvPaddingRemove(in.data(), static_cast<u32>(in.size()), mode, block, out.data(), &len);
  if (*rc != OV_OK) return {};
  out.resize(len);
  return out;
}

// One row of the table: hex input, mode, block size, expected status and expected hex output.
// Modes 1 and 9 build 00, the mode byte, a run of FF, 00 and the data in exactly one block; with
// block 8 that leaves room for 1 to 5 data bytes. Mode 0 puts zeros in front. Mode 5 appends n
// bytes of value n, and a whole extra block when the data already fills one. Mode 128 appends 80
// and zeros, but adds nothing to non-empty data that already ends on a block boundary.
struct AddCase {
  const char* in;
  u32 mode, block;
  u32 rc;
  const char* out;
};

TEST(OvPaddingAdd, Vectors) {
  const AddCase cases[] = {
      {"aabbcc", 1, 8, OV_OK, "0001ffff00aabbcc"},
      {"aabbcc", 9, 8, OV_OK, "0009ffff00aabbcc"},
      {"aabbccddee", 1, 8, OV_OK, "000100aabbccddee"},  // empty FF run
      {"aabbccddeeff", 1, 8, OV_E_INVALID_PARAM, ""},
      {"", 1, 8, OV_E_INVALID_PARAM, ""},
      {"aa", 1, 3, OV_E_INVALID_PARAM, ""},
      {"1234", 0, 4, OV_OK, "00001234"},
      {"", 0, 3, OV_OK, "000000"},
      {"1234", 0, 1, OV_E_INVALID_PARAM, ""},
      {"0102030405060708", 5, 8, OV_OK, "01020304050607080808080808080808"},
      {"010203", 5, 8, OV_OK, "0102030505050505"},
      {"", 5, 4, OV_OK, "04040404"},
      {"01", 5, 257, OV_E_INVALID_PARAM, ""},
      {"0102030405060708", 128, 8, OV_OK, "0102030405060708"},
      {"", 128, 8, OV_OK, "8000000000000000"},
      {"010203", 128, 8, OV_OK, "0102038000000000"},
      {"01020304050607", 128, 8, OV_OK, "0102030405060780"},
      {"01", 3, 8, OV_E_INVALID_PARAM, ""},
      {"01", 5, 0, OV_E_INVALID_PARAM, ""},
  };
  for (const AddCase& c : cases) {
    u32 rc = 0;
    const Bytes out = Add(FromHex(c.in), c.mode, c.block, &rc);
    EXPECT_EQ(rc, c.rc) << c.in << " mode " << c.mode << " block " << c.block;
    EXPECT_EQ(ToHex(out), c.out) << c.in << " mode " << c.mode << " block " << c.block;
  }
  EXPECT_EQ(OvPaddingAdd(nullptr, 1, 5, 8, nullptr, nullptr), OV_E_INVALID_PARAM);
  // A result that would not fit in 32 bits is refused, not wrapped.
  u8 b = 0;
  u32 len = 0;
  // 0xFFFFFFFC + 4 bytes of padding is exactly 2^32, which would wrap to 0. The refusal must also
  // come before any data is read, since b is a single byte.
  EXPECT_EQ(OvPaddingAdd(&b, 0xFFFFFFFC, 5, 8, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvPaddingAdd(&b, 0xFFFFFFFC, 128, 8, nullptr, &len), OV_E_INVALID_PARAM);
}

TEST(OvPaddingAdd, Block256WritesZeros) {
  Bytes data(256, 0x11);
  u32 rc = 0;
  // The data fills its block, so 256 more bytes are added. Their value, 256, does not fit in a
  // byte and is stored as 0, a count that removal rejects; block size 256 therefore does not
  // round-trip here.
  const Bytes padded = Add(data, 5, 256, &rc);
  ASSERT_EQ(rc, OV_OK);
  ASSERT_EQ(padded.size(), 512u);
  EXPECT_EQ(OvMemIsFilled(padded.data() + 256, 0, 256), 0u);
  Remove(padded, 5, 256, &rc);
  EXPECT_EQ(rc, OV_E_FAILED);
}

TEST(OvPaddingAdd, InPlace) {
  // Modes 0, 1, 2 and 9 place the data at the end of the block, so with a shared buffer it has to
  // be moved before the front is written. The expected bytes are copied out first because the call
  // overwrites them. They start with A0, not 00, so mode 0 strips only its own zeros.
  for (u32 mode : {0u, 1u, 2u, 5u, 9u, 128u}) {
    Bytes buf(32, 0);
    for (int i = 0; i < 5; i++) buf[i] = static_cast<u8>(0xA0 + i);
    const Bytes data(buf.begin(), buf.begin() + 5);
    u32 len = 0;
    ASSERT_EQ(OvPaddingAdd(buf.data(), 5, mode, 16, buf.data(), &len), OV_OK) << mode;
    buf.resize(len);
    u32 rc = 0;
    EXPECT_EQ(Remove(buf, mode, 16, &rc), data) << mode;
    EXPECT_EQ(rc, OV_OK);
  }
}

TEST(OvPaddingAdd, Type2RunIsRandomAndNonZero) {
  const Bytes data(10, 0x5A);
  u32 rc = 0;
  const Bytes a = Add(data, 2, 256, &rc);
  const Bytes b = Add(data, 2, 256, &rc);
  ASSERT_EQ(a.size(), 256u);
  EXPECT_EQ(a[0], 0x00);
  EXPECT_EQ(a[1], 0x02);
  // The run covers indexes 2 to 244, since 256 - 10 data bytes - 1 separator is 245. A zero inside
  // it would be taken for the separator and removal would return too much data.
  for (size_t i = 2; i < 245; i++) EXPECT_NE(a[i], 0) << i;
  EXPECT_EQ(a[245], 0x00);
  // Equal data must still give different blocks, because the run is drawn afresh for each call.
  EXPECT_NE(a, b);
}

// One row for removal, laid out like AddCase. In modes 1, 2 and 9 the data begins after the first
// 00 that follows the mode byte, and it may not be empty. Mode 0 drops all leading zeros, so an
// all-zero block gives an empty result and zeros that belonged to the data are lost.
struct RemoveCase {
  const char* in;
  u32 mode, block;
  u32 rc;
  const char* out;
};

TEST(OvPaddingRemove, Vectors) {
  // Mode 5 checks every byte that the last one counts: 0102030405050505 ends in 05, but the fifth
  // byte from the end is 04, so it fails. Mode 128 walks back over zeros to the 80 marker. Without
  // a marker the input comes back whole, because adding leaves full blocks unmarked, but a block
  // of only zeros fails.
  const RemoveCase cases[] = {
      {"000100aabbccddee", 1, 8, OV_OK, "aabbccddee"},
      {"0001ffff00aabbcc", 1, 8, OV_OK, "aabbcc"},
      {"0001ffffffffff00", 1, 8, OV_E_FAILED, ""},   // no 00 before the last byte
      {"0001ffffffff00aa", 1, 8, OV_OK, "aa"},
      {"0001ffffffffffaa", 1, 8, OV_E_FAILED, ""},
      {"0009ff00aabbccdd", 9, 8, OV_OK, "aabbccdd"},
      {"0009ff00aabbccdd", 1, 8, OV_E_FAILED, ""},   // mode byte differs
      {"0101ff00aabbccdd", 1, 8, OV_E_FAILED, ""},
      {"0001ff00aabbcc", 1, 8, OV_E_INVALID_PARAM, ""},  // not one block
      {"000100aa", 1, 4, OV_OK, "aa"},
      {"000100", 1, 3, OV_E_INVALID_PARAM, ""},
      {"0002112233000102", 2, 8, OV_OK, "0102"},
      {"00020000aabbccdd", 2, 8, OV_OK, "00aabbccdd"},  // empty random run
      {"0002112233445500", 2, 8, OV_E_FAILED, ""},   // 00 only in the last byte
      {"00001234", 0, 4, OV_OK, "1234"},
      {"00000000", 0, 4, OV_OK, ""},
      {"00001234", 0, 8, OV_E_INVALID_PARAM, ""},
      {"0102030405060708", 5, 8, OV_E_FAILED, ""},
      {"0102030405060709", 5, 8, OV_E_FAILED, ""},
      {"0102030405060700", 5, 8, OV_E_FAILED, ""},
      {"0102030405050505", 5, 8, OV_E_FAILED, ""},
      {"0102030404040404", 5, 8, OV_OK, "01020304"},
      {"0808080808080808", 5, 8, OV_OK, ""},
      {"01020304040404", 5, 8, OV_E_INVALID_PARAM, ""},
      {"0102038000000000", 128, 8, OV_OK, "010203"},
      {"8000000000000000", 128, 8, OV_OK, ""},
      {"0102030000000000", 128, 8, OV_OK, "0102030000000000"},  // no marker
      {"0000000000000000", 128, 8, OV_E_FAILED, ""},
      {"01800000000000000000000000000000", 128, 8, OV_E_FAILED, ""},  // > block zeros
      {"0102030405060780", 128, 8, OV_OK, "01020304050607"},
      {"01", 7, 8, OV_E_INVALID_PARAM, ""},
  };
  for (const RemoveCase& c : cases) {
    u32 rc = 0;
    const Bytes out = Remove(FromHex(c.in), c.mode, c.block, &rc);
    EXPECT_EQ(rc, c.rc) << c.in << " mode " << c.mode;
    EXPECT_EQ(ToHex(out), c.out) << c.in << " mode " << c.mode;
  }
  u8 b = 0;
  u32 len = 0;
  EXPECT_EQ(OvPaddingRemove(&b, 0, 0, 1, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvPaddingRemove(nullptr, 1, 0, 1, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvPaddingRemove(&b, 1, 0, 0, nullptr, &len), OV_E_INVALID_PARAM);
}

TEST(OvPaddingRemove, Iso7816IsSizeNegotiated) {
  const Bytes in = FromHex("0102038000000000");
  u32 len = 0;
  EXPECT_EQ(OvPaddingRemove(in.data(), 8, 128, 8, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 3u);
  u8 out[3];
  len = 2;
  // Room for 2 bytes is too little for the 3 that remain; len then reports the size needed.
  EXPECT_EQ(OvPaddingRemove(in.data(), 8, 128, 8, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(OvPaddingRemove(in.data(), 8, 128, 8, out, nullptr), OV_E_INVALID_PARAM);
  // The other modes hand out the length only when asked.
  u8 whole[8];
  // This fails because the last byte is 00, which is no valid count, and not because the length
  // pointer is null. The mode 0 call below succeeds with the same null pointer.
  EXPECT_EQ(OvPaddingRemove(in.data(), 8, 5, 8, whole, nullptr), OV_E_FAILED);
  EXPECT_EQ(OvPaddingRemove(in.data(), 8, 0, 8, whole, nullptr), OV_OK);
  EXPECT_EQ(whole[0], 0x01);
}

// --- PKCS#1 v1.5 blocks against Python's cryptography ---

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn BnHex(const std::string& hex) {
  BIGNUM* b = nullptr;
  // With b null, BN_hex2bn allocates the number itself; the returned Bn then owns it.
  BN_hex2bn(&b, hex.c_str());
  return Bn(b);
}

// x^exp mod n as a k-byte big-endian block.
Bytes ModExp(const Bytes& x, const BIGNUM* exp, const BIGNUM* n, size_t k) {
  Bn bx(BN_bin2bn(x.data(), static_cast<int>(x.size()), nullptr)), r(BN_new());
  BN_CTX* ctx = BN_CTX_new();
  BN_mod_exp(r.get(), bx.get(), exp, n, ctx);
  BN_CTX_free(ctx);
  Bytes out(k);
  // Pads with leading zeros to k bytes. The blocks start with 00, which a plain conversion would
  // drop, and Remove needs a full block.
  BN_bn2binpad(r.get(), out.data(), static_cast<int>(k));
  return out;
}

TEST(OvPaddingPkcs1, InteroperatesWithPythonCryptography) {
  // The process id keeps test processes running side by side from sharing a key file. The second
  // script deletes it after loading the key.
  const std::string keyFile = "/tmp/ovtest-padding-key-" + std::to_string(getpid()) + ".pem";
  // A key, a ciphertext and a signature made by Python.
  const std::string made = ovtest::RunPython(R"(
from cryptography.hazmat.primitives.asymmetric import rsa, padding
from cryptography.hazmat.primitives import hashes, serialization as ser
k = rsa.generate_private_key(public_exponent=65537, key_size=2048)
n = k.public_key().public_numbers().n; d = k.private_numbers().d
open(')" + keyFile + R"(', 'wb').write(k.private_bytes(
    ser.Encoding.PEM, ser.PrivateFormat.PKCS8, ser.NoEncryption()))
c = k.public_key().encrypt(b'message from python', padding.PKCS1v15())
s = k.sign(b'signed by python', padding.PKCS1v15(), hashes.SHA256())
print('%x %x %s %s' % (n, d, c.hex(), s.hex()))
)");
  std::istringstream fields(made);
  std::string nHex, dHex, cHex, sHex;
  fields >> nHex >> dHex >> cHex >> sHex;
  // The signature is printed last, so an empty field means the script did not get through; its
  // output is then shown.
  ASSERT_FALSE(sHex.empty()) << made;
  // 10001 is hexadecimal for 65537, the public exponent the script chose.
  Bn n = BnHex(nHex), d = BnHex(dHex), e = BnHex("10001");
  const size_t k = 256;

  // Python's type-2 block, raised to d, loses its padding here.
  u32 rc = 0;
  Bytes m = Remove(ModExp(FromHex(cHex), d.get(), n.get(), k), 2, k, &rc);
  EXPECT_EQ(rc, OV_OK);
  EXPECT_EQ(std::string(m.begin(), m.end()), "message from python");

  // Python's signature, raised to e, is a type-1 block over DigestInfo.
  const std::string sha256Info = "3031300d060960864801650304020105000420";
  Bytes info = Remove(ModExp(FromHex(sHex), e.get(), n.get(), k), 1, k, &rc);
  EXPECT_EQ(rc, OV_OK);
  // These 19 bytes are the DER header that names SHA-256 and announces a 32-byte digest.
  EXPECT_EQ(ToHex(info).substr(0, sha256Info.size()), sha256Info);

  // Our blocks: a type-2 block raised to e decrypts there, a type-1 block
  // raised to d verifies there.
  const std::string msg = "message from the library";
  Bytes block2 = Add(Bytes(msg.begin(), msg.end()), 2, k, &rc);
  ASSERT_EQ(rc, OV_OK);
  const Bytes c = ModExp(block2, e.get(), n.get(), k);
  const std::string digest = ovtest::RunPython("import hashlib; print(hashlib.sha256(b'signed here').hexdigest(), end='')");
  // A signature block needs the header and digest joined by hand, because OvPaddingAdd only pads
  // and does not hash.
  Bytes block1 = Add(FromHex(sha256Info + digest), 1, k, &rc);
  ASSERT_EQ(rc, OV_OK);
  const Bytes s = ModExp(block1, d.get(), n.get(), k);
  const std::string checked = ovtest::RunPython(R"(
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives import hashes, serialization
k = serialization.load_pem_private_key(open(')" + keyFile + R"(', 'rb').read(), None)
import os; os.unlink(')" + keyFile + R"(')
print(k.decrypt(bytes.fromhex(')" + ToHex(c) + R"('), padding.PKCS1v15()).decode())
k.public_key().verify(bytes.fromhex(')" + ToHex(s) + R"('), b'signed here', padding.PKCS1v15(), hashes.SHA256())
print('verified', end='')
)");
  // The verify call raises an exception on a bad signature, so "verified" is printed only if both
  // directions worked. The newline comes from printing the decrypted text.
  EXPECT_EQ(checked, msg + "\nverified");
}

// A generator that has stopped delivering must not hang the non-zero fill,
// and a type-2 block is then refused instead of built from zeros.
TEST(OvPaddingPkcs1, DeadGeneratorIsReported) {
  // The generator is shut down in a child so that the test process keeps a working one.
  const pid_t pid = fork();
  if (pid == 0) {
    // If the fill never returns, the alarm signal ends the child after 20 seconds. WIFEXITED is
    // then false and the test fails instead of hanging.
    alarm(20);
    RandPoolCleanup();
    u8 buf[64];
    // This call only has to return; the status is checked on the padding call after it.
    OvRandomNonZeroBytes(buf, sizeof(buf));
    u8 data[4] = {1, 2, 3, 4};
    u8 block[64];
    u32 len = 0;
    // _exit leaves at once, without running the exit handlers the child inherited from the test
    // program.
    _exit(OvPaddingAdd(data, 4, 2, sizeof(block), block, &len) == OV_E_RANDOM ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
