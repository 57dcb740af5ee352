#include "ovcommon/crypto/rc4.h"

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

u32 Rc4Crypt(const u8* key, u32 keyLen, const u8* in, u32 len, u8* out) {
  if (keyLen == 0 || key == nullptr || in == nullptr || keyLen > 256 || out == nullptr ||
      len == 0) {
    return OV_E_INVALID_PARAM;
  }
  // 32-bit entries avoid partial-register stalls on the byte swaps.
  u32 s[256];
  for (u32 k = 0; k < 256; ++k) s[k] = k;
  u32 j = 0;
  for (u32 k = 0, n = 0; k < 256; ++k) {
    const u32 t = s[k];
    j = (j + t + key[n]) & 0xff;
    s[k] = s[j];
    s[j] = t;
    if (++n == keyLen) n = 0;
  }
  u32 i = 0;
  j = 0;
  for (u32 n = 0; n < len; ++n) {
    i = (i + 1) & 0xff;
    const u32 a = s[i];
    j = (j + a) & 0xff;
    const u32 b = s[j];
    s[i] = b;
    s[j] = a;
    out[n] = static_cast<u8>(in[n] ^ s[(a + b) & 0xff]);
  }
  OvMemZero(s, sizeof s);
  return OV_OK;
}
