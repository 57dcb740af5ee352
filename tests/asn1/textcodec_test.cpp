/*
 * Tests the Base64, Base32 and Base58 text codecs through small helpers that call the C-style
 * functions on guarded buffers. The helpers size each buffer with the codec's own size function or
 * a null-output query, run the conversion, check that the bytes past the stated capacity are
 * untouched, and hand back a string or byte vector. Fixed tables cover known vectors and malformed
 * text, while direct calls pin return codes, reported lengths and what is left in the output after
 * a refusal. Seeded random inputs are compared with results computed by a Python script. The last
 * test checks the size arithmetic near the 32-bit limit, passing huge lengths with tiny buffers.
 */
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/textcodec_internal.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Output buffers carry guard bytes past the capacity the call is given.
constexpr u8 kGuard = 0xEE;
constexpr size_t kGuardLen = 8;

// Pass the capacity given to the codec as `from`; bytes below it are not looked at. An overrun
// shows as a failed expectation without leaving the vector, as long as it stays within kGuardLen
// bytes.
bool GuardsIntact(const std::vector<u8>& buf, size_t from) {
  for (size_t i = from; i < buf.size(); ++i) {
    if (buf[i] != kGuard) return false;
  }
  return true;
}

// Base64 text with the alphabet, given exactly the room the encoder asks for.
std::string B64(const Bytes& in, const char* alphabet, u8 pad) {
  // The size includes the NUL and assumes padding: 2 octets give 4 + 1 = 5, even when the unpadded
  // text has 3 characters.
  const u32 cap = static_cast<u32>(OvBase64EncodedSize(static_cast<u32>(in.size())));
  std::vector<u8> out(cap + kGuardLen, kGuard);
  const u32 n = OvEncBase64EncodeEx(in.data(), static_cast<u32>(in.size()), alphabet, pad,
                                    reinterpret_cast<char*>(out.data()), cap);
  EXPECT_TRUE(GuardsIntact(out, cap));
  // A count of 0 means refusal, so a marker is returned that cannot equal any expected text. The
  // NUL check below must come after this, since some refusals leave the output unwritten.
  if (n == 0) return "<refused>";
  EXPECT_EQ(out[n], 0);
  return std::string(out.begin(), out.begin() + n);
}

// Decoded octets, or nullopt-like "refused" through ok.
Bytes D64(const std::string& text, const u8* table, bool* ok) {
  // The capacity is an upper bound worked out from the text length alone, so the returned count,
  // not the capacity, decides how much of the buffer is kept.
  const u32 cap = static_cast<u32>(OvBase64DecodedCap(static_cast<u32>(text.size())));
  std::vector<u8> out(cap + kGuardLen, kGuard);
  const u32 n = OvEncBase64DecodeEx(text.data(), static_cast<u32>(text.size()), out.data(), cap, table);
  EXPECT_TRUE(GuardsIntact(out, cap));
  *ok = n != 0;
  // On refusal n is 0 and the result is empty. Callers need `ok` as well, because an empty vector
  // alone does not say why.
  return Bytes(out.begin(), out.begin() + n);
}

// Takes two calls: a null output asks for the size, then the same input is encoded into exactly
// that room. `text` is left unchanged unless the second call succeeds.
u32 B32(const Bytes& in, std::string* text) {
  u32 need = 0;
  u32 rc = OvEncBase32Encode(in.data(), static_cast<u32>(in.size()), nullptr, &need);
  if (rc != OV_OK) return rc;
  std::vector<u8> out(need + kGuardLen, kGuard);
  u32 len = need;
  rc = OvEncBase32Encode(in.data(), static_cast<u32>(in.size()), reinterpret_cast<char*>(out.data()), &len);
  EXPECT_TRUE(GuardsIntact(out, need));
  if (rc == OV_OK) {
    // For encoding, the size query is exact and counts the NUL. "f" reports 9 for "MY======", so
    // the text kept is len - 1 = 8 characters.
    EXPECT_EQ(len, need);
    EXPECT_EQ(out[len - 1], 0);
    text->assign(out.begin(), out.begin() + len - 1);
  }
  return rc;
}

