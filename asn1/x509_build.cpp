// Building and signing X.509 v3 certificates, and the CA record.
#include <cstring>

#include "asn1/scoped_internal.h"
#include "asn1/x509_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/keyenc.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/pkey.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

// Builds a certificate as a node tree: the TBS part is assembled and encoded, those bytes are
// signed, and the tree is then joined with the algorithm and signature and encoded whole.
// OvP7BuildCertificateAt does this work and OvP7BuildCertificate gives it the current time.
// OvP7IssueCertificate takes the issuer name from a certificate or self-signs, while
// OvP7IssueCertificateByCa takes key and name from this record, which OvP7SetCaKey must have
// filled before. The record is one for the whole process.
CaRecord g_ovCaRecord;

namespace {

// A key type with this bit set is handled as an elliptic curve key.
constexpr u32 kCurveBit = 0x100;
// Room for one encoded Name in OvP7IssueCertificateByCa; a longer one makes issuing fail.
constexpr u32 kNameDerCap = 4096;

using ovasn1::Tree;

// Signature algorithm OID and digest by the issuer key's type.
bool SignatureAlgorithm(u32 keyType, const char** oid, u32* hashId) {
  // Each OID names signature scheme and digest together, so the two outputs must change together.
  // SM2 is tested before the curve bit, so it gets its own pair whatever bits its type carries.
  if (keyType == OV_KEY_RSA) {
    *oid = "1.2.840.113549.1.1.11";
    *hashId = OV_HASH_SHA256;
  } else if (keyType == OV_KEY_SM2) {
    *oid = "1.2.156.10197.1.501";
    *hashId = OV_HASH_SM3;
  } else if ((keyType & kCurveBit) != 0) {
    *oid = "1.2.840.10045.4.3.2";
    *hashId = OV_HASH_SHA256;
  } else {
    return false;
  }
  return true;
}

// Octets of a DER length field for len.
u32 LengthFieldSize(u32 len) { return OvBerWriteLength(len, 0, nullptr); }

// Size of an element with a one-octet tag and len content octets.
u64 ElementSize(u64 len) { return 1 + LengthFieldSize(static_cast<u32>(len)) + len; }

// The longest DER signature the key can give: RSA the modulus length; SM2
// and EC SEQUENCE { INTEGER r, INTEGER s } with both at the order's full
// length after a leading zero.
u32 LongestSignature(const KeyContainer* key) {
  // For a 32-octet order each INTEGER has 33 content octets and takes 35, the pair takes 70, and
  // the SEQUENCE 72. For 66 octets the pair is 138, which needs a two-octet length field: 141 in
  // all.
  if (key->u4Type == OV_KEY_RSA) return key->u4Length;
  const u32 c = key->u4Type == OV_KEY_SM2 ? OV_SM2_FIELD_BYTES : OvEccGetKeyBytes(key->u4Type);
  return static_cast<u32>(ElementSize(2 * ElementSize(c + 1)));
}

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
bool IsLeapYear(u32 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// UTCTime carries just two year digits, so 2024 is written as 24. The caller must choose it only
// for years whose century a reader can infer; see the 2050 limit in OvP7NewValidity.
u32 NewTime(const DateTime& t, bool utc, BerNode** out) {
  char text[20];
  if (utc) {
    OvStrPrintf(text, sizeof(text), "%02u%02u%02u%02u%02u%02uZ", static_cast<unsigned>(t.year % 100),
                static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second));
    return OvDerNewUtcTime(text, out);
  }
  OvStrPrintf(text, sizeof(text), "%04u%02u%02u%02u%02u%02uZ", static_cast<unsigned>(t.year),
              static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
              static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second));
  return OvDerNewGeneralizedTime(text, out);
}

// Appends *child to parent, which takes it over; on failure the child is
// freed. *child is cleared either way.
u32 Adopt(BerNode* parent, BerNode** child) {
  const u32 rc = OvBerAppendChild(parent, *child);
  if (rc != OV_OK) OvBerFree(*child);
  *child = nullptr;
  return rc;
}

