// Raw r||s signatures and their DER form SEQUENCE { INTEGER r, INTEGER s }.
#include <cstring>

#include "ovcommon/asn1/der.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// One INTEGER of the signature at p within avail: its magnitude after one
// leading 00 is dropped, and the element's size.
u32 ReadNumber(const u8* p, u32 avail, const u8** num, u32* numLen, u32* used) {
  BerTlv h;
  if (avail == 0 || OvBerReadHeader(p, avail, &h) != OV_OK) return OV_E_FAILED;
  if (h.tag != OV_DER_INTEGER || h.contentLen == 0 || h.contentLen > OV_DER_MAX_SIGNATURE_HALF + 1) {
    return OV_E_FAILED;
  }
  const u8* c = p + h.headerLen;
  u32 n = h.contentLen;
  if (c[0] == 0) ++c, --n;
  if (n > OV_DER_MAX_SIGNATURE_HALF) return OV_E_FAILED;
  *num = c;
  *numLen = n;
  *used = h.headerLen + h.contentLen;
  return OV_OK;
}

}  // namespace

u32 OvDerSignatureToRaw(const u8* der, u32 len, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  BerTlv seq;
  if (der == nullptr || OvBerReadHeader(der, len, &seq) != OV_OK || seq.tag != OV_DER_SEQUENCE) {
    return OV_E_FAILED;
  }
  const u8* p = der + seq.headerLen;
  u32 avail = seq.contentLen;
  const u8* r = nullptr;
  const u8* s = nullptr;
  u32 rLen = 0, sLen = 0, used = 0;
  if (ReadNumber(p, avail, &r, &rLen, &used) != OV_OK) return OV_E_FAILED;
  p += used;
  avail -= used;
  if (ReadNumber(p, avail, &s, &sLen, &used) != OV_OK) return OV_E_FAILED;
  const u32 n = rLen > sLen ? rLen : sLen;
  if (out == nullptr) {
    *outLen = 2 * n;
    return OV_OK;
  }
  if (*outLen < 2 * n) {
    *outLen = 2 * n;
    return OV_E_BUFFER_TOO_SMALL;
  }
  memset(out, 0, 2 * n);
  memcpy(out + n - rLen, r, rLen);
  memcpy(out + 2 * n - sLen, s, sLen);
  *outLen = 2 * n;
  return OV_OK;
}

u32 OvDerPadSignature(u32 coordLen, const u8* sig, u32 sigLen, u8* out, u32* outLen) {
  if (sig == nullptr || coordLen == 0 || outLen == nullptr) return OV_E_INVALID_PARAM;
  const u64 size = 2 * static_cast<u64>(coordLen);
  if (sigLen == 0 || sigLen % 2 != 0 || sigLen > size) return OV_E_FAILED;
  if (size > UINT32_MAX) return OV_E_LENGTH;
  if (out == nullptr) {
    *outLen = static_cast<u32>(size);
    return OV_OK;
  }
  if (*outLen < size) {
    *outLen = static_cast<u32>(size);
    return OV_E_BUFFER_TOO_SMALL;
  }
  // Second half first, then the first, then the gaps: out may be sig.
  const u32 h = sigLen / 2;
  memmove(out + 2 * coordLen - h, sig + h, h);
  memmove(out + coordLen - h, sig, h);
  memset(out, 0, coordLen - h);
  memset(out + coordLen, 0, coordLen - h);
  *outLen = static_cast<u32>(size);
  return OV_OK;
}

u32 OvDerSignatureToRawPadded(const u8* der, u32 len, u32 coordLen, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  u8 raw[2 * OV_DER_MAX_SIGNATURE_HALF];
  u32 rawLen = sizeof raw;
  u32 rc = OvDerSignatureToRaw(der, len, raw, &rawLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = OvDerPadSignature(coordLen, raw, rawLen, out, outLen);
  if (rc != OV_OK && rc != OV_E_BUFFER_TOO_SMALL) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerSm2SignatureToRaw(const u8* der, u32 len, u8* out, u32* outLen) {
  return OvDerSignatureToRawPadded(der, len, 32, out, outLen);
}

u32 OvDerBitStringToRawSignature(const BerNode* bitString, u32 keyType, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  u8 bits[OV_DER_MAX_SIGNATURE_BITS];
  u32 n = sizeof bits;
  u32 rc = OvDerGetBitString(bitString, bits, &n);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (keyType == 1) return OvCopyOut(bits, n, out, outLen);
  // Each half as wide as the curve's order; unknown curves keep the
  // longer number's width.
  const u32 coordLen = OvEccGetKeyBytes(keyType);
  rc = coordLen != 0 ? OvDerSignatureToRawPadded(bits, n, coordLen, out, outLen)
                     : OvDerSignatureToRaw(bits, n, out, outLen);
  if (rc != OV_OK && rc != OV_E_BUFFER_TOO_SMALL) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerRawToSignature(const u8* raw, u32 rawLen, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  if (raw == nullptr || rawLen == 0 || rawLen % 2 != 0) return OV_E_FAILED;
  const u32 h = rawLen / 2;
  if (h > OV_DER_MAX_RAW_HALF) return OV_E_FAILED;
  u8 content[2 * (OV_DER_MAX_RAW_HALF + 5)];
  u32 n = OvEncDerWriteTlv(OV_DER_INTEGER, raw, h, content);
  n += OvEncDerWriteTlv(OV_DER_INTEGER, raw + h, h, content + n);
  u8 element[sizeof content + 4];
  const u32 total = OvEncDerWriteTlv(OV_DER_SEQUENCE, content, n, element);
  if (total == 0) return OV_E_FAILED;
  return OvCopyOut(element, total, out, outLen);
}
