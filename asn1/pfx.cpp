// PFX import (RFC 7292): MAC check, PrivateKeyInfo to key container, the
// SafeBag walk and the import itself.
#include "ovcommon/asn1/pfx.h"

#include <openssl/crypto.h>

#include <cstring>

#include "asn1/scoped_internal.h"
#include "ovcommon/asn1/keyenc.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/asn1/pkcs12.h"
#include "ovcommon/asn1/pkcs7.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/mac.h"
#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"

namespace {

// Imports a password-protected PFX into a key container plus the certificate that belongs to the
// key. OvP12ParsePfx checks the arguments and ImportPfx does the work: it decodes the outer
// structure, checks the MAC if there is one, then opens the ContentInfos and hands their
// SafeContents to the bag walk. OvP12ParseSafeContents and OvP12ParseSafeBag call each other for
// nested contents and share one P12Walk, which must be zeroed before first use and released with
// OvP12WalkFree. Key and certificate may arrive in either order: certificates wait in a candidate
// list until one has the stored key's localKeyId, and the walk ends once both are found.
constexpr const char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr const char kLocalKeyIdOid[] = "1.2.840.113549.1.9.21";
constexpr const char kX509CertOid[] = "1.2.840.113549.1.9.22.1";
constexpr const char kPrimeFieldOid[] = "1.2.840.10045.1.1";

// Numbering starts at 1 so that 0 can mean an unknown bag type in OvP12ParseSafeBag.
enum : u32 { kKeyBag = 1, kShroudedKeyBag, kCertBag, kCrlBag, kSecretBag, kSafeContentsBag };
struct BagType {
  const char* oid;
  u32 type;
};
constexpr BagType kBagTypes[] = {
    {"1.2.840.113549.1.12.10.1.1", kKeyBag},  {"1.2.840.113549.1.12.10.1.2", kShroudedKeyBag},
    {"1.2.840.113549.1.12.10.1.3", kCertBag}, {"1.2.840.113549.1.12.10.1.4", kCrlBag},
    {"1.2.840.113549.1.12.10.1.5", kSecretBag}, {"1.2.840.113549.1.12.10.1.6", kSafeContentsBag},
};

constexpr u16 kInteger = 0x02, kOctets = 0x04, kOid = 0x06, kSequence = 0x30,
              kSet = 0x31, kContext0 = 0xA0;
// Size of the stack buffers for the MAC key and the computed MAC; OvP12VerifyMac refuses longer
// digests before it fills them.
constexpr u32 kMaxMac = 64;
// The p to y fields of a curve record hold numbers of at most 128 bytes.
constexpr u32 kMaxCurveBytes = (sizeof(CurveParamRecord::p) - 1) / 2;

// Logs the failed condition and hands rc back unchanged, so a check can log and leave in one
// return statement.
u32 Fail(const char* func, const char* cond, u32 rc) {
  OV_LOG_FAILED(func, cond);
  OV_LOG(OV_LOG_ERROR, "u4Result = %08X", static_cast<unsigned>(rc));
  return rc;
}

// Passes a called function's result through and logs it only when it is an error, so it can wrap a
// final return.
u32 Callee(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

using ovasn1::Buffer;
using ovasn1::Tree;

// A null node, another tag or an OID whose text does not fit the buffer all count as no match, so
// callers may pass an optional child unchecked.
bool OidIs(const BerNode* node, const char* text) {
  char buf[128];
  return node != nullptr && node->tag == kOid && OvDerNodeOidToText(node, buf, sizeof buf) == OV_OK &&
         strcmp(buf, text) == 0;
}

// Content bytes of an INTEGER with leading zero octets stripped.
void Stripped(const BerNode* node, const u8** p, u32* n) {
  *p = node->content;
  *n = node->content != nullptr ? node->contentLen : 0;
  // DER puts a zero octet before a positive number whose top bit is set, so a 256-bit prime can
  // take 33 content bytes and becomes 32 here. A value of zero ends with length 0, which callers
  // must test.
  while (*n > 0 && **p == 0) {
    ++*p;
    --*n;
  }
}

// n bytes as upper-case hex into a record field.
template <size_t N>
void Hex(const u8* bytes, u32 n, char (&field)[N]) {
  static_assert(N >= 2 * kMaxCurveBytes + 1);
  OvBytesToHex(bytes, n, field);
}

// ECParameters { version, fieldID { prime-field, p }, curve { a, b, seed? },
// base, order, cofactor } to the curve identifier of a named curve.
u32 ExplicitCurveId(const BerNode* params, u32* curveId) {
  // The log entries carry the name of the public function this helper works for.
  constexpr const char* kFunc = "OvP12PrivateKeyInfoToKey";
  const BerNode* version = params->firstChild;
  const BerNode* field = version != nullptr && version->tag == kInteger ? version->next : nullptr;
  if (field == nullptr || field->tag != kSequence || field->firstChild == nullptr)
    return Fail(kFunc, "ECParameters has no fieldID", OV_E_FAILED);
  if (!OidIs(field->firstChild, kPrimeFieldOid))
    return Fail(kFunc, "the field is not a prime field", OV_E_NOT_SUPPORTED);
  const BerNode* prime = field->firstChild->next;
  if (prime == nullptr || prime->tag != kInteger) return Fail(kFunc, "no prime", OV_E_FAILED);
  const u8* p = nullptr;
  u32 k = 0;
  Stripped(prime, &p, &k);
  if (k == 0) return Fail(kFunc, "the prime is zero", OV_E_FAILED);
  // This bound keeps the hex text of p, a, b, x and y within the record's fields, since the checks
  // below tie the other four to the same length k.
  if (k > kMaxCurveBytes) return Fail(kFunc, "the prime is too long", OV_E_NOT_SUPPORTED);

  const BerNode* curve = field->next;
  const BerNode* a = curve != nullptr && curve->tag == kSequence ? curve->firstChild : nullptr;
  const BerNode* b = a != nullptr ? a->next : nullptr;
  const BerNode* base = curve != nullptr ? curve->next : nullptr;
  const BerNode* order = base != nullptr ? base->next : nullptr;
  const BerNode* cofactor = order != nullptr ? order->next : nullptr;
  // Both coefficients must be padded to exactly k bytes. With a 32-byte prime, a and b are 32
  // bytes each and the base point below is 65: the 04 octet, then x and y.
  if (a == nullptr || a->tag != kOctets || a->contentLen != k || b == nullptr ||
      b->tag != kOctets || b->contentLen != k)
    return Fail(kFunc, "a or b is not of the prime's length", OV_E_FAILED);
  if (base == nullptr || base->tag != kOctets || base->contentLen != 2 * k + 1 ||
      base->content[0] != 0x04)
    return Fail(kFunc, "the base point is not 04 || x || y", OV_E_FAILED);
  if (order == nullptr || order->tag != kInteger || cofactor == nullptr || cofactor->tag != kInteger)
    return Fail(kFunc, "no order or cofactor", OV_E_FAILED);
  const u8 *n = nullptr, *h = nullptr;
  u32 nLen = 0, hLen = 0;
  Stripped(order, &n, &nLen);
  Stripped(cofactor, &h, &hLen);
  // The order of a curve's group can slightly exceed the prime, so one extra byte is allowed. The
  // cofactor must be a single nonzero byte, as it is read from h[0] alone.
  if (nLen == 0 || nLen > k + 1 || hLen != 1)
    return Fail(kFunc, "the order or the cofactor is out of range", OV_E_FAILED);

  CurveParamRecord rec;
  // Clearing the record first gives the fields that are not set below a defined value of zero.
  memset(&rec, 0, sizeof rec);
  Hex(p, k, rec.p);
  Hex(a->content, k, rec.a);
  Hex(b->content, k, rec.b);
  Hex(base->content + 1, k, rec.x);
  Hex(base->content + 1 + k, k, rec.y);
  OvBytesToHex(n, nLen, rec.order);
  rec.cofactor = h[0];
  rec.fieldType = 1;
  rec.byteLen = static_cast<u16>(k);
  rec.bitLen = static_cast<u16>(8 * k);
  EccKey* obj = nullptr;
  // The record goes through a curve object and back out as an identifier. Parameters that come
  // back as OV_CURVE_EXPLICIT have no named curve and are refused, because the container stores
  // the curve only as an id.
  u32 rc = OvEccImportCurve(&rec, &obj);
  u32 id = 0;
  if (rc == OV_OK) rc = OvEccExportCurve(obj, &id, nullptr);
  OvEccFree(&obj);
  if (rc != OV_OK || id == OV_CURVE_EXPLICIT)
    return Fail(kFunc, "the parameters are not a named curve", OV_E_NOT_SUPPORTED);
  *curveId = id;
  return OV_OK;
}

// ECPrivateKey { version, OCTET STRING d, ... } into the container.
u32 EcPrivateKeyToKey(const BerNode* octets, u32 curveId, KeyContainer* key) {
  constexpr const char* kFunc = "OvP12PrivateKeyInfoToKey";
  const u32 bytes = OvEccGetKeyBytes(curveId);
  EccKey* obj = nullptr;
  // The upper bound makes the point buffer below large enough for x and y, so it has to be checked
  // before the public key is computed.
  if (bytes == 0 || bytes > OV_ECC_FIELD_BYTES || OvEccCreate(curveId, &obj) != OV_OK)
    return Fail(kFunc, "the curve is unknown", OV_E_NOT_SUPPORTED);
  Tree tree;
  // The decoded tree contains the private number d, so it is marked for wiping before the decode
  // can fill it.
  tree.wipe = true;
  u32 rc = octets->content != nullptr ? OvBerDecode(octets->content, octets->contentLen, &tree.node)
                                       : static_cast<u32>(OV_E_FAILED);
  const BerNode* version = rc == OV_OK ? tree.node->firstChild : nullptr;
  const BerNode* d = version != nullptr && version->tag == kInteger ? version->next : nullptr;
  // d must have the curve's full length, leading zeros included: on a 32-byte curve a 31-byte d is
  // refused. The copies below then fill exactly the leading bytes of the container's field.
  if (rc == OV_OK && (tree.node->tag != kSequence || d == nullptr || d->tag != kOctets ||
                      d->contentLen != bytes))
    rc = Fail(kFunc, "ECPrivateKey's d is not of the curve's length", OV_E_FAILED);
  u8 point[2 * OV_ECC_FIELD_BYTES];
  // The public point is computed from d, so the optional public key inside ECPrivateKey is not
  // consulted. The rc chain, without early returns, lets the curve object be freed and point be
  // wiped on failure too.
  if (rc == OV_OK) rc = Callee(OvEccPublicFromPrivate(obj, d->content, point));
  OvEccFree(&obj);
  if (rc == OV_OK) {
    // SM2 keys live in their own member of the container, while the other curves share the ecc
    // member.
    const bool sm2 = curveId == OV_KEY_SM2;
    key->u4Type = curveId;
    key->u4Length = bytes;
    memcpy(sm2 ? key->sm2.abD : key->ecc.abD, d->content, bytes);
    memcpy(sm2 ? key->sm2.abX : key->ecc.abX, point, bytes);
    memcpy(sm2 ? key->sm2.abY : key->ecc.abY, point + bytes, bytes);
  }
  OvMemZero(point, sizeof point);
  return rc;
}

// The value of a bag's localKeyId attribute, or NULL.
const BerNode* LocalKeyId(const BerNode* attributes) {
  if (attributes == nullptr || attributes->tag != kSet) return nullptr;
  for (const BerNode* a = attributes->firstChild; a != nullptr; a = a->next) {
    // OidIs has accepted firstChild by the time the body follows its next pointer, so that child
    // is known to exist. The first localKeyId attribute decides: if its value is not an OCTET
    // STRING in a SET, the bag counts as having no id.
    if (a->tag == kSequence && OidIs(a->firstChild, kLocalKeyIdOid)) {
      const BerNode* values = a->firstChild->next;
      if (values != nullptr && values->tag == kSet && values->firstChild != nullptr &&
          values->firstChild->tag == kOctets)
        return values->firstChild;
      return nullptr;
    }
  }
  return nullptr;
}

// Lengths in the candidate list follow data of varying size and can sit at any address, so they
// are copied out instead of read through a u32 pointer.
u32 ReadU32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return v;
}

// Pairs the stored key with a waiting certificate of the same localKeyId,
// looking at the records from offset |from| on.
u32 TryPair(P12Walk* walk, u32 from) {
  // Without a stored key there is no id to compare with; the certificates stay in the list until
  // StoreKey scans it from offset 0.
  if ((walk->found & OV_P12_FOUND_KEY) == 0) return OV_OK;
  for (u32 at = from; at < walk->candidatesLen;) {
    // A record is the id length, the id, the certificate length and the certificate, with both
    // lengths in native byte order. AddCandidate writes the same layout, so the two must change
    // together.
    const u32 idLen = ReadU32(walk->candidates + at);
    const u8* id = walk->candidates + at + 4;
    const u32 certLen = ReadU32(id + idLen);
    const u8* cert = id + idLen + 4;
    // Lengths are compared before the bytes, so an id that is only a prefix of the other does not
    // match.
    if (idLen == walk->keyIdLen && memcmp(id, walk->keyId, idLen) == 0) {
      u8* copy = nullptr;
      // The certificate is copied out of the list so that walk->cert is a buffer of its own. The
      // copy is made before the old one is freed, so a failed allocation leaves the walk
      // unchanged.
      const u32 rc = OvBufAllocT(&copy, cert, certLen);
      if (rc != OV_OK) return Callee(rc);
      OvBufFreeT(&walk->cert);
      walk->cert = copy;
      walk->certLen = certLen;
      walk->found |= OV_P12_FOUND_CERT;
      return OV_OK;
    }
    // The 8 covers the two length fields: an id of 4 bytes and a certificate of 700 move the
    // offset by 712.
    at += 8 + idLen + certLen;
  }
  // Finding no match is not an error, since the partner may still come in a later bag.
  return OV_OK;
}

u32 AddCandidate(P12Walk* walk, const BerNode* id, const BerNode* cert) {
  // The sum is formed in 64 bits, so that lengths adding up to more than a u32 are caught here
  // instead of wrapping to a small size.
  const u64 size = static_cast<u64>(walk->candidatesLen) + 8 + id->contentLen + cert->contentLen;
  if (size > 0xFFFFFFFFu) return Fail("OvP12ParseSafeBag", "too many certificates", OV_E_LENGTH);
  if (size > walk->candidatesCap) {
    // The list at least doubles, so n certificates cost O(n) copying.
    u64 cap = 2 * static_cast<u64>(walk->candidatesCap);
    // A first record of 712 bytes finds a capacity of 0, is raised to 712 and then to the minimum
    // of 4096; when that is outgrown the next capacity is 8192, or more if the record needs it.
    if (cap < size) cap = size;
    if (cap < 4096) cap = 4096;
    if (cap > 0xFFFFFFFFu) cap = 0xFFFFFFFFu;
    u8* grown = nullptr;
    const u32 rc = OvBufAllocT(&grown, nullptr, static_cast<u32>(cap));
    if (rc != OV_OK) return Callee(rc);
    // The old list is released only after its records have been copied, and a failed allocation
    // returns with the old list intact.
    if (walk->candidatesLen != 0) memcpy(grown, walk->candidates, walk->candidatesLen);
    OvBufFreeT(&walk->candidates);
    walk->candidates = grown;
    walk->candidatesCap = static_cast<u32>(cap);
  }
  u8* p = walk->candidates + walk->candidatesLen;
  memcpy(p, &id->contentLen, 4);
  if (id->contentLen != 0) memcpy(p + 4, id->content, id->contentLen);
  p += 4 + id->contentLen;
  memcpy(p, &cert->contentLen, 4);
  memcpy(p + 4, cert->content, cert->contentLen);
  // The length moves last, once the record is complete, so a scan up to candidatesLen meets only
  // whole records.
  walk->candidatesLen = static_cast<u32>(size);
  return OV_OK;
}

// A key bag's PrivateKeyInfo into a cleared container; the key's
// localKeyId is kept for the pairing.
u32 StoreKey(const BerNode* privateKeyInfo, const BerNode* id, KeyContainer* key, P12Walk* walk) {
  OvMemZero(key, sizeof *key);
  // A later key replaces one that has not been paired yet. The flag is dropped before the
  // conversion so that a failure cannot leave it set over an empty container.
  walk->found &= ~static_cast<u32>(OV_P12_FOUND_KEY);
  u32 rc = OvP12PrivateKeyInfoToKey(privateKeyInfo, key);
  if (rc != OV_OK) {
    OvMemZero(key, sizeof *key);
    return Callee(rc);
  }
  // The id is copied into the walk because its node belongs to a decoded tree that may be freed
  // before the matching certificate turns up in another ContentInfo.
  OvBufFreeT(&walk->keyId);
  walk->keyIdLen = 0;
  rc = OvBufAllocT(&walk->keyId, id->content, id->contentLen);
  if (rc != OV_OK) {
    OvMemZero(key, sizeof *key);
    return Callee(rc);
  }
  walk->keyIdLen = id->contentLen;
  walk->found |= OV_P12_FOUND_KEY;
  // Certificates may have come before the key, so the whole list is searched.
  return TryPair(walk, 0);
}

// The MAC check with the given password form.
u32 CheckMac(const BerNode* authSafe, const BerNode* macData, const char* password) {
  // A null password is passed on as null with length 0, which keeps the absent password distinct
  // from the empty one.
  return OvP12VerifyMac(authSafe, macData, password,
                        password != nullptr ? static_cast<u32>(strlen(password)) : 0);
}

}  // namespace

