// Wildcard patterns, device-id text and hex text from outside callers.
// Input: one flag byte, then pattern and text split at the first NUL.
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const u32 fold = data[0] & 1;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const void* nul = memchr(rest, 0, n);
  const size_t patLen = nul ? static_cast<const char*>(nul) - rest : n;
  const size_t textLen = nul ? n - patLen - 1 : 0;
  // Exact-size heap copies let the sanitizers see reads past the lengths.
  std::vector<char> pat(rest, rest + patLen), text(rest + n - textLen, rest + n);
  OvWildcardMatchN(pat.data(), static_cast<u32>(patLen), text.data(), static_cast<u32>(textLen),
                   fold);

  const std::string whole(rest, n);
  u32 ids = 0;
  OvParseVidPid(whole.c_str(), &ids);
  OvSkipBlanks(whole.c_str());
  OvLineLength(whole.c_str());

  std::vector<u8> bytes(n / 2 + 1);
  u32 outLen = static_cast<u32>(bytes.size());
  OvHexStringToBytes(pat.data(), static_cast<u32>(patLen), bytes.data(), &outLen);
  outLen = static_cast<u32>(bytes.size());
  OvHexStringToBytes(whole.c_str(), OV_LEN_NUL_TERMINATED, bytes.data(), &outLen);
  OvIsHexString(pat.data(), static_cast<u32>(patLen));
  OvHexToBytesLoose(whole.c_str(), bytes.data());
  return 0;
}
