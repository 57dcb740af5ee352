// ContentInfo from outside: the content type and the data reader read
// nothing past the input and hand out at most its length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::unique_ptr<u8[]> der(new u8[size]);
  if (size > 0) memcpy(der.get(), data, size);
  u32 type = 0;
  if (OvP7GetContentType(der.get(), static_cast<u32>(size), &type) == OV_OK && (type < 1 || type > 6))
    abort();
  u8* out = nullptr;
  u32 outLen = 0;
  if (OvP7GetDataContentFromDer(der.get(), static_cast<u32>(size), &out, &outLen) == OV_OK) {
    if (outLen > size) abort();
    OvBufFreeT(&out);
  }
  return 0;
}
