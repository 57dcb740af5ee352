// OID text conversions over arbitrary bytes (OIDs come in certificates,
// and dotted text through names): content to text under every capacity
// from 1 to 64, always terminated within it; the input as text to an
// element within exactly 64 octets; and text to DER to text for what
// converts.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<u8> content(data, data + size);
  for (u32 cap = 1; cap <= 64; ++cap) {
    std::vector<char> text(cap, 'X');
    if (OvDerOidToText(content.empty() ? nullptr : content.data(), static_cast<u32>(size), text.data(), cap) != OV_OK) {
      break;
    }
    if (memchr(text.data(), 0, cap) == nullptr) abort();
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<u8> der(OV_OID_MAX_ELEMENT);
  u32 len = 0;
  if (OvDerTextToOid(text.c_str(), der.data(), &len) != OV_OK) return 0;
  if (len < 3 || len > OV_OID_MAX_ELEMENT || der[0] != 6 || der[1] != len - 2) abort();
  char back[256];
  if (OvDerOidToText(der.data() + 2, len - 2, back, sizeof back) != OV_OK) abort();
  // The text that went in has no empty arcs or other spellings: compare
  // the elements instead.
  std::vector<u8> again(OV_OID_MAX_ELEMENT);
  u32 againLen = 0;
  if (OvDerTextToOid(back, again.data(), &againLen) != OV_OK || againLen != len) abort();
  if (memcmp(again.data(), der.data(), len) != 0) abort();
  std::vector<u8> flat(len);
  if (OvEncDerWriteTlv(6, back, 0, flat.data()) != len || memcmp(flat.data(), der.data(), len) != 0) abort();
  char twice[256];
  if (OvDerOidToText(again.data() + 2, againLen - 2, twice, sizeof twice) != OV_OK || strcmp(twice, back) != 0) abort();
  return 0;
}
