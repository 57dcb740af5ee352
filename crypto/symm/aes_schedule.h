// The AES key expansion of FIPS-197 word by word, over a SubWord of the
// caller's: table look-ups or the CPU's AES instructions.
#ifndef OVCOMMON_CRYPTO_SYMM_AES_SCHEDULE_H
#define OVCOMMON_CRYPTO_SYMM_AES_SCHEDULE_H

#include "crypto/byteorder.h"
#include "ovcommon/crypto/aes.h"

namespace ov {

// The encryption schedule of a key of 4 x (rounds - 6) bytes; the words
// past the last round key are zero.
template <u32 (*kSubWord)(u32)>
void AesExpandWords(const u8* key, u32 rounds, AesKey* ks) {
  static constexpr u8 kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
  const u32 nk = rounds - 6;
  const u32 total = 4 * (rounds + 1);
  u32* w = ks->rk;
  for (u32 i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  for (u32 i = nk; i < total; ++i) {
    u32 t = w[i - 1];
    if (i % nk == 0) {
      t = kSubWord(Rotl32(t, 8)) ^ (u32{kRcon[i / nk - 1]} << 24);
    } else if (nk == 8 && i % nk == 4) {
      t = kSubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
  for (u32 i = total; i < 60; ++i) w[i] = 0;
  ks->rounds = rounds;
}

}  // namespace ov

#endif
