// Code-page conversion of arbitrary bytes. Input: one byte choosing the
// pair of code pages, one byte choosing the output size, then the text.
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon.h"

namespace {
const i32 kPages[] = {0, OV_CP_UTF8, OV_CP_GB18030, OV_CP_CP950, 936};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const i32 from = kPages[data[0] % 5];
  const i32 to = kPages[(data[0] / 5) % 5];
  const u32 cap = data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* psz = text.c_str();

  std::vector<char> out(cap + 1);
  u32 len = cap;
  OvCodePageConvert(psz, from, to, out.data(), &len);
  std::vector<wchar_t> wide(cap + 1);
  len = cap;
  OvCodePageToWide(psz, from, wide.data(), &len);

  // Arbitrary wide units, also outside Unicode.
  std::vector<wchar_t> units(text.size() / 4 + 1, 0);
  memcpy(units.data(), text.data(), (text.size() / 4) * 4);
  len = cap;
  OvWideToCodePage(units.data(), to, out.data(), &len);
  return 0;
}
