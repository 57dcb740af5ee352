// The dispatcher's checks, codes and routing, the size table and the
// registration of external ciphers.
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

// What FakeCipher saw on its latest call, plus a running count. The IV is kept as a pointer, not
// as bytes, so that a test can tell whether the caller's own buffer was handed on.
struct ExternalCall {
  int calls = 0;
  u32 id = 0, cbc = 0, encrypt = 0, len = 0;
  const u8* iv = nullptr;
};
// Global because the callback has no context argument through which a test could pass its own
// record. A test that checks the count clears it first.
ExternalCall g_call;

// Inverts the data and ignores the key. For OV_SYMM_EXTERNAL2 it returns an error code although it
// has written the output and its length, which lets the error table check that a callback's code
// reaches the caller unchanged.
u32 FakeCipher(u32 id, u32 cbc, u32 encrypt, const u8*, const u8* iv, const u8* in, u32 len,
               u8* out, u32* outLen) {
  // The right side is built before the assignment, so the old count is still there to be raised by
  // one.
  g_call = {g_call.calls + 1, id, cbc, encrypt, len, iv};
  for (u32 i = 0; i < len; ++i) out[i] = static_cast<u8>(in[i] ^ 0xff);
  *outLen = len;
  return id == OV_SYMM_EXTERNAL2 ? u32{0x12345678} : u32{OV_OK};
}

class SymmDispatch : public testing::Test {
 protected:
  // Registrations outlive a single test, so both slots are emptied here; a null function clears a
  // slot.
  void TearDown() override {
    OvSymmRegisterExternal(OV_SYMM_EXTERNAL1, 0, nullptr);
    OvSymmRegisterExternal(OV_SYMM_EXTERNAL2, 0, nullptr);
  }
};

