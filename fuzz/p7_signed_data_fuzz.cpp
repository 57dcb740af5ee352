// signedData from outside: the reader writes no output past its stated
// capacity (32768 bytes of certificates, a small content buffer, a
// signature buffer) and reports lengths that fit them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::unique_ptr<u8[]> der(new u8[size]);
  if (size > 0) memcpy(der.get(), data, size);
  std::unique_ptr<u8[]> certs(new u8[OV_P7_CERTS_CAPACITY]);
  u8 content[24], sig[80];
  u32 contentLen = sizeof content, sigLen = sizeof sig, count = 0, keyType = 0, hashId = 0;
  const u32 rc = OvP7ParseSignedData(der.get(), static_cast<u32>(size), content, &contentLen,
                                     certs.get(), &count, &keyType, &hashId, sig, &sigLen);
  if (rc == OV_OK && (contentLen > sizeof content || sigLen > sizeof sig)) abort();
  // The size queries agree with what fits.
  u32 needContent = 0, needSig = 0;
  if (OvP7ParseSignedData(der.get(), static_cast<u32>(size), nullptr, &needContent, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &needSig) == OV_OK &&
      rc == OV_OK && (needContent != contentLen || needSig != sigLen)) {
    abort();
  }
  return 0;
}
