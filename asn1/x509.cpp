// X.509 certificates: parsing, keyUsage and INTEGER readers, time texts,
// name text and DER.
#include <cstring>

#include "asn1/scoped_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/keyenc.h"
#include "ovcommon/asn1/name.h"
#include "ovcommon/asn1/x509.h"
#include "ovcommon/crypto/pkey.h"
#include "ovcommon/runtime/datetime.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// Takes certificates apart by decoding DER into a temporary tree and reporting what it finds as a
// key, as text, or as pointer and length pairs. Those pairs point back into the caller's buffer,
// so offsets are tracked during the walk and the buffer must outlive the CertificateInfo.
// OvP7ParseCertificate does the main walk; OvP7GetCertValidity runs it and passes the validity
// slice on to the time functions. The remaining entry points each decode one element on their own,
// such as an INTEGER or a Name.
constexpr u16 kTagInteger = 2;
constexpr u16 kTagSequence = 0x30;

// Full encoded size, tag and length octets included: 02 01 05 has a header of 2 and content of 1,
// so 3.
u32 ElementSize(const BerNode* n) { return static_cast<u32>(n->headerLen) + n->contentLen; }

using ovasn1::Tree;

// Walks the children of a decoded node, keeping each child's offset in the
// DER it came from.
struct ChildWalk {
  const BerNode* node;
  u32 offset;
  // The size is added before the step because it belongs to the node being left. node must not be
  // null, so each call follows a successful Is.
  void Next() {
    offset += ElementSize(node);
    node = node->next;
  }
  // False past the last child too, so a structure that ends early fails the same test as one with
  // a wrong tag.
  bool Is(u16 tag) const { return node != nullptr && node->tag == tag; }
};

bool AllDigits(const char* p, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

// Does not check the characters: AllDigits must have passed over the same range, or the
// subtraction gives nonsense.
u32 Field(const char* p, u32 n) {
  u32 v = 0;
  for (u32 i = 0; i < n; ++i) v = v * 10 + static_cast<u32>(p[i] - '0');
  return v;
}

}  // namespace

