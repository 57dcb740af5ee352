#include <string>

#include "support/test_support.h"

namespace {

// 2024-03-05 07:08:09.123456, a Tuesday.
constexpr DateTime kDate{2024, 3, 5, 2, 7, 8, 9, 123, 456};

DateTime WithHour(u16 hour) {
  DateTime d = kDate;
  d.hour = hour;
  return d;
}

std::string Format(const DateTime& d, const char* pattern, u32* pLen = nullptr) {
  char out[256];
  u32 len = sizeof(out);
  EXPECT_EQ(OvTimeFormat(&d, pattern, out, &len), OV_OK) << (pattern ? pattern : "(null)");
  if (pLen != nullptr) *pLen = len;
  return out;
}

TEST(OvTimeFormat, DefaultPattern) {
  u32 len = 0;
  EXPECT_EQ(Format(kDate, nullptr, &len), "2024-03-05 07:08:09");
  EXPECT_EQ(len, 20u);
  EXPECT_EQ(Format(kDate, "", &len), "2024-03-05 07:08:09");
  EXPECT_EQ(len, 20u);
}

TEST(OvTimeFormat, TokenRuns) {
  struct Case {
    DateTime date;
    const char* pattern;
    const char* text;
  } cases[] = {
      {kDate, "YYYY-MM-DD HH:mm:ss.SSSuuu", "2024-03-05 07:08:09.123456"},
      {kDate, "YYYY-M-D", "2024-3-5"},
      {kDate, "YY", "24"},
      {kDate, "YYY", "24Y"},
      {kDate, "Y", "Y"},
      {kDate, "YYYYY", "2024Y"},
      {kDate, "YYYYYY", "202424"},
      {kDate, "YYYYYYYY", "20242024"},
      {kDate, "DDDD", "0505"},
      {kDate, "DDD", "055"},
      {kDate, "SSS", "123"},
      {kDate, "SS", "SS"},
      {kDate, "SSSSS", "123SS"},
      {kDate, "uuu", "456"},
      {kDate, "u", "u"},
      {kDate, "tt", "AM"},
      {kDate, "t", "A"},
      {kDate, "ttt", "AMA"},
      {WithHour(0), "hht", "12A"},
      {WithHour(12), "hht", "12P"},
      {WithHour(13), "hht", "01P"},
      {WithHour(23), "h tt", "11 PM"},
      {WithHour(11), "h", "11"},
      {WithHour(10), "H", "10"},
      {kDate, "H", "7"},
      // Minutes then seconds in one step work; seconds then minutes put
      // the first minute letter out as a literal.
      {kDate, "mmss", "0809"},
      {kDate, "ssmm", "09m8"},
      // Month after day within a step: the first M is a literal.
      {kDate, "DDMM", "05M3"},
      {kDate, "MMDD", "0305"},
      {kDate, "x=YYYY!", "x=2024!"},
      {kDate, "[HH]", "[07]"},
      {kDate, "ww", "ww"},
  };
  for (const auto& c : cases) {
    u32 len = 0;
    EXPECT_EQ(Format(c.date, c.pattern, &len), c.text) << c.pattern;
    EXPECT_EQ(len, strlen(c.text) + 1) << c.pattern;
  }
}

TEST(OvTimeFormat, LongYearIsCutToFourDigits) {
  ovtest::CaptureLogger log;
  DateTime d = kDate;
  d.year = 12345;
  EXPECT_EQ(Format(d, "YYYY"), "1234");
  EXPECT_EQ(Format(d, "YY"), "34");
  EXPECT_TRUE(log.Contains("OvStrVPrintf failed due to buffer may be too small"));
}

TEST(OvTimeFormat, SizeNegotiationAndBadArguments) {
  ovtest::CaptureLogger log;
  u32 len = 0;
  EXPECT_EQ(OvTimeFormat(&kDate, "YYYY-MM", nullptr, &len), OV_OK);
  EXPECT_EQ(len, 8u);
  char out[8] = {};
  len = 7;
  EXPECT_EQ(OvTimeFormat(&kDate, "YYYY-MM", out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 8u);
  EXPECT_TRUE(log.Contains("u4Result = E0600005"));
  EXPECT_EQ(OvTimeFormat(&kDate, "YYYY-MM", out, &len), OV_OK);
  EXPECT_STREQ(out, "2024-03");
  len = 5;
  EXPECT_EQ(OvTimeFormat(&kDate, nullptr, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 20u);

  DateTime bad = kDate;
  bad.month = 13;
  EXPECT_EQ(OvTimeFormat(&bad, "YYYY", out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvTimeFormat(nullptr, "YYYY", out, &len), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvTimeFormat(&kDate, "YYYY", out, nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
