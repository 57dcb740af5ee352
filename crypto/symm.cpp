// The symmetric dispatcher: checks a request once and hands it to the core.
#include "ovcommon/crypto/symm.h"

#include "ovcommon/crypto/aes.h"
#include "ovcommon/crypto/des.h"
#include "ovcommon/crypto/rc2.h"
#include "ovcommon/crypto/rc4.h"
#include "ovcommon/crypto/sm4.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Lengths are in bytes. OvSymmCrypt takes no key length from its caller, so the key buffer must
// hold at least keyLen bytes for the chosen id.
struct CipherInfo {
  u32 id;
  u32 keyLen;
  u32 blockLen;
};

// A block length of 1 marks the stream ciphers, for which the whole-block test in OvSymmCrypt
// accepts any length. The three RC2 entries differ in key length alone.
constexpr CipherInfo kCiphers[] = {
    {OV_SYMM_DES, 8, 8},         {OV_SYMM_3DES_2KEY, 16, 8},  {OV_SYMM_3DES_3KEY, 24, 8},
    {OV_SYMM_AES128, 16, 16},    {OV_SYMM_AES192, 24, 16},    {OV_SYMM_AES256, 32, 16},
    {OV_SYMM_EXTERNAL1, 16, 16}, {OV_SYMM_EXTERNAL2, 16, 16}, {OV_SYMM_SM4, 16, 16},
    {OV_SYMM_RC4, 16, 1},        {OV_SYMM_RC4_40, 5, 1},      {OV_SYMM_RC2_128, 16, 8},
    {OV_SYMM_RC2_64, 8, 8},      {OV_SYMM_RC2_40, 5, 8},
};

// Two process-wide slots, one per external id. A null function means that nothing is registered.
ExternalCipherRecord g_external[2] = {{OV_SYMM_EXTERNAL1, 0, nullptr},
                                      {OV_SYMM_EXTERNAL2, 0, nullptr}};

ExternalCipherRecord* ExternalRecord(u32 id) {
  if (id == OV_SYMM_EXTERNAL1) return &g_external[0];
  if (id == OV_SYMM_EXTERNAL2) return &g_external[1];
  return nullptr;
}

// The key schedule exists for this one call and is wiped on success and failure alike. *outLen is
// written just on success.
u32 Rc2Crypt(u32 keyLen, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in,
             u32 len, u8* out, u32* outLen) {
  u32 ks[OV_RC2_SCHEDULE_WORDS] = {};
  u32 rc = Rc2SetKey(key, keyLen, ks);
  if (rc == OV_OK) {
    if (cbc != 0) {
      rc = decrypt != 0 ? Rc2CbcDecrypt(ks, in, len, iv, out) : Rc2CbcEncrypt(ks, in, len, iv, out);
    } else {
      rc = decrypt != 0 ? Rc2EcbDecrypt(ks, in, len, out) : Rc2EcbEncrypt(ks, in, len, out);
    }
  }
  OvMemZero(ks, sizeof ks);
  if (rc == OV_OK) *outLen = len;
  return rc;
}

// Step 6 of OvSymmCrypt: the request has passed every common check.
u32 Route(u32 id, u32 keyLen, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in,
          u32 len, u8* out, u32* outLen) {
  // DES, AES and SM4 errors are folded into OV_E_FAILED, while RC4, RC2 and the external functions
  // return their own codes.
  switch (id) {
    case OV_SYMM_DES:
    case OV_SYMM_3DES_2KEY:
    case OV_SYMM_3DES_3KEY:
      return DesCrypt(id, cbc, decrypt, key, iv, in, len, out, outLen) == OV_OK ? OV_OK
                                                                                : OV_E_FAILED;
    case OV_SYMM_AES128:
    case OV_SYMM_AES192:
    case OV_SYMM_AES256:
      return AesCrypt(id, cbc, decrypt, key, iv, in, len, out, outLen) == OV_OK ? OV_OK
                                                                                : OV_E_FAILED;
    case OV_SYMM_SM4:
      return Sm4Crypt(cbc, decrypt, key, iv, in, len, out, outLen) == OV_OK ? OV_OK : OV_E_FAILED;
    case OV_SYMM_RC4: {
      // RC4 applies the same operation in both directions, so decrypt and cbc play no part.
      // Rc4Crypt is not given outLen, so it is set here.
      const u32 rc = Rc4Crypt(key, keyLen, in, len, out);
      if (rc == OV_OK) *outLen = len;
      return rc;
    }
    case OV_SYMM_RC2_128:
    case OV_SYMM_RC2_64:
    case OV_SYMM_RC2_40:
      return Rc2Crypt(keyLen, cbc, decrypt, key, iv, in, len, out, outLen);
    case OV_SYMM_EXTERNAL1:
    case OV_SYMM_EXTERNAL2: {
      const ExternalCipherRecord* rec = ExternalRecord(id);
      // The external function takes an encrypt flag, the reverse of the one used here: decrypt = 0
      // is passed as 1. OvSymmCrypt has already refused a slot without a function, so the pointer
      // can be called.
      return rec->function(id, cbc, decrypt == 0 ? 1 : 0, key, iv, in, len, out, outLen);
    }
    default:
      return OV_E_INVALID_PARAM;
  }
}

}  // namespace