// Names arrive as finished DER; decoding them gives nodes that the encoder can write in their
// place in the tree. When decoding fails, parent is unchanged.
u32 AppendDecoded(BerNode* parent, const u8* der, u32 len) {
  BerNode* node = nullptr;
  const u32 rc = OvBerDecode(der, len, &node);
  if (rc != OV_OK) return rc;
  return Adopt(parent, &node);
}

// Used twice per certificate, inside the TBS part and after it. X.509 wants both identifiers to be
// equal, and each place needs a node of its own.
u32 NewSignatureAlgorithm(const char* oid, BerNode** out) {
  BerNode* alg = nullptr;
  const u32 rc = OvDerNewAlgorithmId(oid, nullptr, &alg);
  if (rc != OV_OK) {
    OvDerFree(&alg);
    return rc;
  }
  *out = alg;
  return OV_OK;
}

// SEQUENCE { OID, OCTET STRING { value } }: one extension without the
// critical flag.
u32 NewExtension(const char* oid, const u8* value, u32 len, BerNode** out) {
  BerNode* octets = nullptr;
  u32 rc = OvDerNewOctetString(value, len, &octets);
  if (rc != OV_OK) return rc;
  BerNode* ext = nullptr;
  // An extension without the critical flag has the shape of an AlgorithmIdentifier, an OID
  // followed by one value, so the same builder serves.
  rc = OvDerNewAlgorithmId(oid, octets, &ext);
  if (rc != OV_OK) {
    OvDerFree(&ext);
    return rc;
  }
  *out = ext;
  return OV_OK;
}

// SubjectPublicKeyInfo of the subject key; keyBits receives the
// subjectPublicKey bits (for the key identifier).
u32 NewPublicKeyInfo(const KeyContainer* key, u8* keyBits, u32* keyBitsLen, BerNode** out) {
  // keyBitsLen holds the capacity of keyBits on entry and the number of octets written on return.
  BerNode* alg = nullptr;
  u32 rc = OvDerNewKeyAlgorithmId(key->u4Type, 0, &alg);
  if (rc != OV_OK) return rc;
  BerNode* pk = nullptr;
  rc = OvDerNewPublicKey(key, &pk);
  // An RSA key comes as a structure that must be encoded and then wrapped in a BIT STRING. For the
  // other types pk already is the BIT STRING, so its bits are just copied out.
  if (rc == OV_OK && key->u4Type == OV_KEY_RSA) {
    u32 n = 0;
    rc = OvBerEncode(pk, nullptr, &n);
    // Checked before the write, because the second encode is given n, the measured size, and not
    // the real capacity.
    if (rc == OV_OK && n > *keyBitsLen) rc = OV_E_LENGTH;
    if (rc == OV_OK) rc = OvBerEncode(pk, keyBits, &n);
    OvDerFree(&pk);
    if (rc == OV_OK) rc = OvDerNewBitString(keyBits, n, &pk);
    if (rc == OV_OK) *keyBitsLen = n;
  } else if (rc == OV_OK) {
    rc = OvDerGetBitString(pk, keyBits, keyBitsLen);
  }
  // The last argument becomes the first element and receives the new SEQUENCE: the algorithm
  // stands before the key, and alg is the result.
  if (rc == OV_OK) rc = OvDerWrapPair(0x30, &pk, &alg);
  if (rc != OV_OK) {
    OvDerFree(&pk);
    OvDerFree(&alg);
    return rc;
  }
  *out = alg;
  return OV_OK;
}


