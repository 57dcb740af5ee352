// A sealed time token from outside: whatever the bytes, the check reads
// nothing past the given length. Any data sealed here passes the check.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // An exactly sized copy, so a read past the length shows.
  std::unique_ptr<u8[]> msg(new u8[size]);
  if (size > 0) memcpy(msg.get(), data, size);
  CheckSealedMessage(msg.get(), static_cast<i32>(size));

  u32 len = 0;
  if (SealMessage(msg.get(), static_cast<u32>(size), nullptr, &len) != 1) return 0;
  std::unique_ptr<u8[]> sealed(new u8[len]);
  if (SealMessage(msg.get(), static_cast<u32>(size), sealed.get(), &len) != 1 ||
      len != size + OV_SEAL_OVERHEAD || !CheckSealedMessage(sealed.get(), static_cast<i32>(len))) {
    abort();
  }
  return 0;
}