u32 D32(const std::string& text, Bytes* bytes) {
  u32 need = 0;
  // The decoder takes no text length and reads to the NUL. Malformed text may be refused here or
  // in the second call; either code goes back to the caller, so a test cannot tell which call
  // refused.
  u32 rc = OvEncBase32Decode(text.c_str(), nullptr, &need);
  if (rc != OV_OK) return rc;
  std::vector<u8> out(need + kGuardLen, kGuard);
  u32 len = need;
  rc = OvEncBase32Decode(text.c_str(), out.data(), &len);
  EXPECT_TRUE(GuardsIntact(out, need));
  if (rc == OV_OK) {
    // Unlike encoding, the first answer is an upper bound. It counts whole groups of 5 octets, so
    // "MY" asks for 5 and then yields 1.
    EXPECT_LE(len, need);
    bytes->assign(out.begin(), out.begin() + len);
  }
  return rc;
}

u32 B58(const Bytes& in, std::string* text) {
  // Leading zero octets are counted apart because each becomes one '1' character, while the rest
  // is converted as a single big number.
  const u32 zeros = static_cast<u32>(std::find_if(in.begin(), in.end(), [](u8 b) { return b != 0; }) - in.begin());
  // There is no size query for Base58, so the helper adds up the room itself: zeros, digits for
  // the remaining octets, and the NUL. For 00 00 01 that is 2 + 2 + 1 = 5, though "112" with its
  // NUL takes 4.
  const u32 need = static_cast<u32>(zeros + OvBase58DigitCount(static_cast<u32>(in.size()) - zeros) + 1);
  std::vector<u8> out(need + kGuardLen, kGuard);
  u32 len = need;
  const u32 rc = OvEncBase58Encode(in.data(), static_cast<u32>(in.size()), reinterpret_cast<char*>(out.data()), &len);
  EXPECT_TRUE(GuardsIntact(out, need));
  if (rc == OV_OK) {
    EXPECT_LE(len, need);
    EXPECT_EQ(out[len - 1], 0);
    text->assign(out.begin(), out.begin() + len - 1);
  }
  return rc;
}

// RFC 4648 section 10, without the empty input (refused here).
struct RfcCase {
  const char* in;
  const char* base64;
  const char* base32;
};
// Lengths 1 to 6 reach each Base64 tail (1 or 2 octets, or none) and each Base32 tail (1 to 4
// octets, or none), so every padding length of both encodings appears.
const RfcCase kRfc4648[] = {
    {"f", "Zg==", "MY======"},
    {"fo", "Zm8=", "MZXQ===="},
    {"foo", "Zm9v", "MZXW6==="},
    {"foob", "Zm9vYg==", "MZXW6YQ="},
    {"fooba", "Zm9vYmE=", "MZXW6YTB"},
    {"foobar", "Zm9vYmFy", "MZXW6YTBOI======"},
};

TEST(TextCodec, Rfc4648VectorsBothWays) {
  for (const RfcCase& c : kRfc4648) {
    SCOPED_TRACE(c.in);
    const Bytes in = B(c.in);
    EXPECT_EQ(B64(in, g_szOvBase64Alphabet, 1), c.base64);
    bool ok = false;
    EXPECT_EQ(D64(c.base64, g_pbOvBase64DecodeTable, &ok), in);
    EXPECT_TRUE(ok);

    std::string text;
    ASSERT_EQ(B32(in, &text), OV_OK);
    EXPECT_EQ(text, c.base32);
    Bytes back;
    ASSERT_EQ(D32(c.base32, &back), OV_OK);
    EXPECT_EQ(back, in);
  }
}