void OvP12WalkFree(P12Walk* walk) {
  if (walk == nullptr) return;
  OvBufFreeT(&walk->cert);
  OvBufFreeT(&walk->keyId);
  OvBufFreeT(&walk->candidates);
  // Zeroing the walk drops the freed pointers, the flags and the bag count, so the same walk can
  // be used again or freed twice.
  memset(walk, 0, sizeof *walk);
}

u32 OvP12VerifyMac(const BerNode* authSafe, const BerNode* macData, const char* password,
                   u32 pwLen) {
  constexpr const char* kFunc = "OvP12VerifyMac";
  if (authSafe == nullptr || macData == nullptr || authSafe->firstChild == nullptr)
    return Fail(kFunc, "authSafe or macData missing", OV_E_FAILED);
  if (!OidIs(authSafe->firstChild, kDataOid)) return Fail(kFunc, "authSafe is not data", OV_E_FAILED);
  const BerNode* wrap = authSafe->firstChild->next;
  const BerNode* input = wrap != nullptr && wrap->tag == kContext0 ? wrap->firstChild : nullptr;
  if (input == nullptr || input->tag != kOctets)
    return Fail(kFunc, "authSafe has no OCTET STRING", OV_E_FAILED);

  // MacData { DigestInfo { AlgorithmIdentifier, digest }, macSalt, iterations DEFAULT 1 }.
  const BerNode* digestInfo = macData->firstChild;
  const BerNode* salt = digestInfo != nullptr ? digestInfo->next : nullptr;
  // The salt must have content, but DigestInfo is only known to exist at this point; its tag is
  // checked further down, where the algorithm is read.
  if (salt == nullptr || salt->tag != kOctets || salt->content == nullptr)
    return Fail(kFunc, "no DigestInfo or macSalt", OV_E_FAILED);
  // The count is optional in MacData and stands for 1 when absent.
  u32 iterations = 1;
  if (salt->next != nullptr) {
    const u32 rc = OvBerGetInteger(salt->next, &iterations);
    if (rc != OV_OK) return Callee(rc);
    // As in the PBE schemes: a negative count must not read as 4 billion.
    if (static_cast<i32>(iterations) < 1) iterations = 1;
  }
  const BerNode* alg = digestInfo->tag == kSequence ? digestInfo->firstChild : nullptr;
  if (alg == nullptr || alg->tag != kSequence || alg->firstChild == nullptr ||
      alg->firstChild->tag != kOid)
    return Fail(kFunc, "DigestInfo has no algorithm", OV_E_FAILED);
  u32 keyType = 0, hashId = 0, digestLen = 0;
  if (OvDerOidToAlgorithm(alg->firstChild, &keyType, &hashId) != OV_OK)
    return Fail(kFunc, "unknown MAC digest", OV_E_FAILED);
  u32 rc = OvHashGetSizesById(hashId, nullptr, nullptr, &digestLen);
  if (rc != OV_OK) return Callee(rc);
  // Both stack buffers hold kMaxMac bytes, so the digest length has to be within that before the
  // key is derived into macKey.
  if (digestLen == 0 || digestLen > kMaxMac) return Fail(kFunc, "unusable MAC digest", OV_E_FAILED);

  u8 macKey[kMaxMac], mac[kMaxMac];
  rc = OvP12DeriveKey(password, pwLen, salt->content, salt->contentLen, OV_P12_ID_MAC, iterations,
                      hashId, macKey, digestLen);
  u32 macLen = sizeof mac;
  if (rc == OV_OK)
    rc = OvHmac(hashId, macKey, digestLen, input->content, input->contentLen, mac, &macLen);
  // The key is wiped before rc is looked at, so this covers the failed derivation and the failed
  // HMAC as well.
  OvMemZero(macKey, sizeof macKey);
  if (rc != OV_OK) return Callee(rc);
  const BerNode* stored = alg->next;
  if (stored == nullptr || stored->tag != kOctets)
    return Fail(kFunc, "DigestInfo has no digest", OV_E_FAILED);
  // The lengths are compared first, since the comparison reads macLen bytes from both sides.
  // CRYPTO_memcmp takes a time that does not depend on where the bytes differ.
  if (stored->contentLen != macLen || CRYPTO_memcmp(stored->content, mac, macLen) != 0)
    return Fail(kFunc, "the MAC does not match", OV_E_FAILED);
  return OV_OK;
}

