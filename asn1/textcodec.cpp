// Base64, Base32 and Base58 text encodings.
#include "ovcommon/asn1/textcodec.h"

#include <array>
#include <cstring>

#include "asn1/textcodec_internal.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

enum : u8 {
  kPadMark = 254,
  kSpaceMark = 253,
  kInvalid = 255,
};

using Table = std::array<u8, 256>;

constexpr Table MakeBase64Table(const char* alphabet) {
  Table t{};
  for (auto& v : t) v = kInvalid;
  for (u32 i = 0; i < 64; ++i) t[static_cast<u8>(alphabet[i])] = static_cast<u8>(i);
  t['='] = kPadMark;
  t['\t'] = t['\n'] = t['\r'] = t[' '] = kSpaceMark;
  return t;
}

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kBase58Alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Upper-case letters and 2 to 7 only: '=' and lower case are not digits.
constexpr Table MakeBase32Table() {
  Table t{};
  for (auto& v : t) v = kInvalid;
  for (u32 i = 0; i < 32; ++i) t[static_cast<u8>(kBase32Alphabet[i])] = static_cast<u8>(i);
  return t;
}

}  // namespace

constexpr char g_szOvBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char g_szOvBase64UrlAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

constexpr Table kStdTable = MakeBase64Table(g_szOvBase64Alphabet);
constexpr Table kUrlTable = MakeBase64Table(g_szOvBase64UrlAlphabet);
constexpr Table kBase32Table = MakeBase32Table();

}  // namespace

const u8* const g_pbOvBase64DecodeTable = kStdTable.data();
const u8* const g_pbOvBase64UrlDecodeTable = kUrlTable.data();

u32 OvEncBase64EncodeEx(const u8* pbIn, u32 u4Len, const char* pszAlphabet, u8 bPad, char* pszOut, u32 u4OutCap) {
  if (u4Len == 0 || pbIn == nullptr || pszOut == nullptr || u4OutCap == 0 || pszAlphabet == nullptr) return 0;
  pszOut[0] = 0;
  // Room for the padded form even when no padding is written.
  if (OvBase64EncodedSize(u4Len) > u4OutCap) return 0;

  u32 n = 0;
  u32 i = 0;
  for (; u4Len - i >= 3; i += 3) {
    const u32 v = static_cast<u32>(pbIn[i]) << 16 | static_cast<u32>(pbIn[i + 1]) << 8 | pbIn[i + 2];
    pszOut[n++] = pszAlphabet[v >> 18];
    pszOut[n++] = pszAlphabet[(v >> 12) & 0x3F];
    pszOut[n++] = pszAlphabet[(v >> 6) & 0x3F];
    pszOut[n++] = pszAlphabet[v & 0x3F];
  }
  const u32 rest = u4Len - i;
  if (rest > 0) {
    const u32 v = static_cast<u32>(pbIn[i]) << 16 | (rest == 2 ? static_cast<u32>(pbIn[i + 1]) << 8 : 0);
    pszOut[n++] = pszAlphabet[v >> 18];
    pszOut[n++] = pszAlphabet[(v >> 12) & 0x3F];
    if (rest == 2) pszOut[n++] = pszAlphabet[(v >> 6) & 0x3F];
    if (bPad != 0) {
      while (n % 4 != 0) pszOut[n++] = '=';
    }
  }
  pszOut[n] = 0;
  return n;
}

u32 OvEncBase64Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32 u4OutCap) {
  return OvEncBase64EncodeEx(pbIn, u4Len, g_szOvBase64Alphabet, 1, pszOut, u4OutCap);
}

u32 OvEncBase64UrlEncode(const u8* pbIn, u32 u4Len, u8 bPad, char* pszOut, u32 u4OutCap) {
  return OvEncBase64EncodeEx(pbIn, u4Len, g_szOvBase64UrlAlphabet, bPad, pszOut, u4OutCap);
}

u32 OvEncBase64DecodeEx(const char* pszIn, u32 u4Len, u8* pbOut, u32 u4OutCap, const u8* pbTable) {
  if (u4Len == 0 || pszIn == nullptr || pbOut == nullptr || pbTable == nullptr) return 0;
  // The URL-safe alphabet leaves its padding optional.
  const bool padOptional = pbTable == kUrlTable.data();
  u32 pads = 0;
  u32 gathered = 0;  // characters since the last complete group
  u32 bits = 0;
  u32 n = 0;
  for (u32 i = 0; i < u4Len; ++i) {
    const u8 v = pbTable[static_cast<u8>(pszIn[i])];
    if (v == kPadMark) {
      ++pads;
      continue;
    }
    if (v >= 64 || pads > 0) return 0;
    bits = bits << 6 | v;
    if (++gathered == 4) {
      if (u4OutCap - n < 3) return 0;
      pbOut[n++] = static_cast<u8>(bits >> 16);
      pbOut[n++] = static_cast<u8>(bits >> 8);
      pbOut[n++] = static_cast<u8>(bits);
      gathered = 0;
      bits = 0;
    }
  }
  if (gathered == 0) return n;
  if (gathered == 1) return 0;
  if (!padOptional && pads + gathered != 4) return 0;
  const u32 tail = gathered - 1;  // 2 characters give 1 octet, 3 give 2
  if (u4OutCap - n < tail) return 0;
  if (gathered == 2) {
    pbOut[n++] = static_cast<u8>(bits >> 4);
  } else {
    pbOut[n++] = static_cast<u8>(bits >> 10);
    pbOut[n++] = static_cast<u8>(bits >> 2);
  }
  return n;
}

