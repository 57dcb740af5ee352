// Key containers from the key files of tests/asn1/data/x509/ (made by
// make_x509_corpus.sh there): RSAPrivateKey DER and SEC1 EC private keys.
#ifndef OV_TESTS_ASN1_KEY_FILES_H
#define OV_TESTS_ASN1_KEY_FILES_H

#include <cstring>
#include <string>

#include "asn1/asn1_corpus.h"
#include "crypto/ecc_cases.h"  // curve cache and random pool for the whole program

namespace ovtest {

struct CurveFile {
  const char* name;  // OpenSSL's curve name, as in the file names
  u32 id;
};

inline constexpr CurveFile kCurveFiles[] = {
    {"prime192v1", OV_CURVE_P192},      {"secp224r1", OV_CURVE_P224},       {"prime256v1", OV_CURVE_P256},
    {"secp384r1", OV_CURVE_P384},       {"secp521r1", OV_CURVE_P521},       {"secp192k1", OV_CURVE_SECP192K1},
    {"secp224k1", OV_CURVE_SECP224K1},  {"secp256k1", OV_CURVE_SECP256K1},
};

inline KeyContainer RsaKeyFile(const std::string& name) {
  const Bytes der = ReadAsn1File("x509/" + name);
  KeyContainer key{};
  EXPECT_EQ(OvEncPrivateKeyFromDer(der.data(), static_cast<u32>(der.size()), &key), OV_OK) << name;
  return key;
}

// A SEC1 ECPrivateKey file (SEQUENCE { 1, OCTET STRING d, [0] curve,
// [1] BIT STRING point }) as a container of keyType (2 for SM2).
inline KeyContainer EcKeyFile(const std::string& name, u32 keyType) {
  const Bytes der = ReadAsn1File("x509/" + name);
  KeyContainer key{};
  TreeGuard t;
  EXPECT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &t.node), OV_OK) << name;
  if (t.node == nullptr) return key;
  const BerNode* d = t.node->firstChild->next;
  const BerNode* pub = d->next;
  while (pub != nullptr && pub->tag != 0xA1) pub = pub->next;
  EXPECT_NE(pub, nullptr) << name;
  if (pub == nullptr) return key;
  EXPECT_EQ(OvDerBitStringToPublicKey(pub->firstChild, keyType, &key), OV_OK) << name;
  u8* field = keyType == OV_KEY_SM2 ? key.sm2.abD : key.ecc.abD;
  EXPECT_LE(d->contentLen, key.u4Length) << name;
  std::memcpy(field + (key.u4Length - d->contentLen), d->content, d->contentLen);
  return key;
}

inline KeyContainer Sm2KeyFile() { return EcKeyFile("sm2_ec.der", OV_KEY_SM2); }

}  // namespace ovtest

#endif
