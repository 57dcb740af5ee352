// SM2 envelopes from outside: a success hands out a 64-byte public key, a
// 32-byte encrypted private key and a ciphertext of at most 512 bytes; a
// failure hands out nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::unique_ptr<u8[]> der(new u8[size + 1]);
  if (size > 0) memcpy(der.get(), data, size);
  u32 symId = 0, cipherLen = 0, pubLen = 0, privLen = 0;
  u8 *cipher = nullptr, *pub = nullptr, *priv = nullptr;
  if (OvP7ParseSm2EnvelopedKey(der.get(), static_cast<u32>(size), &symId, &cipher, &cipherLen, &pub, &pubLen,
                               &priv, &privLen) == OV_OK) {
    if (pubLen != 64 || privLen != 32 || cipherLen > 512 || cipherLen < 64 + 33) abort();
    // The public key, the encrypted private key, C2 and C3 are copies of
    // the input's bytes.
    const u8* c3 = cipher + cipherLen - 32;
    if (memmem(der.get(), size, pub, pubLen) == nullptr || memmem(der.get(), size, priv, privLen) == nullptr ||
        memmem(der.get(), size, cipher + 64, cipherLen - 96) == nullptr || memmem(der.get(), size, c3, 32) == nullptr)
      abort();
    OvBufFreeT(&cipher);
    OvBufFreeT(&pub);
    OvBufFreeT(&priv);
  } else if (cipher != nullptr || pub != nullptr || priv != nullptr) {
    abort();
  }
  return 0;
}
