#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string Hex(const void* p, size_t n) { return ovtest::HexOf(p, n); }

// Python's codecs as the reference: the UTF-8 text goes in as hex so no
// quoting can change it.
std::string PyEncode(const std::string& utf8, const char* codec) {
  return ovtest::RunPython("print(bytes.fromhex('" + Hex(utf8.data(), utf8.size()) +
                           "').decode('utf-8').encode('" + codec + "').hex(), end='')");
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Chinese, a character outside the BMP (GB18030's four-byte form) and the
// euro sign.
const std::string kChinese = "\xe6\xb1\x89\xe5\xad\x97 test \xe4\xb8\xad\xe6\x96\x87";
const std::string kAstral = "\xf0\xa0\x80\x80";  // U+20000
const std::string kEuro = "\xe2\x82\xac";
const std::string kTraditional = "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87";  // 繁體中文

TEST(OvHex, BytesToHexForms) {
  const u8 bytes[] = {0x0A, 0xFF};
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(OvBytesToHex(bytes, 2, out), 4u);
  EXPECT_STREQ(out, "0AFF");
  EXPECT_EQ(OvBytesToHex(bytes, 0, out), 0u);
  EXPECT_STREQ(out, "");

  const u8 lead[] = {0, 0, 1};
  EXPECT_EQ(OvBytesToHexTrim(lead, 3, out), 2u);
  EXPECT_STREQ(out, "01");
  EXPECT_EQ(OvBytesToHexTrim(lead, 2, out), 0u);
  EXPECT_STREQ(out, "");

  u32 len = 0;
  EXPECT_EQ(OvBytesToHexString(bytes, 2, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 5u);
  len = 4;
  EXPECT_EQ(OvBytesToHexString(bytes, 2, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(OvBytesToHexString(bytes, 2, out, &len), OV_OK);
  EXPECT_STREQ(out, "0AFF");
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(OvBytesToHexString(bytes, 0, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBytesToHexString(nullptr, 2, out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBytesToHexString(bytes, 2, out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBytesToHexString(bytes, 0x80000000u, nullptr, &len), OV_E_LENGTH);

  wchar_t wout[8];
  len = 8;
  EXPECT_EQ(OvBytesToHexStringW(bytes, 2, wout, &len), OV_OK);
  EXPECT_STREQ(wout, L"0AFF");
  EXPECT_EQ(len, 5u);
  len = 3;
  EXPECT_EQ(OvBytesToHexStringW(bytes, 2, wout, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 5u);
}

TEST(OvHex, HexStringToBytes) {
  const struct {
    const char* hex;
    u32 len;
    u32 rc;
    u32 outLen;         // after the call; it starts at 8
    const char* bytes;  // as hex
  } cases[] = {
      {"0aFF", OV_LEN_NUL_TERMINATED, OV_OK, 2, "0aff"},
      {"0aF", OV_LEN_NUL_TERMINATED, OV_E_FAILED, 8, nullptr},  // odd: length untouched
      {"0G", OV_LEN_NUL_TERMINATED, OV_E_FAILED, 0, ""},
      {"12zz", OV_LEN_NUL_TERMINATED, OV_E_FAILED, 1, "12"},  // bytes so far are kept
      {"abcd", 2, OV_OK, 1, "ab"},                            // explicit length
      {"ab\0d", 4, OV_E_FAILED, 1, "ab"},                    // a NUL within the length
      {"", OV_LEN_NUL_TERMINATED, OV_OK, 0, ""},
      {"ab", 0, OV_E_INVALID_PARAM, 8, nullptr},
  };
  for (const auto& c : cases) {
    u8 out[8] = {};
    u32 outLen = sizeof out;
    EXPECT_EQ(OvHexStringToBytes(c.hex, c.len, out, &outLen), c.rc) << c.hex;
    EXPECT_EQ(outLen, c.outLen) << c.hex;
    if (c.bytes != nullptr) {
      EXPECT_EQ(Hex(out, outLen), c.bytes) << c.hex;
    }
  }
  u32 outLen = 0;
  EXPECT_EQ(OvHexStringToBytes("a1b2c3", OV_LEN_NUL_TERMINATED, nullptr, &outLen), OV_OK);
  EXPECT_EQ(outLen, 3u);
  u8 two[2];
  outLen = 2;
  EXPECT_EQ(OvHexStringToBytes("a1b2c3", OV_LEN_NUL_TERMINATED, two, &outLen),
            OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(outLen, 3u);
  EXPECT_EQ(OvHexStringToBytes(nullptr, 2, two, &outLen), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHexStringToBytes("ab", 2, two, nullptr), OV_E_INVALID_PARAM);

  outLen = 2;
  EXPECT_EQ(OvHexStringToBytesW(L"0aFF", OV_LEN_NUL_TERMINATED, two, &outLen), OV_OK);
  EXPECT_EQ(Hex(two, outLen), "0aff");
  // Wide units that only look like digits in their low byte are refused.
  const wchar_t fake[] = {static_cast<wchar_t>(0x100 + '1'), L'2', 0};
  outLen = 2;
  EXPECT_EQ(OvHexStringToBytesW(fake, OV_LEN_NUL_TERMINATED, two, &outLen), OV_E_FAILED);
}

TEST(OvHex, LooseConversionAndChecks) {
  u8 out[4] = {};
  EXPECT_EQ(OvHexToBytesLoose("ABC", out), 2u);
  EXPECT_EQ(Hex(out, 2), "abc0");
  EXPECT_EQ(OvHexToBytesLoose("zz", out), 1u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(OvHexToBytesLoose("", out), 0u);
  EXPECT_EQ(OvHexToBytesLoose("1g2", out), 2u);
  EXPECT_EQ(Hex(out, 2), "1020");

  EXPECT_EQ(OvIsHexString("", OV_LEN_NUL_TERMINATED), 1u);
  EXPECT_EQ(OvIsHexString("abc", 0), 0u);
  EXPECT_EQ(OvIsHexString(nullptr, 3), 0u);
  EXPECT_EQ(OvIsHexString("09afAF", OV_LEN_NUL_TERMINATED), 1u);
  EXPECT_EQ(OvIsHexString("09ag", OV_LEN_NUL_TERMINATED), 0u);
  EXPECT_EQ(OvIsHexString("abXY", 2), 1u);
  EXPECT_EQ(OvIsHexString("ab\0", 3), 0u);
  EXPECT_EQ(OvIsHexStringW(L"Ff09", OV_LEN_NUL_TERMINATED), 1u);
  EXPECT_EQ(OvIsHexStringW(L"F g", 3), 0u);
}

// Converts UTF-8 to a code page and back, checking both ways against Python.
void RoundTrip(const std::string& utf8, i32 cp, const char* codec) {
  const std::string expected = PyEncode(utf8, codec);
  ASSERT_FALSE(expected.empty());
  u32 len = 0;
  ASSERT_EQ(OvCodePageConvert(utf8.c_str(), OV_CP_UTF8, cp, nullptr, &len), OV_OK);
  EXPECT_EQ(len, (utf8.size() + 1) * 4);
  std::vector<char> out(len);
  ASSERT_EQ(OvCodePageConvert(utf8.c_str(), OV_CP_UTF8, cp, out.data(), &len), OV_OK);
  EXPECT_EQ(len, expected.size() / 2 + 1);
  EXPECT_EQ(Hex(out.data(), len - 1), expected);

  const std::string encoded = FromHex(expected);
  std::vector<char> back((encoded.size() + 1) * 4);
  len = static_cast<u32>(back.size());
  ASSERT_EQ(OvCodePageConvert(encoded.c_str(), cp, 0, back.data(), &len), OV_OK);
  EXPECT_EQ(std::string(back.data()), utf8);
  EXPECT_EQ(len, utf8.size() + 1);
}

TEST(OvCodePage, AgreesWithPythonCodecs) {
  RoundTrip(kChinese + kAstral + kEuro, OV_CP_GB18030, "gb18030");
  RoundTrip(kTraditional + kEuro + " ok", OV_CP_CP950, "cp950");
  EXPECT_EQ(PyEncode(kAstral, "gb18030"), "95328236");  // the four-byte form
  EXPECT_EQ(PyEncode(kEuro, "cp950"), "a3e1");
}

TEST(OvCodePage, AgreesWithTheIconvCommand) {
  const std::string text = kChinese + kAstral;
  const std::string expected = ovtest::RunCommand("printf '" + text + "' | iconv -f UTF-8 -t GB18030 | od -An -tx1 | tr -d ' \\n'");
  std::vector<char> out(256);
  u32 len = static_cast<u32>(out.size());
  ASSERT_EQ(OvCodePageConvert(text.c_str(), 65001, 54936, out.data(), &len), OV_OK);
  EXPECT_EQ(Hex(out.data(), len - 1), expected);
}

TEST(OvCodePage, LongInputsTakeTheHeapPath) {
  std::string text;
  while (text.size() <= 6000) text += kChinese + kAstral;  // well above 4095 bytes
  const std::string expected = PyEncode(text, "gb18030");
  std::vector<char> out((text.size() + 1) * 4);
  u32 len = static_cast<u32>(out.size());
  ASSERT_EQ(OvCodePageConvert(text.c_str(), 0, OV_CP_GB18030, out.data(), &len), OV_OK);
  EXPECT_EQ(Hex(out.data(), len - 1), expected);

  std::vector<wchar_t> wide(text.size() + 1);
  len = static_cast<u32>(wide.size());
  ASSERT_EQ(OvCodePageToWide(text.c_str(), OV_CP_UTF8, wide.data(), &len), OV_OK);
  EXPECT_EQ(Hex(wide.data(), (len - 1) * 4), PyEncode(text, "utf-32-le"));
  std::vector<char> narrow(len * 4);
  u32 nlen = static_cast<u32>(narrow.size());
  ASSERT_EQ(OvWideToCodePage(wide.data(), OV_CP_GB18030, narrow.data(), &nlen), OV_OK);
  EXPECT_EQ(Hex(narrow.data(), nlen - 1), expected);
}

TEST(OvCodePage, WideConversions) {
  const std::string text = kChinese + kAstral + kEuro;
  u32 len = 0;
  ASSERT_EQ(OvCodePageToWide(text.c_str(), OV_CP_UTF8, nullptr, &len), OV_OK);
  EXPECT_EQ(len, text.size() + 1);
  std::vector<wchar_t> wide(len);
  ASSERT_EQ(OvCodePageToWide(text.c_str(), OV_CP_UTF8, wide.data(), &len), OV_OK);
  EXPECT_EQ(Hex(wide.data(), (len - 1) * 4), PyEncode(text, "utf-32-le"));
  EXPECT_EQ(len, 13u);  // 12 characters (one outside the BMP) and the NUL
  EXPECT_EQ(wide[len - 1], 0);

  u32 blen = 0;
  ASSERT_EQ(OvWideToCodePage(wide.data(), OV_CP_CP950, nullptr, &blen), OV_OK);
  EXPECT_EQ(blen, len * 4);
  const std::wstring trad = L"\u7e41\u9ad4\u20ac";
  std::vector<char> out(64);
  blen = static_cast<u32>(out.size());
  ASSERT_EQ(OvWideToCodePage(trad.c_str(), OV_CP_CP950, out.data(), &blen), OV_OK);
  EXPECT_EQ(Hex(out.data(), blen - 1), PyEncode("\xe7\xb9\x81\xe9\xab\x94" + kEuro, "cp950"));
  // U+20000 has no CP950 form.
  blen = static_cast<u32>(out.size());
  ovtest::CaptureLogger log;
  EXPECT_EQ(OvWideToCodePage(L"a\U00020000", OV_CP_CP950, out.data(), &blen), OV_E_FAILED);
  EXPECT_EQ(blen, out.size());
  EXPECT_TRUE(log.Contains("u4Result = E0600003"));
}

TEST(OvCodePage, ShortOutputOnlyWhenTheConversionRunsOutOfRoom) {
  const std::string text = kChinese;  // 18 bytes: the bound is (18 + 1) x 4
  std::vector<char> out(64);
  // Room for the real result (14 GB18030 bytes and the NUL) but below the
  // upper bound: converts.
  u32 len = 15;
  ASSERT_EQ(OvCodePageConvert(text.c_str(), OV_CP_UTF8, OV_CP_GB18030, out.data(), &len), OV_OK);
  EXPECT_EQ(len, 15u);
  ovtest::CaptureLogger log;
  len = 14;  // one byte short
  EXPECT_EQ(OvCodePageConvert(text.c_str(), OV_CP_UTF8, OV_CP_GB18030, out.data(), &len),
            OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 76u);
  len = 0;
  EXPECT_EQ(OvCodePageConvert(text.c_str(), OV_CP_UTF8, OV_CP_GB18030, out.data(), &len),
            OV_E_BUFFER_TOO_SMALL);
  EXPECT_TRUE(log.Lines().empty());  // short output is not logged

  std::vector<wchar_t> wide(4);
  len = 4;
  EXPECT_EQ(OvCodePageToWide(text.c_str(), 0, wide.data(), &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 19u);
}

TEST(OvCodePage, RefusalsAndBadInput) {
  char out[64];
  u32 len = sizeof out;
  const struct {
    u32 got;
    u32 expected;
  } cases[] = {
      {OvCodePageConvert("abc", 936, OV_CP_UTF8, out, &len), OV_E_INVALID_PARAM},
      {OvCodePageConvert("abc", OV_CP_UTF8, 936, out, &len), OV_E_INVALID_PARAM},
      {OvCodePageConvert("", OV_CP_UTF8, OV_CP_GB18030, out, &len), OV_E_INVALID_PARAM},
      {OvCodePageConvert(nullptr, OV_CP_UTF8, OV_CP_GB18030, out, &len), OV_E_INVALID_PARAM},
      {OvCodePageConvert("abc", OV_CP_UTF8, OV_CP_GB18030, out, nullptr), OV_E_INVALID_PARAM},
      {OvCodePageToWide("abc", -1, nullptr, &len), OV_E_INVALID_PARAM},
      {OvCodePageToWide("", 0, nullptr, &len), OV_E_INVALID_PARAM},
      {OvWideToCodePage(L"abc", 1252, out, &len), OV_E_INVALID_PARAM},
      {OvWideToCodePage(nullptr, 0, out, &len), OV_E_INVALID_PARAM},
      {OvIconv("NO-SUCH-CODESET", "UTF-8", "a", 1, out, sizeof out), OV_E_INVALID_PARAM},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
  }
  EXPECT_EQ(len, sizeof out);  // refusals leave the length alone

  // Equal numbers copy as they are; 0 and 65001 differ and go through iconv,
  // which rejects a malformed sequence.
  const char bad[] = "a\xff" "b";
  len = sizeof out;
  EXPECT_EQ(OvCodePageConvert(bad, OV_CP_UTF8, OV_CP_UTF8, out, &len), OV_OK);
  EXPECT_EQ(len, 4u);
  EXPECT_STREQ(out, bad);
  ovtest::CaptureLogger log;
  len = sizeof out;
  EXPECT_EQ(OvCodePageConvert(bad, 0, OV_CP_UTF8, out, &len), OV_E_FAILED);
  EXPECT_EQ(len, sizeof out);
  EXPECT_TRUE(log.Contains("u4Result = E0600003"));
  EXPECT_EQ(OvCodePageConvert("\xe6\xb1", OV_CP_UTF8, OV_CP_GB18030, out, &len), OV_E_FAILED);

  len = 0;
  EXPECT_EQ(OvCodePageConvert("hello", OV_CP_UTF8, OV_CP_GB18030, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 24u);
  len = sizeof out;
  EXPECT_EQ(OvCodePageConvert("hello", OV_CP_UTF8, OV_CP_GB18030, out, &len), OV_OK);
  EXPECT_EQ(len, 6u);
}

}  // namespace
