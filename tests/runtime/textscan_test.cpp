#include <fnmatch.h>

#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace {

struct WildCase {
  const char* pattern;
  const char* text;
  bool fold;
  bool match;
};

// The matcher's own grammar, including the corners where it differs from
// fnmatch (unterminated sets, "]" closing at once, a final backslash).
const WildCase kWildCases[] = {
    {"a*c", "abbbc", false, true},
    {"a*c", "ab", false, false},
    {"a*", "a", false, true},
    {"a*", "", false, false},
    {"*", "", false, true},
    {"**", "", false, true},
    {"?", "", false, false},
    {"", "", false, true},
    {"", "a", false, false},
    {"*b*b", "abab", false, true},
    {"*?*?", "ab", false, true},
    {"*?*?", "a", false, false},
    {"[abc]", "b", false, true},
    {"[^abc]", "d", false, true},
    {"[^abc]", "a", false, false},
    {"[c-a]x", "bx", false, true},
    {"[]", "a", false, false},
    {"[]", "", false, false},
    {"[^]", "z", false, true},
    {"[abc", "b", false, true},
    {"[abc", "d", false, false},
    {"[abc", "bb", false, false},
    {"x[ab", "xa", false, true},
    {"[a-c", "b", false, true},
    {"[a-c", "d", false, false},
    {"[\\]]", "]", false, true},
    {"\\*", "*", false, true},
    {"\\*", "a", false, false},
    {"a\\", "a\\", false, true},
    {"[a\\", "\\", false, true},  // a final backslash in a set stands for itself
    {"[a-]", "_", false, true},   // range from "]" (0x5D) to "a" (0x61)
    {"[a-]", "]", false, true},
    {"[a-]", "a", false, true},
    {"[a-]", "b", false, false},
    {"[a-]", "-", false, false},
    {"[^a]*", "", false, false},
    {"[^a]", "", false, false},
    {"ABC", "abc", true, true},
    {"ABC", "abc", false, false},
    {"[\\A]", "a", true, false},  // escaped set members compare exactly
    {"[\\A]", "A", true, true},
    {"[A-C]", "b", true, true},
    {"[a-c]", "B", true, true},
    {"\\A", "a", true, true},  // escapes outside a set are ordinary characters
    {"[\x80-\xff]", "\xc3", false, true},  // bytes above 0x7F are negative bounds
    {"[\x01-\xff]", "a", false, false},    // -1..1 after ordering
    {"[\xff-\x01]", "\x01", false, true},
    {"*.txt", "notes.txt", false, true},
    {"*.txt", "notes.txt.bak", false, false},
};

TEST(OvWildcardMatch, CasesOfTheGrammar) {
  for (const auto& c : kWildCases) {
    EXPECT_EQ(OvWildcardMatch(c.pattern, c.text, c.fold), c.match ? 1u : 0u)
        << "pattern [" << c.pattern << "] text [" << c.text << "] fold " << c.fold;
  }
  EXPECT_EQ(OvWildcardMatch(nullptr, "a", 0), 0u);
  EXPECT_EQ(OvWildcardMatch("a", nullptr, 0), 0u);
  EXPECT_EQ(OvWildcardMatchN(nullptr, 0, "", 0, 0), 0u);
}

TEST(OvWildcardMatch, ReadsOnlyTheGivenLengths) {
  // Heap blocks without terminators: ASan reports any read past them.
  std::string pat = "a*[xy]", text = "abcy";
  std::unique_ptr<char[]> p(new char[pat.size()]), t(new char[text.size()]);
  memcpy(p.get(), pat.data(), pat.size());
  memcpy(t.get(), text.data(), text.size());
  EXPECT_EQ(OvWildcardMatchN(p.get(), 6, t.get(), 4, 0), 1u);
  EXPECT_EQ(OvWildcardMatchN(p.get(), 5, t.get(), 4, 0), 1u);  // "a*[xy" unterminated
  EXPECT_EQ(OvWildcardMatchN(p.get(), 2, t.get(), 4, 0), 1u);  // "a*"
  EXPECT_EQ(OvWildcardMatchN(p.get(), 1, t.get(), 4, 0), 0u);
  EXPECT_EQ(OvWildcardMatchN(p.get(), 6, t.get(), 3, 0), 0u);
  EXPECT_EQ(OvWildcardMatchN("a\\", 1, "a", 1, 0), 1u);  // the backslash lies outside
}