u32 OvP12PrivateKeyInfoToKey(const BerNode* privateKeyInfo, KeyContainer* key) {
  constexpr const char* kFunc = "OvP12PrivateKeyInfoToKey";
  if (privateKeyInfo == nullptr || key == nullptr) return Fail(kFunc, "an argument is missing", OV_E_FAILED);
  const BerNode* version = privateKeyInfo->tag == kSequence ? privateKeyInfo->firstChild : nullptr;
  const BerNode* alg = version != nullptr && version->tag == kInteger ? version->next : nullptr;
  if (alg == nullptr || alg->tag != kSequence || alg->firstChild == nullptr ||
      alg->firstChild->tag != kOid)
    return Fail(kFunc, "not a PrivateKeyInfo", OV_E_FAILED);
  u32 keyType = 0, hashId = 0;
  u32 rc = OvDerOidToAlgorithm(alg->firstChild, &keyType, &hashId);
  if (rc != OV_OK) return Callee(rc);
  u32 curveId = 0;
  // An RSA key needs nothing from the parameters. For other types they select the curve, either as
  // a named-curve OID or written out as ECParameters.
  if (keyType != OV_KEY_RSA) {
    const BerNode* params = alg->firstChild->next;
    if (params == nullptr) return Fail(kFunc, "the key has no parameters", OV_E_FAILED);
    if (params->tag == kOid) {
      // The curve identifier comes back in the place of the key type, and hashId only fills the
      // third argument.
      rc = OvDerOidToAlgorithm(params, &curveId, &hashId);
      if (rc != OV_OK) return Callee(rc);
    } else if (params->tag == kSequence) {
      rc = ExplicitCurveId(params, &curveId);
      if (rc != OV_OK) return rc;
    } else {
      return Fail(kFunc, "the parameters are neither an OID nor ECParameters", OV_E_FAILED);
    }
  }
  const BerNode* octets = alg->next;
  if (octets == nullptr || octets->tag != kOctets) return Fail(kFunc, "no privateKey", OV_E_FAILED);
  // The OCTET STRING wraps a second DER structure whose form depends on the key type, so RSA and
  // elliptic-curve keys part ways here.
  if (keyType == OV_KEY_RSA) return Callee(OvEncPrivateKeyFromDer(octets->content, octets->contentLen, key));
  return EcPrivateKeyToKey(octets, curveId, key);
}

