// SM2 key exchange: the GB/T 32918.5 example, random exchanges, generated
// ephemerals, and the refusals of damaged contexts and points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/ecc_cases.h"
#include "crypto/vectors.h"
#include "ovcommon.h"

namespace {

using ovtest::Bytes;
using ovtest::HexOf;

// A type-2 container holding d and d x G.
KeyContainer Sm2Key(const std::string& dHex) {
  KeyContainer kc;
  // The whole container is cleared first because StandardExample later compares two of them with
  // memcmp over their full size.
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_SM2;
  kc.u4Length = 32;
  const Bytes d = ovtest::Hex(dHex);
  // dHex must decode to at least 32 bytes (64 hex digits), as 32 are copied whatever its length.
  std::memcpy(kc.sm2.abD, d.data(), 32);
  EccKey* obj = TinyEccCreate(OV_CURVE_SM2);
  u8 xy[64];
  // EXPECT rather than ASSERT, since a gtest ASSERT needs a function that returns void.
  EXPECT_EQ(TinyEccPublicFromPrivate(obj, d.data(), xy), OV_OK);
  TinyEccFree(&obj);
  TinyEccSplitHalves(xy, 32, kc.sm2.abX, kc.sm2.abY);
  return kc;
}

// Type 0 in a container passed as an ephemeral is what makes Begin and Respond generate one; a
// container from Sm2Key is taken as brought by the caller.
KeyContainer Empty() {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof kc);
  return kc;
}

// Lets unique_ptr release a context from Begin through the library's own free call, also when an
// ASSERT leaves the test early.
struct CtxFree {
  void operator()(Sm2ExchangeContext* c) const {
    void* p = c;
    OvAlgFreeBuffer(&p);
  }
};
using Ctx = std::unique_ptr<Sm2ExchangeContext, CtxFree>;

// The scalars of the example: static and ephemeral for A, then static and ephemeral for B. Sm2Key
// computes the points from them.
const char* const kDA = "81EB26E941BB5AF16DF116495F90695272AE2CD63D6C4AE1678418BE48230029";
const char* const kRA = "D4DE15474DB74D06491C440D305E012400990F3E390C7E87153C12DB2EA60BB3";
const char* const kDB = "785129917D45A9EA5437A59356B82338EAADDA6CEB199088F14AE10DEFA229B5";
const char* const kRB = "7E07124814B309489125EAED101113164EBF0F3458C5BD88335C1F9D596243D6";

// The standard's example on the recommended curve, default identifiers.
TEST(Sm2Exchange, StandardExample) {
  const KeyContainer keyA = Sm2Key(kDA), keyB = Sm2Key(kDB);
  KeyContainer ephA = Sm2Key(kRA), ephB = Sm2Key(kRB);
  const KeyContainer ephBKept = ephB;

  Sm2ExchangeContext* raw = nullptr;
  ASSERT_EQ(OvSm2ExchangeBegin(nullptr, &keyA, &ephA, &raw), OV_OK);
  Ctx ctx(raw);
  EXPECT_EQ(std::string(ctx->tagHead, 4), "XTGA");
  EXPECT_EQ(std::string(ctx->tagTail, 4), "AGTT");
  EXPECT_EQ(HexOf(ctx->za, 32), "3b85a57179e11e7e513aa622991f2ca74d1807a0bd4d4b38f90987a17ac245b1");
  // Finish is given no private key of A: t already combines A's static and ephemeral scalars. The
  // same value is checked for side A in sm2_test.cpp.
  EXPECT_EQ(HexOf(ctx->t, 32), "3d68c0c06dc40f17b9ddfe0093d3c0e4969ed1124a187fa8ad02f81e3c11cce6");
  // Begin wipes ephA's d even when the caller brought it; R_A stays.
  EXPECT_EQ(HexOf(ephA.sm2.abD, 32), std::string(64, '0'));
  EXPECT_EQ(HexOf(ephA.sm2.abX, 32), HexOf(Sm2Key(kRA).sm2.abX, 32));

  u8 zb[32];
  ASSERT_EQ(OvSm2ComputeZStr(nullptr, keyB.sm2.abX, keyB.sm2.abY, zb), OV_OK);
  EXPECT_EQ(HexOf(zb, 32), "79c988d63229d97ef19fe02ca1056e01e6a7411ed24694aa8f834f4a4ab022f7");

  const std::string k16 = "6c89347354de2484c60b4ab1fde4c6e5";
  // SM3 gives 32 bytes a block, so these lengths take half a block, one and a half, and three
  // blocks plus 4 bytes. The length is not hashed, so the first 16 bytes agree for all three.
  for (u32 klen : {16u, 48u, 100u}) {
    SCOPED_TRACE(klen);
    Bytes kB(klen), kA(klen);
    // ephA has lost its d by now, which shows that B needs just the point R_A.
    ASSERT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &ephA, nullptr, &keyB, klen, &ephB, kB.data()), OV_OK);
    // A brought ephB: its d is left in place.
    EXPECT_EQ(std::memcmp(&ephB, &ephBKept, sizeof ephB), 0);
    // Finish must leave the context as it was, because the same one is used again for the next
    // length and for the identifier checks below.
    const Sm2ExchangeContext before = *ctx;
    ASSERT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &keyB, &ephB, klen, kA.data()), OV_OK);
    EXPECT_EQ(std::memcmp(&before, ctx.get(), sizeof before), 0);
    EXPECT_EQ(HexOf(kA), HexOf(kB));
    EXPECT_EQ(HexOf(kA).substr(0, 32), k16);
  }
  // An empty identifier is the default one too.
  Bytes k(16);
  ASSERT_EQ(OvSm2ExchangeFinish(ctx.get(), "", &keyB, &ephB, 16, k.data()), OV_OK);
  EXPECT_EQ(HexOf(k), k16);
  ASSERT_EQ(OvSm2ExchangeFinish(ctx.get(), OV_SM2_DEFAULT_ID, &keyB, &ephB, 16, k.data()), OV_OK);
  EXPECT_EQ(HexOf(k), k16);
}

