// Padding removal over arbitrary blocks (decrypted data is outside input),
// and padding then removal of arbitrary data as a round trip.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const u32 kModes[] = {0, 1, 2, 5, 9, 128};
  if (size < 2) return 0;
  const u32 mode = kModes[data[0] % 6];
  const u32 block = data[1] == 0 ? 256 : data[1];
  const u32 n = static_cast<u32>(size - 2);
  const u8* in = data + 2;

  // Exactly sized buffers, so any write past what the caller provides shows.
  std::vector<u8> out(n == 0 ? 1 : n);
  u32 len = n;
  if (OvPaddingRemove(in, n, mode, block, out.data(), &len) == OV_OK && len > n) abort();

  u32 need = 0;
  if (OvPaddingAdd(in, n, mode, block, nullptr, &need) != OV_OK) return 0;
  std::vector<u8> padded(need);
  u32 got = 0;
  if (OvPaddingAdd(in, n, mode, block, padded.data(), &got) != OV_OK || got != need) return 0;
  std::vector<u8> back(need);
  u32 backLen = need;
  const u32 rc = OvPaddingRemove(padded.data(), need, mode, block, back.data(), &backLen);
  // Zero padding cannot tell leading zero data from padding, nor bit
  // padding unpadded data that ends like padding; the rest must give the
  // data back exactly.
  if (mode != 0 && n > 0 && (rc != OV_OK || backLen != n || memcmp(back.data(), in, n) != 0)) {
    const bool ambiguous = (mode == 128 && n % block == 0) || (mode == 5 && block == 256 && n % 256 == 0);
    if (!ambiguous) abort();
  }
  return 0;
}
