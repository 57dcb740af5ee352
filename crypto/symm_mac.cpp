/*
 * Computes a 4-byte CBC-MAC: whole blocks are chained from the iv, then the tail with a 0x80
 * marker goes through one last encryption under the requested cipher, and the first four bytes of
 * the result are the MAC.
 */
#include <cstdint>

#include "ovcommon/crypto/mac.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

u32 OvSymmMac(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out, u32* outLen) {
  u32 n = 0;
  const u32 info = OvSymmGetInfo(id, &n, nullptr);
  if (info != OV_OK) return info;
  if (iv == nullptr || key == nullptr || len == 0 || in == nullptr || outLen == nullptr ||
      out == nullptr) {
    return OV_E_INVALID_PARAM;
  }
  if (*outLen < 4) {
    *outLen = 4;
    return OV_E_BUFFER_TOO_SMALL;
  }
  // The working buffer is length + 16 bytes; that sum must not wrap.
  if (len > UINT32_MAX - 16) return OV_E_LENGTH;
  u8* work = nullptr;
  if (OvBufAllocT(&work, nullptr, len + 16) != OV_OK) return OV_E_NO_MEMORY;

  // The triple-DES ids chain with single DES under the first key.
  const u32 chainId = id == OV_SYMM_3DES_2KEY || id == OV_SYMM_3DES_3KEY ? OV_SYMM_DES : id;
  u8 last[16] = {};
  OvMemCpy(last, sizeof last, iv, n);
  u32 rc = OV_OK;
  const u32 whole = len - len % n;
  if (whole != 0) {
    u32 workLen = len + 16;
    rc = OvSymmCbcEncrypt(chainId, key, iv, in, whole, work, &workLen);
    if (rc == OV_OK) OvMemCpy(last, sizeof last, work + whole - n, n);
  }
  if (rc == OV_OK) {
    // With n = 8, len 20 gives whole 16 and tail 4, so in[16..19] and then 0x80 are XORed into
    // last[0..4]. With len 16 the tail is 0 and an extra block carrying only the marker is
    // encrypted. As tail is below n, the marker stays within the block.
    const u32 tail = len % n;
    for (u32 i = 0; i < tail; ++i) last[i] ^= in[whole + i];
    last[tail] ^= 0x80;
    u32 lastLen = n;
    rc = OvSymmEcbEncrypt(id, key, last, n, last, &lastLen);
  }
  if (rc == OV_OK) {
    rc = OvCopyOut(last, 4, out, outLen);
  } else {
    OV_LOG_RESULT(rc);
  }
  OvMemZero(last, sizeof last);
  OvMemZero(work, len + 16);
  OvBufFreeT(&work);
  return rc;
}
