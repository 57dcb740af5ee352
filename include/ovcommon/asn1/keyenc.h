// Keys between the KeyContainer and their ASN.1 encodings: the
// subjectPublicKey of a SubjectPublicKeyInfo, RSAPublicKey and
// RSAPrivateKey (PKCS#1), the SM2 and EC point 04 || X || Y (SEC1) and the
// SM2 private key as a bare INTEGER; the key type of an AlgorithmIdentifier;
// the keyUsage bits of a certificate's extensions.
//
// Points are written with coordinates of the curve field's byte length,
// as SEC1 asks. It differs from the container's length (the order's) only
// on secp224k1: 28-octet coordinates, 57-octet points.
#ifndef OVCOMMON_ASN1_KEYENC_H
#define OVCOMMON_ASN1_KEYENC_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/crypto/keycontainer.h"

// --- Node side ---

// The subjectPublicKey element: RSA the RSAPublicKey SEQUENCE (made in
// *out, which may hold a partial SEQUENCE after a failure for the caller to
// free), SM2 and EC the BIT STRING of the point. Other types: 0xE0600007.
u32 OvDerNewPublicKey(const KeyContainer* key, BerNode** out);
// The bits of a subjectPublicKey BIT STRING through OvEncPublicKeyFromBytes.
u32 OvDerBitStringToPublicKey(const BerNode* bitString, u32 keyType, KeyContainer* key);
// SubjectPublicKeyInfo node or DER to a container of the algorithm's type.
u32 OvDerPublicKeyInfoToKey(const BerNode* spki, KeyContainer* key);
u32 OvDerPublicKeyInfoFromDer(const u8* der, u32 len, KeyContainer* key);
// AlgorithmIdentifier to (key type, digest id); ecPublicKey takes its curve
// from an OID parameter when there is one (key type 3 without).
u32 OvDerAlgorithmIdToIds(const BerNode* algId, u32* keyType, u32* hashId);
// AlgorithmIdentifier to key type; ecPublicKey requires the curve OID.
u32 OvDerAlgorithmIdToKeyType(const BerNode* algId, u32* keyType);
u32 OvDerAlgorithmIdDerToKeyType(const u8* der, u32 len, u32* keyType);
// keyUsage bits of a [3] extensions element: bit i is KeyUsage bit i
// (digitalSignature bit 0, decipherOnly bit 8). Without a keyUsage
// extension *usage is left as it was.
u32 OvDerGetKeyUsage(const BerNode* extensions, u32* usage);

// --- Flat converters ---

// RSAPublicKey DER, or a 65-octet SM2 point. The container is cleared first.
u32 OvEncPublicKeyFromDer(const u8* der, u32 len, KeyContainer* key);
// Public-key octets of a known key type: RSAPublicKey for 1, a 65-octet
// point for 2, 04 || X || Y for a curve (coordinates of the field's or the
// order's byte length). The container is cleared first.
u32 OvEncPublicKeyFromBytes(const u8* bytes, u32 len, u32 keyType, KeyContainer* key);
// RSAPublicKey DER, or the point for SM2 and EC; size-negotiated. Other
// types give an empty result. No container or outLen: 0xE0600007.
u32 OvEncPublicKeyToDer(const KeyContainer* key, u8* out, u32* outLen);
// RSAPrivateKey DER (two-prime, version 0; any other version is refused
// with 0xE0600003) or an SM2 INTEGER d, into a cleared container.
u32 OvEncPrivateKeyFromDer(const u8* der, u32 len, KeyContainer* key);
// RSAPrivateKey DER or the SM2 INTEGER d; size-negotiated. Other types, no
// container or no outLen: 0xE0600007, nothing written.
u32 OvEncPrivateKeyToDer(const KeyContainer* key, u8* out, u32* outLen);

#endif