TEST_F(SymmDispatch, ErrorTable) {
  enum Reg { kNone, kEcbOnly, kWithCbc };
  // One row is one encrypting call. A null out with a valid length pointer makes it a size query.
  // With nullOutLen the local outLen is never passed, so it must simply keep its starting value.
  struct Case {
    const char* name;
    u32 id, cbc;
    bool withIv, nullKey, nullIn, nullOut, nullOutLen;
    u32 len, outLen;
    Reg reg;
    u32 rc, outLenAfter;
    bool logged;
  };
  // Rows also fix the order of checks. A zero length is refused even in a size query, and 4096
  // answers a size query but refuses to encrypt. A short buffer gets the needed size back, 16 for
  // a capacity of 8, while most other refusals leave the length at 64. In the pass-through row the
  // length is 16 because the callback set it before failing.
  const Case cases[] = {
      {"unknown id", 64, 0, false, false, false, false, false, 16, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"zero length", 8, 0, false, false, false, false, false, 0, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"zero length size query", 8, 0, false, false, false, true, false, 0, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"no key", 8, 0, false, true, false, false, false, 16, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"no input", 8, 0, false, false, true, false, false, 16, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"no output length", 8, 0, false, false, false, false, true, 16, 64, kNone, OV_E_INVALID_PARAM, 64, false},
      {"DES 12 bytes", 1, 0, false, false, false, false, false, 12, 64, kNone, OV_E_LENGTH, 64, false},
      {"AES 24 bytes", 8, 1, true, false, false, false, false, 24, 64, kNone, OV_E_LENGTH, 64, false},
      {"size query", 16, 1, true, false, false, true, false, 48, 0, kNone, OV_OK, 48, false},
      {"short output", 8, 0, false, false, false, false, false, 16, 8, kNone, OV_E_BUFFER_TOO_SMALL, 16, false},
      {"RC4 with an IV", 2048, 1, true, false, false, false, false, 5, 64, kNone, 0xFFFFFFFF, 64, false},
      {"RC4 CBC without IV", 2048, 1, false, false, false, false, false, 5, 64, kNone, OV_OK, 5, false},
      {"4096", 4096, 0, false, false, false, false, false, 5, 64, kNone, OV_E_INVALID_PARAM, 64, true},
      {"4096 size query", 4096, 0, false, false, false, true, false, 5, 0, kNone, OV_OK, 5, false},
      {"256 unregistered", 256, 0, false, false, false, false, false, 16, 64, kNone, OV_E_NOT_SUPPORTED, 64, false},
      {"512 unregistered", 512, 0, false, false, false, false, false, 16, 64, kNone, OV_E_NOT_SUPPORTED, 64, false},
      {"256 ECB registered", 256, 0, false, false, false, false, false, 32, 64, kEcbOnly, OV_OK, 32, false},
      {"256 CBC, cipher without CBC", 256, 1, true, false, false, false, false, 16, 64, kEcbOnly, OV_E_NOT_SUPPORTED, 64, false},
      {"256 CBC registered with CBC", 256, 1, true, false, false, false, false, 16, 64, kWithCbc, OV_OK, 16, false},
      {"512 failure passes through", 512, 0, false, false, false, false, false, 16, 64, kWithCbc, 0x12345678, 16, true},
      {"512 unregistered again", 512, 0, false, false, false, false, false, 16, 64, kNone, OV_E_NOT_SUPPORTED, 64, false},
  };
  u8 key[32] = {}, iv[16] = {}, in[64] = {}, out[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both slots are set again for each row, null included, so no row depends on the registration
    // left by the one before.
    const ExternalCipherFunction fn = c.reg == kNone ? nullptr : FakeCipher;
    const u32 flags = c.reg == kWithCbc ? 1 : 0;
    ASSERT_EQ(OvSymmRegisterExternal(OV_SYMM_EXTERNAL1, flags, fn), OV_OK);
    ASSERT_EQ(OvSymmRegisterExternal(OV_SYMM_EXTERNAL2, flags, fn), OV_OK);
    // Made anew for each row and after the registrations, so the checks below concern the cipher
    // call.
    ovtest::CaptureLogger log;
    u32 outLen = c.outLen;
    const u32 rc = OvSymmCrypt(c.id, c.cbc, 0, c.nullKey ? nullptr : key, c.withIv ? iv : nullptr,
                               c.nullIn ? nullptr : in, c.len, c.nullOut ? nullptr : out,
                               c.nullOutLen ? nullptr : &outLen);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(outLen, c.outLenAfter);
    if (c.logged) {
      char text[32];
      // Eight upper-case digits with leading zeros, so 0x12345678 must give exactly one line,
      // "u4Result = 12345678".
      snprintf(text, sizeof text, "u4Result = %08X", c.rc);
      EXPECT_EQ(log.Texts(), std::vector<std::string>{text});
      EXPECT_EQ(log.Lines()[0].level, OV_LOG_CALLEE);
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
  }
}

TEST_F(SymmDispatch, GetInfoTable) {
  struct Row {
    u32 id, block, key;
  };
  // These sizes are in bytes, and the differential test draws its keys, IVs and data from them.
  // The two ids with block size 1 accept any non-zero length.
  const Row rows[] = {{1, 8, 8},      {2, 8, 16},     {4, 8, 24},      {8, 16, 16},
                      {16, 16, 24},   {32, 16, 32},   {256, 16, 16},   {512, 16, 16},
                      {1024, 16, 16}, {2048, 1, 16},  {4096, 1, 5},    {8192, 8, 16},
                      {16384, 8, 8},  {32768, 8, 5}};
  for (const Row& r : rows) {
    // 99 occurs nowhere in the table, so an output that was not written shows up.
    u32 block = 99, key = 99;
    EXPECT_EQ(OvSymmGetInfo(r.id, &block, &key), OV_OK) << r.id;
    EXPECT_EQ(block, r.block) << r.id;
    EXPECT_EQ(key, r.key) << r.id;
    // Either output may be null when the caller does not want it.
    EXPECT_EQ(OvSymmGetInfo(r.id, nullptr, nullptr), OV_OK);
  }
  // Valid ids are single bits. 3 and 2049 combine two valid ones, 64 and 128 are unassigned bits
  // between valid ids, and 65536 is the bit after the last one. A refusal sets both outputs to
  // zero instead of leaving the 99.
  for (u32 id : {0u, 3u, 64u, 128u, 2049u, 65536u, 0xFFFFFFFFu}) {
    u32 block = 99, key = 99;
    EXPECT_EQ(OvSymmGetInfo(id, &block, &key), OV_E_INVALID_PARAM) << id;
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(key, 0u);
  }
}

TEST_F(SymmDispatch, ExternalCipherSeesNormalisedFlagsAndTheCallersIv) {
  ASSERT_EQ(OvSymmRegisterExternal(OV_SYMM_EXTERNAL1, 1, FakeCipher), OV_OK);
  u8 key[16] = {}, iv[16] = {}, in[16] = {}, out[16];
  u32 len = 16;
  g_call = {};
  ASSERT_EQ(OvSymmEcbEncrypt(OV_SYMM_EXTERNAL1, key, in, 16, out, &len), OV_OK);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.id, OV_SYMM_EXTERNAL1);
  EXPECT_EQ(g_call.cbc, 0u);
  EXPECT_EQ(g_call.encrypt, 1u);
  EXPECT_EQ(g_call.iv, nullptr);
  // The dispatcher takes a decrypt flag but the callback takes an encrypt flag, so the sense is
  // reversed on the way: cbc 5 arrives as 1, and decrypt 9 arrives as encrypt 0.
  ASSERT_EQ(OvSymmCrypt(OV_SYMM_EXTERNAL1, 5, 9, key, iv, in, 16, out, &len), OV_OK);
  EXPECT_EQ(g_call.cbc, 1u);
  EXPECT_EQ(g_call.encrypt, 0u);
  EXPECT_EQ(g_call.iv, iv);
  // Only 256 and 512 have slots; a refused id changes neither.
  EXPECT_EQ(OvSymmRegisterExternal(OV_SYMM_SM4, 1, FakeCipher), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSymmEcbEncrypt(OV_SYMM_EXTERNAL2, key, in, 16, out, &len), OV_E_NOT_SUPPORTED);
  EXPECT_EQ(OvSymmEcbEncrypt(OV_SYMM_EXTERNAL1, key, in, 16, out, &len), OV_OK);
}