// The caller sets info->level first: 0 gives the public key and the slices, 1 adds the extensions,
// 2 also the signature fields. The signature is checked last and only with a verifyKey, so info is
// already filled when that check fails, and OV_OK without a key says nothing about the signature.
u32 OvP7ParseCertificate(const u8* der, u32 len, const KeyContainer* verifyKey, u32 useZ, CertificateInfo* info) {
  if (der == nullptr || len == 0 || info == nullptr) {
    OV_LOG_FAILED("OvP7ParseCertificate", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  Tree t;
  u32 rc = OvBerDecode(der, len, &t.node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The outer SEQUENCE must start with two SEQUENCEs, the TBS part and the signature algorithm;
  // the signature itself is the third child.
  const BerNode* tbs = t.node->firstChild;
  if (t.node->tag != kTagSequence || tbs == nullptr || tbs->tag != kTagSequence || tbs->next == nullptr ||
      tbs->next->tag != kTagSequence) {
    return OV_E_FAILED;
  }
  const BerNode* sigAlg = tbs->next;
  u32 keyType = 0;
  u32 hashId = 0;
  rc = OvDerAlgorithmIdToIds(sigAlg, &keyType, &hashId);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The signature conversion below depends on the key type. When the algorithm gives 0 or 3, the
  // type of verifyKey decides, and without a key 3 is used.
  if (keyType == 0 || keyType == 3) keyType = verifyKey != nullptr ? verifyKey->u4Type : 3;
  u8 raw[OV_CERT_SIGNATURE_MAX];
  u32 rawLen = sizeof(raw);
  // Runs at every level, so a certificate whose signature is missing or cannot be converted is
  // refused even when nobody asked for the signature.
  rc = sigAlg->next != nullptr ? OvDerBitStringToRawSignature(sigAlg->next, keyType, raw, &rawLen) : OV_E_FAILED;
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (info->level >= 2) {
    u32 cap = sizeof(info->signature);
    rc = OvCopyOut(raw, rawLen, info->signature, &cap);
    if (rc != OV_OK) return rc;
    info->signatureKeyType = keyType;
    info->signatureHashId = hashId;
    info->signatureLen = cap;
  }

  // The TBS part starts right after the outer header and its first field after its own header:
  // with two headers of 4 octets, at offsets 4 and 8.
  const u32 tbsOffset = t.node->headerLen;
  ChildWalk w{tbs->firstChild, tbsOffset + tbs->headerLen};
  // The version is optional, since v1 certificates leave it out. Only the presence of its INTEGER
  // is checked; the value is not read.
  if (w.Is(0xA0)) {
    if (w.node->firstChild == nullptr || w.node->firstChild->tag != kTagInteger || w.node->next == nullptr) {
      return OV_E_FAILED;
    }
    w.Next();
  }
  if (!w.Is(kTagInteger)) return OV_E_FAILED;
  // A copy keeps node and offset together while w moves on.
  const ChildWalk serial = w;
  w.Next();
  if (!w.Is(kTagSequence)) return OV_E_FAILED;  // signature, the outer one is used
  w.Next();
  ChildWalk parts[4] = {};  // issuer, validity, subject, subjectPublicKeyInfo
  // After the loop w stands on whatever follows subjectPublicKeyInfo, or on null; the extension
  // search below starts from there.
  for (ChildWalk& p : parts) {
    if (!w.Is(kTagSequence)) return OV_E_FAILED;
    p = w;
    w.Next();
  }
  rc = OvDerPublicKeyInfoToKey(parts[3].node, &info->publicKey);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // Each slice begins at the element's tag, so it can be decoded alone later, as
  // OvP7ValidityToLocalText does with the validity.
  info->serialNumber = der + serial.offset;
  info->serialNumberLen = ElementSize(serial.node);
  info->issuer = der + parts[0].offset;
  info->issuerLen = ElementSize(parts[0].node);
  info->validity = der + parts[1].offset;
  info->validityLen = ElementSize(parts[1].node);
  info->subject = der + parts[2].offset;
  info->subjectLen = ElementSize(parts[2].node);
  if (info->level >= 1) {
    // issuerUniqueID [1] and subjectUniqueID [2] may stand before [3].
    if (w.Is(0x81)) w.Next();
    if (w.Is(0x82)) w.Next();
    if (w.Is(0xA3)) {
      info->extensions = der + w.offset;
      info->extensionsLen = ElementSize(w.node);
    } else {
      // Cleared explicitly so that a reused info does not keep the extensions of an earlier
      // certificate.
      info->extensions = nullptr;
      info->extensionsLen = 0;
    }
  }
  if (verifyKey == nullptr) return OV_OK;
  // The signature covers the TBS octets exactly as they arrived, header included, so they are
  // taken from der and not encoded again.
  rc = OvPkeyVerifyMessage(verifyKey, useZ, hashId, der + tbsOffset, ElementSize(tbs), raw, rawLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvP7GetKeyUsage(const u8* extDer, u32 len, u32* usageBits) {
  if (extDer == nullptr || len == 0 || usageBits == nullptr) return OV_E_INVALID_PARAM;
  Tree t;
  u32 rc = OvBerDecode(extDer, len, &t.node);
  if (rc == OV_OK) rc = OvDerGetKeyUsage(t.node, usageBits);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// Copies the content octets without tag and length, keeping a leading zero: 02 02 00 FF gives 00
// FF.
u32 OvP7GetIntegerBytes(const u8* der, u32 len, u8* out, u32* outLen) {
  if (der == nullptr || len == 0 || outLen == nullptr) return OV_E_INVALID_PARAM;
  Tree t;
  u32 rc = OvBerDecode(der, len, &t.node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (t.node->tag != kTagInteger || t.node->firstChild != nullptr || t.node->content == nullptr) return OV_E_FAILED;
  return OvCopyOut(t.node->content, t.node->contentLen, out, outLen);
}

// Both time forms are first brought to the 14 digits YYYYMMDDHHMMSS in UTC, then shifted to local
// time.
u32 OvP7TimeToLocalText(const BerNode* time, char* out, u32* outLen) {
  if (time == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  const char* s = reinterpret_cast<const char*>(time->content);
  const u32 n = time->contentLen;
  if (s == nullptr || n == 0) return OV_E_FAILED;
  char text[OV_CERT_TIME_TEXT_CCH] = {};
  if (time->tag == 23 && (n == 13 || n == 11) && s[n - 1] == 'Z') {
    // Two-digit years above 49 belong to the 1900s: 50 gives 1950, 49 gives 2049. Non-digits count
    // as 0 here and are refused by the check of the whole text below.
    const u32 yy = AllDigits(s, 2) ? Field(s, 2) : 0;
    std::memcpy(text, yy > 49 ? "19" : "20", 2);
    std::memcpy(text + 2, s, n - 1);
    // The short form has no seconds, so they become 00 at positions 12 and 13.
    if (n == 11) std::memcpy(text + 12, "00", 2);
  } else if (time->tag == 24 && n == 15 && s[14] == 'Z') {
    std::memcpy(text, s, 14);
  } else {
    return OV_E_FAILED;
  }
  if (!AllDigits(text, 14)) return OV_E_FAILED;
  DateTime dt{};
  dt.year = static_cast<u16>(Field(text, 4));
  dt.month = static_cast<u16>(Field(text + 4, 2));
  dt.day = static_cast<u16>(Field(text + 6, 2));
  dt.hour = static_cast<u16>(Field(text + 8, 2));
  dt.minute = static_cast<u16>(Field(text + 10, 2));
  dt.second = static_cast<u16>(Field(text + 12, 2));
  // An impossible date keeps its UTC digits.
  if (OvTimeUtcToLocal(&dt) == OV_OK) {
    OvStrPrintf(text, sizeof(text), "%04u%02u%02u%02u%02u%02u", static_cast<unsigned>(dt.year),
                static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day), static_cast<unsigned>(dt.hour),
                static_cast<unsigned>(dt.minute), static_cast<unsigned>(dt.second));
  }
  return OvCopyOutString(text, 14, out, outLen);
}

// A null length pointer skips that time, which lets OvP7GetCertValidity ask for just one. When
// notBefore fails, notAfter is not tried.
u32 OvP7ValidityToLocalText(const u8* validity, u32 len, char* notBefore, u32* notBeforeLen, char* notAfter,
                            u32* notAfterLen) {
  if (validity == nullptr || len == 0) return OV_E_INVALID_PARAM;
  Tree t;
  u32 rc = OvBerDecode(validity, len, &t.node);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  const BerNode* first = t.node->firstChild;
  if (first == nullptr || first->next == nullptr) return OV_E_FAILED;
  if (notBeforeLen != nullptr) rc = OvP7TimeToLocalText(first, notBefore, notBeforeLen);
  if (rc == OV_OK && notAfterLen != nullptr) rc = OvP7TimeToLocalText(first->next, notAfter, notAfterLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// which selects the result: 0 the start time, 1 the end time, both as text, and 2 the signature's
// key type as the raw bytes of the field.
u32 OvP7GetCertValidity(const u8* cert, u32 certLen, i32 which, u8* out, u32* outLen) {
  if (cert == nullptr || certLen == 0 || outLen == nullptr) return OV_E_INVALID_PARAM;
  if (which < 0 || which > 2) return OV_E_INVALID_PARAM;
  // The parse is bounded by certLen: a header that claims more is refused.
  const u32 total = OvEncDerTotalLengthBounded(cert, certLen, nullptr);
  if (total == 0) return OV_E_FAILED;
  CertificateInfo info{};
  // signatureKeyType is filled in only from level 2 on.
  info.level = 2;
  u32 rc = OvP7ParseCertificate(cert, total, nullptr, 0, &info);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (which == 2) return OvCopyOut(&info.signatureKeyType, sizeof(info.signatureKeyType), out, outLen);
  char* text = reinterpret_cast<char*>(out);
  if (which == 0) return OvP7ValidityToLocalText(info.validity, info.validityLen, text, outLen, nullptr, nullptr);
  return OvP7ValidityToLocalText(info.validity, info.validityLen, nullptr, nullptr, text, outLen);
}

// A null out asks for the size; a buffer that is too small also gets the needed size in outLen,
// without a log entry.
u32 OvP7NameTextToDer(const char* text, u8* out, u32* outLen) {
  if (text == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  Tree t;
  u32 rc = OvDerStringToName(text, static_cast<u32>(strnlen(text, 0xFFFFFFFEu)), &t.node);
  u32 size = 0;
  if (rc == OV_OK) rc = OvBerEncode(t.node, nullptr, &size);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (out == nullptr) {
    *outLen = size;
    return OV_OK;
  }
  if (*outLen < size) {
    *outLen = size;
    return OV_E_BUFFER_TOO_SMALL;
  }
  rc = OvBerEncode(t.node, out, outLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// A too small buffer is returned without logging; other failures are logged.
u32 OvP7NameDerToText(const u8* der, u32 len, char* out, u32* outLen) {
  if (der == nullptr || len == 0 || outLen == nullptr) return OV_E_INVALID_PARAM;
  Tree t;
  u32 rc = OvBerDecode(der, len, &t.node);
  if (rc == OV_OK) rc = OvDerNameToString(t.node, out, outLen);
  if (rc != OV_OK && rc != OV_E_BUFFER_TOO_SMALL) OV_LOG_RESULT(rc);
  return rc;
}