u32 OvP12ParseSafeBag(const BerNode* safeContents, const char* password, KeyContainer* key,
                      P12Walk* walk) {
  constexpr const char* kFunc = "OvP12ParseSafeBag";
  if (key == nullptr || walk == nullptr) return Fail(kFunc, "key or walk missing", OV_E_INVALID_PARAM);
  // Nested SafeContents can hold any number of bags: bound the walk.
  if (walk->bags >= OV_P12_MAX_BAGS) return Fail(kFunc, "too many SafeBags", OV_E_LENGTH);
  ++walk->bags;
  const BerNode* bag = safeContents != nullptr && safeContents->tag == kSequence
                           ? safeContents->firstChild : nullptr;
  if (bag == nullptr || bag->tag != kSequence || bag->firstChild == nullptr)
    return Fail(kFunc, "no SafeBag", OV_E_FAILED);
  char text[128];
  if (bag->firstChild->tag != kOid || OvDerNodeOidToText(bag->firstChild, text, sizeof text) != OV_OK)
    return Fail(kFunc, "the bagId is no OID", OV_E_FAILED);
  u32 type = 0;
  for (const BagType& t : kBagTypes)
    if (strcmp(text, t.oid) == 0) type = t.type;
  // An unlisted bag type stops the import, while CRL and secret bags are known but not needed and
  // are passed over as success.
  if (type == 0) return Fail(kFunc, "unknown bag type", OV_E_NOT_SUPPORTED);
  if (type == kCrlBag || type == kSecretBag) return OV_OK;

  // bagAttributes are optional: a bag without them has no localKeyId.
  const BerNode* value = bag->firstChild->next;
  if (value == nullptr || value->tag != kContext0 || value->firstChild == nullptr)
    return Fail(kFunc, "no bagValue", OV_E_FAILED);
  const BerNode* inner = value->firstChild;
  const BerNode* id = LocalKeyId(value->next);

  switch (type) {
    case kKeyBag:
      // A key without a localKeyId could not be paired with a certificate, so it is skipped
      // without an error and the container is left alone.
      return id == nullptr ? OV_OK : StoreKey(inner, id, key, walk);
    case kShroudedKeyBag: {
      if (id == nullptr) return OV_OK;
      if (inner->tag != kSequence || inner->firstChild == nullptr)
        return Fail(kFunc, "not an EncryptedPrivateKeyInfo", OV_E_FAILED);
      Buffer plain;
      // The decrypted bytes and the tree decoded from them both hold the private key, so each is
      // marked for wiping before it is filled.
      plain.wipe = true;
      u32 rc = OvP7DecryptWithPassword(inner->firstChild, password, &plain.p, &plain.len);
      if (rc != OV_OK) return Callee(rc);
      Tree tree;
      tree.wipe = true;
      rc = OvBerDecode(plain.p, plain.len, &tree.node);
      if (rc != OV_OK) return Callee(rc);
      // id points into the outer tree, not the decrypted one, so it stays valid while StoreKey
      // copies it.
      return StoreKey(tree.node, id, key, walk);
    }
    case kCertBag: {
      if (inner->tag != kSequence || inner->firstChild == nullptr)
        return Fail(kFunc, "not a CertBag", OV_E_FAILED);
      // Other certificate types are passed over, so they do not stop the import.
      if (!OidIs(inner->firstChild, kX509CertOid)) return OV_OK;
      const BerNode* wrap = inner->firstChild->next;
      const BerNode* cert = wrap != nullptr ? wrap->firstChild : nullptr;
      if (cert == nullptr || cert->tag != kOctets || cert->contentLen == 0 || cert->content == nullptr)
        return Fail(kFunc, "no certificate", OV_E_FAILED);
      if (id == nullptr) return OV_OK;
      // Only the new certificate can pair with a key stored before it.
      const u32 at = walk->candidatesLen;
      const u32 rc = AddCandidate(walk, id, cert);
      if (rc != OV_OK) return rc;
      return TryPair(walk, at);
    }
    // Only a nested SafeContents bag reaches this case: unknown, CRL and secret bags have returned
    // above.
    default:
      return OvP12ParseSafeContents(inner, password, key, walk);
  }
}