// Cores read the flags differently; any non-zero value must mean 1 for all.
TEST_F(SymmDispatch, NonZeroFlagsActAsOne) {
  const u32 ids[] = {1, 2, 4, 8, 16, 32, 1024, 8192, 16384, 32768};
  u8 key[32], iv[16], in[64];
  for (int i = 0; i < 64; ++i) in[i] = static_cast<u8>(i * 29 + 3);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<u8>(i * 11 + 1);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<u8>(i + 100);
  for (u32 id : ids) {
    u8 a[64], b[64];
    u32 la = 64, lb = 64;
    ASSERT_EQ(OvSymmCrypt(id, 1, 1, key, iv, in, 64, a, &la), OV_OK) << id;
    // 0x100 is zero in its low byte and 0x80000000 has only the top bit set. A core that narrowed
    // a flag to a byte, compared it with 1 or tested it as a signed number above zero would read
    // one of them as unset.
    ASSERT_EQ(OvSymmCrypt(id, 0x100, 0x80000000, key, iv, in, 64, b, &lb), OV_OK) << id;
    EXPECT_EQ(memcmp(a, b, 64), 0) << id;
    ASSERT_EQ(OvSymmCrypt(id, 1, 0, key, iv, in, 64, a, &la), OV_OK) << id;
    // b was deciphered and a is now enciphered from the same input. Were they equal, the match
    // above would prove nothing about the direction flag.
    EXPECT_NE(memcmp(a, b, 64), 0) << id;
  }
}

TEST_F(SymmDispatch, Rc4ThroughTheWrappers) {
  // The eleven bytes after the 5 are zero, which the key length comparison at the end relies on.
  u8 key[16] = {1, 2, 3, 4, 5};
  u8 data[100];
  for (int i = 0; i < 100; ++i) data[i] = static_cast<u8>(i);
  u8 once[100], twice[100], cbc[100];
  u32 len = 100;
  ASSERT_EQ(OvSymmEcbEncrypt(OV_SYMM_RC4, key, data, 100, once, &len), OV_OK);
  EXPECT_EQ(len, 100u);
  // RC4 XORs the data with a key stream, so encrypting twice under one key restores the input.
  ASSERT_EQ(OvSymmEcbEncrypt(OV_SYMM_RC4, key, once, 100, twice, &len), OV_OK);
  EXPECT_EQ(memcmp(twice, data, 100), 0);
  ASSERT_EQ(OvSymmCbcEncrypt(OV_SYMM_RC4, key, nullptr, data, 100, cbc, &len), OV_OK);
  EXPECT_EQ(memcmp(cbc, once, 100), 0);
  // The dispatcher always takes 16 key bytes.
  u8 direct[100];
  ASSERT_EQ(Rc4Crypt(key, 16, data, 100, direct), OV_OK);
  EXPECT_EQ(memcmp(direct, once, 100), 0);
  // RC4 repeats a short key to fill its state instead of padding it with zeros, so the same five
  // bytes give another stream than the 16-byte key with a zero tail.
  ASSERT_EQ(Rc4Crypt(key, 5, data, 100, direct), OV_OK);
  EXPECT_NE(memcmp(direct, once, 100), 0);
}

}  // namespace
