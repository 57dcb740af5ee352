// RSA keys for the tests: made by our generator or by Python's
// cryptography, held in key containers, and passed to Python as numbers.
#ifndef OV_TESTS_CRYPTO_RSA_KEYS_H
#define OV_TESTS_CRYPTO_RSA_KEYS_H

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "ovcommon.h"

namespace ovtest {

// The numbers of an RSA container as "n e d p q dmp1 dmq1 iqmp" in hex.
inline std::string RsaNumbersHex(const KeyContainer& kc) {
  const RsaKeyRecord& r = kc.rsa;
  const u32 m = kc.u4Length, h = m / 2;
  return HexOf(r.abN, m) + " " + HexOf(r.abE, r.u4ELen) + " " + HexOf(r.abD, m) + " " +
         HexOf(r.abP, h) + " " + HexOf(r.abQ, h) + " " + HexOf(r.abDmp1, h) + " " +
         HexOf(r.abDmq1, h) + " " + HexOf(r.abIqmp, h);
}

// Writes a hex number right-aligned into width bytes.
inline void PutHex(const std::string& hex, u8* field, u32 width) {
  std::string digits = hex.size() % 2 ? "0" + hex : hex;
  Bytes b = Hex(digits);
  while (b.size() > width && b[0] == 0) b.erase(b.begin());
  ASSERT_LE(b.size(), width);
  std::memset(field, 0, width);
  std::memcpy(field + (width - b.size()), b.data(), b.size());
}

// A container from "n e d p q dmp1 dmq1 iqmp" (hex, any width).
inline KeyContainer RsaContainerFromHex(u32 modBytes, const std::string& line) {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_RSA;
  kc.u4Length = modBytes;
  std::istringstream in(line);
  std::string n, e, d, p, q, dmp1, dmq1, iqmp;
  in >> n >> e >> d >> p >> q >> dmp1 >> dmq1 >> iqmp;
  RsaKeyRecord& r = kc.rsa;
  r.u4ELen = 4;
  const u32 h = modBytes / 2;
  PutHex(e, r.abE, 4);
  PutHex(n, r.abN, modBytes);
  PutHex(d, r.abD, modBytes);
  PutHex(p, r.abP, h);
  PutHex(q, r.abQ, h);
  PutHex(dmp1, r.abDmp1, h);
  PutHex(dmq1, r.abDmq1, h);
  PutHex(iqmp, r.abIqmp, h);
  return kc;
}

// Python code that prints a key of cryptography as the numbers above.
inline const char* kPyKeyNumbers = R"(
def numbers(k):
    pn = k.private_numbers(); pub = pn.public_numbers
    return ' '.join('%x' % v for v in (pub.n, pub.e, pn.d, pn.p, pn.q, pn.dmp1, pn.dmq1, pn.iqmp))
)";

// Fresh keys of cryptography's generator, one container each; bits of
// 8k + 1 to 8k + 8 share a modulus length.
inline std::vector<KeyContainer> PythonRsaKeys(u32 e, const std::vector<u32>& bits) {
  std::string list;
  for (u32 b : bits) list += std::to_string(b) + ",";
  int status = -1;
  const std::string out = RunPython(
      std::string("from cryptography.hazmat.primitives.asymmetric import rsa\n") + kPyKeyNumbers +
          "for b in [" + list + "]:\n    print(numbers(rsa.generate_private_key(" +
          std::to_string(e) + ", b)))\n",
      &status);
  EXPECT_EQ(status, 0);
  std::istringstream lines(out);
  std::vector<KeyContainer> keys;
  std::string line;
  for (u32 b : bits) {
    if (!std::getline(lines, line)) break;
    keys.push_back(RsaContainerFromHex((b + 7) / 8, line));
  }
  EXPECT_EQ(keys.size(), bits.size());
  return keys;
}

// A key of our own generator in a container, as key generation fills one.
inline KeyContainer GeneratedRsaKey(u32 bits) {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_RSA;
  kc.u4Length = bits / 8;
  RsaKeyRecord& r = kc.rsa;
  r.u4ELen = 4;
  EXPECT_EQ(OvRsaGenerateKey(bits, r.abN, r.abE, r.abD, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp),
            OV_OK);
  return kc;
}

}  // namespace ovtest

#endif