// keyUsage value octets 03 02 uu bb of a usage code.
void KeyUsageValue(i32 usage, u8 out[4]) {
  out[0] = 0x03;
  out[1] = 0x02;
  // uu counts the unused low bits of bb. 0x38 is 00111000: keyEncipherment, dataEncipherment and
  // keyAgreement, with 3 bits unused. 0xC0 is digitalSignature and nonRepudiation, with 6 unused.
  // Any other usage code gets all five as 0xF8.
  if (usage == OV_CERT_USAGE_ENCRYPT) {
    out[2] = 3;
    out[3] = 0x38;
  } else if (usage == OV_CERT_USAGE_SIGN) {
    out[2] = 6;
    out[3] = 0xC0;
  } else {
    out[2] = 3;
    out[3] = 0xF8;
  }
}

// The TBSCertificate tree.
u32 NewTbs(const DateTime* now, const char* sigOid, const u8* issuerName, u32 issuerNameLen,
           const KeyContainer* subjectKey, const u8* subjectName, u32 subjectNameLen, i32 usage, BerNode** out) {
  Tree tbs;
  BerNode* node = nullptr;
  // Fields are appended in the order X.509 fixes, and each step runs only while rc is OV_OK. Adopt
  // clears node every time, so one variable can carry the fields in turn.
  u32 rc = OvDerNewSequence(&tbs.node);
  // version [0] { INTEGER 2 }
  if (rc == OV_OK) rc = OvDerNewIntegerU32(2, &node);
  // The value 2 stands for version 3, which a certificate with extensions must have.
  if (rc == OV_OK) rc = OvDerWrap(0xA0, &node);
  if (rc == OV_OK) rc = Adopt(tbs.node, &node);
  // serialNumber: the first four bytes of the subject Name's MD5, read
  // little-endian.
  u8 md5[16];
  if (rc == OV_OK && OvHashDigest(OV_HASH_MD5, subjectName, subjectNameLen, md5) != sizeof(md5)) rc = OV_E_FAILED;
  if (rc == OV_OK) {
    // An MD5 that starts 01 02 03 04 gives 0x04030201. The same subject Name gives the same serial
    // number.
    const u32 serial = static_cast<u32>(md5[0]) | static_cast<u32>(md5[1]) << 8 | static_cast<u32>(md5[2]) << 16 |
                       static_cast<u32>(md5[3]) << 24;
    rc = OvDerNewIntegerU32(serial, &node);
  }
  if (rc == OV_OK) rc = Adopt(tbs.node, &node);
  if (rc == OV_OK) rc = NewSignatureAlgorithm(sigOid, &node);
  if (rc == OV_OK) rc = Adopt(tbs.node, &node);
  if (rc == OV_OK) rc = AppendDecoded(tbs.node, issuerName, issuerNameLen);
  if (rc == OV_OK) rc = OvP7NewValidity(now, &node);
  if (rc == OV_OK) rc = Adopt(tbs.node, &node);
  if (rc == OV_OK) rc = AppendDecoded(tbs.node, subjectName, subjectNameLen);
  // Kept for the whole function because the key identifier below is a hash of these bits.
  u8 keyBits[4096];
  u32 keyBitsLen = sizeof(keyBits);
  if (rc == OV_OK) rc = NewPublicKeyInfo(subjectKey, keyBits, &keyBitsLen, &node);
  if (rc == OV_OK) rc = Adopt(tbs.node, &node);
  // extensions [3] { SEQUENCE { keyUsage, subjectKeyIdentifier } }
  u8 usageValue[4];
  KeyUsageValue(usage, usageValue);
  BerNode* ku = nullptr;
  BerNode* ski = nullptr;
  // Starts as the header of an OCTET STRING of 20 octets; the SHA-1 digest is written behind it.
  u8 keyId[2 + 20] = {0x04, 0x14};
  if (rc == OV_OK) rc = NewExtension("2.5.29.15", usageValue, sizeof(usageValue), &ku);
  if (rc == OV_OK && OvHashDigest(OV_HASH_SHA1, keyBits, keyBitsLen, keyId + 2) != 20) rc = OV_E_FAILED;
  if (rc == OV_OK) rc = NewExtension("2.5.29.14", keyId, sizeof(keyId), &ski);
  // ku comes first in the SEQUENCE and then holds the whole list, which is why the next steps wrap
  // and append ku alone.
  if (rc == OV_OK) rc = OvDerWrapPair(0x30, &ski, &ku);
  if (rc == OV_OK) rc = OvDerWrap(0xA3, &ku);
  if (rc == OV_OK) rc = Adopt(tbs.node, &ku);
  // After success ku has already been handed to the tree; the frees serve the paths where a step
  // failed in between.
  OvDerFree(&ku);
  OvDerFree(&ski);
  if (rc != OV_OK) return rc;
  *out = tbs.Release();
  return OV_OK;
}

