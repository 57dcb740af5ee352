// Private operations on keys whose public exponent is not 65537: keys of
// the OpenSSL command line, expected values from Python's pow(m, d, n)
// (tests/crypto/data/make_rsa_exponents.sh).
#include <openssl/rsa.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "ovcommon.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::HexOf;

struct Key {
  u32 e = 0;
  u32 modBytes = 0;
  Bytes n, d, p, q, dmp1, dmq1, iqmp, m, out, otherDmp1;
  std::string Name() const { return "e " + std::to_string(e) + ", " + std::to_string(modBytes); }
};

const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = [] {
    std::vector<Key> out;
    for (ovtest::Record& r : ovtest::ReadVectors("rsa_exponents.txt")) {
      Key k;
      k.e = static_cast<u32>(std::stoul(r["e"]));
      k.modBytes = static_cast<u32>(std::stoul(r["modBytes"]));
      k.n = Hex(r["n"]);
      k.d = Hex(r["d"]);
      k.p = Hex(r["p"]);
      k.q = Hex(r["q"]);
      k.dmp1 = Hex(r["dmp1"]);
      k.dmq1 = Hex(r["dmq1"]);
      k.iqmp = Hex(r["iqmp"]);
      k.m = Hex(r["m"]);
      k.out = Hex(r["out"]);
      k.otherDmp1 = Hex(r["other_dmp1"]);
      out.push_back(k);
    }
    return out;
  }();
  return keys;
}

bool AllZero(const Bytes& b) {
  for (u8 x : b)
    if (x != 0) return false;
  return true;
}

TEST(RsaExponent, FixtureHasEveryExponent) {
  std::string seen;
  for (const Key& k : Keys()) seen += k.Name() + "; ";
  EXPECT_EQ(seen, "e 3, 128; e 17, 128; e 65537, 128; e 3, 256; e 17, 512; ");
}

// The CRT forms give pow(m, d, n) for every e; the n, d form is right with
// the key's own e and refuses, with its output wiped, under any other.
TEST(RsaExponent, PrivateOperationsMatchPowOrRefuse) {
  for (const Key& k : Keys()) {
    SCOPED_TRACE(k.Name());
    const u32 mb = k.modBytes;
    ASSERT_EQ(k.n.size(), mb);
    Bytes crt(mb, 0xAA), crtEnc(mb, 0xAA), own(mb, 0xAA);
    EXPECT_EQ(OvRsaPrivateCrt(mb, k.p.data(), k.q.data(), k.dmp1.data(), k.dmq1.data(),
                              k.iqmp.data(), k.m.data(), crt.data()),
              OV_OK);
    EXPECT_EQ(HexOf(crt), HexOf(k.out));
    EXPECT_EQ(TinyRsaPrivateEncryptCrt(mb, k.p.data(), k.q.data(), k.dmp1.data(), k.dmq1.data(),
                                       k.iqmp.data(), k.m.data(), crtEnc.data()),
              OV_OK);
    EXPECT_EQ(HexOf(crtEnc), HexOf(k.out));

    // The rebuilt key carries the recovered e and n = pq.
    RSA* key = TinyRsaNewCrtKey(mb, k.p.data(), k.q.data(), k.dmp1.data(), k.dmq1.data(),
                                k.iqmp.data());
    ASSERT_NE(key, nullptr);
    const BIGNUM *n = nullptr, *e = nullptr;
    RSA_get0_key(key, &n, &e, nullptr);
    EXPECT_EQ(BN_get_word(e), k.e);
    Bytes nb(mb);
    ASSERT_EQ(BN_bn2binpad(n, nb.data(), static_cast<int>(mb)), static_cast<int>(mb));
    EXPECT_EQ(nb, k.n);
    RSA_free(key);

    ASSERT_EQ(TinyRsaPrivateEncrypt(mb, k.d.data(), k.n.data(), k.e, k.m.data(), own.data()), OV_OK);
    EXPECT_EQ(HexOf(own), HexOf(k.out));

    Bytes priv(mb, 0xAA), dec(mb, 0xAA);
    const u32 rc = OvRsaPrivate(mb, k.n.data(), k.d.data(), k.m.data(), priv.data());
    const u32 rcDec =
        TinyRsaPrivateDecrypt(mb, k.d.data(), k.n.data(), 65537, k.m.data(), dec.data());
    if (k.e == 65537) {
      EXPECT_EQ(rc, OV_OK);
      EXPECT_EQ(HexOf(priv), HexOf(k.out));
      EXPECT_EQ(rcDec, OV_OK);
      EXPECT_EQ(dec, priv);
    } else {
      EXPECT_EQ(rc, OV_E_FAILED);
      EXPECT_TRUE(AllZero(priv)) << HexOf(priv);
      EXPECT_EQ(rcDec, OV_E_FAILED);
      EXPECT_TRUE(AllZero(dec)) << HexOf(dec);
    }
  }
}

