// PKCS#7 ContentInfo: the content-type map, data, signedData with one
// signer whose signature is made elsewhere, and encryptedData decrypted
// with a password (PKCS#12 and PKCS#5 schemes); private keys wrapped for an
// RSA or SM2 recipient and the SM2 envelope reader. Allocated outputs are
// freed by the caller with OvBufFree.
#ifndef OVCOMMON_ASN1_PKCS7_H
#define OVCOMMON_ASN1_PKCS7_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/crypto/keycontainer.h"

// Content types.
enum : u32 {
  OV_P7_DATA = 1,
  OV_P7_SIGNED_DATA = 2,
  OV_P7_ENVELOPED_DATA = 3,
  OV_P7_SIGNED_AND_ENVELOPED_DATA = 4,
  OV_P7_DIGESTED_DATA = 5,
  OV_P7_ENCRYPTED_DATA = 6,
};

enum : u32 {
  OV_P7_CERTS_CAPACITY = 32768,  // the certs buffer of OvP7ParseSignedData
};

// The content type of a PKCS#7 content-type OID node. Missing arguments
// or an empty OID: 0xE0600007; an OID outside the table: 0xE0600003.
u32 OvP7ContentTypeOfOid(const BerNode* oid, u32* type);
// The content type of a DER ContentInfo SEQUENCE { OID, [0] ... }; any
// other shape 0xE0600007.
u32 OvP7GetContentType(const u8* der, u32 len, u32* type);

// SEQUENCE { OID data, [0] { OCTET STRING content } }, allocated. len must
// be non-zero.
u32 OvP7BuildData(const u8* content, u32 len, u8** out, u32* outLen);
// The OCTET STRING of a data ContentInfo node, allocated. Wrong shape:
// 0xE0600007; another content type: 0xE0600003.
u32 OvP7GetDataContent(const BerNode* contentInfo, u8** out, u32* outLen);
u32 OvP7GetDataContentFromDer(const u8* der, u32 len, u8** out, u32* outLen);

// signedData over the DER certificate cert (certLen bytes, exactly one
// element that the certificate parser accepts), with content when given (NULL or 0: none) and one signer when
// sig and sigLen are given: digest hashId, key type keyType (1 RSA, 2 SM2
// with sig a raw r||s that goes in as DER, a curve id with bit 0x100 for
// ECDSA whose DER signature goes in as given). No attributes. Allocated.
u32 OvP7BuildSignedData(u32 keyType, u32 hashId, const u8* content, u32 contentLen,
                        const u8* cert, u32 certLen, const u8* sig, u32 sigLen, u8** out,
                        u32* outLen);
// Unpacks a signedData ContentInfo (the PKCS#7 or the Chinese national
// OIDs). The content and the signature go out size-negotiated; the
// certificates one after another into certs (OV_P7_CERTS_CAPACITY bytes)
// with their number in *certCount; the signer's key type (SM2 signatures
// come out raw, 64 bytes) and digest id. Without a signer (allowed only
// without content or with an empty one, as in certificate bundles) the
// signer outputs are 0. Any output may be NULL.
// Structure faults and signed attributes: 0xE0600007.
u32 OvP7ParseSignedData(const u8* der, u32 len, u8* content, u32* contentLen, u8* certs,
                        u32* certCount, u32* keyType, u32* hashId, u8* sig, u32* sigLen);

// Decrypts the content that follows a password-based AlgorithmIdentifier
// node (its next sibling) and removes the padding; a NULL password is the
// absent one.
u32 OvP7DecryptWithPassword(const BerNode* algId, const char* password, u8** out, u32* outLen);
// An encryptedData ContentInfo node to its plaintext.
u32 OvP7DecryptEncryptedDataNode(const BerNode* contentInfo, const char* password, u8** out,
                                 u32* outLen);
// The same from DER; password must be non-empty.
u32 OvP7DecryptEncryptedData(const u8* der, u32 len, const char* password, u8** out,
                             u32* outLen);

// ---- enveloped keys ----

// Wraps the private key for the recipient's public key, allocated. An RSA
// recipient (symId must be 4, three-key triple DES) gives
//   SEQUENCE { INTEGER 1, OID rsaEncryption, OID of symId,
//              OCTET STRING RSA(PKCS#1 v1.5 type 2 of a random key),
//              OCTET STRING ECB(key, PKCS#5-padded private-key DER) }
// (the DER of OvEncPrivateKeyToDer); an SM2 recipient takes only an SM2
// key and gives OCTET STRING { SM2 C1||C3||C2 of X||Y||d }. Missing
// arguments, another recipient type or symId: 0xE0600007; no random key:
// 0xE0600018. *out is cleared first.
u32 OvP7BuildEnvelopedKey(const KeyContainer* recipient, u32 symId, const KeyContainer* key,
                          u8** out, u32* outLen);
// Takes either wrapped form apart without decrypting: the recipient's key
// type (the generic EC key OID answers 2), the symmetric id and the two
// ciphertexts, both allocated. The SM2 form answers type 2, symId 0 and
// no encrypted key (NULL, 0). A SEQUENCE of another layout: 0xE0600007.
u32 OvP7ParseEnvelopedKey(const u8* der, u32 len, u32* keyType, u32* symId, u8** encKey,
                          u32* encKeyLen, u8** encPriv, u32* encPrivLen);
// Takes apart an SM2 envelope of six elements one after another: the
// symmetric OID, X and Y of C1 (INTEGERs), C3||C2, the BIT STRING 00 04
// X Y and the 32-byte encrypted private key. Gives the symmetric id, the
// ciphertext reordered to C1||C2||C3 (at most 512 bytes), the 64-byte
// public key and the encrypted private key, all allocated. Coordinates
// shorter than 32 bytes are left-padded; anything else out of shape is
// 0xE0600003, a ciphertext past 512 bytes 0xE0600004.
u32 OvP7ParseSm2EnvelopedKey(const u8* der, u32 len, u32* symId, u8** sm2Cipher,
                             u32* sm2CipherLen, u8** publicKey, u32* publicKeyLen, u8** encPriv,
                             u32* encPrivLen);

#endif