// The signature DER of the TBS bytes by the issuer key.
u32 Sign(const KeyContainer* issuerKey, u32 hashId, const u8* tbs, u32 tbsLen, u8* sig, u32* sigLen) {
  u8 raw[4096];
  u32 rawLen = sizeof(raw);
  u32 rc = OvPkeySignMessage(issuerKey, hashId, tbs, tbsLen, raw, &rawLen);
  if (rc != OV_OK) return rc;
  // An RSA signature goes into the certificate as it is. The others are turned into a SEQUENCE of
  // two INTEGERs, whose length varies with the values; LongestSignature gives its upper bound.
  if (issuerKey->u4Type == OV_KEY_RSA) return OvCopyOut(raw, rawLen, sig, sigLen);
  return OvDerRawToSignature(raw, rawLen, sig, sigLen);
}

}  // namespace

u32 OvP7NewValidity(const DateTime* now, BerNode** out) {
  if (now == nullptr || out == nullptr) return OV_E_INVALID_PARAM;
  DateTime after = *now;
  after.year = static_cast<u16>(after.year + 30);
  // 29 February 2024 plus 30 years would be 29 February 2054, which does not exist, so the end
  // becomes 1 March 2054.
  if (after.month == 2 && after.day == 29 && !IsLeapYear(after.year)) {
    after.month = 3;
    after.day = 1;
  }
  // The end year decides in practice: a start in 2019 ends in 2049 and uses UTCTime, a start in
  // 2020 ends in 2050 and puts both times in the long form.
  const bool utc = now->year < 2050 && after.year < 2050;
  BerNode* notBefore = nullptr;
  BerNode* notAfter = nullptr;
  u32 rc = NewTime(*now, utc, &notBefore);
  if (rc == OV_OK) rc = NewTime(after, utc, &notAfter);
  // notBefore is passed last to stand first, and then holds the finished SEQUENCE.
  if (rc == OV_OK) rc = OvDerWrapPair(0x30, &notAfter, &notBefore);
  if (rc != OV_OK) {
    OvDerFree(&notBefore);
    OvDerFree(&notAfter);
    return rc;
  }
  *out = notBefore;
  return OV_OK;
}

