// Names from outside: the input as Name DER to text, and as name text to a
// Name and back to text. Every text fits its exactly sized output, holds
// its one terminating NUL and no other.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

void CheckText(const std::vector<char>& text, u32 len) {
  if (len == 0 || len != text.size() || text[len - 1] != 0) abort();
  if (std::memchr(text.data(), 0, len - 1) != nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x100000) return 0;
  const u32 n = static_cast<u32>(size);
  u32 len = 0;
  if (OvP7NameDerToText(data, n, nullptr, &len) == OV_OK) {
    std::vector<char> text(len);
    u32 got = len;
    if (OvP7NameDerToText(data, n, text.data(), &got) != OV_OK) abort();
    CheckText(text, got);
  }

  BerNode* name = nullptr;
  if (OvDerStringToName(reinterpret_cast<const char*>(data), n, &name) != OV_OK) abort();
  len = 0;
  if (OvDerNameToString(name, nullptr, &len) == OV_OK) {
    std::vector<char> text(len);
    u32 got = len;
    if (OvDerNameToString(name, text.data(), &got) != OV_OK) abort();
    CheckText(text, got);
  }
  OvDerFree(&name);
  return 0;
}