u32 OvEncBase64Decode(const char* pszIn, u32 u4Len, u8* pbOut) {
  return OvEncBase64DecodeEx(pszIn, u4Len, pbOut, static_cast<u32>(OvBase64DecodedCap(u4Len)), kStdTable.data());
}

u32 OvEncBase64UrlDecode(const char* pszIn, u32 u4Len, u8* pbOut) {
  return OvEncBase64DecodeEx(pszIn, u4Len, pbOut, static_cast<u32>(OvBase64DecodedCap(u4Len)), kUrlTable.data());
}

u32 OvEncBase32Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32* pu4OutLen) {
  if (u4Len == 0 || pbIn == nullptr || pu4OutLen == nullptr) return OV_E_INVALID_PARAM;
  const u64 need64 = OvBase32EncodedSize(u4Len);
  if (need64 > UINT32_MAX) return OV_E_LENGTH;
  const u32 need = static_cast<u32>(need64);
  if (pszOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }

  // Characters of a 1- to 4-octet remainder that stay; the rest become '='.
  static const u32 kKept[5] = {8, 2, 4, 5, 7};
  u32 n = 0;
  for (u32 i = 0; i < u4Len; i += 5) {
    const u32 rest = u4Len - i < 5 ? u4Len - i : 5;
    u8 group[5] = {};
    memcpy(group, pbIn + i, rest);
    u64 v = 0;
    for (u8 b : group) v = v << 8 | b;
    const u32 kept = kKept[rest % 5];
    for (u32 k = 0; k < 8; ++k) {
      pszOut[n++] = k < kept ? kBase32Alphabet[(v >> (35 - 5 * k)) & 0x1F] : '=';
    }
  }
  pszOut[n] = 0;
  *pu4OutLen = n + 1;
  return OV_OK;
}

u32 OvEncBase32Decode(const char* pszText, u8* pbOut, u32* pu4OutLen) {
  if (pszText == nullptr || pu4OutLen == nullptr || pszText[0] == 0) return OV_E_INVALID_PARAM;
  size_t chars = strlen(pszText);
  while (chars > 0 && pszText[chars - 1] == '=') --chars;
  if (chars == 0) return OV_E_INVALID_PARAM;
  const u64 need64 = OvBase32DecodedSize(chars);
  if (need64 > UINT32_MAX) return OV_E_LENGTH;
  const u32 need = static_cast<u32>(need64);
  if (pbOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }

  const u32 cap = *pu4OutLen;
  u32 n = 0;
  u32 bits = 0;
  u32 pending = 0;  // bits gathered and not yet stored
  for (size_t i = 0; i < chars; ++i) {
    const u8 v = kBase32Table[static_cast<u8>(pszText[i])];
    if (v == kInvalid) return OV_E_FAILED;
    bits = (bits << 5 | v) & 0x1FFF;  // never more than 12 pending bits
    pending += 5;
    if (pending >= 8) {
      pending -= 8;
      if (n >= cap) {
        *pu4OutLen = need;
        return OV_E_BUFFER_TOO_SMALL;
      }
      pbOut[n++] = static_cast<u8>(bits >> pending);
    }
  }
  if (n == 0) return OV_E_FAILED;
  *pu4OutLen = n;
  return OV_OK;
}

u32 OvEncBase58Encode(const u8* pbIn, u32 u4Len, char* pszOut, u32* pu4OutLen) {
  if (u4Len == 0 || pbIn == nullptr || pszOut == nullptr || pu4OutLen == nullptr) return OV_E_INVALID_PARAM;
  u32 zeros = 0;
  while (zeros < u4Len && pbIn[zeros] == 0) ++zeros;
  const u64 size64 = OvBase58DigitCount(u4Len - zeros);
  const u64 need64 = zeros + size64 + 1;
  if (need64 > UINT32_MAX) return OV_E_LENGTH;
  const u32 size = static_cast<u32>(size64);
  // The room depends only on the sizes, so a short buffer is refused
  // before the quadratic work.
  if (*pu4OutLen < need64) return OV_E_BUFFER_TOO_SMALL;

  u8* digits = nullptr;
  const u32 rc = OvBufAlloc(reinterpret_cast<void**>(&digits), nullptr, size);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // Digits in use, counted from the end; never more than size.
  u32 used = 0;
  for (u32 i = zeros; i < u4Len; ++i) {
    u32 carry = pbIn[i];
    u32 k = 0;
    for (; (carry != 0 || k < used) && k < size; ++k) {
      u8& d = digits[size - 1 - k];
      carry += static_cast<u32>(d) * 256;
      d = static_cast<u8>(carry % 58);
      carry /= 58;
    }
    used = k;
  }
  u32 first = 0;
  while (first < size && digits[first] == 0) ++first;

  u32 n = 0;
  for (; n < zeros; ++n) pszOut[n] = '1';
  for (u32 j = first; j < size; ++j) pszOut[n++] = kBase58Alphabet[digits[j]];
  pszOut[n] = 0;
  *pu4OutLen = n + 1;
  OvBufFreeT(&digits);
  return OV_OK;
}
