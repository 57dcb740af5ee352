// The key container, the one binary record in which keys of every type
// travel, and the RSA key record inside it. Both layouts are fixed to the
// byte: callers store them. Integers are u32 in the machine's byte order;
// key numbers are big-endian, left-padded to their length, at the start of
// their field, and the rest of every field is zero.
#ifndef OVCOMMON_CRYPTO_KEYCONTAINER_H
#define OVCOMMON_CRYPTO_KEYCONTAINER_H

#include <cstddef>

#include "ovcommon/runtime/types.h"

// Key types; an elliptic-curve key's type is its curve identifier
// (OV_CURVE_*, crypto/curve.h), and SM2 is also the SM2 curve's identifier.
enum : u32 {
  OV_KEY_RSA = 1,
  OV_KEY_SM2 = 2,
};

enum : u32 {
  OV_KEY_CONTAINER_SIZE = 2828,
  OV_KEY_BODY_SIZE = 2820,
  OV_RSA_MAX_E_BYTES = 512,
  OV_RSA_MAX_MOD_BYTES = 512,
  OV_RSA_MAX_HALF_BYTES = 256,
  OV_SM2_FIELD_BYTES = 32,
  OV_ECC_FIELD_BYTES = 256,
};

// The byte form of an RSA private key. Its modulus length (modBytes) is not
// stored here: it comes with the record (the container's length field, or
// an argument). n and d take modBytes bytes, the CRT values modBytes/2.
struct RsaKeyRecord {
  u32 u4ELen;  // writers store at least 4; readers accept only values below 5
  u8 abE[OV_RSA_MAX_E_BYTES];
  u8 abN[OV_RSA_MAX_MOD_BYTES];
  u8 abD[OV_RSA_MAX_MOD_BYTES];
  u8 abP[OV_RSA_MAX_HALF_BYTES];
  u8 abQ[OV_RSA_MAX_HALF_BYTES];
  u8 abDmp1[OV_RSA_MAX_HALF_BYTES];  // d mod (p-1)
  u8 abDmq1[OV_RSA_MAX_HALF_BYTES];  // d mod (q-1)
  u8 abIqmp[OV_RSA_MAX_HALF_BYTES];  // q^-1 mod p
};

struct Sm2KeyBody {
  u8 abX[OV_SM2_FIELD_BYTES];
  u8 abY[OV_SM2_FIELD_BYTES];
  u8 abD[OV_SM2_FIELD_BYTES];
  u8 abZero[2724];
};

// Each number is the container's length in bytes.
struct EccKeyBody {
  u8 abX[OV_ECC_FIELD_BYTES];
  u8 abY[OV_ECC_FIELD_BYTES];
  u8 abD[OV_ECC_FIELD_BYTES];
  u8 abZero[2052];
};

struct KeyContainer {
  u32 u4Type;    // OV_KEY_RSA, OV_KEY_SM2 or a curve identifier
  u32 u4Length;  // RSA modulus bytes (128, 256, 512); SM2 32; EC group order bytes
  union {
    RsaKeyRecord rsa;
    Sm2KeyBody sm2;
    EccKeyBody ecc;
    u8 abBody[OV_KEY_BODY_SIZE];
  };
};

static_assert(sizeof(RsaKeyRecord) == OV_KEY_BODY_SIZE);
static_assert(offsetof(RsaKeyRecord, u4ELen) == 0);
static_assert(offsetof(RsaKeyRecord, abE) == 4);
static_assert(offsetof(RsaKeyRecord, abN) == 516);
static_assert(offsetof(RsaKeyRecord, abD) == 1028);
static_assert(offsetof(RsaKeyRecord, abP) == 1540);
static_assert(offsetof(RsaKeyRecord, abQ) == 1796);
static_assert(offsetof(RsaKeyRecord, abDmp1) == 2052);
static_assert(offsetof(RsaKeyRecord, abDmq1) == 2308);
static_assert(offsetof(RsaKeyRecord, abIqmp) == 2564);

static_assert(sizeof(Sm2KeyBody) == OV_KEY_BODY_SIZE);
static_assert(sizeof(EccKeyBody) == OV_KEY_BODY_SIZE);

static_assert(sizeof(KeyContainer) == OV_KEY_CONTAINER_SIZE);
static_assert(offsetof(KeyContainer, u4Type) == 0);
static_assert(offsetof(KeyContainer, u4Length) == 4);
static_assert(offsetof(KeyContainer, abBody) == 8);
static_assert(offsetof(KeyContainer, rsa.u4ELen) == 8);
static_assert(offsetof(KeyContainer, rsa.abE) == 12);
static_assert(offsetof(KeyContainer, rsa.abN) == 524);
static_assert(offsetof(KeyContainer, rsa.abD) == 1036);
static_assert(offsetof(KeyContainer, rsa.abP) == 1548);
static_assert(offsetof(KeyContainer, rsa.abQ) == 1804);
static_assert(offsetof(KeyContainer, rsa.abDmp1) == 2060);
static_assert(offsetof(KeyContainer, rsa.abDmq1) == 2316);
static_assert(offsetof(KeyContainer, rsa.abIqmp) == 2572);
static_assert(offsetof(KeyContainer, sm2.abX) == 8);
static_assert(offsetof(KeyContainer, sm2.abY) == 40);
static_assert(offsetof(KeyContainer, sm2.abD) == 72);
static_assert(offsetof(KeyContainer, sm2.abZero) == 104);
static_assert(offsetof(KeyContainer, ecc.abX) == 8);
static_assert(offsetof(KeyContainer, ecc.abY) == 264);
static_assert(offsetof(KeyContainer, ecc.abD) == 520);
static_assert(offsetof(KeyContainer, ecc.abZero) == 776);

#endif
