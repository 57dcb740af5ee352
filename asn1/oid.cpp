// OIDs as dotted text and DER, AlgorithmIdentifier builders and the maps
// from OIDs to the crypto layer's identifiers.
#include "ovcommon/asn1/oid.h"

#include <cstdint>
#include <cstring>

#include "asn1/oid_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/strutil.h"

namespace {

// Converts OIDs between dotted text, DER octets and BerNode trees, builds AlgorithmIdentifiers
// from them, and maps OIDs to the numbers the crypto code uses. The builders encode the OID
// through OvDerTextToOid, which fills a small fixed buffer, and then add the parameters; the
// result is a tree or a flat buffer. The lookups turn a node into text with OvDerOidToText and
// search constant tables for an equal string, so the tables need no encoded OIDs. Those tables are
// read-only, and nothing else is shared between calls.
constexpr const char* kEcPublicKey = "1.2.840.10045.2.1";
constexpr const char* kSm2Curve = "1.2.156.10197.1.301";

struct AlgorithmRow {
  const char* oid;
  // 1 is RSA, 2 is SM2 and 3 is EC without a named curve; from 257 up the number stands for one
  // curve, which asn1/keyenc.cpp recognises by bit 0x100.
  u32 keyType;
  u32 hashId;
};

constexpr AlgorithmRow kAlgorithms[] = {
    {"1.2.840.113549.1.1.1", 1, 0},
    {"1.2.840.113549.1.1.4", 1, OV_HASH_MD5},
    {"1.2.840.113549.1.1.5", 1, OV_HASH_SHA1},
    {"1.3.14.3.2.29", 1, OV_HASH_SHA1},
    {"1.2.840.113549.1.1.11", 1, OV_HASH_SHA256},
    {"1.2.840.113549.1.1.12", 1, OV_HASH_SHA384},
    {"1.2.840.113549.1.1.13", 1, OV_HASH_SHA512},
    {"1.2.156.10197.1.504", 1, OV_HASH_SM3},
    {"1.2.840.113549.2.5", 1, OV_HASH_MD5},
    {"1.3.14.3.2.26", 0, OV_HASH_SHA1},
    {"2.16.840.1.101.3.4.2.1", 0, OV_HASH_SHA256},
    {"2.16.840.1.101.3.4.2.2", 0, OV_HASH_SHA384},
    {"2.16.840.1.101.3.4.2.3", 0, OV_HASH_SHA512},
    {"1.2.156.10197.1.401", 0, OV_HASH_SM3},
    {"1.2.156.10197.1.301", 2, 0},
    {"1.2.156.10197.1.301.1", 2, 0},
    {"1.2.156.10197.1.301.2", 2, 0},
    {"1.2.156.10197.1.301.3", 2, 0},
    {"1.2.156.10197.1.501", 2, OV_HASH_SM3},
    {"1.2.840.10045.2.1", 3, 0},
    {"1.2.840.10045.4.1", 3, OV_HASH_SHA1},
    {"1.2.840.10045.4.3.2", 3, OV_HASH_SHA256},
    {"1.2.840.10045.4.3.3", 3, OV_HASH_SHA384},
    {"1.2.840.10045.4.3.4", 3, OV_HASH_SHA512},
    {"1.2.840.10045.3.1.1", 257, 0},
    {"1.3.132.0.33", 258, 0},
    {"1.2.840.10045.3.1.7", 259, 0},
    {"1.3.132.0.34", 260, 0},
    {"1.3.132.0.35", 261, 0},
    {"1.3.132.0.31", 273, 0},
    {"1.3.132.0.32", 274, 0},
    {"1.3.132.0.10", 275, 0},
    {"1.3.6.1.4.1.4929.1.7", 4, 0},
    {"1.3.840.113549.1.1.5", 241, OV_HASH_SHA1},
    {"1.4.840.113549.1.1.5", 242, OV_HASH_SHA1},
    {"1.5.840.113549.1.1.5", 243, OV_HASH_SHA1},
    {"1.6.840.113549.1.1.5", 244, OV_HASH_SHA1},
};

struct CipherRow {
  const char* oid;
  // 0 for a plain cipher OID; the password-based rows name the hash for key derivation.
  u32 kdfHashId;
  u32 cipherId;
  // 1 for CBC modes, 0 for ECB modes and for the RC4 rows.
  u32 cbc;
};

// PBES1 RC2 (RFC 8018 6.1) keys are 8 octets with 64 effective bits; the
// PKCS#12 RC4 rows are stream ciphers.
constexpr CipherRow kCiphers[] = {
    {"1.2.840.113549.1.12.1.1", OV_HASH_SHA1, OV_SYMM_RC4, 0},
    {"1.2.840.113549.1.12.1.2", OV_HASH_SHA1, OV_SYMM_RC4_40, 0},
    {"1.2.840.113549.1.12.1.3", OV_HASH_SHA1, OV_SYMM_3DES_3KEY, 1},
    {"1.2.840.113549.1.12.1.4", OV_HASH_SHA1, OV_SYMM_3DES_2KEY, 1},
    {"1.2.840.113549.1.12.1.5", OV_HASH_SHA1, OV_SYMM_RC2_128, 1},
    {"1.2.840.113549.1.12.1.6", OV_HASH_SHA1, OV_SYMM_RC2_40, 1},
    {"1.2.840.113549.1.5.3", OV_HASH_MD5, OV_SYMM_DES, 1},
    {"1.2.840.113549.1.5.6", OV_HASH_MD5, OV_SYMM_RC2_64, 1},
    {"1.2.840.113549.1.5.10", OV_HASH_SHA1, OV_SYMM_DES, 1},
    {"1.2.840.113549.1.5.11", OV_HASH_SHA1, OV_SYMM_RC2_64, 1},
    {"2.16.840.1.101.3.4.1.1", 0, OV_SYMM_AES128, 0},
    {"2.16.840.1.101.3.4.1.2", 0, OV_SYMM_AES128, 1},
    {"2.16.840.1.101.3.4.1.21", 0, OV_SYMM_AES192, 0},
    {"2.16.840.1.101.3.4.1.22", 0, OV_SYMM_AES192, 1},
    {"2.16.840.1.101.3.4.1.41", 0, OV_SYMM_AES256, 0},
    {"2.16.840.1.101.3.4.1.42", 0, OV_SYMM_AES256, 1},
    {"1.3.14.3.2.6", 0, OV_SYMM_DES, 0},
    {"1.3.14.3.2.7", 0, OV_SYMM_DES, 1},
    {"1.2.840.113549.3.7", 0, OV_SYMM_3DES_3KEY, 1},
};

struct CurveRow {
  u32 keyType;
  const char* oid;
};

// The reverse of the curve rows in kAlgorithms. Both must list the same pairs, or a key written
// with one OID would be read back as another type.
constexpr CurveRow kCurves[] = {
    {257, "1.2.840.10045.3.1.1"}, {258, "1.3.132.0.33"}, {259, "1.2.840.10045.3.1.7"},
    {260, "1.3.132.0.34"},        {261, "1.3.132.0.35"}, {273, "1.3.132.0.31"},
    {274, "1.3.132.0.32"},        {275, "1.3.132.0.10"},
};

// The dotted text of an OID node for the maps; a node that is not an OID
// fails with 0xE0600003.
u32 MapText(const BerNode* oid, char* text) {
  // text must have room for OV_OID_TEXT_CCH characters; the size is fixed here, not passed in.
  const u32 rc = OvDerNodeOidToText(oid, text, OV_OID_TEXT_CCH);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

}  // namespace

// ---- dotted text and DER ----

u32 OvDerTextToOid(const char* text, u8* out, u32* outLen) {
  if (text == nullptr || out == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  // Room is checked before each octet: the element stays within out.
  u32 n = 0;
  // The content goes two octets in, leaving room for tag and length. out must hold
  // OV_OID_MAX_ELEMENT octets; outLen is output only and carries no capacity.
  const u32 rc = OvOidTextToContent(text, 63, out + 2, OV_OID_MAX_ELEMENT - 2, &n);
  if (rc != OV_OK) return rc;
  out[0] = OV_DER_OID;
  out[1] = static_cast<u8>(n);
  *outLen = 2 + n;
  return OV_OK;
}

u32 OvDerOidToText(const u8* content, u32 len, char* out, u32 cap) {
  if (out == nullptr || cap == 0) return OV_E_INVALID_PARAM;
  if (content == nullptr || len == 0) return OV_E_FAILED;
  out[0] = '\0';
  u32 arc = 0;
  bool first = true;
  for (u32 i = 0; i < len; ++i) {
    // An arc past 32 bits would wrap into another OID's text.
    if (arc > (UINT32_MAX >> 7)) return OV_E_FAILED;
    // Each octet adds seven bits, and a set high bit means more follow: 86 48 gives 6 * 128 + 72 =
    // 840.
    arc = (arc << 7) | (content[i] & 0x7F);
    if ((content[i] & 0x80) != 0) continue;
    const u32 used = OvStrLen(out);
    if (first) {
      // The first number packs two arcs as 40 * a + b: 2A is 42, so 1.2, and 55 is 85, so 2.5.
      // Only a = 2 allows b above 39, hence 2 for everything from 80 up.
      const u32 a = arc < 80 ? arc / 40 : 2;
      OvStrPrintf(out, cap, "%u.%u", a, arc - 40 * a);
      first = false;
    } else {
      OvStrPrintf(out + used, cap - used, ".%u", arc);
    }
    arc = 0;
  }
  return first ? OV_E_FAILED : OV_OK;
}

u32 OvDerNodeOidToText(const BerNode* oid, char* out, u32 cap) {
  if (oid == nullptr || oid->tag != OV_DER_OID) return OV_E_FAILED;
  return OvDerOidToText(oid->content, oid->contentLen, out, cap);
}

u32 OvDerOidTlvToText(const u8* tlv, char* out, u32 cap) {
  // No length is passed in, so the caller must ensure that the element is complete. Only the
  // one-octet length form is read.
  if (tlv == nullptr || tlv[0] != OV_DER_OID || tlv[1] >= 0x80) return OV_E_FAILED;
  return OvDerOidToText(tlv + 2, tlv[1], out, cap);
}

u32 OvDerNewOid(const char* text, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  u8 der[OV_OID_MAX_ELEMENT];
  u32 len = 0;
  u32 rc = OvDerTextToOid(text, der, &len);
  if (rc == OV_OK) rc = OvBerNewNode(OV_DER_OID, 2, len - 2, der + 2, out);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// ---- AlgorithmIdentifier ----

u32 OvDerNewAlgorithmId(const char* oidText, BerNode* params, BerNode** out) {
  // out receives the sequence before its children are added, so after a later failure the caller
  // still holds it and must free it, as OvDerNewKeyAlgorithmId does. params belongs to the
  // sequence once appended.
  if (out == nullptr) return OV_E_INVALID_PARAM;
  BerNode* seq = nullptr;
  u32 rc = OvDerNewSequence(&seq);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  *out = seq;
  BerNode* oid = nullptr;
  rc = OvDerNewOid(oidText, &oid);
  if (rc == OV_OK) rc = OvBerAppendChild(seq, oid);
  // Null params become an explicit NULL element, not an absent field.
  if (rc == OV_OK && params == nullptr) rc = OvDerNewNull(&params);
  if (rc == OV_OK) rc = OvBerAppendChild(seq, params);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerNewKeyAlgorithmId(u32 keyType, u32 hashId, BerNode** out) {
  if (out == nullptr) return OV_E_INVALID_PARAM;
  *out = nullptr;
  char rsaOid[OV_OID_TEXT_CCH];
  // EC and SM2 keys share this OID and differ in the curve parameter. hashId matters only for RSA,
  // whose params stay null and so become a NULL element.
  const char* text = kEcPublicKey;
  const char* curve = nullptr;
  u32 rc = OV_OK;
  if (keyType == 1) {
    rc = OvP7AlgorithmOid(1, hashId, rsaOid, sizeof rsaOid);
    text = rsaOid;
  } else if (keyType == 2) {
    curve = kSm2Curve;
  } else {
    for (const CurveRow& c : kCurves) {
      if (c.keyType == keyType) curve = c.oid;
    }
    if (curve == nullptr) rc = OV_E_INVALID_PARAM;
  }
  BerNode* params = nullptr;
  if (rc == OV_OK && curve != nullptr) rc = OvDerNewOid(curve, &params);
  BerNode* seq = nullptr;
  if (rc == OV_OK) rc = OvDerNewAlgorithmId(text, params, &seq);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    // params is freed on its own only while unattached; otherwise freeing seq takes it along. The
    // parent test must come before that, since params may be gone afterwards.
    if (params != nullptr && params->parent == nullptr) OvBerFree(params);
    OvBerFree(seq);
    return rc;
  }
  *out = seq;
  return OV_OK;
}

u32 OvDerEncodeAlgorithmId(const char* oidText, const u8* params, u32 paramsLen, u8* out, u32* outLen) {
  if (outLen == nullptr) return OV_E_INVALID_PARAM;
  u8 oid[OV_OID_MAX_ELEMENT];
  u32 oidLen = 0;
  const u32 rc = OvDerTextToOid(oidText, oid, &oidLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  static const u8 kNull[2] = {OV_DER_NULL, 0};
  // params is an already encoded element, copied as it stands; a null pointer stands for NULL, 05
  // 00.
  if (params == nullptr) {
    params = kNull;
    paramsLen = sizeof kNull;
  }
  const u64 content = static_cast<u64>(oidLen) + paramsLen;
  if (content > UINT32_MAX) return OV_E_LENGTH;
  // With a null target only the size of the length field is returned.
  const u32 field = OvBerWriteLength(static_cast<u32>(content), 0, nullptr);
  // For rsaEncryption the OID element has 11 octets and NULL has 2: content 13, length field 1,
  // total 15, starting 30 0D.
  const u64 total = 1 + field + content;
  if (total > UINT32_MAX) return OV_E_LENGTH;
  // A null out is a size query and succeeds; a short buffer fails with the same size reported.
  if (out == nullptr || *outLen < total) {
    *outLen = static_cast<u32>(total);
    return out == nullptr ? OV_OK : OV_E_BUFFER_TOO_SMALL;
  }
  out[0] = OV_DER_SEQUENCE;
  OvBerWriteLength(static_cast<u32>(content), 0, out + 1);
  memcpy(out + 1 + field, oid, oidLen);
  memmove(out + 1 + field + oidLen, params, paramsLen);
  *outLen = static_cast<u32>(total);
  return OV_OK;
}

// ---- maps ----

u32 OvDerOidToAlgorithm(const BerNode* oid, u32* keyType, u32* hashId) {
  if (keyType == nullptr || hashId == nullptr) return OV_E_INVALID_PARAM;
  char text[OV_OID_TEXT_CCH];
  const u32 rc = MapText(oid, text);
  if (rc != OV_OK) return rc;
  for (const AlgorithmRow& r : kAlgorithms) {
    // Whole strings are compared, so 1.2.156.10197.1.301 and the OIDs below it each need their own
    // row.
    if (strcmp(r.oid, text) == 0) {
      *keyType = r.keyType;
      *hashId = r.hashId;
      return OV_OK;
    }
  }
  return OV_E_FAILED;
}

u32 OvDerPbeOidToCipher(const BerNode* oid, u32* kdfHashId, u32* cipherId, u32* cbc) {
  if (kdfHashId == nullptr || cipherId == nullptr || cbc == nullptr) return OV_E_INVALID_PARAM;
  *cbc = 1;
  // cbc is already 1 at this point, so it stays 1 on failure, while the other two outputs are left
  // untouched.
  char text[OV_OID_TEXT_CCH];
  const u32 rc = MapText(oid, text);
  if (rc != OV_OK) return rc;
  for (const CipherRow& r : kCiphers) {
    if (strcmp(r.oid, text) == 0) {
      *kdfHashId = r.kdfHashId;
      *cipherId = r.cipherId;
      *cbc = r.cbc;
      return OV_OK;
    }
  }
  return OV_E_FAILED;
}
