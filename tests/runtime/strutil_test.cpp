#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

i32 Sign(i32 v) { return (v > 0) - (v < 0); }

TEST(OvMemCmp, EmptyRangesLengthsAndBytes) {
  const struct {
    const char* a;
    u32 la;
    const char* b;
    u32 lb;
    i32 expected;
  } cases[] = {
      {nullptr, 5, "ab", 2, -1},  // NULL counts as empty whatever its length
      {"ab", 2, "xy", 0, 1},
      {nullptr, 0, "", 0, 0},
      {"abc", 3, "ab", 2, 1},     // equal prefix: length difference
      {"ab", 2, "abcd", 4, -2},
      {"ab", 2, "b", 1, 'a' - 'b'},
      {"\xff", 1, "\x01", 1, 254},  // bytes are unsigned
      {"\x01", 1, "\xff", 1, -254},
      {"same", 4, "same", 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OvMemCmp(c.a, c.la, c.b, c.lb), c.expected) << (c.a ? c.a : "NULL") << " vs " << c.b;
  }
}

TEST(OvMemCmp, HugeLengthDifferenceKeepsItsSign) {
  // Only the common prefix (1 byte) is read; the lengths differ by more
  // than 2^31, where a 32-bit difference would flip sign.
  const char a = 'x', b = 'x';
  EXPECT_GT(OvMemCmp(&a, 0x90000000u, &b, 1), 0);
  EXPECT_LT(OvMemCmp(&a, 1, &b, 0x90000000u), 0);
  EXPECT_GT(OvMemICmp(&a, UINT32_MAX, &b, 1), 0);
  EXPECT_LT(OvMemICmp(&a, 1, &b, UINT32_MAX), 0);
}

TEST(OvMemICmp, CaseFoldedBytes) {
  EXPECT_EQ(OvMemICmp("ABC", 3, "abd", 3), 'C' - 'd');
  EXPECT_EQ(OvMemICmp("HeLLo", 5, "hEllO", 5), 0);
  EXPECT_EQ(OvMemICmp("\xe9", 1, "\xc9", 1), 0xe9 - 0xc9);  // no folding above ASCII in "C"
  EXPECT_EQ(OvMemICmp(nullptr, 3, "a", 1), -1);
  EXPECT_EQ(OvMemICmp("abc", 3, "ABC", 2), 1);
}

TEST(OvStrCmp, NullCountsAsEmpty) {
  EXPECT_EQ(OvStrCmp(nullptr, ""), 0);
  EXPECT_EQ(OvStrCmp(nullptr, nullptr), 0);
  EXPECT_LT(OvStrCmp(nullptr, "a"), 0);
  EXPECT_GT(OvStrCmp("b", "a"), 0);
  EXPECT_EQ(OvStrICmp("Hello", "hELLO"), 0);
  EXPECT_GT(OvStrICmp("b", nullptr), 0);
  EXPECT_EQ(OvWcsCmp(nullptr, L""), 0);
  EXPECT_LT(OvWcsCmp(L"a", L"b"), 0);
  EXPECT_EQ(OvWcsICmp(L"ABC", L"abc"), 0);
  EXPECT_GT(OvWcsICmp(L"x", nullptr), 0);
  EXPECT_EQ(Sign(OvStrCmp("\xff", "a")), 1);
}

TEST(OvStrLen, LengthsNeverReadPastN) {
  EXPECT_EQ(OvStrLen(nullptr), 0u);
  EXPECT_EQ(OvStrLen("hello"), 5u);
  EXPECT_EQ(OvWcsLen(nullptr), 0u);
  EXPECT_EQ(OvWcsLen(L"hi"), 2u);
  EXPECT_EQ(OvStrNLen("hello", 3), 3u);
  EXPECT_EQ(OvStrNLen("", 3), 0u);
  EXPECT_EQ(OvStrNLen("hello", 0), 0u);
  EXPECT_EQ(OvStrNLen(nullptr, 9), 0u);
  EXPECT_EQ(OvStrNLen("hi", 100), 2u);
  EXPECT_EQ(OvWcsNLen(L"hello", 4), 4u);
  EXPECT_EQ(OvWcsNLen(nullptr, 4), 0u);
  // Unterminated heap blocks: ASan reports any read beyond n.
  std::vector<char> raw(4, 'x');
  EXPECT_EQ(OvStrNLen(raw.data(), 4), 4u);
  std::vector<wchar_t> wraw(3, L'x');
  EXPECT_EQ(OvWcsNLen(wraw.data(), 3), 3u);
}

TEST(OvStrTok, TokensAndRefusals) {
  char text[] = "a,,b;c";
  char* save = nullptr;
  std::vector<std::string> tokens;
  for (char* t = OvStrTok(text, ",;", &save); t; t = OvStrTok(nullptr, ",;", &save)) {
    tokens.push_back(t);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
  char other[] = "x y";
  char* fresh = nullptr;
  EXPECT_EQ(OvStrTok(nullptr, " ", &fresh), nullptr);  // nothing started
  EXPECT_EQ(OvStrTok(other, nullptr, &fresh), nullptr);
  EXPECT_EQ(OvStrTok(other, " ", nullptr), nullptr);
}

TEST(OvStrUpper, CaseChangesInPlace) {
  char s[] = "abcdef";
  EXPECT_EQ(OvStrUpper(s, 3), s);
  EXPECT_STREQ(s, "ABCdef");
  EXPECT_STREQ(OvStrUpper(s, 100), "ABCDEF");
  EXPECT_STREQ(OvStrLower(s, 2), "abCDEF");
  EXPECT_STREQ(OvStrUpper(s, 0), "abCDEF");
  EXPECT_EQ(OvStrUpper(nullptr, 5), nullptr);
  // Bytes above 127 (negative chars) are valid input and unchanged in "C".
  char high[] = "a\xe9\xff";
  EXPECT_STREQ(OvStrUpper(high, 3), "A\xe9\xff");
  EXPECT_STREQ(OvStrLower(high, 3), "a\xe9\xff");

  wchar_t w[] = {L'a', L'b', 0x4E2D, static_cast<wchar_t>(-56), static_cast<wchar_t>(-1), L'c', 0};
  OvWcsUpper(w, 100);
  const wchar_t upper[] = {L'A', L'B', 0x4E2D, static_cast<wchar_t>(-56), static_cast<wchar_t>(-1), L'C', 0};
  EXPECT_EQ(std::wstring(w), std::wstring(upper));
  OvWcsLower(w, 1);
  EXPECT_EQ(w[0], L'a');
  EXPECT_EQ(w[1], L'B');
  EXPECT_EQ(OvWcsLower(nullptr, 3), nullptr);
}

}  // namespace
