// Password-protected content from outside (encryptedData ContentInfos and
// PKCS#8 EncryptedPrivateKeyInfo): decryption never reads or writes past
// the input and its plaintext, and a success hands out at most the
// ciphertext's length. Iteration counts over 3 are refused, so any count is
// cheap; the seeds are made with 3 iterations, so they still decrypt.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool capped = (OvPbeSetIterationCap(3), true);
  (void)capped;
  if (size > 1 << 20) return 0;
  std::unique_ptr<u8[]> der(new u8[size]);
  if (size > 0) memcpy(der.get(), data, size);
  u8* out = nullptr;
  u32 outLen = 0;
  if (OvP7DecryptEncryptedData(der.get(), static_cast<u32>(size), "test", &out, &outLen) == OV_OK) {
    if (outLen > size) abort();
    OvBufFreeT(&out);
  } else if (out != nullptr) {
    abort();
  }
  // SEQUENCE { AlgorithmIdentifier, OCTET STRING } as in PKCS#8.
  BerNode* root = nullptr;
  if (OvBerDecode(der.get(), static_cast<u32>(size), &root) != OV_OK) return 0;
  if (root->firstChild != nullptr &&
      OvP7DecryptWithPassword(root->firstChild, "test", &out, &outLen) == OV_OK) {
    if (outLen > size) abort();
    OvBufFreeT(&out);
  }
  OvBerFree(root);
  return 0;
}