KeyContainer Generated() {
  KeyContainer kc = Empty();
  kc.u4Type = OV_KEY_SM2;
  kc.u4Length = 32;
  EXPECT_EQ(OvPkeyGenerate(&kc), OV_OK);
  return kc;
}

// Checks what a generated ephemeral shows its caller: a point on the curve and a zeroed d, unlike
// a brought ephB, whose d stays.
void ExpectGeneratedEphemeral(const KeyContainer& eph) {
  EXPECT_EQ(eph.u4Type, static_cast<u32>(OV_KEY_SM2));
  EXPECT_EQ(eph.u4Length, 32u);
  EXPECT_NE(HexOf(eph.sm2.abX, 32), std::string(64, '0'));
  EXPECT_NE(HexOf(eph.sm2.abY, 32), std::string(64, '0'));
  EXPECT_EQ(HexOf(eph.sm2.abD, 32), std::string(64, '0'));
  u8 xy[64];
  TinyEccJoinHalves(eph.sm2.abX, eph.sm2.abY, 32, xy);
  EccKey* obj = TinyEccCreate(OV_CURVE_SM2);
  EXPECT_EQ(OvEccCheckPublicKey(obj, xy, 64), OV_OK);
  TinyEccFree(&obj);
}

// Random exchanges with generated ephemerals agree, with and without
// identifiers; identifiers given the other way round do not.
TEST(Sm2Exchange, RandomExchangesAgree) {
  struct Ids {
    const char* a;
    const char* b;
  };
  // The third pair sets the default identifier, which the empty string stands for, against a real
  // one.
  const Ids ids[] = {{nullptr, nullptr}, {"alice@example.com", "bob@example.com"}, {"", "B"}};
  for (const Ids& id : ids) {
    const KeyContainer keyA = Generated(), keyB = Generated();
    KeyContainer ephA = Empty(), ephB = Empty();
    ephA.u4Length = 7;  // type 0: the whole container is made anew
    // A marker far into the body. It must be gone after Respond, which proves that the container
    // was cleared and not just given new key fields.
    ephB.abBody[2000] = 0xEE;
    Sm2ExchangeContext* raw = nullptr;
    ASSERT_EQ(OvSm2ExchangeBegin(id.a, &keyA, &ephA, &raw), OV_OK);
    Ctx ctx(raw);
    ExpectGeneratedEphemeral(ephA);
    u8 kA[32], kB[32];
    ASSERT_EQ(OvSm2ExchangeRespond(id.a, &keyA, &ephA, id.b, &keyB, 32, &ephB, kB), OV_OK);
    ExpectGeneratedEphemeral(ephB);
    EXPECT_EQ(ephB.abBody[2000], 0);
    ASSERT_EQ(OvSm2ExchangeFinish(ctx.get(), id.b, &keyB, &ephB, 32, kA), OV_OK);
    EXPECT_EQ(HexOf(kA, 32), HexOf(kB, 32));

    // B takes the identifiers the other way round.
    KeyContainer ephB2 = Empty();
    u8 kSwap[32];
    ASSERT_EQ(OvSm2ExchangeRespond(id.b, &keyA, &ephA, id.a, &keyB, 32, &ephB2, kSwap), OV_OK);
    ASSERT_EQ(OvSm2ExchangeFinish(ctx.get(), id.b, &keyB, &ephB2, 32, kA), OV_OK);
    // With equal identifiers the swap changes nothing and the keys would match, so NULL is mapped
    // to the empty string and such pairs are skipped.
    if (std::string(id.a ? id.a : "") != std::string(id.b ? id.b : "")) {
      EXPECT_NE(HexOf(kA, 32), HexOf(kSwap, 32));
    }
  }
}

