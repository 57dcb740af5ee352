// PKCS#5 PBES2 (RFC 8018 6.2, A.2 and A.4) with PBKDF2.
#include "ovcommon/asn1/pkcs5.h"

#include <cstring>

#include "asn1/pbkdf_internal.h"
#include "asn1/scoped_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Derives the key for a PBES2 algorithm node and returns it with the IV stored in that node. The
// function walks the nested parameters in their encoded order: scheme OID, key derivation with its
// salt, count and optional fields, then the encryption scheme. It checks the tags and lengths it
// relies on before running PBKDF2, and refuses at the first mismatch. The derivation runs only
// when the caller's key buffer is large enough, while the cipher and mode are reported for a size
// query too.
constexpr u32 kMaxIv = 256;
constexpr u32 kMaxKey = 256;

constexpr const char kPbes2Oid[] = "1.2.840.113549.1.5.13";
constexpr const char kPbkdf2Oid[] = "1.2.840.113549.1.5.12";

struct Prf {
  const char* oid;
  u32 hashId;
};
// The prf OIDs that are accepted. The reader below uses 0 for "not found", so an entry's hash id
// must not be 0.
constexpr Prf kPrfs[] = {
    {"1.2.840.113549.2.6", OV_HASH_MD5},     {"1.2.840.113549.2.7", OV_HASH_SHA1},
    {"1.2.840.113549.2.9", OV_HASH_SHA256},  {"1.2.840.113549.2.10", OV_HASH_SHA384},
    {"1.2.840.113549.2.11", OV_HASH_SHA512},
};

using Secret = ovasn1::Secret<kMaxKey>;

// The dotted text of an OID node; false (with *rc set) when it has none.
bool OidText(const BerNode* node, char* text, u32 cap, u32* rc) {
  *rc = OvDerNodeOidToText(node, text, cap);
  if (*rc != OV_OK) OV_LOG_RESULT(*rc);
  return *rc == OV_OK;
}

// Logs the unmet condition and returns the code, so a check and its exit fit in one statement.
u32 Refuse(const char* cond, u32 rc = OV_E_FAILED) {
  OV_LOG_FAILED("OvP5Pbes2DeriveKeyIv", cond);
  return rc;
}

}  // namespace