// FB FF shows where the alphabets differ: its bits split into 111110, 111111 and 1111 filled up
// with 00, which are the values 62, 63 and 60. Those are "+/8" in the standard alphabet and "-_8"
// in the URL one.
TEST(TextCodec, Base64Encodings) {
  struct Case {
    Bytes in;
    const char* std;
    const char* urlPadded;
    const char* urlBare;
  };
  const Case cases[] = {
      {{0x61, 0x62, 0x63}, "YWJj", "YWJj", "YWJj"},
      {{0x61, 0x62}, "YWI=", "YWI=", "YWI"},
      {{0x61}, "YQ==", "YQ==", "YQ"},
      {{0xFB, 0xFF}, "+/8=", "-_8=", "-_8"},
      {{0xFB, 0xEF, 0xFF}, "++//", "--__", "--__"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.std);
    EXPECT_EQ(B64(c.in, g_szOvBase64Alphabet, 1), c.std);
    EXPECT_EQ(B64(c.in, g_szOvBase64UrlAlphabet, 1), c.urlPadded);
    EXPECT_EQ(B64(c.in, g_szOvBase64UrlAlphabet, 0), c.urlBare);
  }

  // The wrappers pick the alphabet and the padding.
  char out[8];
  const u8 fbff[] = {0xFB, 0xFF};
  EXPECT_EQ(OvEncBase64Encode(fbff, 2, out, sizeof out), 4u);
  EXPECT_STREQ(out, "+/8=");
  // The third argument turns padding on or off. The returned count leaves out the NUL, hence 3
  // without padding and 4 with it.
  EXPECT_EQ(OvEncBase64UrlEncode(fbff, 2, 0, out, sizeof out), 3u);
  EXPECT_STREQ(out, "-_8");
  EXPECT_EQ(OvEncBase64UrlEncode(fbff, 2, 1, out, sizeof out), 4u);
  EXPECT_STREQ(out, "-_8=");
}

TEST(TextCodec, Base64EncodeRefusals) {
  const u8 a[] = {0x61};
  char out[8];
  // Unpadded output still needs the padded room: 4 characters and the NUL.
  memset(out, 'x', sizeof out);
  EXPECT_EQ(OvEncBase64UrlEncode(a, 1, 0, out, 4), 0u);
  // A refusal for lack of room stores a NUL in the first character and nothing after it, so the
  // caller sees an empty string. The 'x' fill is what makes this visible.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 'x');
  EXPECT_EQ(OvEncBase64UrlEncode(a, 1, 0, out, 5), 2u);
  EXPECT_STREQ(out, "YQ");

  memset(out, 'x', sizeof out);
  EXPECT_EQ(OvEncBase64Encode(a, 0, out, sizeof out), 0u);
  EXPECT_EQ(out[0], 'x') << "nothing is written for an empty input";
  EXPECT_EQ(OvEncBase64Encode(nullptr, 1, out, sizeof out), 0u);
  EXPECT_EQ(OvEncBase64Encode(a, 1, nullptr, sizeof out), 0u);
  EXPECT_EQ(OvEncBase64Encode(a, 1, out, 0), 0u);
  EXPECT_EQ(OvEncBase64EncodeEx(a, 1, nullptr, 1, out, sizeof out), 0u);
}