TEST(OvWildcardMatch, ManyStarsStayFast) {
  // Backtracking over every star would take exponential time here.
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string text(4000, 'a');
  EXPECT_EQ(OvWildcardMatch(pattern.c_str(), text.c_str(), 0), 0u);
  EXPECT_EQ(OvWildcardMatch(pattern.c_str(), (text + "b").c_str(), 0), 1u);
}

// On patterns both define (no unterminated or empty sets, no "]" or "-" at
// a set's edges, no final backslash, "^" for negation), glibc fnmatch is an
// independent reference.
TEST(OvWildcardMatch, AgreesWithFnmatch) {
  std::mt19937 rng(12345);
  const char kTextChars[] = "abcAB.-_";
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  auto element = [&]() -> std::string {
    switch (pick(9)) {
      case 0: return "*";
      case 1: return "?";
      case 2: return std::string{'\\', "ab*?["[pick(5)]};
      case 3: return "[ab]";
      case 4: return "[^ab]";
      case 5: return "[a-c]";
      case 6: return "[^B-b]";
      case 7: return "[A.]";
      default: return std::string(1, kTextChars[pick(8)]);
    }
  };
  int matches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string pattern, text;
    for (int n = pick(6); n >= 0; --n) pattern += element();
    for (int n = pick(7); n > 0; --n) text += kTextChars[pick(8)];
    for (const bool fold : {false, true}) {
      const int ref = fnmatch(pattern.c_str(), text.c_str(), fold ? FNM_CASEFOLD : 0);
      ASSERT_NE(ref, -1) << pattern;
      const u32 got = OvWildcardMatch(pattern.c_str(), text.c_str(), fold);
      ASSERT_EQ(got, ref == 0 ? 1u : 0u)
          << "pattern [" << pattern << "] text [" << text << "] fold " << fold;
      matches += got;
    }
  }
  EXPECT_GT(matches, 1000) << matches;  // the sample holds matches, not only misses
}

TEST(OvTextScan, Scanners) {
  EXPECT_STREQ(OvSkipBlanks(" \t\r\n\x01x y"), "x y");
  EXPECT_STREQ(OvSkipBlanks("\x20\xc3\xa9"), "\xc3\xa9");  // stops at a UTF-8 lead byte
  EXPECT_STREQ(OvSkipBlanks("   "), "");
  EXPECT_EQ(OvSkipBlanks(nullptr), nullptr);
  EXPECT_STREQ(OvSkipBlanksW(L"\t\n w"), L"w");
  const wchar_t neg[] = {L' ', static_cast<wchar_t>(-5), 0};
  EXPECT_EQ(OvSkipBlanksW(neg), neg + 1);
  EXPECT_EQ(OvSkipBlanksW(nullptr), nullptr);

  const char* text = "key=value;x";
  EXPECT_EQ(OvStrFindAny(text, ";="), text + 3);
  EXPECT_EQ(OvStrFindAny(text, "#"), nullptr);
  EXPECT_EQ(OvStrFindAny(text, ""), nullptr);
  EXPECT_EQ(OvStrFindAny("", "a"), nullptr);
  const wchar_t* wtext = L"ab,c";
  EXPECT_EQ(OvWcsFindAny(wtext, L",;"), wtext + 2);
  EXPECT_EQ(OvWcsFindAny(wtext, L""), nullptr);

  EXPECT_EQ(OvLineLength("line one\r\nnext"), 8u);
  EXPECT_EQ(OvLineLength("\nx"), 0u);
  EXPECT_EQ(OvLineLength("all"), 3u);
  EXPECT_EQ(OvLineLengthW(L"ab\rc"), 2u);
}

