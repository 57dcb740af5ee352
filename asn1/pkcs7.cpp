// PKCS#7 data, signedData and encryptedData (RFC 2315), and private keys
// wrapped for an RSA or SM2 recipient.
#include "ovcommon/asn1/pkcs7.h"

#include <cstring>

#include "asn1/scoped_internal.h"
#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/keyenc.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/asn1/pkcs12.h"
#include "ovcommon/asn1/pkcs5.h"
#include "ovcommon/asn1/x509.h"
#include "ovcommon/crypto/pkey.h"
#include "ovcommon/crypto/rand.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/padding.h"

namespace {

// Reads and writes PKCS#7 messages as BerNode trees. Builders make the nodes, hand them to their
// parents and encode the finished root into a new buffer; readers walk the siblings in their fixed
// order and return copies. Password decryption tries the PKCS#12 derivation first and PBES2
// second, then decrypts the node after the algorithm. The last part wraps a private key for an RSA
// or SM2 recipient and splits such messages into their encrypted fields without decrypting them.
// Local Tree and Buffer objects own the memory until a pointer is released or cleared, after which
// the parent or caller owns it.
constexpr const char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr const char kSignedDataOid[] = "1.2.840.113549.1.7.2";
// The Chinese national forms the signedData reader also accepts.
constexpr const char kGmDataOid[] = "1.2.156.10197.6.1.4.2.1";
constexpr const char kGmSignedDataOid[] = "1.2.156.10197.6.1.4.2.2";
constexpr const char kEcdsaSha2Oid[] = "1.2.840.10045.4.3";

struct ContentType {
  const char* oid;
  u32 type;
};
// Only the standard OIDs are listed, so the national forms that the signedData reader accepts are
// unknown to OvP7ContentTypeOfOid.
constexpr ContentType kContentTypes[] = {
    {"1.2.840.113549.1.7.1", OV_P7_DATA},
    {"1.2.840.113549.1.7.2", OV_P7_SIGNED_DATA},
    {"1.2.840.113549.1.7.3", OV_P7_ENVELOPED_DATA},
    {"1.2.840.113549.1.7.4", OV_P7_SIGNED_AND_ENVELOPED_DATA},
    {"1.2.840.113549.1.7.5", OV_P7_DIGESTED_DATA},
    {"1.2.840.113549.1.7.6", OV_P7_ENCRYPTED_DATA},
};

constexpr u16 kSequence = 0x30, kSet = 0x31, kContext0 = 0xA0, kContext1 = 0xA1;
constexpr u32 kMaxSignature = 512;
// Capacity of the key and IV buffers, and the value passed as the available length to the
// derivation functions.
constexpr u32 kKeyIvCapacity = 256;

using ovasn1::Buffer;
using ovasn1::Tree;
using Secret = ovasn1::Secret<kKeyIvCapacity>;

u32 Fail(const char* func, const char* cond, u32 rc) {
  OV_LOG_FAILED(func, cond);
  return rc;
}

// Passes a callee's code through and logs it on failure, so an error that climbs several levels
// leaves a log entry at the levels that use this.
u32 Callee(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// SEQUENCE { OID, [0] ... }: the shape of every ContentInfo read here.
bool IsContentInfo(const BerNode* node) {
  // Only the presence of the [0] is checked. It may be empty, so callers must test its first child
  // before they use it.
  return node != nullptr && node->tag == kSequence && node->firstChild != nullptr &&
         node->firstChild->tag == 0x06 && node->firstChild->next != nullptr &&
         node->firstChild->next->tag == kContext0;
}

// The OID text of node, or "" when it is no OID.
void OidText(const BerNode* node, char (&text)[64]) {
  // The array reference keeps the size 64 known here. An empty text matches none of the OID
  // constants, so callers can compare right away and treat a missing node and a wrong OID alike.
  if (node == nullptr || OvDerNodeOidToText(node, text, sizeof text) != OV_OK) text[0] = 0;
}

// Links child under parent; the child is freed when that fails.
u32 Append(BerNode* parent, BerNode* child) {
  // Either way the caller no longer owns the child, which is why calls pass Release() and do not
  // touch the node again.
  const u32 rc = OvBerAppendChild(parent, child);
  if (rc != OV_OK) OvBerFree(child);
  return Callee(rc);
}

// AlgorithmIdentifier { OID, NULL } of the reverse map's (keyType, hashId).
u32 AlgorithmId(u32 keyType, u32 hashId, BerNode** out) {
  char text[64];
  u32 rc = OvP7AlgorithmOid(keyType, hashId, text, sizeof text);
  if (rc != OV_OK) return Callee(rc);
  rc = OvDerNewAlgorithmId(text, nullptr, out);
  // Clears a node that a failed call may have left in *out.
  if (rc != OV_OK) OvDerFree(out);
  return Callee(rc);
}

// The signer's digestEncryptionAlgorithm. An ECDSA signer names its digest
// (ecdsa-with-SHA256, ...); a digest without such an OID keeps the bare
// ecdsa-with-SHA2 arc.
u32 SignatureAlgorithmId(u32 keyType, u32 hashId, BerNode** out) {
  // Key types with the 0x100 bit first try an OID that names the digest. If the map has none, or
  // for the other key types, the lookup uses hash id 0, so the OID names the key algorithm alone.
  if ((keyType & 0x100) != 0 && AlgorithmId(keyType, hashId, out) == OV_OK) return OV_OK;
  return AlgorithmId(keyType, 0, out);
}

// The signer's key type from its digestEncryptionAlgorithm. The bare
// ecdsa-with-SHA2 arc names no digest: the digestAlgorithm gives it, and
// files written with it read as EC.
u32 SignerKeyType(const BerNode* oid, u32* keyType) {
  char text[64];
  OidText(oid, text);
  // The bare arc is settled before the general lookup, because it names no digest for that lookup
  // to return.
  if (strcmp(text, kEcdsaSha2Oid) == 0) {
    *keyType = OV_OID_KEY_EC;
    return OV_OK;
  }
  u32 ignored = 0;
  return OvDerOidToAlgorithm(oid, keyType, &ignored);
}

// The whole tree encoded into a new buffer of exactly its size.
u32 EncodeAllocated(const BerNode* node, u8** out, u32* outLen) {
  // The first call has no buffer and only measures; the second fills a buffer of that size. The
  // node must not change in between.
  u32 len = 0;
  u32 rc = OvBerEncode(node, nullptr, &len);
  Buffer bytes;
  if (rc == OV_OK) rc = OvBufAllocT(&bytes.p, nullptr, len);
  if (rc == OV_OK) rc = OvBerEncode(node, bytes.p, &len);
  if (rc != OV_OK) return Callee(rc);
  *out = bytes.p;
  *outLen = len;
  // Clearing the pointer hands the buffer to the caller; otherwise it would be freed when bytes
  // leaves scope.
  bytes.p = nullptr;
  return OV_OK;
}

}  // namespace

u32 OvP7ContentTypeOfOid(const BerNode* oid, u32* type) {
  // An OID node with no content is refused before it is turned into text.
  if (oid == nullptr || type == nullptr || oid->contentLen == 0)
    return Fail("OvP7ContentTypeOfOid", "oid or type missing", OV_E_INVALID_PARAM);
  char text[64];
  const u32 rc = OvDerNodeOidToText(oid, text, sizeof text);
  if (rc != OV_OK) return Callee(rc);
  for (const ContentType& c : kContentTypes) {
    if (strcmp(text, c.oid) == 0) {
      *type = c.type;
      return OV_OK;
    }
  }
  return Fail("OvP7ContentTypeOfOid", "unknown content type", OV_E_FAILED);
}

u32 OvP7GetContentType(const u8* der, u32 len, u32* type) {
  if (der == nullptr || len == 0 || type == nullptr)
    return Fail("OvP7GetContentType", "an argument is missing", OV_E_INVALID_PARAM);
  Tree tree;
  const u32 rc = OvBerDecode(der, len, &tree.node);
  if (rc != OV_OK) return Callee(rc);
  // The tree stays owned by this function, and only the number in *type leaves it.
  if (!IsContentInfo(tree.node))
    return Fail("OvP7GetContentType", "not a ContentInfo", OV_E_INVALID_PARAM);
  return Callee(OvP7ContentTypeOfOid(tree.node->firstChild, type));
}

u32 OvP7BuildData(const u8* content, u32 len, u8** out, u32* outLen) {
  if (content == nullptr || len == 0 || out == nullptr || outLen == nullptr)
    return Fail("OvP7BuildData", "an argument is missing", OV_E_INVALID_PARAM);
  Tree root, octets, oid;
  // Built from the inside out. Three content bytes make a 5-byte OCTET STRING and a 7-byte [0];
  // with the 11-byte OID that is an 18-byte body, so the message takes 20 bytes.
  u32 rc = OvDerNewOctetString(content, len, &octets.node);
  // The wrapper replaces the node in place, so octets then owns the [0] with the OCTET STRING
  // inside it.
  if (rc == OV_OK) rc = OvDerWrap(kContext0, &octets.node);
  if (rc == OV_OK) rc = OvDerNewOid(kDataOid, &oid.node);
  if (rc == OV_OK) rc = OvDerNewSequence(&root.node);
  // Children are encoded in the order they are appended, so the OID has to go in before the
  // content.
  if (rc == OV_OK) rc = Append(root.node, oid.Release());
  if (rc == OV_OK) rc = Append(root.node, octets.Release());
  if (rc != OV_OK) return Callee(rc);
  return EncodeAllocated(root.node, out, outLen);
}

u32 OvP7GetDataContent(const BerNode* contentInfo, u8** out, u32* outLen) {
  if (out == nullptr || outLen == nullptr || !IsContentInfo(contentInfo))
    return Fail("OvP7GetDataContent", "not a ContentInfo", OV_E_INVALID_PARAM);
  // IsContentInfo has proved that the [0] exists, but not that it holds anything.
  const BerNode* octets = contentInfo->firstChild->next->firstChild;
  if (octets == nullptr || octets->tag != 0x04)
    return Fail("OvP7GetDataContent", "no OCTET STRING", OV_E_INVALID_PARAM);
  u32 type = 0;
  u32 rc = OvP7ContentTypeOfOid(contentInfo->firstChild, &type);
  if (rc != OV_OK) return Callee(rc);
  // The shape is the same for other content types, so the OID must also say data before the bytes
  // are returned.
  if (type != OV_P7_DATA) return Fail("OvP7GetDataContent", "not data", OV_E_FAILED);
  *outLen = octets->contentLen;
  rc = OvBufAllocT(out, octets->content, octets->content != nullptr ? octets->contentLen : 0);
  return Callee(rc);
}

u32 OvP7GetDataContentFromDer(const u8* der, u32 len, u8** out, u32* outLen) {
  if (der == nullptr || len == 0 || out == nullptr || outLen == nullptr)
    return Fail("OvP7GetDataContentFromDer", "an argument is missing", OV_E_INVALID_PARAM);
  *out = nullptr;
  Tree tree;
  const u32 rc = OvBerDecode(der, len, &tree.node);
  if (rc != OV_OK) return Callee(rc);
  // The node reader returns a copy, so its result outlives the tree that is freed here.
  return Callee(OvP7GetDataContent(tree.node, out, outLen));
}

// ---- signedData ----

u32 OvP7BuildSignedData(u32 keyType, u32 hashId, const u8* content, u32 contentLen,
                        const u8* cert, u32 certLen, const u8* sig, u32 sigLen, u8** out,
                        u32* outLen) {
  constexpr const char* kFunc = "OvP7BuildSignedData";
  if (cert == nullptr || certLen == 0 || out == nullptr || outLen == nullptr || cert[0] != 0x30)
    return Fail(kFunc, "cert, out or outLen", OV_E_INVALID_PARAM);
  // The certificate is exactly one element of certLen bytes.
  BerTlv header;
  u32 rc = OvBerReadHeader(cert, certLen, &header);
  // Trailing or missing bytes are refused, since the certificate is embedded as one element. A
  // 4-byte header with 1000 content bytes needs certLen = 1004. The sum is made in 64 bits so that
  // it cannot wrap.
  if (rc != OV_OK || static_cast<u64>(header.headerLen) + header.contentLen != certLen)
    return Fail(kFunc, "the certificate does not fill certLen", OV_E_INVALID_PARAM);
  CertificateInfo certInfo;
  memset(&certInfo, 0, sizeof certInfo);
  certInfo.level = 2;
  // The parsed issuer and serial number identify the signer in the SignerInfo below.
  rc = OvP7ParseCertificate(cert, certLen, nullptr, 0, &certInfo);
  if (rc != OV_OK) return Callee(rc);
  Tree certTree;
  rc = OvBerDecode(cert, certLen, &certTree.node);
  if (rc != OV_OK) return Callee(rc);

  // Without a signature both sets stay empty, and the message is a plain certificate bundle.
  const bool signer = sig != nullptr && sigLen != 0;
  Tree digestAlgs, signerInfos;
  rc = OvDerNewSet(&digestAlgs.node);
  if (rc == OV_OK) rc = OvDerNewSet(&signerInfos.node);
  if (rc != OV_OK) return Callee(rc);
  if (signer) {
    // Declared outside the SM2 branch because sigBytes may point to it until the OCTET STRING is
    // made. Two 32-byte integers take at most 72 bytes as DER: 2 * (2 + 33) + 2.
    u8 der[96];
    const u8* sigBytes = sig;
    u32 sigBytesLen = sigLen;
    if (keyType == 2) {
      // SM2 signatures come raw (r||s) and travel as DER.
      sigBytesLen = sizeof der;
      rc = OvDerRawToSignature(sig, sigLen, der, &sigBytesLen);
      if (rc != OV_OK) return Callee(rc);
      sigBytes = der;
    }
    Tree info, version, ias, issuerCopy, serialCopy, digestAlg, digestAlg2, sigAlg, octets;
    rc = OvDerNewSequence(&info.node);
    if (rc == OV_OK) rc = OvDerNewIntegerU32(1, &version.node);
    if (rc == OV_OK) rc = OvDerNewSequence(&ias.node);
    // Issuer and serial number are decoded into nodes of their own, because the certificate's tree
    // is moved whole into the message later.
    if (rc == OV_OK) rc = OvBerDecode(certInfo.issuer, certInfo.issuerLen, &issuerCopy.node);
    if (rc == OV_OK) rc = OvBerDecode(certInfo.serialNumber, certInfo.serialNumberLen, &serialCopy.node);
    if (rc == OV_OK) rc = Append(ias.node, issuerCopy.Release());
    if (rc == OV_OK) rc = Append(ias.node, serialCopy.Release());
    // Made twice, since a node can hang under one parent only: one goes into the SignerInfo and
    // one into digestAlgorithms. Key type 0 asks for the digest's own OID.
    if (rc == OV_OK) rc = AlgorithmId(0, hashId, &digestAlg.node);
    if (rc == OV_OK) rc = AlgorithmId(0, hashId, &digestAlg2.node);
    if (rc == OV_OK) rc = SignatureAlgorithmId(keyType, hashId, &sigAlg.node);
    if (rc == OV_OK) rc = OvDerNewOctetString(sigBytes, sigBytesLen, &octets.node);
    // From here on the appends fix the field order of SignerInfo: version, issuer and serial,
    // digest algorithm, signature algorithm, signature. OvP7ParseSignedData reads them in the same
    // order.
    if (rc == OV_OK) rc = Append(info.node, version.Release());
    if (rc == OV_OK) rc = Append(info.node, ias.Release());
    if (rc == OV_OK) rc = Append(info.node, digestAlg.Release());
    if (rc == OV_OK) rc = Append(info.node, sigAlg.Release());
    if (rc == OV_OK) rc = Append(info.node, octets.Release());
    if (rc == OV_OK) rc = Append(signerInfos.node, info.Release());
    if (rc == OV_OK) rc = Append(digestAlgs.node, digestAlg2.Release());
    if (rc != OV_OK) return Callee(rc);
  }

  Tree inner, innerOid, innerContent, signedData, version, certs, root, rootOid;
  rc = OvDerNewSequence(&inner.node);
  if (rc == OV_OK) rc = OvDerNewOid(kDataOid, &innerOid.node);
  if (rc == OV_OK) rc = Append(inner.node, innerOid.Release());
  // Without content the inner ContentInfo holds its OID alone, which makes the signature a
  // detached one.
  if (rc == OV_OK && content != nullptr && contentLen != 0) {
    rc = OvDerNewOctetString(content, contentLen, &innerContent.node);
    if (rc == OV_OK) rc = OvDerWrap(kContext0, &innerContent.node);
    if (rc == OV_OK) rc = Append(inner.node, innerContent.Release());
  }
  if (rc == OV_OK) rc = OvDerNewSequence(&signedData.node);
  if (rc == OV_OK) rc = OvDerNewIntegerU32(1, &version.node);
  if (rc == OV_OK) rc = Append(signedData.node, version.Release());
  if (rc == OV_OK) rc = Append(signedData.node, digestAlgs.Release());
  if (rc == OV_OK) rc = Append(signedData.node, inner.Release());
  if (rc == OV_OK) {
    // The [0] takes the place of the SET OF tag around the certificates, so wrapping the single
    // certificate gives the whole field.
    certs.node = certTree.Release();
    rc = OvDerWrap(kContext0, &certs.node);
  }
  if (rc == OV_OK) rc = Append(signedData.node, certs.Release());
  if (rc == OV_OK) rc = Append(signedData.node, signerInfos.Release());
  // This [0] is a real extra layer around the SignedData SEQUENCE, as in any ContentInfo.
  if (rc == OV_OK) rc = OvDerWrap(kContext0, &signedData.node);
  if (rc == OV_OK) rc = OvDerNewSequence(&root.node);
  if (rc == OV_OK) rc = OvDerNewOid(kSignedDataOid, &rootOid.node);
  if (rc == OV_OK) rc = Append(root.node, rootOid.Release());
  if (rc == OV_OK) rc = Append(root.node, signedData.Release());
  if (rc != OV_OK) return Callee(rc);
  return EncodeAllocated(root.node, out, outLen);
}

u32 OvP7ParseSignedData(const u8* der, u32 len, u8* content, u32* contentLen, u8* certs,
                        u32* certCount, u32* keyType, u32* hashId, u8* sig, u32* sigLen) {
  constexpr const char* kFunc = "OvP7ParseSignedData";
  if (der == nullptr || len == 0) return Fail(kFunc, "der or len", OV_E_INVALID_PARAM);
  Buffer gathered;
  // Certificates are collected here first, so the caller's certs buffer is written only after the
  // whole message has been accepted.
  u32 rc = OvBufAllocT(&gathered.p, nullptr, OV_P7_CERTS_CAPACITY);
  if (rc != OV_OK) return Callee(rc);
  Tree tree;
  rc = OvBerDecode(der, len, &tree.node);
  if (rc != OV_OK) return Callee(rc);

  char text[64];
  const BerNode* root = tree.node;
  const BerNode* p = root->firstChild;
  // A missing first child gives an empty text and is refused by the comparison, so p is not NULL
  // when p->next is read.
  OidText(p, text);
  if (strcmp(text, kSignedDataOid) != 0 && strcmp(text, kGmSignedDataOid) != 0)
    return Fail(kFunc, "not signedData", OV_E_INVALID_PARAM);
  p = p->next;
  if (p == nullptr || p->tag != kContext0 || p->firstChild == nullptr || p->firstChild->tag != kSequence)
    return Fail(kFunc, "no SignedData", OV_E_INVALID_PARAM);
  p = p->firstChild->firstChild;  // version
  if (p == nullptr || p->tag != 0x02 || p->next == nullptr || p->next->tag != kSet)
    return Fail(kFunc, "no digestAlgorithms", OV_E_INVALID_PARAM);
  p = p->next;
  // The first digest algorithm only has to be a known one; its values are dropped, and the
  // signer's own are used below. An empty set is accepted, as in a bundle without a signer.
  if (p->firstChild != nullptr) {
    u32 k = 0, h = 0;
    rc = OvDerOidToAlgorithm(p->firstChild->firstChild, &k, &h);
    if (rc != OV_OK) return Callee(rc);
  }

  // encapContentInfo { data OID, [0] { OCTET STRING } OPTIONAL }.
  p = p->next;
  if (p == nullptr || p->tag != kSequence) return Fail(kFunc, "no contentInfo", OV_E_INVALID_PARAM);
  OidText(p->firstChild, text);
  // A match also proves that p->firstChild exists, which the next step relies on.
  if (strcmp(text, kDataOid) != 0 && strcmp(text, kGmDataOid) != 0)
    return Fail(kFunc, "the content is not data", OV_E_INVALID_PARAM);
  const BerNode* wrapped = p->firstChild->next;
  // An empty content has nothing to sign: certificate bundles carry one
  // without a signer.
  bool hasContent = false;
  if (wrapped != nullptr) {
    const BerNode* octets = wrapped->tag == kContext0 ? wrapped->firstChild : nullptr;
    if (octets == nullptr || octets->tag != 0x04)
      return Fail(kFunc, "the content is not an OCTET STRING", OV_E_INVALID_PARAM);
    hasContent = octets->contentLen != 0;
    // Content is copied out as soon as it is found, before the certificates and the signer are
    // checked. A NULL contentLen skips the copy but not the check of the shape.
    if (contentLen != nullptr) {
      rc = OvCopyOut(octets->content, octets->contentLen, content, contentLen);
      if (rc != OV_OK) return Callee(rc);
    }
  } else if (contentLen != nullptr) {
    *contentLen = 0;
  }

  // certificates [0] OPTIONAL, crls [1] OPTIONAL, signerInfos SET.
  p = p->next;
  u32 gatheredLen = 0, count = 0;
  if (p != nullptr && p->tag == kContext0) {
    for (const BerNode* c = p->firstChild; c != nullptr; c = c->next) {
      if (c->tag != kSequence) return Fail(kFunc, "a certificate is not a SEQUENCE", OV_E_INVALID_PARAM);
      // room is the space left on the way in and the bytes written on the way out. With 30000
      // bytes gathered, 2768 of the 32768 are left, so a certificate needing 3000 is refused
      // before anything is written.
      u32 room = OV_P7_CERTS_CAPACITY - gatheredLen, need = 0;
      rc = OvBerEncode(c, nullptr, &need);
      if (rc != OV_OK) return Callee(rc);
      if (need > room) return Fail(kFunc, "the certificates exceed 32768 bytes", OV_E_BUFFER_TOO_SMALL);
      rc = OvBerEncode(c, gathered.p + gatheredLen, &room);
      if (rc != OV_OK) return Callee(rc);
      gatheredLen += room;
      ++count;
    }
    p = p->next;
  }
  // A CRL list is stepped over without being read.
  if (p != nullptr && p->tag == kContext1) p = p->next;
  if (p == nullptr || p->tag != kSet) return Fail(kFunc, "no signerInfos", OV_E_INVALID_PARAM);

  u32 signerKey = 0, signerHash = 0, rawLen = 0;
  u8 raw[kMaxSignature];
  const BerNode* info = p->firstChild;
  // Without a signer the key type, hash id and signature length are reported as 0. That is an
  // error only if the content has bytes.
  if (info == nullptr || info->tag != kSequence) {
    if (hasContent) return Fail(kFunc, "content without a signer", OV_E_INVALID_PARAM);
  } else {
    // SignerInfo { version, issuerAndSerialNumber, digestAlgorithm,
    // digestEncryptionAlgorithm, encryptedDigest }: no attributes.
    const BerNode* v = info->firstChild;
    // Each step yields NULL if the field before it is missing or has the wrong tag, so the one
    // test of octets at the end covers the whole chain. Attributes placed before the signature
    // algorithm break it as well, since their tag is not a SEQUENCE.
    const BerNode* ias = v != nullptr && v->tag == 0x02 ? v->next : nullptr;
    const BerNode* digestAlg = ias != nullptr && ias->tag == kSequence ? ias->next : nullptr;
    const BerNode* sigAlg =
        digestAlg != nullptr && digestAlg->tag == kSequence ? digestAlg->next : nullptr;
    const BerNode* octets = sigAlg != nullptr && sigAlg->tag == kSequence ? sigAlg->next : nullptr;
    if (octets == nullptr || octets->tag != 0x04)
      return Fail(kFunc, "SignerInfo is not as expected", OV_E_INVALID_PARAM);
    u32 ignored = 0;
    // The hash comes from the digest algorithm and the key type from the signature algorithm; the
    // other half of the first lookup is ignored.
    rc = OvDerOidToAlgorithm(digestAlg->firstChild, &ignored, &signerHash);
    if (rc == OV_OK) rc = SignerKeyType(sigAlg->firstChild, &signerKey);
    if (rc != OV_OK) return Callee(rc);
    // SM2 signatures go back from DER to the raw 64-byte r||s form that OvP7BuildSignedData takes.
    // Others are passed on unchanged.
    if (signerKey == 2) {
      rawLen = 64;
      rc = OvDerSm2SignatureToRaw(octets->content, octets->contentLen, raw, &rawLen);
      if (rc != OV_OK) return Callee(rc);
    } else {
      // Guards the copy into raw, which holds kMaxSignature bytes.
      if (octets->contentLen > kMaxSignature) return Fail(kFunc, "the signature is too long", OV_E_LENGTH);
      rawLen = octets->contentLen;
      if (rawLen != 0) memcpy(raw, octets->content, rawLen);
    }
  }

  // certs has no length argument, so the caller must provide OV_P7_CERTS_CAPACITY bytes. The
  // certificates lie back to back, and their own headers mark where one ends.
  if (certs != nullptr && gatheredLen != 0) memcpy(certs, gathered.p, gatheredLen);
  if (certCount != nullptr) *certCount = count;
  if (keyType != nullptr) *keyType = signerKey;
  if (hashId != nullptr) *hashId = signerHash;
  if (sigLen == nullptr) return OV_OK;
  return OvCopyOut(raw, rawLen, sig, sigLen);
}

// ---- encryptedData ----

u32 OvP7DecryptWithPassword(const BerNode* algId, const char* password, u8** out, u32* outLen) {
  constexpr const char* kFunc = "OvP7DecryptWithPassword";
  if (algId == nullptr || out == nullptr || outLen == nullptr)
    return Fail(kFunc, "an argument is missing", OV_E_INVALID_PARAM);
  // A NULL password is the absent one: a PFX without MAC opened with an
  // empty password is decrypted so.
  Secret key, iv;
  u32 cipher = 0, mode = 0, keyLen = kKeyIvCapacity, ivLen = kKeyIvCapacity;
  // This handles the PKCS#12 and PBES1 schemes. It fails for a PBES2 OID, and that failure leads
  // to the second attempt below.
  u32 rc = OvP12DerivePbeKeyIv(algId, password, &cipher, &mode, key.bytes, &keyLen, iv.bytes, &ivLen);
  // A count over the cap is the answer: PBES2 would only say "not PBES2".
  if (rc == OV_E_LENGTH) return Callee(rc);
  if (rc != OV_OK) {
    // The first attempt may have changed both lengths, so the full capacities are set again.
    keyLen = ivLen = kKeyIvCapacity;
    rc = OvP5Pbes2DeriveKeyIv(algId, password, &cipher, &mode, key.bytes, &keyLen, iv.bytes, &ivLen);
    if (rc != OV_OK) return Callee(rc);
  }
  if (mode != 0 && mode != 1) return Fail(kFunc, "unknown mode", OV_E_NOT_SUPPORTED);
  // The ciphertext is read from the sibling after algId, so algId must still be linked in its tree
  // and not be a detached copy.
  const BerNode* data = algId->next;
  if (data == nullptr || data->constructed != 0 || data->contentLen == 0 || data->content == nullptr)
    return Fail(kFunc, "no ciphertext", OV_E_FAILED);
  u32 block = 0;
  rc = OvSymmGetInfo(cipher, &block, nullptr);
  if (rc != OV_OK) return Callee(rc);
  // CBC reads one whole block from iv, so a shorter or longer one is refused.
  if (mode == 1 && ivLen != block) return Fail(kFunc, "the IV is not one block", OV_E_FAILED);

  Buffer plain;
  // The wipe flag and length are set before the allocation, so an early return after it clears the
  // full buffer and not just the part in use.
  plain.wipe = true;
  plain.len = data->contentLen;
  rc = OvBufAllocT(&plain.p, nullptr, plain.len);
  if (rc != OV_OK) return Callee(rc);
  // Goes in as the buffer's capacity and comes back as the number of bytes decrypted.
  u32 len = plain.len;
  rc = mode == 1 ? OvSymmCbcDecrypt(cipher, key.bytes, iv.bytes, data->content, data->contentLen, plain.p, &len)
                 : OvSymmEcbDecrypt(cipher, key.bytes, data->content, data->contentLen, plain.p, &len);
  if (rc != OV_OK) return Callee(rc);
  // A stream cipher (RC4) has no padding.
  const bool stream = cipher == OV_SYMM_RC4 || cipher == OV_SYMM_RC4_40;
  if (!stream) {
    // Padding is removed in place, and only len shrinks: 16 decrypted bytes ending in 03 03 03
    // leave 13. The allocation keeps its full size.
    rc = OvPaddingRemove(plain.p, len, OV_PAD_PKCS5, block, plain.p, &len);
    if (rc != OV_OK) return Callee(rc);
  }
  *out = plain.p;
  *outLen = len;
  plain.p = nullptr;
  return OV_OK;
}

u32 OvP7DecryptEncryptedDataNode(const BerNode* contentInfo, const char* password, u8** out,
                                 u32* outLen) {
  constexpr const char* kFunc = "OvP7DecryptEncryptedDataNode";
  if (!IsContentInfo(contentInfo)) return Fail(kFunc, "not a ContentInfo", OV_E_INVALID_PARAM);
  u32 type = 0;
  u32 rc = OvP7ContentTypeOfOid(contentInfo->firstChild, &type);
  if (rc != OV_OK) return Callee(rc);
  // IsContentInfo above has proved that the [0] is there. Its child may still be NULL and is
  // tested next.
  const BerNode* encrypted = contentInfo->firstChild->next->firstChild;
  if (type != OV_P7_ENCRYPTED_DATA || encrypted == nullptr)
    return Fail(kFunc, "not encryptedData", OV_E_FAILED);
  if (encrypted->tag != kSequence) return Fail(kFunc, "EncryptedData is not a SEQUENCE", OV_E_INVALID_PARAM);
  // EncryptedData { version, EncryptedContentInfo { data OID, algorithm, [0] content } }.
  const BerNode* eci = encrypted->firstChild != nullptr ? encrypted->firstChild->next : nullptr;
  char text[64];
  // A missing EncryptedContentInfo gives an empty text and fails the comparison, so eci and its
  // first child exist when the algorithm is read.
  OidText(eci != nullptr ? eci->firstChild : nullptr, text);
  if (strcmp(text, kDataOid) != 0) return Fail(kFunc, "the content is not data", OV_E_FAILED);
  const BerNode* algId = eci->firstChild->next;
  if (algId == nullptr) return Fail(kFunc, "no contentEncryptionAlgorithm", OV_E_FAILED);
  return Callee(OvP7DecryptWithPassword(algId, password, out, outLen));
}

u32 OvP7DecryptEncryptedData(const u8* der, u32 len, const char* password, u8** out,
                             u32* outLen) {
  // This entry refuses a NULL or empty password, unlike the two functions it leads to, which pass
  // it on to the derivation.
  if (der == nullptr || len == 0 || password == nullptr || password[0] == 0 || out == nullptr ||
      outLen == nullptr)
    return Fail("OvP7DecryptEncryptedData", "an argument is missing", OV_E_INVALID_PARAM);
  *out = nullptr;
  Tree tree;
  const u32 rc = OvBerDecode(der, len, &tree.node);
  if (rc != OV_OK) return Callee(rc);
  return Callee(OvP7DecryptEncryptedDataNode(tree.node, password, out, outLen));
}

// ---- enveloped keys ----

namespace {

constexpr const char kRsaEncryptionOid[] = "1.2.840.113549.1.1.1";
// Three-key triple DES (symmetric id 4), the one cipher the RSA form names.
constexpr const char kDesEde3Oid[] = "1.3.6.1.4.1.4929.1.7";
constexpr u32 kEnvelopeSymId = OV_SYMM_3DES_3KEY;
// The longest private key DER that can be wrapped; the buffers of the RSA form add kPadRoom to it.
constexpr u32 kWork = 4096;
constexpr u32 kPadRoom = 16;  // the PKCS#5 block added behind the key DER
constexpr u32 kMaxRsaCipher = 1280;
constexpr u32 kCoordinate = 32;
constexpr u32 kMaxSm2Cipher = 512;

// A zeroed work buffer, wiped before it is freed.
u32 NewWork(Buffer* b, u32 len) {
  // Flag and length are set first, so the buffer's cleanup already knows what to wipe once the
  // allocation succeeds.
  b->wipe = true;
  b->len = len;
  return Callee(OvBufAllocT(&b->p, nullptr, len));
}

u32 AppendOctets(BerNode* parent, const u8* bytes, u32 len) {
  BerNode* octets = nullptr;
  const u32 rc = OvDerNewOctetString(bytes, len, &octets);
  if (rc != OV_OK) return Callee(rc);
  // Append takes the node over in both outcomes, so nothing has to be freed here.
  return Append(parent, octets);
}

u32 BuildRsaForm(const KeyContainer* recipient, u32 symId, const KeyContainer* key, u8** out,
                 u32* outLen) {
  constexpr const char* kFunc = "OvP7BuildEnvelopedKey";
  // The padded key block is as long as the modulus.
  if (recipient->u4Length == 0 || recipient->u4Length > OV_RSA_MAX_MOD_BYTES)
    return Fail(kFunc, "the recipient's modulus length", OV_E_INVALID_PARAM);
  Buffer plain, cipher;
  // plain and cipher each serve two encryptions in turn, first of the symmetric key and then of
  // the private key.
  u32 rc = NewWork(&plain, kWork + kPadRoom);
  if (rc == OV_OK) rc = NewWork(&cipher, kWork + kPadRoom);
  if (rc != OV_OK) return rc;

  Tree root, version, keyOid, symOid;
  rc = OvDerNewSequence(&root.node);
  if (rc == OV_OK) rc = OvDerNewIntegerU32(1, &version.node);
  if (rc == OV_OK) rc = OvDerNewOid(kRsaEncryptionOid, &keyOid.node);
  if (rc == OV_OK) rc = OvDerNewOid(kDesEde3Oid, &symOid.node);
  if (rc == OV_OK) rc = Append(root.node, version.Release());
  if (rc == OV_OK) rc = Append(root.node, keyOid.Release());
  if (rc == OV_OK) rc = Append(root.node, symOid.Release());
  if (rc != OV_OK) return Callee(rc);

  u32 block = 0, keyLen = 0;
  rc = OvSymmGetInfo(symId, &block, &keyLen);
  if (rc != OV_OK) return Callee(rc);
  // The key must fit symKey, and the block must not exceed kPadRoom, since PKCS#5 padding can add
  // one full block behind the DER.
  if (keyLen == 0 || keyLen > kKeyIvCapacity || block == 0 || block > kPadRoom)
    return Fail(kFunc, "the cipher's key or block length", OV_E_INVALID_PARAM);
  Secret symKey;
  // A fresh key is drawn for this one message, and the build stops if the random source fails.
  if (TinyRandBytesSeeded(symKey.bytes, keyLen) != OV_OK)
    return Fail(kFunc, "no random symmetric key", OV_E_RANDOM);

  // The symmetric key under the recipient's RSA key (PKCS#1 v1.5 type 2).
  u32 padLen = 0, encLen = kMaxRsaCipher;
  // A 24-byte key for a 256-byte modulus becomes 00 02, 229 filler bytes, 00 and the key, which is
  // 256 bytes in all.
  rc = OvPaddingAdd(symKey.bytes, keyLen, OV_PAD_PKCS1_T2, recipient->u4Length, plain.p, &padLen);
  if (rc == OV_OK) rc = OvPkeyEncrypt(recipient, plain.p, padLen, cipher.p, &encLen);
  if (rc == OV_OK) rc = AppendOctets(root.node, cipher.p, encLen);
  if (rc != OV_OK) return Callee(rc);

  // The private key's DER, PKCS#5-padded, under the symmetric key in ECB.
  u32 derLen = kWork;
  rc = OvEncPrivateKeyToDer(key, plain.p, &derLen);
  // Padded in place. With 8-byte blocks, 1190 bytes grow by 2 and 1192 bytes by a full 8.
  if (rc == OV_OK) rc = OvPaddingAdd(plain.p, derLen, OV_PAD_PKCS5, block, plain.p, &padLen);
  // The RSA step left its output length here, so the capacity has to be set again.
  encLen = kWork + kPadRoom;
  if (rc == OV_OK) rc = OvSymmEcbEncrypt(symId, symKey.bytes, plain.p, padLen, cipher.p, &encLen);
  if (rc == OV_OK) rc = AppendOctets(root.node, cipher.p, encLen);
  if (rc != OV_OK) return Callee(rc);
  return EncodeAllocated(root.node, out, outLen);
}

u32 BuildSm2Form(const KeyContainer* recipient, const KeyContainer* key, u8** out, u32* outLen) {
  // The length is checked because three fixed 32-byte fields of the key are copied below.
  if (key->u4Type != OV_KEY_SM2 || key->u4Length != kCoordinate)
    return Fail("OvP7BuildEnvelopedKey", "the wrapped key is not an SM2 key", OV_E_INVALID_PARAM);
  Buffer plain, cipher;
  u32 rc = NewWork(&plain, kWork);
  if (rc == OV_OK) rc = NewWork(&cipher, kWork);
  if (rc != OV_OK) return rc;
  // The plaintext is X, Y and D in a row, 96 bytes, so whoever decrypts it gets the public point
  // along with the private value.
  memcpy(plain.p, key->sm2.abX, kCoordinate);
  memcpy(plain.p + kCoordinate, key->sm2.abY, kCoordinate);
  memcpy(plain.p + 2 * kCoordinate, key->sm2.abD, kCoordinate);
  u32 encLen = kWork;
  rc = OvSm2Encrypt(recipient->sm2.abX, recipient->sm2.abY, plain.p, 3 * kCoordinate, cipher.p, &encLen);
  if (rc != OV_OK) return Callee(rc);
  Tree octets;
  rc = OvDerNewOctetString(cipher.p, encLen, &octets.node);
  if (rc != OV_OK) return Callee(rc);
  // The message is a bare OCTET STRING with no SEQUENCE around it. OvP7ParseEnvelopedKey
  // recognizes this form by that.
  return EncodeAllocated(octets.node, out, outLen);
}

bool IsOctetString(const BerNode* node) { return node != nullptr && node->tag == 0x04; }

// A new buffer with a copy of the node's content.
u32 CopyContent(const BerNode* node, Buffer* b) {
  // The length is stored in the buffer so that the callers can report it along with the pointer.
  b->len = node->contentLen;
  return Callee(OvBufAllocT(&b->p, node->content, node->content != nullptr ? b->len : 0));
}

// The element at *p within *avail bytes; steps past it.
u32 NextElement(const u8** p, u32* avail, BerTlv* tlv, const u8** content) {
  const u32 rc = OvBerReadHeader(*p, *avail, tlv);
  if (rc != OV_OK) return Callee(rc);
  // Header and content are stepped over together. *p and *avail change by the same amount, so
  // *avail keeps counting the bytes from *p to the end.
  const u32 size = tlv->headerLen + tlv->contentLen;
  *content = *p + tlv->headerLen;
  *p += size;
  *avail -= size;
  return OV_OK;
}

// A coordinate of C1 as 32 bytes: a shorter INTEGER is left-padded, one of
// 33 bytes must begin with its sign byte 00.
u32 Coordinate(const u8* content, u32 len, u8* out) {
  // A leading 00 is dropped only from a 33-byte value; in a 32-byte one it is part of the number
  // and stays.
  if (len == kCoordinate + 1 && content[0] == 0) {
    ++content;
    --len;
  }
  if (len == 0 || len > kCoordinate)
    return Fail("OvP7ParseSm2EnvelopedKey", "a coordinate is not 32 bytes", OV_E_FAILED);
  // A 31-byte value gets one zero byte in front, which keeps the number the same at the fixed
  // width.
  memset(out, 0, kCoordinate - len);
  memcpy(out + (kCoordinate - len), content, len);
  return OV_OK;
}

}  // namespace

u32 OvP7BuildEnvelopedKey(const KeyContainer* recipient, u32 symId, const KeyContainer* key,
                          u8** out, u32* outLen) {
  constexpr const char* kFunc = "OvP7BuildEnvelopedKey";
  // Cleared before the other checks, so a refused call leaves no stale pointer behind.
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || recipient == nullptr || key == nullptr || outLen == nullptr)
    return Fail(kFunc, "an argument is missing", OV_E_INVALID_PARAM);
  if (recipient->u4Type == OV_KEY_RSA) {
    // The RSA form writes the triple DES OID as a constant, so another cipher would be labelled
    // wrongly.
    if (symId != kEnvelopeSymId) return Fail(kFunc, "a cipher without an OID", OV_E_INVALID_PARAM);
    return BuildRsaForm(recipient, symId, key, out, outLen);
  }
  // symId is not used for an SM2 recipient, because that form encrypts the key directly.
  if (recipient->u4Type == OV_KEY_SM2) return BuildSm2Form(recipient, key, out, outLen);
  return Fail(kFunc, "the recipient is neither RSA nor SM2", OV_E_INVALID_PARAM);
}

