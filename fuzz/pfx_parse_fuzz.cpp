// PFX files from outside: the import never reads past the input, never
// writes past the certificate buffer's capacity, leaks nothing, and leaves
// the key container zeroed whenever it fails. Iteration counts over 3 are
// refused, so any count is cheap; the seeds are made with 3 iterations, so
// the MAC still passes under the cap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

namespace {

bool IsZero(const KeyContainer& key) {
  const u8* p = reinterpret_cast<const u8*>(&key);
  for (size_t i = 0; i < sizeof key; ++i)
    if (p[i] != 0) return false;
  return true;
}

void Import(const u8* der, u32 len, const char* password, u32 capacity) {
  KeyContainer key;
  memset(&key, 0xA5, sizeof key);
  // Exactly capacity bytes, so that a write past it is caught.
  std::unique_ptr<u8[]> cert(new u8[capacity == 0 ? 1 : capacity]);
  u32 certLen = capacity;
  const u32 rc = OvP12ParsePfx(der, len, password, &key, capacity == 0 ? nullptr : cert.get(), &certLen);
  if (rc == OV_OK) {
    if (capacity != 0 && certLen > capacity) abort();
  } else if (!IsZero(key)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool capped = (OvPbeSetIterationCap(3), true);
  (void)capped;
  static const bool ready = TinyEccCurveCacheInit() == OV_OK;
  if (!ready) abort();
  if (size > 1 << 20) return 0;
  std::unique_ptr<u8[]> der(new u8[size == 0 ? 1 : size]);
  if (size > 0) memcpy(der.get(), data, size);
  const u32 len = static_cast<u32>(size);
  Import(der.get(), len, "secret", 4096);
  Import(der.get(), len, "secret", 300);  // shorter than any seed's certificate
  Import(der.get(), len, "", 0);
  return 0;
}
