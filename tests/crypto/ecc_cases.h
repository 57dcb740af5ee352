// The nine curves, the environment the curve tests need (curve cache and
// libcrypto on the random pool), and OpenSSL as the outside reference.
#ifndef OV_TESTS_CRYPTO_ECC_CASES_H
#define OV_TESTS_CRYPTO_ECC_CASES_H

#include <openssl/bn.h>

#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "support/test_support.h"

namespace ovtest {

struct EccCurve {
  u32 id;
  const char* openssl;  // the name OpenSSL gives the curve
  u32 bits;
  u32 bytes;
  const char* comment;
};

inline const EccCurve kEccCurves[] = {
    {OV_CURVE_SM2, "SM2", 256, 32, "SM2 curve over a 256 bit prime field"},
    {OV_CURVE_P192, "prime192v1", 192, 24, "NIST/X9.62/SECG curve over a 192 bit prime field"},
    {OV_CURVE_P224, "secp224r1", 224, 28, "NIST/SECG curve over a 224 bit prime field"},
    {OV_CURVE_P256, "prime256v1", 256, 32, "X9.62/SECG curve over a 256 bit prime field"},
    {OV_CURVE_P384, "secp384r1", 384, 48, "NIST/SECG curve over a 384 bit prime field"},
    {OV_CURVE_P521, "secp521r1", 521, 66, "NIST/SECG curve over a 521 bit prime field"},
    {OV_CURVE_SECP192K1, "secp192k1", 192, 24, "SECG curve over a 192 bit prime field"},
    {OV_CURVE_SECP224K1, "secp224k1", 225, 29, "SECG curve over a 224 bit prime field"},
    {OV_CURVE_SECP256K1, "secp256k1", 256, 32, "SECG curve over a 256 bit prime field"},
};

// Curve cache and random pool, as library start leaves them.
class EccEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(TinyEccCurveCacheInit(), OV_OK);
    ASSERT_EQ(TinyRandInstall(), OV_OK);
  }
  void TearDown() override {
    TinyRandUninstall();
    TinyEccCurveCacheFree();
  }
};
inline ::testing::Environment* const kEccEnvironment =
    ::testing::AddGlobalTestEnvironment(new EccEnvironment);

struct EccKeyFree {
  void operator()(EccKey* k) const { OvEccFree(&k); }
};
using EccPtr = std::unique_ptr<EccKey, EccKeyFree>;

inline EccPtr MakeEcc(u32 id) {
  EccKey* k = nullptr;
  EXPECT_EQ(OvEccCreate(id, &k), OV_OK) << id;
  return EccPtr(k);
}

// Upper-case hex, without leading zero digits ("0" for zero).
inline std::string MinimalHex(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t nz = hex.find_first_not_of('0');
  return nz == std::string::npos ? "0" : hex.substr(nz);
}

// The explicit parameters OpenSSL prints for a curve: p, a, b, x, y (of the
// generator), order and cofactor, as MinimalHex text.
inline std::map<std::string, std::string> OpensslCurveParams(const std::string& name) {
  const std::string text =
      RunCommand("openssl ecparam -name " + name + " -param_enc explicit -text -noout");
  std::map<std::string, std::string> raw;
  std::istringstream in(text);
  std::string line, label;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      label = line.substr(0, colon);
      const std::string rest = Trim(line.substr(colon + 1));
      const size_t paren = rest.find("(0x");
      if (paren != std::string::npos) {
        raw[label] = rest.substr(paren + 3, rest.find(')') - paren - 3);
      } else if (!rest.empty()) {
        raw[label] = rest;  // a small number printed in decimal: 0 or 1 here
      }
      continue;
    }
    for (char c : line)
      if (std::isxdigit(static_cast<unsigned char>(c))) raw[label] += c;
  }
  std::map<std::string, std::string> out;
  out["p"] = MinimalHex(raw["Prime"]);
  out["a"] = MinimalHex(raw["A"]);
  out["b"] = MinimalHex(raw["B"]);
  out["order"] = MinimalHex(raw["Order"]);
  out["cofactor"] = MinimalHex(raw["Cofactor"]);
  const std::string g = raw["Generator (uncompressed)"].substr(2);  // after 04
  out["x"] = MinimalHex(g.substr(0, g.size() / 2));
  out["y"] = MinimalHex(g.substr(g.size() / 2));
  return out;
}

// A number as exactly n big-endian bytes.
inline Bytes BnBytes(const BIGNUM* bn, size_t n) {
  Bytes out(n);
  EXPECT_EQ(BN_bn2binpad(bn, out.data(), static_cast<int>(n)), static_cast<int>(n));
  return out;
}

inline Bytes HexPadded(const std::string& hex, size_t n) {
  BIGNUM* bn = nullptr;
  EXPECT_GT(BN_hex2bn(&bn, hex.c_str()), 0) << hex;
  Bytes out = BnBytes(bn, n);
  BN_free(bn);
  return out;
}

// Plain affine curve arithmetic in Python, the reference for points and
// for ECDSA verification with e = int(digest) mod n, never truncated.
inline const char* const kPythonEc = R"(
def ec_add(P, Q, p, a):
    if P is None: return Q
    if Q is None: return P
    if P[0] == Q[0] and (P[1] + Q[1]) % p == 0: return None
    if P == Q: l = (3 * P[0] * P[0] + a) * pow(2 * P[1], -1, p) % p
    else: l = (Q[1] - P[1]) * pow(Q[0] - P[0], -1, p) % p
    x = (l * l - P[0] - Q[0]) % p
    return (x, (l * (P[0] - x) - P[1]) % p)
def ec_mul(k, P, p, a):
    R = None
    while k:
        if k & 1: R = ec_add(R, P, p, a)
        P = ec_add(P, P, p, a)
        k >>= 1
    return R
def ecdsa_valid(p, a, G, n, Q, digest, r, s):
    if not (1 <= r < n and 1 <= s < n): return False
    e = int.from_bytes(digest, 'big') % n
    w = pow(s, -1, n)
    X = ec_add(ec_mul(e * w % n, G, p, a), ec_mul(r * w % n, Q, p, a), p, a)
    return X is not None and X[0] % n == r
)";

}  // namespace ovtest

#endif