// A key record gives pow(m, d, n) under its own e and refuses, with its
// output wiped, when the e stored beside d is not d's.
TEST(RsaExponent, RecordOperationsMatchPowOrRefuse) {
  for (const Key& k : Keys()) {
    SCOPED_TRACE(k.Name());
    const u32 mb = k.modBytes;
    for (u32 storedE : {k.e, 65537u, 3u}) {
      SCOPED_TRACE(storedE);
      RsaKeyRecord rec{};
      rec.u4ELen = 4;
      for (int i = 0; i < 4; ++i) rec.abE[i] = static_cast<u8>(storedE >> (24 - 8 * i));
      memcpy(rec.abN, k.n.data(), mb);
      memcpy(rec.abD, k.d.data(), mb);
      memcpy(rec.abP, k.p.data(), mb / 2);
      memcpy(rec.abQ, k.q.data(), mb / 2);
      memcpy(rec.abDmp1, k.dmp1.data(), mb / 2);
      memcpy(rec.abDmq1, k.dmq1.data(), mb / 2);
      memcpy(rec.abIqmp, k.iqmp.data(), mb / 2);
      Bytes enc(mb, 0xAA), dec(mb, 0xAA);
      const u32 rcEnc = TinyRsaPrivateEncryptRecord(mb, &rec, k.m.data(), enc.data());
      const u32 rcDec = TinyRsaPrivateDecryptRecord(mb, &rec, k.m.data(), dec.data());
      if (storedE == k.e) {
        EXPECT_EQ(rcEnc, OV_OK);
        EXPECT_EQ(HexOf(enc), HexOf(k.out));
        EXPECT_EQ(rcDec, OV_OK);
        EXPECT_EQ(HexOf(dec), HexOf(k.out));
      } else {
        EXPECT_EQ(rcEnc, OV_E_FAILED);
        EXPECT_TRUE(AllZero(enc)) << HexOf(enc);
        EXPECT_EQ(rcDec, OV_E_FAILED);
        EXPECT_TRUE(AllZero(dec)) << HexOf(dec);
      }
    }
  }
}

// CRT values that give no single e are refused, whatever the input, and no
// key object is built from them.
TEST(RsaExponent, CrtRefusesValuesWithoutOneExponent) {
  for (const Key& k : Keys()) {
    SCOPED_TRACE(k.Name());
    const u32 h = k.modBytes / 2;
    const Bytes zero(h, 0);
    Bytes one(h, 0);
    one[h - 1] = 1;
    Bytes evenDmp1 = k.dmp1;
    evenDmp1[h - 1] ^= 1;  // dP is odd: an inverse modulo the even p-1
    Bytes p1 = k.p;
    p1[h - 1] ^= 1;  // p - 1, even: no inverse modulo p-1, and not prime
    struct Case {
      const char* what;
      const Bytes &p, &q, &dmp1, &dmq1;
    };
    const Case cases[] = {
        {"dP of another e", k.p, k.q, k.otherDmp1, k.dmq1},
        {"dQ of another e", k.q, k.p, k.dmq1, k.otherDmp1},
        {"dP and dQ swapped", k.p, k.q, k.dmq1, k.dmp1},
        {"dP 0", k.p, k.q, zero, k.dmq1},
        {"dQ 0", k.p, k.q, k.dmp1, zero},
        {"dP even", k.p, k.q, evenDmp1, k.dmq1},
        {"dP = p-1", k.p, k.q, p1, k.dmq1},
        {"p even", p1, k.q, k.dmp1, k.dmq1},
        {"p 0", zero, k.q, k.dmp1, k.dmq1},
        {"p 1", one, k.q, k.dmp1, k.dmq1},
        {"all 0", zero, zero, zero, zero},
    };
    for (const Case& c : cases) {
      Bytes out(k.modBytes, 0xAA);
      EXPECT_EQ(OvRsaPrivateCrt(k.modBytes, c.p.data(), c.q.data(), c.dmp1.data(), c.dmq1.data(),
                                k.iqmp.data(), k.m.data(), out.data()),
                OV_E_FAILED)
          << c.what;
      EXPECT_EQ(TinyRsaPrivateDecryptCrt(k.modBytes, c.p.data(), c.q.data(), c.dmp1.data(),
                                         c.dmq1.data(), k.iqmp.data(), k.m.data(), out.data()),
                OV_E_FAILED)
          << c.what;
      EXPECT_EQ(TinyRsaNewCrtKey(k.modBytes, c.p.data(), c.q.data(), c.dmp1.data(), c.dmq1.data(),
                                 k.iqmp.data()),
                nullptr)
          << c.what;
      EXPECT_NE(HexOf(out), HexOf(k.out)) << c.what;
    }
  }
}

// Values that do give one e but are no key (p = q, so n = p^2): the result
// does not go back to the input under e, so it is wiped and refused.
TEST(RsaExponent, CrtRefusesAResultThatDoesNotRoundTrip) {
  for (const Key& k : Keys()) {
    SCOPED_TRACE(k.Name());
    Bytes in(k.modBytes, 0), out(k.modBytes, 0xAA);
    in[k.modBytes - 1] = 2;
    EXPECT_EQ(OvRsaPrivateCrt(k.modBytes, k.p.data(), k.p.data(), k.dmp1.data(), k.dmp1.data(),
                              k.iqmp.data(), in.data(), out.data()),
              OV_E_FAILED);
    EXPECT_TRUE(AllZero(out)) << HexOf(out);
  }
}

}  // namespace