u32 OvP7ParseEnvelopedKey(const u8* der, u32 len, u32* keyType, u32* symId, u8** encKey,
                          u32* encKeyLen, u8** encPriv, u32* encPrivLen) {
  constexpr const char* kFunc = "OvP7ParseEnvelopedKey";
  if (der == nullptr || keyType == nullptr || symId == nullptr || encKey == nullptr ||
      encKeyLen == nullptr || encPriv == nullptr || encPrivLen == nullptr)
    return Fail(kFunc, "an argument is missing", OV_E_INVALID_PARAM);
  *encKey = nullptr;
  *encPriv = nullptr;
  Tree tree;
  u32 rc = OvBerDecode(der, len, &tree.node);
  if (rc != OV_OK) return Callee(rc);
  const BerNode* root = tree.node;
  Buffer key, priv;
  // The two forms are told apart by whether the outer element is constructed.
  if (root->constructed == 0) {
    // The SM2 form: the one element is the ciphertext of the private key.
    rc = CopyContent(root, &priv);
    // CopyContent has already logged the failure, so the code is returned as it is.
    if (rc != OV_OK) return rc;
    *keyType = OV_KEY_SM2;
    *symId = 0;
    *encKeyLen = 0;
  } else {
    // SEQUENCE { INTEGER, key OID, symmetric OID, OCTET STRING, OCTET STRING }.
    const BerNode* keyOid = root->firstChild != nullptr ? root->firstChild->next : nullptr;
    if (keyOid == nullptr) return Fail(kFunc, "no key OID", OV_E_INVALID_PARAM);
    u32 type = 0, sym = 0, ignored = 0;
    // The version in front of this OID is skipped without being checked.
    rc = OvDerOidToAlgorithm(keyOid, &type, &ignored);
    if (rc != OV_OK) return Callee(rc);
    const BerNode* symOid = keyOid->next;
    if (symOid == nullptr) return Fail(kFunc, "no symmetric OID", OV_E_INVALID_PARAM);
    rc = OvDerOidToAlgorithm(symOid, &sym, &ignored);
    if (rc != OV_OK) return Callee(rc);
    const BerNode* keyNode = symOid->next;
    const BerNode* privNode = keyNode != nullptr ? keyNode->next : nullptr;
    if (!IsOctetString(keyNode) || !IsOctetString(privNode))
      return Fail(kFunc, "no encrypted keys", OV_E_INVALID_PARAM);
    // Both copies are made before an output is set, so a failure of the second leaves the caller's
    // pointers NULL and frees the first.
    rc = CopyContent(keyNode, &key);
    if (rc == OV_OK) rc = CopyContent(privNode, &priv);
    if (rc != OV_OK) return rc;
    *keyType = type == OV_OID_KEY_EC ? OV_KEY_SM2 : type;
    *symId = sym;
    *encKeyLen = key.len;
    *encKey = key.p;
    key.p = nullptr;
  }
  *encPrivLen = priv.len;
  *encPriv = priv.p;
  priv.p = nullptr;
  return OV_OK;
}

