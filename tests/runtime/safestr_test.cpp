#include <cstring>
#include <string>

#include "support/test_support.h"

namespace {

struct CopyCase {
  const char* src;
  u64 cch;
  OvBool ok;
  const char* result;
};

TEST(OvStrCopy, TruncatesAndTerminates) {
  const CopyCase cases[] = {
      {"abcdef", 4, 0, "abc"}, {"abcdef", 7, 1, "abcdef"}, {"abcdef", 6, 0, "abcde"},
      {"", 1, 1, ""},          {"a", 1, 0, ""},
  };
  for (const auto& c : cases) {
    char buf[16];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(OvStrCopy(buf, c.cch, c.src), c.ok) << c.src << " " << c.cch;
    EXPECT_STREQ(buf, c.result);
  }
  wchar_t w[4];
  EXPECT_EQ(OvWcsCopy(w, 4, L"abcdef"), 0u);
  EXPECT_STREQ(w, L"abc");
}

TEST(OvStrCopy, InvalidArgumentsLog) {
  ovtest::CaptureLogger log;
  char buf[4] = "zz";
  EXPECT_EQ(OvStrCopy(buf, 0, "a"), 0u);
  EXPECT_EQ(OvStrCopy(nullptr, 4, "a"), 0u);
  EXPECT_EQ(OvStrCopy(buf, 4, nullptr), 0u);
  EXPECT_STREQ(buf, "zz");
  EXPECT_EQ(OvStrCopy(buf, 2, "abc"), 0u);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "OvStrCopy failed due to paramters are invalid",
                             "OvStrCopy failed due to paramters are invalid",
                             "OvStrCopy failed due to paramters are invalid",
                             "OvStrCopy failed due to srclen > (cchDest-1)"}));
}

TEST(OvStrCat, AppendsWhatFits) {
  ovtest::CaptureLogger log;
  char buf[8] = "abc";
  EXPECT_EQ(OvStrCat(buf, 8, "de"), 1u);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(OvStrCat(buf, 8, "fghij"), 0u);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_TRUE(log.Contains("OvStrCat failed due to srclen > (cchDest - dstlen - 1)"));
  // A destination as long as the capacity is left alone.
  EXPECT_EQ(OvStrCat(buf, 7, "x"), 0u);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_TRUE(log.Contains("OvStrCat failed due to cchDest <= dstlen"));
  wchar_t w[6] = L"ab";
  EXPECT_EQ(OvWcsCat(w, 6, L"cdef"), 0u);
  EXPECT_STREQ(w, L"abcde");
}

TEST(OvStrCat, EmptySourceDoesNotReadDestination) {
  // An unterminated destination is measured no further than its capacity.
  char* raw = static_cast<char*>(malloc(5));
  memset(raw, 'q', 5);
  EXPECT_EQ(OvStrCat(raw, 5, ""), 1u);
  EXPECT_EQ(OvStrCat(raw, 5, "x"), 0u);  // ASan would catch an overread
  EXPECT_EQ(memcmp(raw, "qqqqq", 5), 0);
  free(raw);
}

TEST(OvStrPrintf, ExactFitAndOverflow) {
  ovtest::CaptureLogger log;
  char buf[6];
  EXPECT_EQ(OvStrPrintf(buf, 6, "%s", "abcde"), 1u);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(OvStrPrintf(buf, 6, "%s", "abcdef"), 0u);  // needs exactly cchDest
  EXPECT_STREQ(buf, "abcde");
  EXPECT_TRUE(log.Contains("OvStrVPrintf failed due to buffer may be too small"));
  EXPECT_EQ(OvStrPrintf(nullptr, 6, "x"), 0u);
  wchar_t w[4];
  EXPECT_EQ(OvWcsPrintf(w, 4, L"%d", 123), 1u);
  EXPECT_STREQ(w, L"123");
  EXPECT_EQ(OvWcsPrintf(w, 4, L"%d", 1234), 0u);
  EXPECT_EQ(w[3], 0);
  EXPECT_TRUE(log.Contains("OvWcsVPrintf failed due to buffer may be too small"));
}

}  // namespace
