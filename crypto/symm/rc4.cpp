#include "ovcommon/crypto/rc4.h"

#include <cstring>

#include "crypto/byteorder.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

u32 Rc4Crypt(const u8* key, u32 keyLen, const u8* in, u32 len, u8* out) {
  if (keyLen == 0 || key == nullptr || in == nullptr || keyLen > 256 || out == nullptr ||
      len == 0) {
    return OV_E_INVALID_PARAM;
  }
  // 32-bit entries avoid partial-register merges on the swaps.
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
  // One key-stream byte; |p| points at S[i], the already advanced i.
  u8 i = 0, jj = 0;
  auto step = [&](u32* p) -> u32 {
    const u32 a = *p;
    jj = static_cast<u8>(jj + a);
    const u32 b = s[jj];
    s[jj] = a;
    *p = b;
    return s[static_cast<u8>(a + b)];
  };
  u32 n = 0;
  // Single steps until the next eight values of i lie in one aligned run of
  // S that does not wrap; then eight bytes at a time, XORed as one word.
  for (; n < len && ((i + 1) & 7) != 0; ++n) {
    ++i;
    out[n] = static_cast<u8>(in[n] ^ step(s + i));
  }
  for (; len - n >= 8; n += 8) {
    u32* p = s + static_cast<u8>(i + 1);
    u64 stream = 0;
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q) stream |= u64{step(p + q)} << (8 * q);
    ov::StoreLe64(out + n, ov::LoadLe64(in + n) ^ stream);
    i = static_cast<u8>(i + 8);
  }
  for (; n < len; ++n) {
    ++i;
    out[n] = static_cast<u8>(in[n] ^ step(s + i));
  }
  OvMemZero(s, sizeof s);
  return OV_OK;
}