// Either output may be null. An unknown id sets both lengths to 0 rather than leaving old values
// in them.
u32 OvSymmGetInfo(u32 id, u32* blockLen, u32* keyLen) {
  for (const CipherInfo& c : kCiphers) {
    if (c.id == id) {
      if (blockLen != nullptr) *blockLen = c.blockLen;
      if (keyLen != nullptr) *keyLen = c.keyLen;
      return OV_OK;
    }
  }
  if (blockLen != nullptr) *blockLen = 0;
  if (keyLen != nullptr) *keyLen = 0;
  return OV_E_INVALID_PARAM;
}

u32 OvSymmCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
                u8* out, u32* outLen) {
  u32 blockLen = 0, keyLen = 0;
  const u32 info = OvSymmGetInfo(id, &blockLen, &keyLen);
  if (info != OV_OK) return info;
  // outLen is required even for a size query, and so are in and key, because these checks come
  // before the query is answered.
  if (in == nullptr || key == nullptr || outLen == nullptr || len == 0) return OV_E_INVALID_PARAM;
  // No padding is added or removed, so the input must be whole blocks and the output is as long as
  // the input. Example: 20 bytes with AES leave 20 % 16 = 4 and are refused.
  if (len % blockLen != 0) return OV_E_LENGTH;
  if (out == nullptr) {
    *outLen = len;
    return OV_OK;
  }
  if (*outLen < len) {
    *outLen = len;
    return OV_E_BUFFER_TOO_SMALL;
  }
  // The cores read these flags differently; give them exactly 0 or 1.
  cbc = cbc != 0 ? 1 : 0;
  decrypt = decrypt != 0 ? 1 : 0;
  // Refusals that return without a log line.
  if (id == OV_SYMM_RC4 && iv != nullptr) return OV_E_GENERIC;
  if (const ExternalCipherRecord* rec = ExternalRecord(id)) {
    // Bit 0 of the registered flags says that the function can do CBC. Without it a CBC request is
    // refused here, while ECB still goes through.
    if (rec->function == nullptr || (cbc != 0 && (rec->flags & 1) == 0)) {
      return OV_E_NOT_SUPPORTED;
    }
  }
  const u32 rc = Route(id, keyLen, cbc, decrypt, key, iv, in, len, out, outLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// RC4 cannot be used through the CBC wrappers with an iv, as OvSymmCrypt refuses that pair.
u32 OvSymmCbcEncrypt(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out,
                     u32* outLen) {
  return OvSymmCrypt(id, 1, 0, key, iv, in, len, out, outLen);
}

u32 OvSymmCbcDecrypt(u32 id, const u8* key, const u8* iv, const u8* in, u32 len, u8* out,
                     u32* outLen) {
  return OvSymmCrypt(id, 1, 1, key, iv, in, len, out, outLen);
}

// Passes a null iv, which is also what an RC4 request needs to get past the iv check in
// OvSymmCrypt.
u32 OvSymmEcbEncrypt(u32 id, const u8* key, const u8* in, u32 len, u8* out, u32* outLen) {
  return OvSymmCrypt(id, 0, 0, key, nullptr, in, len, out, outLen);
}

u32 OvSymmEcbDecrypt(u32 id, const u8* key, const u8* in, u32 len, u8* out, u32* outLen) {
  return OvSymmCrypt(id, 0, 1, key, nullptr, in, len, out, outLen);
}

// A new registration replaces the earlier one for that id, and a null function takes it out of
// service again. The flags are stored as given; OvSymmCrypt looks at bit 0.
u32 OvSymmRegisterExternal(u32 id, u32 flags, ExternalCipherFunction function) {
  ExternalCipherRecord* rec = ExternalRecord(id);
  if (rec == nullptr) return OV_E_INVALID_PARAM;
  *rec = {id, flags, function};
  return OV_OK;
}
