// Wildcard matching of names against "?", "*", "[...]" patterns.
#include <cctype>
#include <cstring>

#include "ovcommon/runtime/textscan.h"

namespace {

// Bounds and characters of sets compare as signed bytes; the ctype tables
// are indexed by the unsigned value.
signed char Signed(char c) { return static_cast<signed char>(c); }
signed char Fold(char c) { return static_cast<signed char>(tolower(static_cast<unsigned char>(c))); }

bool SameChar(char p, char t, bool fold) { return fold ? Fold(p) == Fold(t) : p == t; }

// Matches the set that opens at p[i] (the "[") against t. Returns the
// index after the set: after its "]", or the pattern's end when the set is
// unterminated.
size_t MatchSet(const char* p, size_t pn, size_t i, char t, bool fold, bool* matched) {
  ++i;
  bool negate = false;
  if (i < pn && p[i] == '^') {
    negate = true;
    ++i;
  }
  bool any = false;
  while (i < pn) {
    const char c = p[i];
    if (c == ']') {
      ++i;
      break;
    }
    if (c == '\\' && i + 1 < pn) {
      any |= p[i + 1] == t;  // escaped: exact, also when folding
      i += 2;
    } else if (i + 1 < pn && p[i + 1] == '-' && pn - i >= 3) {
      signed char lo = Signed(c), hi = Signed(p[i + 2]);
      if (lo > hi) {
        const signed char swap = lo;
        lo = hi;
        hi = swap;
      }
      signed char ch = Signed(t);
      if (fold) {
        lo = Fold(static_cast<char>(lo));
        hi = Fold(static_cast<char>(hi));
        ch = Fold(t);
      }
      any |= lo <= ch && ch <= hi;
      i += 3;
    } else {
      any |= SameChar(c, t, fold);
      ++i;
    }
  }
  *matched = any != negate;
  return i;
}

// Matches one element other than a star at p[i] against t; returns the
// index after the element.
size_t MatchOne(const char* p, size_t pn, size_t i, char t, bool fold, bool* matched) {
  switch (p[i]) {
    case '?':
      *matched = true;
      return i + 1;
    case '[':
      return MatchSet(p, pn, i, t, fold, matched);
    case '\\':
      if (i + 1 < pn) {
        *matched = SameChar(p[i + 1], t, fold);
        return i + 2;
      }
      break;  // a final backslash stands for itself
    default:
      break;
  }
  *matched = SameChar(p[i], t, fold);
  return i + 1;
}

}  // namespace

// Every element but "*" consumes exactly one character, so on a mismatch
// it suffices to retry from the most recent star one character further
// on: the earlier stars can only give the same or fewer choices. This
// bounds the time by pattern length x text length.
u32 OvWildcardMatchN(const char* pszPattern, u32 cchPattern, const char* pszText, u32 cchText,
                     u32 u4FoldCase) {
  if (pszPattern == nullptr || pszText == nullptr) return 0;
  const char* p = pszPattern;
  const size_t pn = cchPattern, tn = cchText;
  const bool fold = u4FoldCase != 0;
  size_t pi = 0, ti = 0;
  size_t starP = 0, starT = 0;
  bool haveStar = false;
  for (;;) {
    if (pi < pn && p[pi] == '*') {
      while (pi < pn && p[pi] == '*') ++pi;
      if (pi == pn) return 1;
      if (ti == tn) return 0;
      haveStar = true;
      starP = pi;
      starT = ti;
      continue;
    }
    bool matched = false;
    if (pi == pn || ti == tn) {
      if (pi == pn && ti == tn) return 1;
    } else {
      const size_t next = MatchOne(p, pn, pi, pszText[ti], fold, &matched);
      if (matched) {
        pi = next;
        ++ti;
        continue;
      }
    }
    // The star tries the next start while a character remains for it.
    if (!haveStar || ++starT >= tn) return 0;
    pi = starP;
    ti = starT;
  }
}

u32 OvWildcardMatch(const char* pszPattern, const char* pszText, u32 u4FoldCase) {
  if (pszPattern == nullptr || pszText == nullptr) return 0;
  const size_t pn = strlen(pszPattern), tn = strlen(pszText);
  if (pn > UINT32_MAX || tn > UINT32_MAX) return 0;
  return OvWildcardMatchN(pszPattern, static_cast<u32>(pn), pszText, static_cast<u32>(tn),
                          u4FoldCase);
}