u32 OvP7ParseSm2EnvelopedKey(const u8* der, u32 len, u32* symId, u8** sm2Cipher,
                             u32* sm2CipherLen, u8** publicKey, u32* publicKeyLen, u8** encPriv,
                             u32* encPrivLen) {
  constexpr const char* kFunc = "OvP7ParseSm2EnvelopedKey";
  if (der == nullptr || symId == nullptr || sm2Cipher == nullptr || sm2CipherLen == nullptr ||
      publicKey == nullptr || publicKeyLen == nullptr || encPriv == nullptr || encPrivLen == nullptr)
    return Fail(kFunc, "an argument is missing", OV_E_INVALID_PARAM);
  *sm2Cipher = *publicKey = *encPriv = nullptr;
  // The fields are read one after another straight from der, with no decoded outer element. A
  // caller holding a surrounding SEQUENCE has to pass its content.
  const u8* p = der;
  u32 avail = len;
  BerTlv tlv;
  const u8* content = nullptr;

  // 1: the symmetric algorithm's OID.
  const u8* start = p;
  u32 rc = NextElement(&p, &avail, &tlv, &content);
  Tree oid;
  // The decoder needs the header as well as the content, so it gets the range from the saved start
  // up to where NextElement stopped.
  if (rc == OV_OK) rc = OvBerDecode(start, static_cast<u32>(p - start), &oid.node);
  u32 sym = 0, ignored = 0;
  if (rc == OV_OK) rc = OvDerOidToAlgorithm(oid.node, &sym, &ignored);
  if (rc != OV_OK) return Callee(rc);

  // 2, 3: X and Y of C1; 4: C3 || C2, behind an unused-bits byte when odd.
  u8 cipher[kMaxSm2Cipher];
  for (u32 i = 0; i < 2; ++i) {
    rc = NextElement(&p, &avail, &tlv, &content);
    if (rc == OV_OK) rc = Coordinate(content, tlv.contentLen, cipher + i * kCoordinate);
    if (rc != OV_OK) return rc;
  }
  rc = NextElement(&p, &avail, &tlv, &content);
  if (rc != OV_OK) return rc;
  u32 c3c2Len = tlv.contentLen;
  // An odd length is taken to include the unused-bits byte: 49 bytes are that byte, 32 of C3 and
  // 16 of C2. An even length is used whole.
  if (c3c2Len % 2 == 1) {
    ++content;
    --c3c2Len;
  }
  // C3 and at least one byte of C2.
  if (c3c2Len <= kCoordinate) return Fail(kFunc, "C3 || C2 is too short", OV_E_FAILED);
  // X and Y already take 64 of the 512 bytes, which leaves 448.
  if (c3c2Len > kMaxSm2Cipher - 2 * kCoordinate) return Fail(kFunc, "C3 || C2 is too long", OV_E_LENGTH);
  const u32 c2Len = c3c2Len - kCoordinate;
  // The two parts swap places. With 16 bytes of C2, they go to offsets 64 to 79 and C3 to 80 to
  // 111, for a total of 112.
  memcpy(cipher + 2 * kCoordinate, content + kCoordinate, c2Len);
  memcpy(cipher + 2 * kCoordinate + c2Len, content, kCoordinate);
  const u32 cipherLen = 2 * kCoordinate + c3c2Len;

  // 5: BIT STRING 00 04 X Y.
  rc = NextElement(&p, &avail, &tlv, &content);
  if (rc != OV_OK) return rc;
  // The length test comes first, so the two prefix bytes are read only when they exist.
  if (tlv.contentLen != 2 + 2 * kCoordinate || content[0] != 0 || content[1] != 4)
    return Fail(kFunc, "the public key is not 00 04 X Y", OV_E_FAILED);
  // The caller gets the bare 64 bytes of X and Y, without the two prefix bytes.
  const u8* pub = content + 2;

  // 6: the encrypted private key, 32 bytes or 00 and 32 bytes.
  rc = NextElement(&p, &avail, &tlv, &content);
  if (rc != OV_OK) return rc;
  u32 privLen = tlv.contentLen;
  // Only a 33-byte field loses its first byte, and only when that byte is 00; other lengths than
  // 32 are then refused.
  if (privLen == kCoordinate + 1 && content[0] == 0) {
    ++content;
    --privLen;
  }
  if (privLen != kCoordinate) return Fail(kFunc, "the encrypted private key is not 32 bytes", OV_E_FAILED);

  // All three copies must succeed before the outputs are set. If one fails, those already made are
  // freed here, and the caller's pointers stay NULL.
  Buffer outCipher, outPub, outPriv;
  rc = OvBufAllocT(&outCipher.p, cipher, cipherLen);
  if (rc == OV_OK) rc = OvBufAllocT(&outPub.p, pub, 2 * kCoordinate);
  if (rc == OV_OK) rc = OvBufAllocT(&outPriv.p, content, kCoordinate);
  if (rc != OV_OK) return Callee(rc);
  *symId = sym;
  *sm2Cipher = outCipher.p;
  *sm2CipherLen = cipherLen;
  *publicKey = outPub.p;
  *publicKeyLen = 2 * kCoordinate;
  *encPriv = outPriv.p;
  *encPrivLen = kCoordinate;
  // From here the caller owns the three buffers, so the local owners must let go of them.
  outCipher.p = outPub.p = outPriv.p = nullptr;
  return OV_OK;
}
