// X.509 v3 certificates: building and signing from key containers and
// Name DER (self-signed, issued by a certificate's key, or issued by the
// process-wide CA record), parsing into a CertificateInfo with an optional
// signature check, and small readers: keyUsage bits, INTEGER content, and
// the validity dates as local-time text "YYYYMMDDhhmmss".
#ifndef OVCOMMON_ASN1_X509_H
#define OVCOMMON_ASN1_X509_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/crypto/keycontainer.h"

enum : u32 {
  OV_CA_DN_CCH = 256,         // the CA record's text: 255 characters and the NUL
  OV_CERT_SIGNATURE_MAX = 512,
  OV_CERT_TIME_TEXT_CCH = 15, // "YYYYMMDDhhmmss" and the NUL
};

// Key usages of the builders: 1 encryption key (keyEncipherment,
// dataEncipherment, keyAgreement), 2 signing key (digitalSignature,
// nonRepudiation), 3 and any other value both.
enum : i32 {
  OV_CERT_USAGE_ENCRYPT = 1,
  OV_CERT_USAGE_SIGN = 2,
  OV_CERT_USAGE_BOTH = 3,
};

// The issuer of OvP7IssueCertificateByCa. One for the process, without a
// lock: set it before issuing, and not while another thread issues. It
// counts as set when dnLen is non-zero and the text's length, and the key's
// type is non-zero.
struct CaRecord {
  KeyContainer key;
  char dn[OV_CA_DN_CCH];
  u32 dnLen;
};

// Filled by OvP7ParseCertificate; the caller zeroes it and sets level
// (0 names, serial number, validity and key; 1 also the extensions; 2 also
// the signature). Each part points into the caller's DER at the element's
// tag, with the element's whole length, and lives as long as that buffer.
struct CertificateInfo {
  u32 level;
  const u8* issuer;
  u32 issuerLen;
  const u8* subject;
  u32 subjectLen;
  const u8* serialNumber;
  u32 serialNumberLen;
  const u8* validity;
  u32 validityLen;
  KeyContainer publicKey;  // type and public half
  const u8* extensions;    // the [3] element; NULL and 0 when there is none
  u32 extensionsLen;
  u32 signatureKeyType;
  u32 signatureHashId;
  u8 signature[OV_CERT_SIGNATURE_MAX];  // RSA as stored, SM2 and EC r || s
  u32 signatureLen;
};

// Builds and signs a certificate valid for 30 years from now. Names are
// Name DER. With *outLen too small: 0xE0600005 and, in *outLen, a length
// that takes the certificate whatever signature the issuer's key gives
// (EC and SM2 signatures vary in length); on success *outLen is the real
// length.
u32 OvP7BuildCertificate(const KeyContainer* issuerKey, const u8* issuerName, u32 issuerNameLen,
                         const KeyContainer* subjectKey, const u8* subjectName, u32 subjectNameLen,
                         i32 usage, u8* out, u32* outLen);
// Issued by issuerKey with the subject of issuerCert as issuer; with
// issuerKey, issuerCert and issuerCertLen all absent, self-signed.
u32 OvP7IssueCertificate(const KeyContainer* issuerKey, const u8* issuerCert, u32 issuerCertLen,
                         const KeyContainer* subjectKey, const u8* subjectName, u32 subjectNameLen,
                         i32 usage, u8* out, u32* outLen);
// Sets the CA record. A text of 256 characters or more, or longer than
// maxLen, is refused with 0xE0600007 and the record stays as it was.
u32 OvP7SetCaKey(const KeyContainer* key, const char* dnText, u32 maxLen);
// Issued by the CA record (0xE060000F when it is not set); the subject is
// NUL-terminated name text, whose length argument is not consulted.
u32 OvP7IssueCertificateByCa(const KeyContainer* subjectKey, const char* subjectDnText, u32 subjectDnTextLen,
                             i32 usage, u8* out, u32* outLen);

// Name text to Name DER, size-negotiated; Name DER to text.
u32 OvP7NameTextToDer(const char* text, u8* out, u32* outLen);
u32 OvP7NameDerToText(const u8* der, u32 len, char* out, u32* outLen);

// Takes a certificate apart into info (see CertificateInfo). With
// verifyKey the signature is checked too (0xE0600006 when it does not
// match); useZ: an SM2 key checked with SM3 digests Z before the TBS.
u32 OvP7ParseCertificate(const u8* der, u32 len, const KeyContainer* verifyKey, u32 useZ, CertificateInfo* info);
// keyUsage bits of a whole [3] extensions element (bit 0 digitalSignature);
// without a keyUsage extension *usageBits is left as it was.
u32 OvP7GetKeyUsage(const u8* extDer, u32 len, u32* usageBits);
// The content bytes of a DER INTEGER, size-negotiated.
u32 OvP7GetIntegerBytes(const u8* der, u32 len, u8* out, u32* outLen);
// A UTCTime or GeneralizedTime ending in 'Z' as local time text; 15 bytes
// with the NUL, size-negotiated.
u32 OvP7TimeToLocalText(const BerNode* time, char* out, u32* outLen);
// A Validity's two dates as local time text; a NULL length skips one.
u32 OvP7ValidityToLocalText(const u8* validity, u32 len, char* notBefore, u32* notBeforeLen, char* notAfter,
                            u32* notAfterLen);
// From the certificate in cert's certLen bytes, by which: 0 notBefore
// text, 1 notAfter text, 2 the signature's key type as 4 bytes in host
// order (1 RSA, 2 SM2, 3 ECDSA).
u32 OvP7GetCertValidity(const u8* cert, u32 certLen, i32 which, u8* out, u32* outLen);

#endif