u32 OvP12ParseSafeContents(const BerNode* node, const char* password, KeyContainer* key,
                           P12Walk* walk) {
  if (node == nullptr) return Fail("OvP12ParseSafeContents", "no SafeContents", OV_E_FAILED);
  for (const BerNode* n = node; n != nullptr; n = n->next) {
    const u32 rc = OvP12ParseSafeBag(n, password, key, walk);
    // An error ends the walk at once, and the same return carries it up through all nested levels.
    // The bag parser has also rejected a null walk by then, before found is read below.
    if (rc != OV_OK) return rc;
    if (walk->found == OV_P12_FOUND_ALL) break;
  }
  return OV_OK;
}

namespace {

// The walk of an import, with the container zeroed on every failure.
u32 ImportPfx(const u8* der, u32 len, const char* password, KeyContainer* key, u8* certOut,
              u32* certLen) {
  constexpr const char* kFunc = "OvP12ParsePfx";
  // The container is cleared before any parsing, so old key material does not survive a file that
  // fails early.
  OvMemZero(key, sizeof *key);
  // Without encryption the outer tree holds the key bag in the clear.
  Tree pfx;
  pfx.wipe = true;
  u32 rc = OvBerDecode(der, len, &pfx.node);
  if (rc != OV_OK) return Callee(rc);
  const BerNode* version = pfx.node->tag == kSequence ? pfx.node->firstChild : nullptr;
  const BerNode* authSafe = version != nullptr && version->tag == kInteger ? version->next : nullptr;
  if (authSafe == nullptr || authSafe->tag != kSequence) return Fail(kFunc, "not a PFX", OV_E_FAILED);
  const BerNode* macData = authSafe->next;

  // An empty password may stand for the absent one.
  const char* pw = password;
  // With no MAC there is nothing to tell the two forms of an empty password apart, so the absent
  // form is used.
  if (macData == nullptr) {
    if (password[0] == 0) pw = nullptr;
  } else if (password[0] != 0) {
    rc = CheckMac(authSafe, macData, password);
    if (rc != OV_OK) return rc;
  } else {
    pw = nullptr;
    // The absent form is tried first and the empty string only if that fails. pw remembers the
    // form that passed, because the decryption below must derive its keys from the same one.
    if (CheckMac(authSafe, macData, nullptr) != OV_OK) {
      pw = password;
      rc = CheckMac(authSafe, macData, password);
      if (rc != OV_OK) return rc;
    }
  }

  const BerNode* wrap = authSafe->firstChild != nullptr ? authSafe->firstChild->next : nullptr;
  const BerNode* octets = wrap != nullptr ? wrap->firstChild : nullptr;
  if (octets == nullptr || octets->tag != kOctets || octets->contentLen == 0 || octets->content == nullptr)
    return Fail(kFunc, "authSafe has no content", OV_E_FAILED);
  Tree safe;
  rc = OvBerDecode(octets->content, octets->contentLen, &safe.node);
  if (rc != OV_OK) return Callee(rc);
  // Plain SafeContents may hold a plain key: wipe it with the rest.
  safe.wipe = true;
  if (safe.node->firstChild == nullptr) return Fail(kFunc, "no ContentInfo", OV_E_UNKNOWN);

  P12Walk walk;
  memset(&walk, 0, sizeof walk);
  // The guard releases the walk's buffers on each return below it, the successful one included,
  // after the certificate has been copied out.
  struct WalkGuard {
    P12Walk* w;
    ~WalkGuard() { OvP12WalkFree(w); }
  } guard{&walk};
  u32 taken = 0;
  // Parts that are skipped count towards the limit too, since continue still runs the increment.
  for (const BerNode* ci = safe.node->firstChild;
       ci != nullptr && taken < OV_P12_MAX_CONTENT_INFOS && walk.found != OV_P12_FOUND_ALL;
       ci = ci->next, ++taken) {
    Buffer content;
    content.wipe = true;
    if (OvP7GetDataContent(ci, &content.p, &content.len) != OV_OK) {
      OvBufFreeT(&content.p);
      // Under the password form that passed, the absent one too.
      rc = OvP7DecryptEncryptedDataNode(ci, pw, &content.p, &content.len);
      // A count over the cap refuses the file; skipping the part would
      // only report a missing key.
      if (rc == OV_E_LENGTH) return Callee(rc);
      // A part that cannot be opened is skipped, as the key and its certificate may be in the
      // others; if they are not, the check after the loop reports it.
      if (rc != OV_OK) continue;
    }
    Tree bags;
    bags.wipe = true;
    rc = content.len != 0 ? OvBerDecode(content.p, content.len, &bags.node)
                          : static_cast<u32>(OV_E_FAILED);
    if (rc != OV_OK) return Callee(rc);
    rc = OvP12ParseSafeContents(bags.node, pw, key, &walk);
    if (rc != OV_OK) return rc;
  }
  // Bags that were read without error are not enough: a key alone, or certificates whose ids match
  // no key, end here as a failure.
  if (walk.found != OV_P12_FOUND_ALL)
    return Fail(kFunc, "no private key with its certificate", OV_E_FAILED);
  // If this copy fails, OvP12ParsePfx clears the key as well, so the caller does not receive a key
  // without its certificate.
  return Callee(OvCopyOut(walk.cert, walk.certLen, certOut, certLen));
}

}  // namespace