// out must not be null even to learn the size: the caller passes a small *outLen instead and reads
// the needed size from it. Such a call still builds and signs everything.
u32 OvP7BuildCertificateAt(const DateTime* now, const KeyContainer* issuerKey, const u8* issuerName,
                           u32 issuerNameLen, const KeyContainer* subjectKey, const u8* subjectName,
                           u32 subjectNameLen, i32 usage, u8* out, u32* outLen) {
  if (now == nullptr || issuerKey == nullptr || issuerName == nullptr || issuerNameLen == 0 ||
      subjectKey == nullptr || subjectName == nullptr || subjectNameLen == 0 || out == nullptr ||
      outLen == nullptr || issuerKey->u4Type == 0) {
    OV_LOG_FAILED("OvP7BuildCertificate", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  const char* sigOid = nullptr;
  u32 hashId = 0;
  // The issuer's key signs, so its type chooses the algorithm; the subject's key may be of another
  // type.
  if (!SignatureAlgorithm(issuerKey->u4Type, &sigOid, &hashId)) {
    OV_LOG_FAILED("OvP7BuildCertificate", "an unsupported issuer key type");
    return OV_E_INVALID_PARAM;
  }
  Tree cert;
  BerNode* tbs = nullptr;
  u32 rc = NewTbs(now, sigOid, issuerName, issuerNameLen, subjectKey, subjectName, subjectNameLen, usage, &tbs);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  u8* tbsDer = nullptr;
  u32 tbsLen = 0;
  // The first call measures and the second fills. The tree must not change between here and the
  // final encode, or the signature would no longer match the TBS bytes in the certificate.
  rc = OvBerEncode(tbs, nullptr, &tbsLen);
  if (rc == OV_OK) rc = OvBufAllocT(&tbsDer, nullptr, tbsLen);
  if (rc == OV_OK) rc = OvBerEncode(tbs, tbsDer, &tbsLen);
  // Holds an RSA signature of up to 8192 bits.
  u8 sig[1024];
  u32 sigLen = sizeof(sig);
  if (rc == OV_OK) rc = Sign(issuerKey, hashId, tbsDer, tbsLen, sig, &sigLen);
  OvBufFreeT(&tbsDer);
  BerNode* alg = nullptr;
  BerNode* bits = nullptr;
  if (rc == OV_OK) rc = OvDerNewSequence(&cert.node);
  // Moves the signed tree into the certificate and clears tbs, so the free below matters only when
  // a step before this one failed.
  if (rc == OV_OK) rc = Adopt(cert.node, &tbs);
  if (rc == OV_OK) rc = NewSignatureAlgorithm(sigOid, &alg);
  if (rc == OV_OK) rc = Adopt(cert.node, &alg);
  if (rc == OV_OK) rc = OvDerNewBitString(sig, sigLen, &bits);
  if (rc == OV_OK) rc = Adopt(cert.node, &bits);
  OvDerFree(&tbs);
  u32 size = 0;
  if (rc == OV_OK) rc = OvBerEncode(cert.node, nullptr, &size);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The estimate adds the TBS bytes, the algorithm element and a BIT STRING, whose content has one
  // extra octet for the count of unused bits: a signature of 72 octets gives 73 of content and 75
  // with its header. The result is never below the size just built.
  if (*outLen < size) {
    // The next call signs again, and an EC or SM2 signature may come out
    // longer: report the size that the longest one needs.
    const u64 longest = ElementSize(static_cast<u64>(tbsLen) + cert.node->firstChild->next->headerLen +
                                    cert.node->firstChild->next->contentLen +
                                    ElementSize(static_cast<u64>(LongestSignature(issuerKey)) + 1));
    *outLen = longest > size ? static_cast<u32>(longest) : size;
    return OV_E_BUFFER_TOO_SMALL;
  }
  rc = OvBerEncode(cert.node, out, outLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvP7BuildCertificate(const KeyContainer* issuerKey, const u8* issuerName, u32 issuerNameLen,
                         const KeyContainer* subjectKey, const u8* subjectName, u32 subjectNameLen, i32 usage,
                         u8* out, u32* outLen) {
  DateTime now{};
  const u32 rc = OvTimeGetUtcNow(&now);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  return OvP7BuildCertificateAt(&now, issuerKey, issuerName, issuerNameLen, subjectKey, subjectName,
                                subjectNameLen, usage, out, outLen);
}

// With no issuer key and no issuer certificate the subject signs for itself, its key and name
// serving as the issuer's. Giving only one of the two fails: a missing certificate in the parse, a
// missing key in the build.
u32 OvP7IssueCertificate(const KeyContainer* issuerKey, const u8* issuerCert, u32 issuerCertLen,
                         const KeyContainer* subjectKey, const u8* subjectName, u32 subjectNameLen, i32 usage,
                         u8* out, u32* outLen) {
  if (issuerKey == nullptr && issuerCert == nullptr && issuerCertLen == 0) {
    return OvP7BuildCertificate(subjectKey, subjectName, subjectNameLen, subjectKey, subjectName, subjectNameLen,
                                usage, out, outLen);
  }
  CertificateInfo info{};
  info.level = 2;
  u32 rc = OvP7ParseCertificate(issuerCert, issuerCertLen, nullptr, 0, &info);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The new certificate's issuer is the subject of the issuing one, copied octet for octet so that
  // the names match in a chain. info.subject points into issuerCert, which must stay alive until
  // the build returns.
  return OvP7BuildCertificate(issuerKey, info.subject, info.subjectLen, subjectKey, subjectName, subjectNameLen,
                              usage, out, outLen);
}

u32 OvP7SetCaKey(const KeyContainer* key, const char* dnText, u32 maxLen) {
  if (key == nullptr || dnText == nullptr) {
    OV_LOG_FAILED("OvP7SetCaKey", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  // A text the record cannot hold whole, or one cut by maxLen, would leave
  // a record that issuing refuses: the old record stays.
  const size_t n = strnlen(dnText, OV_CA_DN_CCH);
  // n equal to OV_CA_DN_CCH means that no NUL was found within the limit. maxLen counts characters
  // without the NUL. An empty text passes and leaves dnLen 0, which issuing reports as no CA
  // record.
  if (n >= OV_CA_DN_CCH || n > maxLen) {
    OV_LOG_FAILED("OvP7SetCaKey", "a CA name text too long");
    return OV_E_INVALID_PARAM;
  }
  std::memcpy(&g_ovCaRecord.key, key, sizeof(KeyContainer));
  // Clears the rest of a longer old name before the new one is written.
  OvMemZero(g_ovCaRecord.dn, sizeof(g_ovCaRecord.dn));
  OvStrCopy(g_ovCaRecord.dn, sizeof(g_ovCaRecord.dn), dnText);
  g_ovCaRecord.dnLen = static_cast<u32>(n);
  return OV_OK;
}

// The subject text must end in NUL, as its length argument is ignored. A too small out is reported
// as in OvP7BuildCertificateAt, with the needed size in outLen.
u32 OvP7IssueCertificateByCa(const KeyContainer* subjectKey, const char* subjectDnText, u32 subjectDnTextLen,
                             i32 usage, u8* out, u32* outLen) {
  (void)subjectDnTextLen;
  if (subjectDnText == nullptr) {
    OV_LOG_FAILED("OvP7IssueCertificateByCa", "a NULL subject");
    return OV_E_INVALID_PARAM;
  }
  const CaRecord& ca = g_ovCaRecord;
  // A record that was never set is all zero and stops here; the length test also refuses one whose
  // dnLen and text disagree.
  if (ca.dnLen == 0 || ca.dnLen != strnlen(ca.dn, sizeof(ca.dn)) || ca.key.u4Type == 0) {
    OV_LOG_FAILED("OvP7IssueCertificateByCa", "no CA record");
    return OV_E_NO_ISSUER_KEY;
  }
  u8* names = nullptr;
  // One allocation holds both names, issuer in the first half and subject in the second, so a
  // single free after the build covers every path. The build reads both halves, so the free cannot
  // come earlier.
  u32 rc = OvBufAllocT(&names, nullptr, 2 * kNameDerCap);
  if (rc != OV_OK) return rc;
  // Capacity of each half on entry, length of the encoded Name afterwards.
  u32 issuerLen = kNameDerCap;
  u32 subjectLen = kNameDerCap;
  rc = OvP7NameTextToDer(ca.dn, names, &issuerLen);
  if (rc == OV_OK) rc = OvP7NameTextToDer(subjectDnText, names + kNameDerCap, &subjectLen);
  if (rc == OV_OK) {
    rc = OvP7BuildCertificate(&ca.key, names, issuerLen, subjectKey, names + kNameDerCap, subjectLen, usage, out,
                              outLen);
  } else {
    OV_LOG_RESULT(rc);
  }
  OvBufFreeT(&names);
  return rc;
}
