// SM2 decryption of arbitrary ciphertexts with a fixed private key: in
// either order and both orders in turn. Every failure must leave the output
// area zero, and a success must report the message length.
#include <cstdlib>
#include <vector>

#include "ovcommon.h"

namespace {

const u8 kD[32] = {0x39, 0x45, 0x20, 0x8F, 0x7B, 0x21, 0x44, 0xB1, 0x3F, 0x36, 0xE3,
                   0x8A, 0xC6, 0xD3, 0x9F, 0x95, 0x88, 0x93, 0x93, 0x69, 0x28, 0x60,
                   0xB5, 0x1A, 0x42, 0xFB, 0x81, 0xEF, 0x4D, 0xF7, 0xC5, 0xB8};

void Check(i32 mode, const u8* data, u32 n) {
  // Exactly sized, so a write past the message shows.
  std::vector<u8> out(n >= 96 ? n - 96 + 1 : 1, 0xEE);
  u32 len = n >= 96 ? n - 96 : 0;
  const u32 cap = len;
  const u32 rc = mode == 0 ? OvSm2Decrypt(kD, data, n, out.data(), &len)
                           : OvSm2DecryptEx(kD, data, n, out.data(), &len, mode);
  if (rc == OV_OK) {
    if (len != n - 96) abort();
    return;
  }
  if (rc == OV_E_INVALID_PARAM) {
    if (n >= 96) abort();
    return;
  }
  for (u32 i = 0; i < cap; ++i)
    if (out[i] != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = TinyEccCurveCacheInit() == OV_OK;
  if (!ready) abort();
  if (size > 4096) return 0;
  const u32 n = static_cast<u32>(size);
  for (i32 mode : {i32{0}, i32{OV_SM2_ORDER_C1C2C3}, i32{OV_SM2_ORDER_C1C3C2}}) Check(mode, data, n);
  return 0;
}