TEST(OvTextScan, LookupTables) {
  const NameTableRow names[] = {{1, "one"}, {2, "two"}, {1, "uno"}, {3, ""}, {4, "after end"}};
  EXPECT_STREQ(OvIdToName(1, names), "one");  // the first row wins
  EXPECT_STREQ(OvIdToName(2, names), "two");
  EXPECT_EQ(OvIdToName(4, names), nullptr);  // beyond the end row
  EXPECT_EQ(OvNameToId("uno", names), 1);
  EXPECT_EQ(OvNameToId("TWO", names), -1);  // case-sensitive
  EXPECT_EQ(OvNameToId("tw", names), -1);
  EXPECT_EQ(OvNameToId("after end", names), -1);
  const NameTableRow empty[] = {{7, ""}};
  EXPECT_EQ(OvNameToId("", empty), -1);
  EXPECT_EQ(OvIdToName(7, empty), nullptr);

  const PairTableRow pairs[] = {{1, 10},          {2, 20},       {0xFFFFFFFF, 5},
                                {6, 0xFFFFFFFF},  {7, 20},       {0xFFFFFFFF, 0xFFFFFFFF},
                                {8, 80}};
  EXPECT_EQ(OvMapLookup(2, pairs), 20u);
  EXPECT_EQ(OvMapLookup(0xFFFFFFFF, pairs), 5u);
  EXPECT_EQ(OvMapLookup(6, pairs), 0xFFFFFFFFu);
  EXPECT_EQ(OvMapLookup(9, pairs), 0xFFFFFFFFu);
  EXPECT_EQ(OvMapLookup(8, pairs), 0xFFFFFFFFu);  // beyond the end row
  EXPECT_EQ(OvMapReverseLookup(20, pairs), 2u);
  EXPECT_EQ(OvMapReverseLookup(5, pairs), 0xFFFFFFFFu);
  EXPECT_EQ(OvMapReverseLookup(80, pairs), 0xFFFFFFFFu);
}

TEST(OvTextScan, StrCopyOut) {
  u32 len = 0;
  EXPECT_EQ(OvStrCopyOut("hello", nullptr, &len), OV_OK);
  EXPECT_EQ(len, 6u);
  char out[6];
  len = 5;
  EXPECT_EQ(OvStrCopyOut("hello", out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(OvStrCopyOut("hello", out, &len), OV_OK);
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(OvStrCopyOut("x", out, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvStrCopyOut(nullptr, out, &len), OV_E_INVALID_PARAM);
}

TEST(OvTextScan, ParseVidPid) {
  const struct {
    const char* text;
    u32 result;
    u32 ids;
  } cases[] = {
      {"USB\\VID_0001&PID_0002", 1, 0x00010002},
      {"usb\\vid_0001&pid_0002", 1, 0x00010002},
      {"hid#Vid_096E&Pid_0603#7&1", 1, 0x096E0603},
      {"vid_0001 only", 0, 0x0001},
      {"vid_0001", 0, 0x0001},         // "pid_" must follow the vendor digits
      {"pid_0002&vid_0001", 0, 0x0001},
      {"vid_00z1&pid_0002", 1, 0x00010002},  // non-hex digits count as 0
      {"vid_001", 0, 0xDEADBEEF},     // fewer than 8 characters from the tag
      {"vid_0001&pid_002", 0, 0x0001},
      {"", 0, 0xDEADBEEF},
      // The tag is followed by a long tail: only its 4 digits are converted.
      {"vid_1234567890abcdef1234567890&pid_abcd0123456789", 1, 0x1234ABCD},
  };
  for (const auto& c : cases) {
    u32 ids = 0xDEADBEEF;
    EXPECT_EQ(OvParseVidPid(c.text, &ids), c.result) << c.text;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  u32 ids = 0;
  EXPECT_EQ(OvParseVidPid(nullptr, &ids), 0u);
  EXPECT_EQ(OvParseVidPid("vid_0001&pid_0002", nullptr), 0u);
  std::string longId(5000, 'x');
  longId += "vid_0001&pid_0002";  // beyond the 4095 bytes searched
  ovtest::CaptureLogger log;
  EXPECT_EQ(OvParseVidPid(longId.c_str(), &ids), 0u);
}

}  // namespace
