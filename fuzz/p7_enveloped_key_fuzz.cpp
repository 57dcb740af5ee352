// Wrapped keys from outside (the RSA-form SEQUENCE or the SM2 form's OCTET
// STRING): no crash, no leak, the ciphertexts handed out are copies of the
// input's bytes, and a failure hands out nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::unique_ptr<u8[]> der(new u8[size + 1]);
  if (size > 0) memcpy(der.get(), data, size);
  u32 keyType = 0, symId = 0, encKeyLen = 0, encPrivLen = 0;
  u8 *encKey = nullptr, *encPriv = nullptr;
  if (OvP7ParseEnvelopedKey(der.get(), static_cast<u32>(size), &keyType, &symId, &encKey, &encKeyLen, &encPriv,
                            &encPrivLen) == OV_OK) {
    if (encPriv == nullptr || static_cast<u64>(encKeyLen) + encPrivLen > size) abort();
    if (encKey == nullptr && encKeyLen != 0) abort();
    // Both are copies of the input's bytes.
    if (encKeyLen != 0 && memmem(der.get(), size, encKey, encKeyLen) == nullptr) abort();
    if (encPrivLen != 0 && memmem(der.get(), size, encPriv, encPrivLen) == nullptr) abort();
    OvBufFreeT(&encKey);
    OvBufFreeT(&encPriv);
  } else if (encKey != nullptr || encPriv != nullptr) {
    abort();
  }
  return 0;
}