TEST(TextCodec, Base64Decodings) {
  const u8* kStd = g_pbOvBase64DecodeTable;
  const u8* kUrl = g_pbOvBase64UrlDecodeTable;
  struct Case {
    const char* text;
    const u8* table;
    bool ok;
    const char* hex;
  };
  // The table chosen also sets how strict padding is. With the standard table a partial group must
  // be filled up to 4 characters, so "YWI" and "YQ===" are refused; with the URL table the tail
  // may carry no '=' or a number that does not fit. With both, '=' may stand only at the end, and
  // whitespace is refused. In "YR==", R is 010001: its top two bits finish 0x61 and the low four
  // are dropped.
  const Case cases[] = {
      {"YWJj", kStd, true, "616263"},
      {"YWI=", kStd, true, "6162"},
      {"YWI", kStd, false, ""},
      {"YWI", kUrl, true, "6162"},
      {"YQ", kUrl, true, "61"},
      {"YQ=", kStd, false, ""},
      {"YQ=", kUrl, true, "61"},
      {"YQ===", kStd, false, ""},
      {"YQ===", kUrl, true, "61"},
      {"YWJj==", kStd, true, "616263"},  // trailing '=' after whole groups
      {"YWJj=", kUrl, true, "616263"},
      {"+/8=", kStd, true, "fbff"},
      {"+/8=", kUrl, false, ""},
      {"-_8", kUrl, true, "fbff"},
      {"-_8=", kStd, false, ""},
      {"YW Jj", kStd, false, ""},
      {"YWJj\n", kStd, false, ""},
      {"YW\tJj", kUrl, false, ""},
      {"YQ==YQ==", kStd, false, ""},
      {"YQ=Q", kUrl, false, ""},
      {"Y", kStd, false, ""},
      {"YWJjY", kUrl, false, ""},
      {"====", kStd, false, ""},  // no octets: the count is 0
      {"YR==", kStd, true, "61"},  // unused low bits are ignored
      {"YWJ*", kStd, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool ok = false;
    const Bytes got = D64(c.text, c.table, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(ovtest::HexOf(got), c.hex);
    }
  }

  // The wrappers use the matching table.
  u8 out[8];
  // This wrapper takes no capacity argument, so the caller must supply room for the decoded
  // octets.
  EXPECT_EQ(OvEncBase64Decode("-_8=", 4, out), 0u);
  EXPECT_EQ(OvEncBase64UrlDecode("-_8", 3, out), 2u);
  EXPECT_EQ(ovtest::HexOf(out, 2), "fbff");
  EXPECT_EQ(OvEncBase64Decode("+/8=", 4, out), 2u);
  EXPECT_EQ(ovtest::HexOf(out, 2), "fbff");
}

TEST(TextCodec, Base64DecodeRespectsCapacity) {
  std::vector<u8> out(8, kGuard);
  // A full group needs 3 octets of room, a tail its 1 or 2.
  EXPECT_EQ(OvEncBase64DecodeEx("YWJj", 4, out.data(), 2, g_pbOvBase64DecodeTable), 0u);
  // The room is checked before a group is stored, so a group that does not fit leaves no partial
  // octets.
  EXPECT_EQ(out[0], kGuard);
  // The text decodes to 3 + 2 = 5 octets. With room for 4 the call returns 0 although the first
  // group may already be stored, so only the bytes from the capacity on are checked.
  EXPECT_EQ(OvEncBase64DecodeEx("YWJjYWI=", 8, out.data(), 4, g_pbOvBase64DecodeTable), 0u);
  EXPECT_TRUE(GuardsIntact(out, 4));
  EXPECT_EQ(OvEncBase64DecodeEx("YWJjYWI=", 8, out.data(), 5, g_pbOvBase64DecodeTable), 5u);
  EXPECT_TRUE(GuardsIntact(out, 5));

  EXPECT_EQ(OvEncBase64DecodeEx("YWJj", 0, out.data(), 8, g_pbOvBase64DecodeTable), 0u);
  EXPECT_EQ(OvEncBase64DecodeEx(nullptr, 4, out.data(), 8, g_pbOvBase64DecodeTable), 0u);
  EXPECT_EQ(OvEncBase64DecodeEx("YWJj", 4, nullptr, 8, g_pbOvBase64DecodeTable), 0u);
  EXPECT_EQ(OvEncBase64DecodeEx("YWJj", 4, out.data(), 8, nullptr), 0u);
}

TEST(TextCodec, Base64TablesMarkPaddingAndWhitespace) {
  for (const u8* table : {g_pbOvBase64DecodeTable, g_pbOvBase64UrlDecodeTable}) {
    const char* alphabet = table == g_pbOvBase64DecodeTable ? g_szOvBase64Alphabet : g_szOvBase64UrlAlphabet;
    for (u32 c = 0; c < 256; ++c) {
      // strchr also matches the terminating NUL, so character 0 is kept out of the search;
      // otherwise it would be expected to map to 64 instead of 255.
      const char* at = c == 0 ? nullptr : strchr(alphabet, static_cast<int>(c));
      u8 want = 255;
      if (at != nullptr) want = static_cast<u8>(at - alphabet);
      if (c == '=') want = 254;
      // Whitespace has a mark of its own in the tables, yet the decoder still refuses it, as the
      // decoding cases show.
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') want = 253;
      EXPECT_EQ(table[c], want) << "character " << c;
    }
  }
}

TEST(TextCodec, Base32Cases) {
  std::string text;
  u32 len = 0;
  const u8 f = 0x66;
  EXPECT_EQ(OvEncBase32Encode(&f, 1, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 9u);
  char out[16];
  len = 8;
  // On this error the needed size is written back to `len`, which is why the next call succeeds
  // without setting `len` again.
  EXPECT_EQ(OvEncBase32Encode(&f, 1, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 9u);
  EXPECT_EQ(OvEncBase32Encode(&f, 1, out, &len), OV_OK);
  EXPECT_EQ(len, 9u);
  EXPECT_STREQ(out, "MY======");
  EXPECT_EQ(OvEncBase32Encode(&f, 0, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase32Encode(nullptr, 1, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase32Encode(&f, 1, out, nullptr), OV_E_INVALID_PARAM);
  ASSERT_EQ(B32({0x66, 0x6F, 0x6F, 0x62, 0x61, 0x72}, &text), OV_OK);
  EXPECT_EQ(text, "MZXW6YTBOI======");

  struct Case {
    const char* text;
    u32 rc;
    const char* hex;
  };
  // Trailing '=' may be missing or complete. A lone "M" holds 5 bits, too few for an octet, and
  // fails; text with nothing but '=' is treated like empty text and gives the parameter error. For
  // "MZ" the bits are 01100 11001: the first eight make 0x66 and the last two are dropped.
  const Case cases[] = {
      {"MY======", OV_OK, "66"},
      {"MY", OV_OK, "66"},
      {"MZXW6YTB", OV_OK, "666f6f6261"},
      {"my", OV_E_FAILED, ""},
      {"M", OV_E_FAILED, ""},
      {"M=======", OV_E_FAILED, ""},
      {"========", OV_E_INVALID_PARAM, ""},
      {"", OV_E_INVALID_PARAM, ""},
      {"MY==MY==", OV_E_FAILED, ""},  // an inner '='
      {"MZ1W", OV_E_FAILED, ""},
      {"MZXW6YTB0I", OV_E_FAILED, ""},
      {"MZ", OV_OK, "66"},  // leftover bits are dropped unchecked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes got;
    EXPECT_EQ(D32(c.text, &got), c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(ovtest::HexOf(got), c.hex);
    }
  }
  EXPECT_EQ(OvEncBase32Decode(nullptr, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase32Decode("MY", nullptr, nullptr), OV_E_INVALID_PARAM);
}

TEST(TextCodec, Base32DecodeStopsAtCapacity) {
  u32 len = 0;
  EXPECT_EQ(OvEncBase32Decode("MZXW6YTB", nullptr, &len), OV_OK);
  EXPECT_EQ(len, 5u);
  std::vector<u8> out(4 + kGuardLen, kGuard);
  len = 4;
  EXPECT_EQ(OvEncBase32Decode("MZXW6YTB", out.data(), &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 5u);
  // The octets that fit are written before the error is returned, so after OV_E_BUFFER_TOO_SMALL
  // the output holds a partial result.
  EXPECT_EQ(ovtest::HexOf(out.data(), 4), "666f6f62");
  EXPECT_TRUE(GuardsIntact(out, 4));
  // The needed size counts whole groups; a buffer of the octets that come
  // out is enough.
  len = 1;
  EXPECT_EQ(OvEncBase32Decode("MY======", out.data(), &len), OV_OK);
  EXPECT_EQ(len, 1u);
}

// Random data of 1 to 300 octets against Python's base64 module.
TEST(TextCodec, AgreesWithPython) {
  // The fixed seed gives the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(4648);
  std::vector<Bytes> inputs;
  std::ostringstream hexes;
  for (u32 n = 1; n <= 300; ++n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    hexes << ovtest::HexOf(b) << "\n";
    inputs.push_back(b);
  }
  // All inputs go through one script run, which prints four fields per input in order. The reading
  // loop below relies on that order to pair lines with inputs.
  const std::string out = ovtest::RunPython(R"(
import base64, sys
for h in """)" + hexes.str() + R"(""".split():
    b = bytes.fromhex(h)
    u = base64.urlsafe_b64encode(b).decode()
    print(base64.b64encode(b).decode(), u, u.rstrip("="), base64.b32encode(b).decode())
)");
  std::istringstream lines(out);
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    std::string std64, url, bare, b32;
    ASSERT_TRUE(lines >> std64 >> url >> bare >> b32);
    EXPECT_EQ(B64(in, g_szOvBase64Alphabet, 1), std64);
    EXPECT_EQ(B64(in, g_szOvBase64UrlAlphabet, 1), url);
    EXPECT_EQ(B64(in, g_szOvBase64UrlAlphabet, 0), bare);
    std::string text;
    ASSERT_EQ(B32(in, &text), OV_OK);
    EXPECT_EQ(text, b32);

    bool ok = false;
    EXPECT_EQ(D64(std64, g_pbOvBase64DecodeTable, &ok), in);
    EXPECT_TRUE(ok);
    EXPECT_EQ(D64(url, g_pbOvBase64UrlDecodeTable, &ok), in);
    EXPECT_TRUE(ok);
    EXPECT_EQ(D64(bare, g_pbOvBase64UrlDecodeTable, &ok), in);
    EXPECT_TRUE(ok);
    Bytes back;
    ASSERT_EQ(D32(b32, &back), OV_OK);
    EXPECT_EQ(back, in);
  }
}

TEST(TextCodec, Base58Values) {
  struct Case {
    Bytes in;
    const char* text;
  };
  // 0x39 is 57, the highest digit, 'z'; 0x3A is 58, so it carries into "21". 0x61 is 97 = 1 * 58 +
  // 39, giving '2' and 'g'.
  const Case cases[] = {
      {{0x00, 0x00, 0x01}, "112"},
      {{0x61}, "2g"},
      {{0x00}, "1"},
      {B("hello world"), "StV1DL6CwTryKyV"},
      {{0x00, 0x00, 0x00}, "111"},
      {{0x39}, "z"},
      {{0x3A}, "21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    ASSERT_EQ(B58(c.in, &text), OV_OK);
    EXPECT_EQ(text, c.text);
  }

  // The room asked for is the working size, not the exact length.
  const u8 in[] = {0x00, 0x00, 0x01};
  char out[8];
  u32 len = 4;
  EXPECT_EQ(OvEncBase58Encode(in, 3, out, &len), OV_E_BUFFER_TOO_SMALL);
  // Unlike Base32, Base58 does not report the needed size: `len` keeps the caller's value on this
  // error. On success it becomes the length written with the NUL, here 4.
  EXPECT_EQ(len, 4u);
  len = 5;
  EXPECT_EQ(OvEncBase58Encode(in, 3, out, &len), OV_OK);
  EXPECT_EQ(len, 4u);
  EXPECT_STREQ(out, "112");

  EXPECT_EQ(OvEncBase58Encode(in, 0, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase58Encode(nullptr, 3, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase58Encode(in, 3, nullptr, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEncBase58Encode(in, 3, out, nullptr), OV_E_INVALID_PARAM);
}

// Random data, some with leading zeros, against a big-integer model.
TEST(TextCodec, Base58AgreesWithModel) {
  std::mt19937 rng(58);
  std::vector<Bytes> inputs;
  std::ostringstream hexes;
  for (u32 i = 0; i < 200; ++i) {
    Bytes b(1 + rng() % 80);
    for (u8& x : b) x = static_cast<u8>(rng());
    // Clears the first z octets, from the last of them back to the first. If z is larger than the
    // input the loop does not start, which keeps the index in range and leaves the data as it was.
    for (u32 z = rng() % 4; z > 0 && z <= b.size(); --z) b[z - 1] = 0;
    // Every fiftieth input becomes all 0xFF, the largest value for its length and so the one
    // needing the most digits. This must follow the zeroing, or leading zeros could remain.
    if (i % 50 == 0) b.assign(b.size(), 0xFF);
    hexes << ovtest::HexOf(b) << "\n";
    inputs.push_back(b);
  }
  const std::string out = ovtest::RunPython(R"(
A = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
for h in """)" + hexes.str() + R"(""".split():
    b = bytes.fromhex(h)
    n = int.from_bytes(b, "big")
    s = ""
    while n:
        n, r = divmod(n, 58)
        s = A[r] + s
    print("1" * (len(b) - len(b.lstrip(b"\0"))) + s)
)");
  std::istringstream lines(out);
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(ovtest::HexOf(in));
    std::string want, text;
    ASSERT_TRUE(lines >> want);
    ASSERT_EQ(B58(in, &text), OV_OK);
    EXPECT_EQ(text, want);
  }
}

// Sizes are summed in 64 bits. Each refusal below comes before the input is
// read past its first octet or the output past its first character, so
// small buffers stand for the gigabytes the lengths name.
TEST(TextCodec, SizesDoNotWrap) {
  // Base64 needs 4 characters per started group of 3 plus the NUL: 0xBFFFFFFD is 0x3FFFFFFF
  // groups, giving 0xFFFFFFFC + 1. One more octet starts another group and passes 32 bits.
  EXPECT_EQ(OvBase64EncodedSize(0xBFFFFFFD), 0xFFFFFFFDull);
  EXPECT_EQ(OvBase64EncodedSize(0xBFFFFFFE), 0x100000001ull);  // 1 in 32 bits
  EXPECT_EQ(OvBase64DecodedCap(0xFFFFFFFF), 0xC0000000ull);
  EXPECT_EQ(OvBase32EncodedSize(0x9FFFFFFB), 0xFFFFFFF9ull);
  EXPECT_EQ(OvBase32EncodedSize(0xA0000000), 0x100000001ull);
  EXPECT_EQ(OvBase32DecodedSize(0xFFFFFFFF), 0xA0000000ull);
  // Base32 text counts 5 octets per started group of 8: 858993459 groups give exactly 0xFFFFFFFF,
  // and one more character adds another 5.
  EXPECT_EQ(OvBase32DecodedSize(0x199999998ull), 0xFFFFFFFFull);
  EXPECT_EQ(OvBase32DecodedSize(0x199999999ull), 0x100000004ull);
  EXPECT_EQ(OvBase58DigitCount(31122952), 42949674ull);
  EXPECT_EQ(OvBase58DigitCount(0xFFFFFFFF), 5927054868ull);

  const u8 one[1] = {0x01};
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(OvEncBase64Encode(one, 0xC0000000, out, 0xFFFFFFFF), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 'x');
  EXPECT_EQ(OvEncBase64Encode(one, 0xBFFFFFFE, out, 0xFFFFFFFF), 0u);
  // This size does fit in 32 bits, 0xFFFFFFFD, but the capacity given is one less.
  EXPECT_EQ(OvEncBase64Encode(one, 0xBFFFFFFD, out, 0xFFFFFFFC), 0u);
  EXPECT_EQ(OvEncBase64UrlEncode(one, 0xFFFFFFFF, 0, out, 0xFFFFFFFF), 0u);

  // The wrapper's capacity for the longest length: the first group fits and
  // is written before the bad character ends the decoding.
  u8 dec[8];
  memset(dec, 0, sizeof dec);
  // A capacity that had wrapped to less than 3 would refuse the first group and leave `dec`
  // zeroed, so finding 616263 proves the room was computed large enough.
  EXPECT_EQ(OvEncBase64Decode("YWJj!", 0xFFFFFFFF, dec), 0u);
  EXPECT_EQ(ovtest::HexOf(dec, 3), "616263");

  u32 len = 0;
  EXPECT_EQ(OvEncBase32Encode(one, 0x9FFFFFFB, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 0xFFFFFFF9u);
  len = 7;
  // OV_E_LENGTH means the size cannot be expressed in the 32-bit `len`, so it is left at 7 rather
  // than set to a cut-off value. The result is the same with and without an output buffer.
  EXPECT_EQ(OvEncBase32Encode(one, 0x9FFFFFFC, nullptr, &len), OV_E_LENGTH);
  EXPECT_EQ(OvEncBase32Encode(one, 0xA0000000, out, &len), OV_E_LENGTH);
  EXPECT_EQ(len, 7u);

  // Base58: 31122952 octets wrapped the working size to 1 digit in 32 bits.
  len = 42949674;  // one short of 0 + 42949674 + 1
  // The nonzero first octet matters: counting leading zeros stops there, so the call does not read
  // past the one-octet array.
  EXPECT_EQ(OvEncBase58Encode(one, 31122952, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 42949674u);
  len = 0xFFFFFFFE;  // the largest length whose size fits: 4294967293 digits
  EXPECT_EQ(OvEncBase58Encode(one, 3112295140u, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 0xFFFFFFFEu);
  len = 0xFFFFFFFF;
  // One octet more than the previous length brings the size with its NUL to 2^32, so even the
  // largest `len` cannot hold it and the error changes from too small to length.
  EXPECT_EQ(OvEncBase58Encode(one, 3112295141u, out, &len), OV_E_LENGTH);
  EXPECT_EQ(OvEncBase58Encode(one, 0xFFFFFFFF, out, &len), OV_E_LENGTH);
  EXPECT_EQ(len, 0xFFFFFFFFu);
}

}  // namespace