u32 OvP12ParsePfx(const u8* der, u32 len, const char* password, KeyContainer* key, u8* certOut,
                  u32* certLen) {
  constexpr const char* kFunc = "OvP12ParsePfx";
  if (password == nullptr || key == nullptr || certLen == nullptr)
    return Fail(kFunc, "password, key or certLen missing", OV_E_INVALID_PARAM);
  // Missing input still clears the container, unlike the argument check above, which returns
  // without touching it.
  if (der == nullptr || len == 0) {
    OvMemZero(key, sizeof *key);
    return Fail(kFunc, "no input", OV_E_FAILED);
  }
  const u32 rc = ImportPfx(der, len, password, key, certOut, certLen);
  // This one place covers the failures inside ImportPfx, including those after the key was already
  // stored.
  if (rc != OV_OK) OvMemZero(key, sizeof *key);
  return rc;
}

u32 OvP12ParsePfxFile(const char* path, const char* password, KeyContainer* key, u8* certOut,
                      u32* certLen) {
  constexpr const char* kFunc = "OvP12ParsePfxFile";
  if (path == nullptr || password == nullptr || key == nullptr || certLen == nullptr)
    return Fail(kFunc, "path, password, key or certLen missing", OV_E_INVALID_PARAM);
  Buffer file(true);
  u32 rc = OvFileReadAll(path, &file.p, &file.len);
  if (rc != OV_OK) {
    // OvP12ParsePfx does not run on this path or for an empty file, so the container has to be
    // cleared here.
    OvMemZero(key, sizeof *key);
    return Callee(rc);
  }
  if (file.len == 0) {
    OvMemZero(key, sizeof *key);
    return Fail(kFunc, "the file is empty", OV_E_FAILED);
  }
  return OvP12ParsePfx(file.p, file.len, password, key, certOut, certLen);
}
