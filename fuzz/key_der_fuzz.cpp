// Key encodings from outside (certificates, PKCS#7 and PFX files): each
// reader runs on the input into a cleared container, and whatever it takes
// must encode back without error.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

constexpr u32 kKeyTypes[] = {OV_KEY_RSA,         OV_KEY_SM2,         OV_CURVE_P192,      OV_CURVE_P224,
                             OV_CURVE_P256,      OV_CURVE_P384,      OV_CURVE_P521,      OV_CURVE_SECP192K1,
                             OV_CURVE_SECP224K1, OV_CURVE_SECP256K1};

void EncodesBack(const KeyContainer& key, bool priv) {
  u32 len = 0;
  const u32 rc = priv ? OvEncPrivateKeyToDer(&key, nullptr, &len) : OvEncPublicKeyToDer(&key, nullptr, &len);
  if (rc != OV_OK) abort();
  std::vector<u8> out(len + 1);
  u32 got = len;
  if ((priv ? OvEncPrivateKeyToDer(&key, out.data(), &got) : OvEncPublicKeyToDer(&key, out.data(), &got)) != OV_OK ||
      got != len) {
    abort();
  }
  if (!priv && key.u4Type != 0) {
    BerNode* node = nullptr;
    if (OvDerNewPublicKey(&key, &node) != OV_OK) abort();
    OvDerFree(&node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = TinyEccCurveCacheInit() == OV_OK;
  if (!ready) abort();
  if (size == 0 || size > 0x100000) return 0;
  const u32 n = static_cast<u32>(size);
  // An exactly sized copy: reads past the input show.
  std::vector<u8> in(data, data + size);
  KeyContainer key;

  std::memset(&key, 0, sizeof(key));
  if (OvEncPublicKeyFromDer(in.data(), n, &key) == OV_OK) EncodesBack(key, false);
  std::memset(&key, 0, sizeof(key));
  if (OvEncPrivateKeyFromDer(in.data(), n, &key) == OV_OK) EncodesBack(key, true);
  std::memset(&key, 0, sizeof(key));
  if (OvDerPublicKeyInfoFromDer(in.data(), n, &key) == OV_OK) EncodesBack(key, false);
  for (u32 type : kKeyTypes) {
    std::memset(&key, 0, sizeof(key));
    if (OvEncPublicKeyFromBytes(in.data(), n, type, &key) == OV_OK) {
      if (key.u4Type != type) abort();
      EncodesBack(key, false);
    }
  }
  return 0;
}
