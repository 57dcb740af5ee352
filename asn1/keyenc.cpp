// Key encodings: KeyContainer to and from SubjectPublicKeyInfo, PKCS#1,
// SEC1 points and the SM2 INTEGER d.
#include "ovcommon/asn1/keyenc.h"

#include <cstring>

#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/padding.h"

namespace {

// Moves keys between the KeyContainer record and their DER or point encodings, as BerNode trees
// and as flat buffers. Both routes for a public key info resolve the algorithm identifier to a key
// type, unpack the BIT STRING and end in OvEncPublicKeyFromBytes, which clears the container and
// picks the RSA, SM2 or curve layout by that type. The public key writers go the other way and
// share WritePoint for points. Private keys have their own pair, whose reader tells the kinds
// apart by the outer tag: an INTEGER is SM2, a SEQUENCE is RSA.
constexpr u32 kCurveBit = 0x100;
constexpr u32 kTagInteger = 2;
constexpr u32 kTagBitString = 3;
constexpr u32 kTagSequence = 0x30;

// Curve key types carry this bit and the others lack it: in the table of asn1/oid.cpp 259 is 0x103
// and passes, while 1 to 4 and 241 (0xF1) do not.
bool IsCurve(u32 type) { return (type & kCurveBit) != 0; }

// Byte length of the curve's field (its degree); 0 for an unknown curve.
u32 FieldBytes(u32 curveId) {
  // EC_KEY_get0_group returns a pointer owned by the key, so the degree is read before
  // EC_KEY_free. A failed key creation leads to a null group, degree 0 and result 0.
  EC_KEY* key = TinyEccNewKeyForCurve(curveId);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const int degree = group != nullptr ? EC_GROUP_get_degree(group) : 0;
  EC_KEY_free(key);
  // Rounds bits up to octets: a degree of 521 gives 528 / 8 = 66.
  return degree > 0 ? static_cast<u32>(degree + 7) / 8 : 0;
}

// The coordinate width a point of the container is written with: the
// field's, which never exceeds the container's length.
u32 PointCoordBytes(const KeyContainer* key) {
  // A curve's order can be an octet wider than its field, so u4Length may be 29 where the field
  // takes 28; the point is then written with 28. An unknown field, 0, falls back to u4Length.
  const u32 field = FieldBytes(key->u4Type);
  return field != 0 && field < key->u4Length ? field : key->u4Length;
}

// 04 || X || Y with w-octet coordinates taken from the ends of the
// container's n-octet numbers; the octets dropped in front must be zero.
u32 WritePoint(const u8* x, const u8* y, u32 n, u32 w, u8* out) {
  // n - w is unsigned, so w must not exceed n; PointCoordBytes keeps to that. With n 29 and w 28
  // only x[0] and y[0] are tested. When w equals n the loop does not run and the call cannot fail,
  // which is why the SM2 callers ignore the result.
  for (u32 i = 0; i < n - w; ++i) {
    if (x[i] != 0 || y[i] != 0) return OV_E_INVALID_PARAM;
  }
  out[0] = 0x04;
  std::memcpy(out + 1, x + (n - w), w);
  std::memcpy(out + 1 + w, y + (n - w), w);
  return OV_OK;
}

bool IsZero(const u8* p, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// A modulus and exponent that RSA can work with: both non-zero and the
// modulus odd (a product of odd primes).
bool UsableRsaPublic(const u8* n, u32 nLen, const u8* e, u32 eLen) {
  // The zero test comes first because it is true for nLen 0, and && then skips n[nLen - 1], whose
  // index would wrap.
  return !IsZero(n, nLen) && (n[nLen - 1] & 1) != 0 && !IsZero(e, eLen);
}

// One INTEGER at *p within *avail: its content without one leading 00.
u32 ReadPublicInteger(const u8** p, u32* avail, const u8** num, u32* numLen) {
  // The outputs change only when the whole element is accepted. num points into the input, so it
  // is valid no longer than that buffer.
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  if (*avail == 0 || OvEncDerReadHeader(*p, *avail, &tag, &contentLen, &headerLen) != OV_OK) return OV_E_FAILED;
  if (tag != kTagInteger || contentLen == 0) return OV_E_FAILED;
  const u8* c = *p + headerLen;
  u32 n = contentLen;
  // DER puts a 00 before a positive number whose top bit is set: content 00 C1 becomes C1. A lone
  // 00 is kept as the number zero, which UsableRsaPublic refuses later.
  if (n > 1 && c[0] == 0) {
    ++c;
    --n;
  }
  if (n > OV_RSA_MAX_MOD_BYTES) return OV_E_FAILED;
  *num = c;
  *numLen = n;
  *p += headerLen + contentLen;
  *avail -= headerLen + contentLen;
  return OV_OK;
}

// The content of an RSAPublicKey SEQUENCE into a cleared container.
u32 ReadRsaPublic(const u8* content, u32 len, KeyContainer* key) {
  const u8* p = content;
  u32 avail = len;
  const u8* n = nullptr;
  const u8* e = nullptr;
  u32 nLen = 0;
  u32 eLen = 0;
  if (ReadPublicInteger(&p, &avail, &n, &nLen) != OV_OK) return OV_E_FAILED;
  if (ReadPublicInteger(&p, &avail, &e, &eLen) != OV_OK) return OV_E_FAILED;
  // Both numbers are checked before the container is touched, so a refusal leaves it cleared.
  if (!UsableRsaPublic(n, nLen, e, eLen)) return OV_E_FAILED;
  key->u4Type = OV_KEY_RSA;
  key->u4Length = nLen;
  key->rsa.u4ELen = eLen;
  std::memcpy(key->rsa.abN, n, nLen);
  std::memcpy(key->rsa.abE, e, eLen);
  return OV_OK;
}

// An element at bytes that is an RSAPublicKey SEQUENCE lying within len.
u32 ReadRsaPublicElement(const u8* bytes, u32 len, KeyContainer* key) {
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  if (bytes[0] != kTagSequence || OvEncDerReadHeader(bytes, len, &tag, &contentLen, &headerLen) != OV_OK) {
    return OV_E_FAILED;
  }
  return ReadRsaPublic(bytes + headerLen, contentLen, key);
}

// The next INTEGER of an RSAPrivateKey: its magnitude into field, at most
// cap octets; *count receives the octet count.
u32 ReadPrivateInteger(const u8** p, u32* avail, u8* field, u32 cap, u32* count) {
  *count = cap;
  // count goes in as the capacity and comes back as the number's length. Zero comes back with
  // length 0, which the version check and ReadPrivateComponent depend on.
  const u32 rc = OvEncDerReadInteger(p, avail, field, count);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// A private component: non-zero (the writer could not encode an empty
// field), right-aligned to its field of width octets, which it must fit.
u32 ReadPrivateComponent(const u8** p, u32* avail, u8* field, u32 cap, u32 width) {
  u32 n = 0;
  u32 rc = ReadPrivateInteger(p, avail, field, cap, &n);
  if (rc != OV_OK) return rc;
  if (n == 0) {
    OV_LOG_FAILED("OvEncPrivateKeyFromDer", "a zero private component");
    return OV_E_FAILED;
  }
  // cap limits what is read, width is what this modulus calls for: with a 256-octet modulus d may
  // take 256 octets and p only 128.
  if (n > width) {
    OV_LOG_FAILED("OvEncPrivateKeyFromDer", "a private component wider than its field");
    return OV_E_INVALID_PARAM;
  }
  u32 outLen = width;
  // Source and target are the same array. A p of 127 octets with width 128 becomes one 00 and the
  // 127 octets, the fixed width that OvEncPrivateKeyToDer later reads.
  rc = OvPaddingAdd(field, n, OV_PAD_ZERO, width, field, &outLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// Reads the fields in PKCS#1 order, n, e, d, p, q, dP, dQ and qInv after the version, straight
// into the container. A failure can leave it half filled; the caller clears it.
u32 RsaPrivateFromSequence(const u8* content, u32 len, KeyContainer* key) {
  const u8* p = content;
  u32 avail = len;
  // Version 0 is the two-prime form; version 1 adds primes this container
  // cannot hold, and importing only p and q would give a broken key.
  u8 version[4] = {};
  u32 versionLen = sizeof(version);
  u32 rc = OvEncDerReadInteger(&p, &avail, version, &versionLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    // A version longer than four octets is bad input, not a short buffer of the caller, so the
    // code that asks for a larger buffer is not passed on.
    return rc == OV_E_BUFFER_TOO_SMALL ? OV_E_FAILED : rc;
  }
  // Version 0 has no magnitude octets, so any length other than 0 means another version.
  if (versionLen != 0) {
    OV_LOG_FAILED("OvEncPrivateKeyFromDer", "an RSAPrivateKey version other than 0");
    return OV_E_FAILED;
  }
  RsaKeyRecord* r = &key->rsa;
  key->u4Type = OV_KEY_RSA;
  u32 nLen = 0;
  u32 eLen = 0;
  rc = ReadPrivateInteger(&p, &avail, r->abN, OV_RSA_MAX_MOD_BYTES, &nLen);
  if (rc == OV_OK) rc = ReadPrivateInteger(&p, &avail, r->abE, OV_RSA_MAX_E_BYTES, &eLen);
  if (rc != OV_OK) return rc;
  if (!UsableRsaPublic(r->abN, nLen, r->abE, eLen)) {
    OV_LOG_FAILED("OvEncPrivateKeyFromDer", "a zero or even modulus or a zero exponent");
    return OV_E_FAILED;
  }
  key->u4Length = nLen;
  r->u4ELen = eLen;
  rc = ReadPrivateComponent(&p, &avail, r->abD, OV_RSA_MAX_MOD_BYTES, nLen);
  u8* halves[] = {r->abP, r->abQ, r->abDmp1, r->abDmq1, r->abIqmp};
  // The array order is the encoding order, since each call takes the next INTEGER. The check at
  // the top of the loop also catches a failure of d, read before it.
  for (u8* h : halves) {
    if (rc != OV_OK) break;
    rc = ReadPrivateComponent(&p, &avail, h, OV_RSA_MAX_HALF_BYTES, nLen / 2);
  }
  return rc;
}

// keyUsage value of an Extension's OCTET STRING content.
u32 KeyUsageOf(const BerNode* octets, u32* usage) {
  u8 bits[2] = {};
  u32 n = sizeof(bits);
  const u32 rc = OvDerReadBitString(octets->content, octets->contentLen, bits, &n);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // ASN.1 numbers bits from the top of the first octet; reversing makes named bit i the value 1 <<
  // i. The octet 06, keyCertSign and cRLSign, becomes 0x60, bits 5 and 6. A second octet 80,
  // decipherOnly, ends up as 0x100.
  auto reverse = [](u8 b) {
    u8 r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<u8>(r | (((b >> i) & 1) << (7 - i)));
    return r;
  };
  const u8 b0 = n > 0 ? bits[0] : 0;
  const u8 b1 = n > 1 ? bits[1] : 0;
  *usage = static_cast<u32>(reverse(b1)) << 8 | reverse(b0);
  return OV_OK;
}

}  // namespace

// --- Node side ---

u32 OvDerNewPublicKey(const KeyContainer* key, BerNode** out) {
  // An RSA key becomes the RSAPublicKey SEQUENCE itself, while an SM2 or curve key becomes a BIT
  // STRING around the point, so the kind of node depends on the key type.
  if (key == nullptr || out == nullptr) return OV_E_INVALID_PARAM;
  *out = nullptr;
  if (key->u4Type == OV_KEY_RSA) {
    if (key->u4Length == 0 || key->u4Length > OV_RSA_MAX_MOD_BYTES || key->rsa.u4ELen > OV_RSA_MAX_E_BYTES) {
      return OV_E_INVALID_PARAM;
    }
    u32 rc = OvDerNewSequence(out);
    BerNode* n = nullptr;
    BerNode* e = nullptr;
    if (rc == OV_OK) rc = OvDerNewInteger(key->rsa.abN, key->u4Length, &n);
    if (rc == OV_OK) rc = OvBerAppendChild(*out, n);
    // Once appended, n belongs to the sequence; it is freed here only when it was not attached.
    // The same rule holds for e below.
    if (rc != OV_OK) OvBerFree(n);
    if (rc == OV_OK) rc = OvDerNewInteger(key->rsa.abE, key->rsa.u4ELen, &e);
    if (rc == OV_OK) rc = OvBerAppendChild(*out, e);
    if (rc != OV_OK) {
      OvBerFree(e);
      OV_LOG_RESULT(rc);
    }
    return rc;
  }
  u8 point[1 + 2 * OV_ECC_FIELD_BYTES];
  u32 pointLen = 0;
  if (key->u4Type == OV_KEY_SM2) {
    WritePoint(key->sm2.abX, key->sm2.abY, OV_SM2_FIELD_BYTES, OV_SM2_FIELD_BYTES, point);
    pointLen = 1 + 2 * OV_SM2_FIELD_BYTES;
  } else if (IsCurve(key->u4Type)) {
    if (key->u4Length == 0 || key->u4Length > OV_ECC_FIELD_BYTES) return OV_E_INVALID_PARAM;
    const u32 w = PointCoordBytes(key);
    const u32 rc = WritePoint(key->ecc.abX, key->ecc.abY, key->u4Length, w, point);
    if (rc != OV_OK) return rc;
    pointLen = 1 + 2 * w;
  } else {
    return OV_E_INVALID_PARAM;
  }
  const u32 rc = OvDerNewBitString(point, pointLen, out);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerBitStringToPublicKey(const BerNode* bitString, u32 keyType, KeyContainer* key) {
  if (bitString == nullptr || key == nullptr) return OV_E_INVALID_PARAM;
  u8 bits[4096];
  u32 n = sizeof(bits);
  u32 rc = OvDerGetBitString(bitString, bits, &n);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = OvEncPublicKeyFromBytes(bits, n, keyType, key);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerPublicKeyInfoToKey(const BerNode* spki, KeyContainer* key) {
  if (spki == nullptr || key == nullptr) return OV_E_INVALID_PARAM;
  if (spki->tag != kTagSequence) return OV_E_FAILED;
  BerNode* parts[2] = {};
  u32 count = 2;
  u32 rc = OvBerGetChildren(spki, parts, &count);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (count < 2) return OV_E_FAILED;
  u32 keyType = 0;
  u32 hashId = 0;
  rc = OvDerAlgorithmIdToIds(parts[0], &keyType, &hashId);
  if (rc == OV_OK) rc = OvDerBitStringToPublicKey(parts[1], keyType, key);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  return key->u4Type == keyType ? OV_OK : OV_E_FAILED;
}

u32 OvDerPublicKeyInfoFromDer(const u8* der, u32 len, KeyContainer* key) {
  if (der == nullptr || len == 0 || key == nullptr) return OV_E_INVALID_PARAM;
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  u32 rc = OvEncDerReadHeader(der, len, &tag, &contentLen, &headerLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return OV_E_FAILED;
  }
  if (tag != kTagSequence) return OV_E_FAILED;
  const u8* p = der + headerLen;
  u32 avail = contentLen;
  u32 keyType = 0;
  // An empty SEQUENCE is malformed input; without this test the next call would report it as
  // OV_E_INVALID_PARAM, a caller's mistake.
  if (avail == 0) return OV_E_FAILED;
  rc = OvDerAlgorithmIdDerToKeyType(p, avail, &keyType);
  // The type lookup does not move p, so the identifier is stepped over here to reach the BIT
  // STRING.
  if (rc == OV_OK) rc = OvEncDerSkip(&p, &avail, kTagSequence);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (avail == 0 || OvEncDerReadHeader(p, avail, &tag, &contentLen, &headerLen) != OV_OK || tag != kTagBitString) {
    return OV_E_FAILED;
  }
  u8 bits[1024];
  u32 n = sizeof(bits);
  rc = OvDerReadBitString(p, headerLen + contentLen, bits, &n);
  if (rc == OV_OK) rc = OvEncPublicKeyFromBytes(bits, n, keyType, key);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvDerAlgorithmIdToIds(const BerNode* algId, u32* keyType, u32* hashId) {
  if (algId == nullptr || keyType == nullptr || hashId == nullptr) return OV_E_INVALID_PARAM;
  if (algId->tag != kTagSequence || algId->firstChild == nullptr) return OV_E_FAILED;
  u32 type = 0;
  u32 hash = 0;
  u32 rc = OvDerOidToAlgorithm(algId->firstChild, &type, &hash);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  const BerNode* param = algId->firstChild->next;
  // Type 3 is EC without a named curve, and an OID parameter then decides: 1.2.840.10045.3.1.7
  // turns the type into 259. The parameter's own hash goes to curveHash, so the hash of a
  // signature OID survives. Without such a parameter type 3 is returned.
  if (type == 3 && param != nullptr && param->tag == 6) {
    u32 curveHash = 0;
    rc = OvDerOidToAlgorithm(param, &type, &curveHash);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  *keyType = type;
  *hashId = hash;
  return OV_OK;
}

u32 OvDerAlgorithmIdToKeyType(const BerNode* algId, u32* keyType) {
  if (keyType == nullptr || algId == nullptr) return OV_E_INVALID_PARAM;
  if (algId->tag != kTagSequence || algId->firstChild == nullptr) return OV_E_FAILED;
  u32 type = 0;
  u32 hash = 0;
  u32 rc = OvDerOidToAlgorithm(algId->firstChild, &type, &hash);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (type == 3) {
    const BerNode* param = algId->firstChild->next;
    // Unlike OvDerAlgorithmIdToIds, which returns 3 here, this refuses an EC identifier without a
    // curve OID.
    if (param == nullptr || param->tag != 6) return OV_E_FAILED;
    rc = OvDerOidToAlgorithm(param, &type, &hash);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  *keyType = type;
  return OV_OK;
}

u32 OvDerAlgorithmIdDerToKeyType(const u8* der, u32 len, u32* keyType) {
  if (der == nullptr || len == 0 || keyType == nullptr) return OV_E_INVALID_PARAM;
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  if (OvEncDerReadHeader(der, len, &tag, &contentLen, &headerLen) != OV_OK || tag != kTagSequence) {
    return OV_E_FAILED;
  }
  BerNode* node = nullptr;
  // Only the first element is decoded, so der may go on after it: OvDerPublicKeyInfoFromDer passes
  // the rest of the key info, BIT STRING included.
  u32 rc = OvBerDecode(der, headerLen + contentLen, &node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  rc = OvDerAlgorithmIdToKeyType(node, keyType);
  OvDerFree(&node);
  return rc;
}

// usage is written only when a keyUsage extension is found; otherwise OV_OK leaves it as it was,
// so the caller must set it beforehand.
u32 OvDerGetKeyUsage(const BerNode* extensions, u32* usage) {
  if (extensions == nullptr || usage == nullptr) return OV_E_INVALID_PARAM;
  if (extensions->tag != 0xA3) return OV_E_FAILED;
  const BerNode* list = extensions->firstChild;
  if (list == nullptr) return OV_OK;
  if (list->tag != kTagSequence || list->firstChild == nullptr || list->firstChild->tag != kTagSequence) {
    return OV_E_FAILED;
  }
  for (const BerNode* ext = list->firstChild; ext != nullptr; ext = ext->next) {
    if (ext->tag != kTagSequence) return OV_E_FAILED;
    BerNode* parts[3] = {};
    u32 count = 3;
    u32 rc = OvBerGetChildren(ext, parts, &count);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    if (count < 2) return OV_E_FAILED;
    const BerNode* oid = parts[0];
    // The critical BOOLEAN is optional, so the value is the last part: parts[1] of two or parts[2]
    // of three.
    const BerNode* value = parts[count - 1];
    if (oid->tag != 6 || value->tag != 4 || (count == 3 && parts[1]->tag != 1)) return OV_E_FAILED;
    char dotted[65];
    rc = OvDerNodeOidToText(oid, dotted, sizeof(dotted));
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    if (std::strcmp(dotted, "2.5.29.15") != 0) continue;
    rc = KeyUsageOf(value, usage);
    if (rc != OV_OK) return rc;
  }
  return OV_OK;
}

// --- Flat converters ---

u32 OvEncPublicKeyFromBytes(const u8* bytes, u32 len, u32 keyType, KeyContainer* key) {
  if (bytes == nullptr || len == 0 || key == nullptr) return OV_E_INVALID_PARAM;
  // Cleared first so that a refusal further down leaves no old key behind; the zeros also pad
  // shorter curve coordinates.
  OvMemZero(key, sizeof(*key));
  if (keyType == OV_KEY_RSA) return ReadRsaPublicElement(bytes, len, key);
  if (keyType == OV_KEY_SM2) {
    if (len != 1 + 2 * OV_SM2_FIELD_BYTES || bytes[0] != 0x04) return OV_E_FAILED;
    key->u4Type = OV_KEY_SM2;
    key->u4Length = OV_SM2_FIELD_BYTES;
    std::memcpy(key->sm2.abX, bytes + 1, OV_SM2_FIELD_BYTES);
    std::memcpy(key->sm2.abY, bytes + 1 + OV_SM2_FIELD_BYTES, OV_SM2_FIELD_BYTES);
    return OV_OK;
  }
  if (IsCurve(keyType)) {
    const u32 c = OvEccGetKeyBytes(keyType);
    if (c == 0 || c > OV_ECC_FIELD_BYTES || bytes[0] != 0x04) return OV_E_FAILED;
    // SEC1 points carry coordinates of the field's width; the order's width
    // is accepted as well. Both are left-padded into c-octet numbers.
    const u32 field = FieldBytes(keyType);
    u32 w = 0;
    // With c 29 and field 28, 59 octets mean w 29 and 57 octets mean w 28. When the two widths
    // agree only the first test can match.
    if (len == 2 * c + 1) {
      w = c;
    } else if (field != 0 && field < c && len == 2 * field + 1) {
      w = field;
    } else {
      return OV_E_FAILED;
    }
    // Coordinates wider than the field must not use the extra octets.
    for (u32 i = 0; field != 0 && i + field < w; ++i) {
      // With w 29 and field 28 this looks at bytes[1] and bytes[30]. The loop condition adds
      // instead of computing w - field, which would wrap for a field wider than w.
      if (bytes[1 + i] != 0 || bytes[1 + w + i] != 0) return OV_E_FAILED;
    }
    key->u4Type = keyType;
    key->u4Length = c;
    std::memcpy(key->ecc.abX + (c - w), bytes + 1, w);
    std::memcpy(key->ecc.abY + (c - w), bytes + 1 + w, w);
    return OV_OK;
  }
  return OV_E_FAILED;
}

u32 OvEncPublicKeyFromDer(const u8* der, u32 len, KeyContainer* key) {
  if (der == nullptr || len == 0 || key == nullptr) return OV_E_INVALID_PARAM;
  OvMemZero(key, sizeof(*key));
  // The header is measured against len, never read past it.
  if (len != 1 + 2 * OV_SM2_FIELD_BYTES && OvEncDerTotalLengthBounded(der, len, nullptr) == len) {
    return ReadRsaPublicElement(der, len, key);
  }
  // The SM2 point length is reserved for points: an RSA element of that same size is not tried and
  // fails here on its first octet.
  if (len != 1 + 2 * OV_SM2_FIELD_BYTES || der[0] != 0x04) return OV_E_FAILED;
  return OvEncPublicKeyFromBytes(der, len, OV_KEY_SM2, key);
}

u32 OvEncPublicKeyToDer(const KeyContainer* key, u8* out, u32* outLen) {
  if (key == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  u8 work[2048];
  u32 n = 0;
  if (key->u4Type == OV_KEY_RSA) {
    if (key->u4Length == 0 || key->u4Length > OV_RSA_MAX_MOD_BYTES || key->rsa.u4ELen > OV_RSA_MAX_E_BYTES) {
      return OV_E_INVALID_PARAM;
    }
    // Five octets on top of each number cover the tag, up to three length octets and a sign 00.
    u8 content[2 * (OV_RSA_MAX_MOD_BYTES + 5)];
    u32 c = OvEncDerWriteTlv(kTagInteger, key->rsa.abN, key->u4Length, content);
    const u32 ce = c != 0 ? OvEncDerWriteTlv(kTagInteger, key->rsa.abE, key->rsa.u4ELen, content + c) : 0;
    n = ce != 0 ? OvEncDerWriteTlv(kTagSequence, content, c + ce, work) : 0;
    if (n == 0) return OV_E_FAILED;
  } else if (key->u4Type == OV_KEY_SM2) {
    WritePoint(key->sm2.abX, key->sm2.abY, OV_SM2_FIELD_BYTES, OV_SM2_FIELD_BYTES, work);
    n = 1 + 2 * OV_SM2_FIELD_BYTES;
  } else if (IsCurve(key->u4Type)) {
    if (key->u4Length == 0 || key->u4Length > OV_ECC_FIELD_BYTES) return OV_E_INVALID_PARAM;
    const u32 w = PointCoordBytes(key);
    const u32 rc = WritePoint(key->ecc.abX, key->ecc.abY, key->u4Length, w, work);
    if (rc != OV_OK) return rc;
    n = 1 + 2 * w;
  }
  return OvCopyOut(work, n, out, outLen);
}

u32 OvEncPrivateKeyFromDer(const u8* der, u32 len, KeyContainer* key) {
  if (der == nullptr || len == 0 || key == nullptr) return OV_E_INVALID_PARAM;
  u16 tag = 0;
  u32 contentLen = 0;
  u32 headerLen = 0;
  u32 rc = OvEncDerReadHeader(der, len, &tag, &contentLen, &headerLen);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  const u8* content = der + headerLen;
  // A bare INTEGER is taken as the SM2 number d; X and Y in the container stay as they were.
  if (tag == kTagInteger) {
    if (contentLen == 0) return OV_E_FAILED;
    u32 n = contentLen;
    if (content[0] == 0 && n > 1) {
      ++content;
      --n;
    }
    if (n > OV_SM2_FIELD_BYTES) return OV_E_FAILED;
    key->u4Type = OV_KEY_SM2;
    key->u4Length = OV_SM2_FIELD_BYTES;
    OvMemZero(key->sm2.abD, OV_SM2_FIELD_BYTES);
    // Right-aligned: a number shorter than the field keeps the zeros just written in front of it.
    std::memcpy(key->sm2.abD + (OV_SM2_FIELD_BYTES - n), content, n);
    return OV_OK;
  }
  if (tag == kTagSequence) {
    rc = RsaPrivateFromSequence(content, contentLen, key);
    if (rc != OV_OK) {
      // What was read before the refusal may be key material.
      OvMemZero(key, sizeof(*key));
      OV_LOG_RESULT(rc);
    }
    return rc;
  }
  return OV_E_FAILED;
}

u32 OvEncPrivateKeyToDer(const KeyContainer* key, u8* out, u32* outLen) {
  if (key == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  u8 work[4096];
  u32 n = 0;
  if (key->u4Type == OV_KEY_RSA) {
    const u32 m = key->u4Length;
    if (m == 0 || m > OV_RSA_MAX_MOD_BYTES || key->rsa.u4ELen > OV_RSA_MAX_E_BYTES) return OV_E_INVALID_PARAM;
    const RsaKeyRecord& r = key->rsa;
    struct Field {
      const u8* p;
      u32 len;
    };
    // The order is that of PKCS#1 and the widths come from the modulus: for m 256 the five CRT
    // fields take 128 octets each, as ReadPrivateComponent stored them.
    const Field fields[] = {{r.abN, m},     {r.abE, r.u4ELen},  {r.abD, m},         {r.abP, m / 2},
                            {r.abQ, m / 2}, {r.abDmp1, m / 2}, {r.abDmq1, m / 2}, {r.abIqmp, m / 2}};
    // For 256 to 65535 octets of content the header is 30 82 and two length octets, four in all,
    // and so ends where the content starts.
    u8* c = work + 4;  // the SEQUENCE header goes in front
    u32 used = 3;
    c[0] = 0x02;
    c[1] = 0x01;
    c[2] = 0x00;
    for (const Field& f : fields) {
      const u32 w = OvEncDerWriteTlv(kTagInteger, f.p, f.len, c + used);
      if (w == 0) return OV_E_FAILED;
      used += w;
    }
    n = OvEncDerWriteTlv(kTagSequence, c, used, work);
    if (n == 0) return OV_E_FAILED;
  } else if (key->u4Type == OV_KEY_SM2) {
    n = OvEncDerWriteTlv(kTagInteger, key->sm2.abD, OV_SM2_FIELD_BYTES, work);
    if (n == 0) return OV_E_FAILED;
  } else {
    return OV_E_INVALID_PARAM;
  }
  const u32 rc = OvCopyOut(work, n, out, outLen);
  // work held the private key in plain form; the result is saved first so that the wipe runs even
  // if the copy failed.
  OvMemZero(work, sizeof(work));
  return rc;
}
