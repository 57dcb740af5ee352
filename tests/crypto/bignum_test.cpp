#include <cstring>
#include <memory>

#include "crypto/vectors.h"

namespace {

using ovtest::Bytes;

struct BnFree {
  void operator()(BIGNUM* a) const { BigNumFree(a); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn Dec(const char* text) {
  BIGNUM* a = nullptr;
  EXPECT_GT(BN_dec2bn(&a, text), 0) << text;
  return Bn(a);
}

std::string DecOf(const BIGNUM* a) {
  char* s = BN_bn2dec(a);
  std::string out = s;
  OPENSSL_free(s);
  return out;
}

TEST(BigNum, BytesBothWays) {
  const u8 five[] = {1, 2, 3, 4, 5};
  Bn a(BigNumFromBytes(five, 5, nullptr));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(BigNumBits(a.get()), 33);
  EXPECT_EQ(BigNumBytes(a.get()), 5);
  u8 out[8];
  EXPECT_EQ(BigNumToBytes(a.get(), out, 3), OV_OK);
  EXPECT_EQ(ovtest::HexOf(out, 3), "030405");
  EXPECT_EQ(BigNumToBytes(a.get(), out, 8), OV_OK);
  EXPECT_EQ(ovtest::HexOf(out, 8), "0000000102030405");
  Bn zero(BigNumNew());
  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(BigNumToBytes(zero.get(), out, 4), OV_OK);
  EXPECT_EQ(ovtest::HexOf(out, 4), "00000000");
  EXPECT_TRUE(BigNumIsZero(zero.get()));

  // A number longer than the stack scratch keeps its low bytes too.
  ovtest::Random rnd;
  Bytes big = rnd.Next(5000);
  big[0] |= 1;
  Bn b(BigNumFromBytes(big.data(), 5000, nullptr));
  u8 low[16];
  EXPECT_EQ(BigNumToBytes(b.get(), low, 16), OV_OK);
  EXPECT_EQ(ovtest::HexOf(low, 16), ovtest::HexOf(big.data() + 5000 - 16, 16));

  const u8 one[] = {0, 0, 1};
  EXPECT_EQ(BigNumFromBytes(one, 0, nullptr), nullptr);
  EXPECT_EQ(BigNumFromBytes(nullptr, 3, nullptr), nullptr);
  Bn r(BigNumNew());
  EXPECT_EQ(BigNumFromBytes(one, 3, r.get()), r.get());
  EXPECT_EQ(DecOf(r.get()), "1");
}

TEST(BigNum, CompareAndArithmetic) {
  Bn five = Dec("5"), three = Dec("3"), seven = Dec("7"), minus = Dec("-9");
  EXPECT_EQ(BigNumCompare(nullptr, five.get()), -1);
  EXPECT_EQ(BigNumCompare(five.get(), nullptr), 1);
  EXPECT_EQ(BigNumCompare(nullptr, nullptr), 0);
  EXPECT_EQ(BigNumCompare(minus.get(), three.get()), -1);
  EXPECT_EQ(BigNumCompare(five.get(), Dec("5").get()), 0);

  struct Op {
    const char* what;
    Bn got;
    const char* want;
  };
  Op ops[] = {
      {"add", Bn(BigNumAdd(five.get(), three.get(), nullptr)), "8"},
      {"mul", Bn(BigNumMul(five.get(), minus.get(), nullptr)), "-45"},
      {"mod keeps the sign of a", Bn(BigNumMod(minus.get(), seven.get(), nullptr)), "-2"},
      {"modadd", Bn(BigNumModAdd(five.get(), five.get(), seven.get(), nullptr)), "3"},
      {"modsub", Bn(BigNumModSub(three.get(), five.get(), seven.get(), nullptr)), "5"},
      {"modmul", Bn(BigNumModMul(five.get(), three.get(), seven.get(), nullptr)), "1"},
      {"modexp", Bn(BigNumModExp(three.get(), five.get(), seven.get(), nullptr)), "5"},
      {"modinverse", Bn(BigNumModInverse(three.get(), seven.get(), nullptr)), "5"},
  };
  for (Op& op : ops) {
    ASSERT_NE(op.got, nullptr) << op.what;
    EXPECT_EQ(DecOf(op.got.get()), op.want) << op.what;
  }
  // A given result object is filled and returned.
  Bn r(BigNumNew());
  EXPECT_EQ(BigNumAdd(five.get(), three.get(), r.get()), r.get());
  EXPECT_EQ(DecOf(r.get()), "8");
  EXPECT_EQ(BigNumAddWord(r.get(), 0xFFFFFFFF), r.get());
  EXPECT_EQ(DecOf(r.get()), "4294967303");

  EXPECT_EQ(BigNumModInverse(Dec("2").get(), Dec("4").get(), nullptr), nullptr);
  EXPECT_EQ(BigNumModInverse(Dec("2").get(), Dec("4").get(), r.get()), nullptr);
  EXPECT_EQ(BigNumAdd(nullptr, three.get(), nullptr), nullptr);
  EXPECT_EQ(BigNumAddWord(nullptr, 1), nullptr);
  EXPECT_EQ(BigNumModExp(three.get(), five.get(), nullptr, nullptr), nullptr);

  Bn q(BigNumNew()), rem(BigNumNew());
  EXPECT_EQ(BigNumDiv(q.get(), rem.get(), Dec("47").get(), five.get()), OV_OK);
  EXPECT_EQ(DecOf(q.get()) + " " + DecOf(rem.get()), "9 2");
  EXPECT_EQ(BigNumDiv(q.get(), rem.get(), five.get(), Dec("0").get()), OV_E_INVALID_PARAM);
  EXPECT_EQ(BigNumDiv(nullptr, rem.get(), five.get(), three.get()), OV_E_INVALID_PARAM);
}

TEST(BigNum, SubWrap) {
  struct Case {
    const char* a;
    u32 aw;
    const char* b;
    u32 bw;
    const char* want;
    u8 borrow;
  };
  const Case cases[] = {
      {"1", 2, "2", 2, "65535", 1},
      {"5", 1, "3", 1, "2", 0},
      {"1", 1, "65536", 1, "16711681", 1},  // w = 3, the byte length of b
      {"7", 4, "7", 4, "0", 0},
  };
  for (const Case& c : cases) {
    u8 borrow = 0xAA;
    Bn r(BigNumSubWrap(Dec(c.a).get(), c.aw, Dec(c.b).get(), c.bw, nullptr, &borrow));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(DecOf(r.get()), c.want) << c.a << " - " << c.b;
    EXPECT_EQ(borrow, c.borrow) << c.a << " - " << c.b;
  }
  EXPECT_EQ(BigNumSubWrap(Dec("1").get(), 1, Dec("2").get(), 1, nullptr, nullptr), nullptr);
}

TEST(BigNum, ExtendedGcd) {
  struct Case {
    const char *a, *b, *g, *x, *y;
  };
  const Case cases[] = {
      {"240", "46", "2", "14", "-73"}, {"46", "240", "2", "47", "-9"}, {"10", "5", "5", "0", "1"},
      {"7", "0", "7", "1", "0"},       {"0", "7", "7", "0", "1"},      {"0", "0", "0", "0", "0"},
      {"-7", "0", "7", "-1", "0"},     {"12", "-4", "4", "0", "-1"},
  };
  // Numbers marked constant-time take libcrypto's other inversion.
  for (const bool consttime : {false, true}) {
    for (const Case& c : cases) {
      // x starts with a stale value: every path must set it.
      Bn x = Dec("777"), y = Dec("555"), a = Dec(c.a), b = Dec(c.b);
      if (consttime) BN_set_flags(a.get(), BN_FLG_CONSTTIME);
      Bn g(BigNumExtGcd(a.get(), b.get(), nullptr, x.get(), y.get()));
      ASSERT_NE(g, nullptr) << c.a << ", " << c.b;
      EXPECT_EQ(DecOf(g.get()) + " " + DecOf(x.get()) + " " + DecOf(y.get()),
                std::string(c.g) + " " + c.x + " " + c.y)
          << c.a << ", " << c.b << (consttime ? " consttime" : "");
    }
  }
  Bn x(BigNumNew());
  EXPECT_EQ(BigNumExtGcd(Dec("3").get(), Dec("5").get(), nullptr, x.get(), nullptr), nullptr);

  // Random signed pairs up to 4096 bits, some with a large common factor.
  ovtest::Random rnd;
  std::string cases2;
  std::vector<std::string> ours;
  for (int i = 0; i < 40; ++i) {
    const u32 la = 1 + rnd.Below(512), lb = 1 + rnd.Below(512);
    Bytes ab = rnd.Next(la), bb = rnd.Next(lb);
    Bn a(BigNumFromBytes(ab.data(), la, nullptr)), b(BigNumFromBytes(bb.data(), lb, nullptr));
    if (i % 4 == 0) {
      Bytes fb = rnd.Next(64);
      Bn f(BigNumFromBytes(fb.data(), 64, nullptr));
      BigNumMul(a.get(), f.get(), a.get());
      BigNumMul(b.get(), f.get(), b.get());
    }
    if (i % 3 == 1) BN_set_negative(a.get(), 1);
    if (i % 5 == 2) BN_set_negative(b.get(), 1);
    if (i % 2 == 1) BN_set_flags(b.get(), BN_FLG_CONSTTIME);
    Bn gx(BigNumNew()), gy(BigNumNew()), g(BigNumNew());
    ASSERT_EQ(BigNumExtGcd(a.get(), b.get(), g.get(), gx.get(), gy.get()), g.get());
    // a x + b y = g
    Bn ax(BigNumMul(a.get(), gx.get(), nullptr)), by(BigNumMul(b.get(), gy.get(), nullptr));
    Bn sum(BigNumAdd(ax.get(), by.get(), nullptr));
    EXPECT_EQ(BigNumCompare(sum.get(), g.get()), 0) << i;
    cases2 += DecOf(a.get()) + " " + DecOf(b.get()) + "\n";
    ours.push_back(DecOf(g.get()));
  }
  ovtest::ExpectOracleAgrees(cases2, ours, R"(
import math
for line in CASES.split('\n')[1:-1]:
    a, b = (int(v) for v in line.split())
    print(math.gcd(a, b))
)");
}

}  // namespace