u32 OvP5Pbes2DeriveKeyIv(const BerNode* algId, const char* password, u32* cipher, u32* mode,
                         u8* key, u32* keyLen, u8* iv, u32* ivLen) {
  // key and iv may be NULL for a size query, but the four pointers checked here are written
  // without another test.
  if (cipher == nullptr || mode == nullptr || keyLen == nullptr || ivLen == nullptr)
    return Refuse("an output pointer is NULL", OV_E_INVALID_PARAM);
  if (algId == nullptr || algId->firstChild == nullptr) return Refuse("algId has no OID");
  char text[64];
  u32 rc;
  if (!OidText(algId->firstChild, text, sizeof text, &rc)) return rc;
  if (strcmp(text, kPbes2Oid) != 0) return Refuse("the scheme is not PBES2", OV_E_NOT_SUPPORTED);

  // PBES2-params { keyDerivationFunc, encryptionScheme }.
  const BerNode* params = algId->firstChild->next;
  if (params == nullptr || params->tag != 0x30) return Refuse("PBES2-params missing");
  const BerNode* kdf = params->firstChild;
  // The check of kdf->next here is what lets the scheme node be used further down without a NULL
  // test.
  if (kdf == nullptr || kdf->tag != 0x30 || kdf->next == nullptr)
    return Refuse("keyDerivationFunc or encryptionScheme missing");
  const BerNode* scheme = kdf->next;
  if (kdf->firstChild == nullptr) return Refuse("keyDerivationFunc has no OID");
  if (!OidText(kdf->firstChild, text, sizeof text, &rc)) return rc;
  if (strcmp(text, kPbkdf2Oid) != 0) return Refuse("the key derivation is not PBKDF2");

  // PBKDF2-params { salt, iterationCount, keyLength OPTIONAL, prf DEFAULT }.
  const BerNode* kdfParams = kdf->firstChild->next;
  if (kdfParams == nullptr || kdfParams->tag != 0x30) return Refuse("PBKDF2-params missing");
  const BerNode* salt = kdfParams->firstChild;
  if (salt == nullptr || salt->tag != 0x04 || salt->contentLen == 0 || salt->content == nullptr)
    return Refuse("the salt is not a non-empty OCTET STRING");
  // The count must directly follow the salt; no other element is skipped to find it.
  const BerNode* count = salt->next;
  if (count == nullptr || count->tag != 0x02) return Refuse("the iteration count is missing");
  u32 iterations = 0;
  rc = OvBerGetInteger(count, &iterations);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  const BerNode* next = count->next;
  bool hasKeyLength = false;
  u32 keyLength = 0;
  // Both remaining fields are optional and only the tag tells them apart: an INTEGER here is
  // keyLength, and anything else is left to be read as the prf.
  if (next != nullptr && next->tag == 0x02) {
    rc = OvBerGetInteger(next, &keyLength);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    // Zero and values with the top bit set are refused here, whereas an iteration count of that
    // kind is raised to 1 below.
    if (static_cast<i32>(keyLength) < 1) return Refuse("keyLength below 1");
    hasKeyLength = true;
    next = next->next;
  }
  // DER leaves out the default, HMAC-SHA-1.
  u32 prfHash = OV_HASH_SHA1;
  if (next != nullptr) {
    if (next->tag != 0x30 || next->firstChild == nullptr) return Refuse("the prf is not a SEQUENCE");
    if (!OidText(next->firstChild, text, sizeof text, &rc)) return rc;
    // The default is cleared first, so that an OID missing from the table is refused instead of
    // being derived with SHA-1.
    prfHash = 0;
    for (const Prf& p : kPrfs) {
      if (strcmp(text, p.oid) == 0) prfHash = p.hashId;
    }
    if (prfHash == 0) return Refuse("the prf is unknown");
  }

  // The scheme decides the key length, so it is read before deriving.
  if (scheme->tag != 0x30 || scheme->firstChild == nullptr)
    return Refuse("the encryption scheme is not a SEQUENCE");
  u32 kdfHash = 0, symId = 0, cbc = 0;
  rc = OvDerPbeOidToCipher(scheme->firstChild, &kdfHash, &symId, &cbc);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  u32 blockSize = 0, keySize = 0;
  rc = OvSymmGetInfo(symId, &blockSize, &keySize);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The key is derived into a buffer of kMaxKey bytes, so a longer one must stop here.
  if (keySize == 0 || keySize > kMaxKey) return Refuse("the cipher's key length", OV_E_NOT_SUPPORTED);
  // A stated keyLength can only confirm the cipher's own: for a 32-byte key, 32 passes and 16 is
  // refused.
  if (hasKeyLength && keyLength != keySize) return Refuse("keyLength is not the cipher's key length");
  const BerNode* ivNode = scheme->firstChild->next;
  if (ivNode == nullptr || ivNode->tag != 0x04) return Refuse("the IV is not an OCTET STRING");
  if (ivNode->contentLen > kMaxIv) return Refuse("the IV is too long", OV_E_LENGTH);
  // CBC needs exactly one block of IV, 16 bytes for AES. In the other mode the length is only held
  // to kMaxIv.
  if (cbc != 0 && ivNode->contentLen != blockSize) return Refuse("the IV is not one block");

  // A count of 0, or one with the top bit set, becomes 1 before OvPbeIterations gets to accept or
  // refuse it.
  u32 rounds = static_cast<i32>(iterations) < 1 ? 1 : iterations;
  rc = OvPbeIterations("OvP5Pbes2DeriveKeyIv", rounds, &rounds);
  if (rc != OV_OK) return rc;

  // A size query or a short key buffer needs no derivation.
  Secret derived;
  // derived is filled only under this condition. Otherwise the OvCopyOut call below is left to
  // deal with the missing or short buffer, given the same keySize.
  if (key != nullptr && *keyLen >= keySize) {
    const u32 pwLen = password != nullptr ? static_cast<u32>(strlen(password)) : 0;
    rc = OvPbkdf2(prfHash, reinterpret_cast<const u8*>(password), pwLen, salt->content,
                  salt->contentLen, rounds, derived.bytes, keySize);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  *cipher = symId;
  *mode = cbc;
  // The key goes first, and the IV is copied only if that succeeded, so a caller with a short key
  // buffer does not get the IV in the same call.
  rc = OvCopyOut(derived.bytes, keySize, key, keyLen);
  if (rc == OV_OK) rc = OvCopyOut(ivNode->content, ivNode->contentLen, iv, ivLen);
  return rc;
}
