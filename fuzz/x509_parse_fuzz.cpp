// Certificates from outside: the parser at level 2, without a key and with
// fixed RSA and P-256 keys. On success every part lies inside the input,
// issuer, validity and subject follow in that order without overlap, and
// the readers of the parts fill exactly sized outputs.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

// The subtraction is reached only once p is known not to lie before base, and the 64-bit sum
// cannot wrap for a huge len. With size 100, a part at offset 90 may have 10 bytes but not 11. An
// empty part counts as outside.
bool Inside(const u8* base, u32 size, const u8* p, u32 len) {
  return p >= base && len > 0 && static_cast<u64>(p - base) + len <= size;
}

KeyContainer FixedKey(u32 type) {
  KeyContainer key;
  std::memset(&key, 0, sizeof(key));
  key.u4Type = type;
  if (type == OV_KEY_RSA) {
    key.u4Length = 128;
    key.rsa.u4ELen = 3;
    // With the zero left by memset between them, these give 01 00 01, the exponent 65537.
    key.rsa.abE[0] = 1;
    key.rsa.abE[2] = 1;
    // A byte pattern that wraps at 256 (i = 9 gives 0x02), not a modulus made from chosen primes.
    for (u32 i = 0; i < 128; ++i) key.rsa.abN[i] = static_cast<u8>(0xC3 + 7 * i);
  } else {
    // The generator of P-256.
    static const u8 gx[] = {0x6B, 0x17, 0xD1, 0xF2, 0xE1, 0x2C, 0x42, 0x47, 0xF8, 0xBC, 0xE6,
                            0xE5, 0x63, 0xA4, 0x40, 0xF2, 0x77, 0x03, 0x7D, 0x81, 0x2D, 0xEB,
                            0x33, 0xA0, 0xF4, 0xA1, 0x39, 0x45, 0xD8, 0x98, 0xC2, 0x96};
    static const u8 gy[] = {0x4F, 0xE3, 0x42, 0xE2, 0xFE, 0x1A, 0x7F, 0x9B, 0x8E, 0xE7, 0xEB,
                            0x4A, 0x7C, 0x0F, 0x9E, 0x16, 0x2B, 0xCE, 0x33, 0x57, 0x6B, 0x31,
                            0x5E, 0xCE, 0xCB, 0xB6, 0x40, 0x68, 0x37, 0xBF, 0x51, 0xF5};
    key.u4Length = 32;
    std::memcpy(key.ecc.abX, gx, 32);
    std::memcpy(key.ecc.abY, gy, 32);
  }
  return key;
}

// A refused size query is fine, as the part may not convert to text; once a size is given, the
// second call must succeed and use exactly that size.
void Text(u32 (*fn)(const u8*, u32, char*, u32*), const u8* p, u32 n) {
  u32 len = 0;
  if (fn(p, n, nullptr, &len) != OV_OK) return;
  std::vector<char> out(len);
  u32 got = len;
  if (fn(p, n, out.data(), &got) != OV_OK || got != len || out[len - 1] != 0) abort();
}

void CheckParts(const u8* der, u32 size, const CertificateInfo& info) {
  if (!Inside(der, size, info.issuer, info.issuerLen) || !Inside(der, size, info.subject, info.subjectLen) ||
      !Inside(der, size, info.validity, info.validityLen) ||
      !Inside(der, size, info.serialNumber, info.serialNumberLen)) {
    abort();
  }
  // Parts may touch but not overlap. The serial number is held only to lie inside the input, not
  // to a place in this order.
  if (info.issuer + info.issuerLen > info.validity || info.validity + info.validityLen > info.subject) abort();
  if (info.extensions != nullptr) {
    if (!Inside(der, size, info.extensions, info.extensionsLen) ||
        info.extensions < info.subject + info.subjectLen) {
      abort();
    }
    u32 usage = 0;
    OvP7GetKeyUsage(info.extensions, info.extensionsLen, &usage);
    // X.509 defines nine key usage bits, so nothing above 0x1FF may be set.
    if (usage > 0x1FF) abort();
  } else if (info.extensionsLen != 0) {
    abort();
  }
  // The signature is held in an array within info, so its limit is that array and not the input.
  if (info.signatureLen > sizeof(info.signature)) abort();
  Text(OvP7NameDerToText, info.issuer, info.issuerLen);
  Text(OvP7NameDerToText, info.subject, info.subjectLen);
  u32 before = 0;
  u32 after = 0;
  if (OvP7ValidityToLocalText(info.validity, info.validityLen, nullptr, &before, nullptr, &after) == OV_OK) {
    // Each text is 14 characters and a NUL; the two sizes then serve as the capacities of the
    // second call.
    if (before != 15 || after != 15) abort();
    char b[15];
    char a[15];
    if (OvP7ValidityToLocalText(info.validity, info.validityLen, b, &before, a, &after) != OV_OK) abort();
    if (b[14] != 0 || a[14] != 0 || std::strlen(b) != 14 || std::strlen(a) != 14) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = TinyEccCurveCacheInit() == OV_OK;
  if (!ready) abort();
  if (size == 0 || size > 0x100000) return 0;
  static const KeyContainer rsa = FixedKey(OV_KEY_RSA);
  static const KeyContainer p256 = FixedKey(OV_CURVE_P256);
  const u32 n = static_cast<u32>(size);
  std::vector<u8> in(data, data + size);
  const KeyContainer* keys[] = {nullptr, &rsa, &p256};
  for (const KeyContainer* key : keys) {
    CertificateInfo info;
    // Cleared for each key, so that parts found in one pass cannot stand in for those of the next.
    std::memset(&info, 0, sizeof(info));
    info.level = 2;
    const u32 rc = OvP7ParseCertificate(in.data(), n, key, 1, &info);
    // The fixed keys did not sign the input, so a bad signature is the likely result for a
    // well-formed certificate; its parts must then meet the same rules as on success. After other
    // errors info is not looked at.
    if (rc == OV_OK || (key != nullptr && rc == OV_E_BAD_SIGNATURE)) CheckParts(in.data(), n, info);
  }
  return 0;
}
