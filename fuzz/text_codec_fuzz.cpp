// The Base64 and Base32 decoders over arbitrary text (encoded keys and
// certificates come from outside), into outputs of exactly the stated
// size; then every encoder on the same bytes, decoded back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asn1/textcodec_internal.h"
#include "ovcommon.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void DecodeAsText(const char* text, u32 n) {
  // The Base64 decoders take no capacity, so the buffer is exactly the stated bound: a write past
  // it shows, and the returned count is checked against it as well.
  const u32 cap = static_cast<u32>(OvBase64DecodedCap(n));
  std::vector<u8> out(cap);
  Check(OvEncBase64Decode(text, n, out.data()) <= cap);
  Check(OvEncBase64UrlDecode(text, n, out.data()) <= cap);

  const std::string s(text, n);  // the decoder reads up to the first NUL
  u32 need = 0;
  if (OvEncBase32Decode(s.c_str(), nullptr, &need) != OV_OK) return;
  std::vector<u8> out32(need);
  u32 len = need;
  const u32 rc = OvEncBase32Decode(s.c_str(), out32.data(), &len);
  // The text may still be refused here, but not for want of room, since len is what the size query
  // asked for.
  Check(rc != OV_E_BUFFER_TOO_SMALL);
  if (rc == OV_OK) Check(len >= 1 && len <= need);
}

// The table must belong to the alphabet, and pad 0 leaves out the trailing padding, which the
// decoder must then do without.
void Base64RoundTrip(const u8* in, u32 n, const char* alphabet, u8 pad, const u8* table) {
  const u32 cap = static_cast<u32>(OvBase64EncodedSize(n));
  std::vector<char> text(cap);
  const u32 chars = OvEncBase64EncodeEx(in, n, alphabet, pad, text.data(), cap);
  // The count leaves out the terminating NUL, so it stays below cap and text[chars] is in range.
  Check(chars > 0 && chars < cap && text[chars] == 0);
  const u32 back = static_cast<u32>(OvBase64DecodedCap(chars));
  std::vector<u8> out(back);
  Check(OvEncBase64DecodeEx(text.data(), chars, out.data(), back, table) == n);
  Check(memcmp(out.data(), in, n) == 0);
}

void Base32RoundTrip(const u8* in, u32 n) {
  u32 need = 0;
  Check(OvEncBase32Encode(in, n, nullptr, &need) == OV_OK);
  std::vector<char> text(need);
  u32 len = need;
  Check(OvEncBase32Encode(in, n, text.data(), &len) == OV_OK && len == need);
  u32 back = 0;
  Check(OvEncBase32Decode(text.data(), nullptr, &back) == OV_OK);
  std::vector<u8> out(back);
  Check(OvEncBase32Decode(text.data(), out.data(), &back) == OV_OK && back == n);
  Check(memcmp(out.data(), in, n) == 0);
}

// Checks form only, without decoding back. Each leading zero byte becomes a "1" and len counts the
// NUL: 00 00 05 gives "116" with len 4.
void Base58Encode(const u8* in, u32 n) {
  u32 zeros = 0;
  while (zeros < n && in[zeros] == 0) ++zeros;
  const u32 need = static_cast<u32>(zeros + OvBase58DigitCount(n - zeros) + 1);
  std::vector<char> text(need);
  u32 len = need;
  Check(OvEncBase58Encode(in, n, text.data(), &len) == OV_OK && len >= 1 && len <= need);
  Check(strlen(text.data()) == len - 1);
  Check(strspn(text.data(), "1") >= zeros);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input is left out because Base64RoundTrip demands at least one character.
  if (size == 0 || size > 65536) return 0;
  const u32 n = static_cast<u32>(size);
  DecodeAsText(reinterpret_cast<const char*>(data), n);

  Base64RoundTrip(data, n, g_szOvBase64Alphabet, 1, g_pbOvBase64DecodeTable);
  Base64RoundTrip(data, n, g_szOvBase64UrlAlphabet, 1, g_pbOvBase64UrlDecodeTable);
  Base64RoundTrip(data, n, g_szOvBase64UrlAlphabet, 0, g_pbOvBase64UrlDecodeTable);
  Base32RoundTrip(data, n);
  // Base58 is quadratic in the length.
  if (n <= 1024) Base58Encode(data, n);
  return 0;
}