// Damaged contexts, points off the curve, and wrong argument shapes.
TEST(Sm2Exchange, Refusals) {
  const KeyContainer keyA = Sm2Key(kDA), keyB = Sm2Key(kDB);
  KeyContainer ephA = Sm2Key(kRA), ephB = Sm2Key(kRB);
  // Copied before Begin, which wipes the scalar in ephA.
  const KeyContainer ra = ephA;
  Sm2ExchangeContext* raw = nullptr;
  ASSERT_EQ(OvSm2ExchangeBegin(nullptr, &keyA, &ephA, &raw), OV_OK);
  Ctx ctx(raw);
  u8 k[16];
  // First and last byte of the two four-byte tags: tagHead is bytes 0 to 3, and after the 64 bytes
  // of za and t tagTail is bytes 68 to 71. Each flip is made on a copy, so ctx stays usable.
  for (size_t at : {size_t{0}, size_t{3}, size_t{68}, size_t{71}}) {
    Sm2ExchangeContext bad = *ctx;
    reinterpret_cast<u8*>(&bad)[at] ^= 0x01;
    EXPECT_EQ(OvSm2ExchangeFinish(&bad, nullptr, &keyB, &ephB, 16, k), OV_E_INVALID_PARAM) << at;
  }
  // One bit of Y: the point is off the curve.
  KeyContainer rb = ephB;
  rb.sm2.abY[31] ^= 0x01;
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &keyB, &rb, 16, k), OV_E_FAILED);
  // B's static point is checked like R_B. A bad point gives OV_E_FAILED, while a damaged tag, a
  // wrong type or a null pointer gives OV_E_INVALID_PARAM.
  KeyContainer pb = keyB;
  pb.sm2.abY[0] ^= 0x40;
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &pb, &ephB, 16, k), OV_E_FAILED);
  KeyContainer raBad = ra;
  raBad.sm2.abY[17] ^= 0x08;
  KeyContainer ephB2 = ephB;
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &raBad, nullptr, &keyB, 16, &ephB2, k), OV_E_FAILED);
  KeyContainer paBad = keyA;
  paBad.sm2.abY[5] ^= 0x01;
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &paBad, &ra, nullptr, &keyB, 16, &ephB2, k), OV_E_FAILED);
  // R_B's type plays no part in Finish; R_A's does in Respond.
  KeyContainer rbTyped = ephB;
  rbTyped.u4Type = 0x103;
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &keyB, &rbTyped, 16, k), OV_OK);
  KeyContainer raTyped = ra;
  raTyped.u4Type = OV_KEY_RSA;
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &raTyped, nullptr, &keyB, 16, &ephB2, k),
            OV_E_INVALID_PARAM);

  // U at infinity: with P_B = -(x' x R_B) the sum P_B + x' x R_B is.
  {
    EccKey* obj = TinyEccCreate(OV_CURVE_SM2);
    u8 xbar[32] = {};
    // x' is the low 16 bytes of R_B's x with their top bit set and zeros above. Here those bytes
    // start with 7D, so x' starts with FD.
    std::memcpy(xbar + 16, ephB.sm2.abX + 16, 16);
    xbar[16] |= 0x80;
    u8 r[64], m[64];
    TinyEccJoinHalves(ephB.sm2.abX, ephB.sm2.abY, 32, r);
    ASSERT_EQ(TinyEccPointMul(obj, xbar, r, m), OV_OK);
    TinyEccFree(&obj);
    // -Q = (x, p - y).
    const Bytes p = ovtest::Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF");
    KeyContainer neg = keyB;
    std::memcpy(neg.sm2.abX, m, 32);
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
      // Subtraction byte by byte from the low end. Where p has a 00 byte and y has 12 hex, v is
      // -18, the result is 238 and 1 is borrowed from the next byte. As y is below p, nothing is
      // left to borrow at the end.
      int v = p[i] - m[32 + i] - borrow;
      borrow = v < 0;
      neg.sm2.abY[i] = static_cast<u8>(v + (borrow ? 256 : 0));
    }
    // neg lies on the curve and passes the point check, so it is the sum at infinity that is
    // refused.
    EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &neg, &ephB, 16, k), OV_E_FAILED);
  }

  // A sound point under the wrong type. Each call below has one bad argument, so the refusal can
  // be tied to it.
  KeyContainer rsa = keyA;
  rsa.u4Type = OV_KEY_RSA;
  Sm2ExchangeContext* none = nullptr;
  KeyContainer eph = Sm2Key(kRA);
  EXPECT_EQ(OvSm2ExchangeBegin(nullptr, &rsa, &eph, &none), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeBegin(nullptr, &keyA, nullptr, &none), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeBegin(nullptr, &keyA, &eph, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeFinish(nullptr, nullptr, &keyB, &ephB, 16, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &rsa, &ephB, 16, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &keyB, nullptr, 16, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeFinish(ctx.get(), nullptr, &keyB, &ephB, 16, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, nullptr, &ra, nullptr, &keyB, 16, &ephB2, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &ra, nullptr, &rsa, 16, &ephB2, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &ra, nullptr, &keyB, 16, nullptr, k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ExchangeRespond(nullptr, &keyA, &ra, nullptr, &keyB, 16, &ephB2, nullptr),
            OV_E_INVALID_PARAM);
}

}  // namespace
