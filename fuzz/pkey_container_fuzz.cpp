// Key containers come from outside (stored by callers, built from PKCS#8,
// PKCS#12 and enveloped keys): any 2828 bytes (a short input zero-filled)
// go through every public-key operation with fixed-size buffers. No
// operation but generation may change the container.
#include <cstdlib>
#include <cstring>

#include "ovcommon.h"

namespace {

constexpr u32 kBuf = 1024;
constexpr u32 kHashIds[] = {OV_HASH_SHA256, OV_HASH_SM3,    OV_HASH_MD5_SHA1, OV_HASH_SHA1,
                            OV_HASH_SHA512, OV_HASH_SHA384, OV_HASH_SHA256_SM3};

u32 Capped(u64 n) { return n < kBuf ? static_cast<u32>(n) : kBuf; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = TinyEccCurveCacheInit() == OV_OK && TinyRandInstall() == OV_OK;
  if (!ready) abort();
  KeyContainer kc;
  std::memset(&kc, 0, sizeof(kc));
  std::memcpy(&kc, data, size < sizeof(kc) ? size : sizeof(kc));
  KeyContainer copy;
  std::memcpy(&copy, &kc, sizeof(kc));

  // The input is the container's own bytes; the digest id its last byte.
  const u8* in = reinterpret_cast<const u8*>(&copy);
  const u32 hashId = kHashIds[copy.abBody[OV_KEY_BODY_SIZE - 1] % (sizeof(kHashIds) / sizeof(u32))];
  const u32 lengths[] = {Capped(kc.u4Length), Capped(u64{kc.u4Length} * 2),
                         Capped(u64{kc.u4Length} + 96)};
  u8 out[kBuf];
  u32 len = kBuf;

  // Size queries are cheap: always. Of the full operations a whole
  // container runs all, a shorter input one chosen by its size, so that
  // replaying every cut of a 4096-bit RSA seed stays quick.
  OvPkeySignRaw(&kc, in, nullptr, &len);
  len = kBuf;
  OvPkeySignMessage(&kc, hashId, in, 100, nullptr, &len);
  const bool all = size >= sizeof(kc);
  const size_t pick = size % 7;
  if (all || pick == 0) {
    len = kBuf;
    OvPkeySignRaw(&kc, in, out, &len);
  }
  for (u32 n : lengths) {
    len = 0;
    OvPkeyEncrypt(&kc, in, n, nullptr, &len);
    OvPkeyDecrypt(&kc, in, n, nullptr, &len);
    len = kBuf;
    if (all || pick == 1) OvPkeyEncrypt(&kc, in, n, out, &len);
    len = kBuf;
    if (all || pick == 2) OvPkeyDecrypt(&kc, in, n, out, &len);
    if (n == 0) continue;
    if (all || pick == 3) OvPkeyVerifyHash(&kc, hashId, in, in + 64, n);
    if (all || pick == 4) OvPkeyVerifyMessage(&kc, 1, hashId, in, 100, in + 64, n);
  }
  len = kBuf;
  if (all || pick == 5) OvPkeySignMessage(&kc, hashId, in, 100, out, &len);
  len = kBuf;
  if (all || pick == 6) OvRsaSignDigest(&kc, hashId, in, out, &len);
  if (std::memcmp(&kc, &copy, sizeof(kc)) != 0) abort();

  // Generation reads only type and length; new RSA keys would take the
  // fuzzer's time without reading any of the input.
  if ((all || pick == 0) &&
      (kc.u4Type != OV_KEY_RSA || (kc.u4Length != 128 && kc.u4Length != 256 && kc.u4Length != 512))) {
    const u32 rc = OvPkeyGenerate(&kc);
    if (rc == OV_OK && (kc.u4Type & 0x100) != 0 && kc.u4Length != OvEccGetKeyBytes(kc.u4Type)) abort();
  }
  return 0;
}
