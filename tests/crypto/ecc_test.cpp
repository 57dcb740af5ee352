// The elliptic-curve key object: named curves, raw points and their
// arithmetic, the public-key check and curve-parameter records.
#include <sys/mman.h>
#include <unistd.h>

#include <openssl/bn.h>

#include <cstring>

#include "crypto/ecc_cases.h"

namespace {

using ovtest::Bytes;
using ovtest::EccPtr;
using ovtest::HexOf;
using ovtest::kEccCurves;
using ovtest::MakeEcc;

// Builds raw points here: x half first, y half second, with no format byte in front. Both inputs
// stay unchanged.
Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The generator as a RawPoint, from OpenSSL's parameters.
Bytes Generator(const ovtest::EccCurve& c) {
  // OpensslCurveParams strips leading zeros, so each coordinate is padded back to the key-byte
  // width. On secp224k1 a 28-byte coordinate becomes 29 bytes led by 00. The map is not const
  // because operator[] may insert.
  auto params = ovtest::OpensslCurveParams(c.openssl);
  return Concat(ovtest::HexPadded(params["x"], c.bytes), ovtest::HexPadded(params["y"], c.bytes));
}

TEST(EccObject, NamedCurvesAndTheirLengths) {
  for (const auto& c : kEccCurves) {
    EccPtr k = MakeEcc(c.id);
    // Stops the test before the fields are read through a null pointer.
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->curveId, c.id);
    EXPECT_EQ(k->fieldType, 1);
    EXPECT_EQ(k->bitLen, c.bits);
    EXPECT_EQ(k->byteLen, c.bytes);
    EXPECT_STREQ(k->name, c.comment);
    EXPECT_EQ(OvEccGetKeyBytes(c.id), c.bytes);
    EXPECT_EQ(OvEccGetKeyBits(c.id), c.bits);
    EXPECT_EQ(TinyEccGetKeyBytes(k.get()), c.bytes);
    EXPECT_EQ(TinyEccGetKeyBits(k.get()), c.bits);
  }
  for (u32 id : {0u, 1u, 0x106u, 0x114u, 0x1FFu}) {
    // k starts as a non-null pointer that nothing here dereferences. If a failed create left the
    // output alone, the null check two lines down would show it.
    EccKey* k = reinterpret_cast<EccKey*>(&id);
    EXPECT_EQ(OvEccCreate(id, &k), OV_E_INVALID_PARAM) << id;
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(OvEccGetKeyBytes(id), 0u);
    EXPECT_EQ(OvEccGetKeyBits(id), 0u);
  }
  // The id is a valid one, so the null output address is the only reason to refuse.
  EXPECT_EQ(OvEccCreate(OV_CURVE_P256, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyEccGetKeyBytes(nullptr), 0u);
  EXPECT_EQ(TinyEccGetKeyBits(nullptr), 0u);
}

TEST(EccObject, FreeAndLibraryBuffers) {
  // TinyEccFree takes the object itself, OvEccFree the address of the pointer, which it also
  // clears. A null object is accepted by both.
  TinyEccFree(nullptr);
  EccKey* none = nullptr;
  EXPECT_EQ(OvEccFree(&none), OV_OK);
  EccKey* k = nullptr;
  ASSERT_EQ(OvEccCreate(OV_CURVE_P256, &k), OV_OK);
  EXPECT_EQ(OvEccFree(&k), OV_OK);
  EXPECT_EQ(k, nullptr);

  void* buf = nullptr;
  ASSERT_EQ(OvBufAlloc(&buf, nullptr, 100), OV_OK);
  EXPECT_EQ(OvAlgFreeBuffer(&buf), OV_OK);
  EXPECT_EQ(buf, nullptr);
  // buf is null after the first free, so this covers the address of a null pointer. The next line
  // covers a null address.
  EXPECT_EQ(OvAlgFreeBuffer(&buf), OV_OK);
  EXPECT_EQ(OvAlgFreeBuffer(nullptr), OV_OK);
}

TEST(EccObject, HalvesJoinAndSplit) {
  // Six different bytes, so swapped halves or a wrong offset change the result. The length passed
  // below is that of one half, 3, and the joined buffer needs twice that.
  const Bytes x = {1, 2, 3}, y = {4, 5, 6};
  u8 joined[6], sx[3], sy[3];
  TinyEccJoinHalves(x.data(), y.data(), 3, joined);
  EXPECT_EQ(HexOf(joined, 6), "010203040506");
  TinyEccSplitHalves(joined, 3, sx, sy);
  EXPECT_EQ(HexOf(sx, 3), "010203");
  EXPECT_EQ(HexOf(sy, 3), "040506");
}

// d1 G, d1 G + d2 G and k (d1 G) on every curve, against a plain affine
// implementation in Python over OpenSSL's curve parameters.
TEST(EccPoints, ArithmeticAgreesWithPython) {
  ovtest::Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  for (const auto& c : kEccCurves) {
    EccPtr k = MakeEcc(c.id);
    ASSERT_NE(k, nullptr);
    // The scalars are raw random bytes, not reduced modulo the order. On P-521, 66 bytes hold 528
    // bits against a 521-bit order, so most draws exceed it. The library must still agree with
    // Python, where ec_mul walks the unreduced number: multiples of the order contribute only
    // infinity, so the point is the same.
    const Bytes d1 = rnd.Next(c.bytes), d2 = rnd.Next(c.bytes), m = rnd.Next(c.bytes);
    Bytes p1(2 * c.bytes), p2(2 * c.bytes), sum(2 * c.bytes), prod(2 * c.bytes);
    ASSERT_EQ(OvEccPublicFromPrivate(k.get(), d1.data(), p1.data()), OV_OK);
    ASSERT_EQ(OvEccPublicFromPrivate(k.get(), d2.data(), p2.data()), OV_OK);
    ASSERT_EQ(OvEccPointAdd(k.get(), p1.data(), p2.data(), sum.data()), OV_OK);
    ASSERT_EQ(OvEccPointMul(k.get(), m.data(), p1.data(), prod.data()), OV_OK);
    // Must match the line the script prints for this curve: three points in lower-case hex,
    // separated by single spaces.
    ours.push_back(HexOf(p1) + " " + HexOf(sum) + " " + HexOf(prod));
    auto prm = ovtest::OpensslCurveParams(c.openssl);
    // The field order here is the order in which the script unpacks the line. Neither b nor the
    // group order is sent, because the affine formulas do not use them.
    cases += std::to_string(c.bytes) + " " + prm["p"] + " " + prm["a"] + " " + prm["x"] + " " +
             prm["y"] + " " + HexOf(d1) + " " + HexOf(d2) + " " + HexOf(m) + "\n";
  }
  // The script pads each coordinate to 2 * n digits, so leading zeros survive as they do in HexOf.
  // The joined string is a temporary that lives until the call returns, which keeps the c_str()
  // pointer valid for the call.
  ovtest::ExpectOracleAgrees(cases, ours, (std::string(ovtest::kPythonEc) + R"(
def raw(P, n): return '%0*x%0*x' % (2 * n, P[0], 2 * n, P[1])
for line in filter(None, CASES.splitlines()):
    n, p, a, gx, gy, d1, d2, k = line.split()
    n = int(n); p, a, gx, gy, d1, d2, k = (int(v, 16) for v in (p, a, gx, gy, d1, d2, k))
    G = (gx, gy)
    P1, P2 = ec_mul(d1, G, p, a), ec_mul(d2, G, p, a)
    print(raw(P1, n), raw(ec_add(P1, P2, p, a), n), raw(ec_mul(k, P1, p, a), n))
)").c_str());
}

TEST(EccPoints, GeneratedKeysAreConsistent) {
  for (const auto& c : kEccCurves) {
    EccPtr k = MakeEcc(c.id);
    ASSERT_NE(k, nullptr);
    Bytes d(c.bytes), q(2 * c.bytes), again(2 * c.bytes);
    ASSERT_EQ(OvEccGenerateKey(k.get(), d.data(), q.data()), OV_OK) << c.id;
    // Deriving the public half again from d alone shows that d and q belong together. The
    // public-key check alone would pass for an unrelated valid q.
    EXPECT_EQ(OvEccPublicFromPrivate(k.get(), d.data(), again.data()), OV_OK);
    EXPECT_EQ(HexOf(again), HexOf(q)) << c.id;
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), q.data(), 2 * c.bytes), OV_OK) << c.id;
    // The order of this curve has 225 bits and sets a 29-byte width, while coordinates fit in 28
    // bytes. The first byte of each half, at offsets 0 and 29, is therefore zero.
    if (c.id == OV_CURVE_SECP224K1) {
      EXPECT_EQ(q[0], 0);
      EXPECT_EQ(q[c.bytes], 0);
    }
    EXPECT_EQ(OvEccGenerateKey(k.get(), nullptr, q.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccGenerateKey(k.get(), d.data(), nullptr), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccGenerateKey(nullptr, d.data(), q.data()), OV_E_INVALID_PARAM);
  }
}

// Sums and multiples at infinity have no raw form; unreadable input fails.
TEST(EccPoints, ResultsAndInputsWithoutARawForm) {
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    EccPtr k = MakeEcc(c.id);
    auto prm = ovtest::OpensslCurveParams(c.openssl);
    const Bytes g = Generator(c);
    BIGNUM *p = nullptr, *y = nullptr;
    // BN_hex2bn allocates the number when the pointer is null, so p and y start as null and are
    // freed below.
    ASSERT_GT(BN_hex2bn(&p, prm["p"].c_str()), 0);
    ASSERT_GT(BN_hex2bn(&y, prm["y"].c_str()), 0);
    // The negative of (x, y) is (x, p - y), so G plus this point is infinity. BN_sub allows the
    // result to be one of its operands.
    ASSERT_EQ(BN_sub(y, p, y), 1);
    const Bytes minusG = Concat(Bytes(g.begin(), g.begin() + c.bytes), ovtest::BnBytes(y, c.bytes));
    BN_free(p);
    BN_free(y);

    // The fill value is the evidence for the last check of the loop: after all the failing calls,
    // out must still read as 0xAA bytes. On P-256 that is 64 bytes, or 128 digits 'a'.
    Bytes out(2 * c.bytes, 0xAA);
    EXPECT_EQ(OvEccPointAdd(k.get(), g.data(), minusG.data(), out.data()), OV_E_FAILED);
    const Bytes zero(c.bytes, 0);
    const Bytes order = ovtest::HexPadded(prm["order"], c.bytes);
    // Zero and the group order both take G to infinity, so the two scalars must fail alike, here
    // and in the public-key derivation below.
    EXPECT_EQ(OvEccPointMul(k.get(), zero.data(), g.data(), out.data()), OV_E_FAILED);
    EXPECT_EQ(OvEccPointMul(k.get(), order.data(), g.data(), out.data()), OV_E_FAILED);
    EXPECT_EQ(OvEccPublicFromPrivate(k.get(), zero.data(), out.data()), OV_E_FAILED);
    EXPECT_EQ(OvEccPublicFromPrivate(k.get(), order.data(), out.data()), OV_E_FAILED);

    Bytes offCurve = g;
    // For a given x only y and p - y lie on the curve. Flipping the lowest bit of y gives neither,
    // so the point is off the curve although its length and range are fine.
    offCurve.back() ^= 1;
    EXPECT_EQ(OvEccPointAdd(k.get(), g.data(), offCurve.data(), out.data()), OV_E_FAILED);
    EXPECT_EQ(OvEccPointMul(k.get(), order.data(), offCurve.data(), out.data()), OV_E_FAILED);
    // A null input point counts as an unreadable point and gives OV_E_FAILED. A null key object,
    // scalar or output gives OV_E_INVALID_PARAM.
    EXPECT_EQ(OvEccPointAdd(k.get(), nullptr, g.data(), out.data()), OV_E_FAILED);
    EXPECT_EQ(OvEccPointAdd(k.get(), g.data(), g.data(), nullptr), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccPointAdd(nullptr, g.data(), g.data(), out.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccPointMul(k.get(), nullptr, g.data(), out.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccPublicFromPrivate(k.get(), nullptr, out.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccPublicFromPrivate(nullptr, zero.data(), out.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(HexOf(out), std::string(4 * c.bytes, 'a'));  // nothing written
  }
}

TEST(EccCheckPublicKey, RefusesWhatIsNoPublicKey) {
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    EccPtr k = MakeEcc(c.id);
    const Bytes g = Generator(c);
    const u32 len = 2 * c.bytes;
    // The unchanged generator passes first, so the refusals below come from the one thing each
    // case changes.
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), g.data(), len), OV_OK);
    // The extra byte is really appended, so the call with len + 1 stays inside the buffer. The
    // length must be exactly two halves, neither more nor less.
    Bytes longer = g;
    longer.push_back(0);
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), longer.data(), len + 1), OV_E_FAILED);
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), g.data(), len - 1), OV_E_FAILED);
    Bytes off = g;
    off.back() ^= 1;
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), off.data(), len), OV_E_FAILED);
    // As with the point functions, missing key bytes are a failed check, while a missing curve
    // object is an invalid parameter.
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), nullptr, len), OV_E_FAILED);
    EXPECT_EQ(OvEccCheckPublicKey(nullptr, g.data(), len), OV_E_INVALID_PARAM);
  }
}

// secp224k1's halves are 29 bytes over a 28-byte field: a non-zero first
// byte makes the bytes no RawPoint, not some other point.
TEST(EccCheckPublicKey, Secp224k1HalvesLedByNonZero) {
  const auto& c = kEccCurves[7];
  // The index above relies on the order of the table, and this stops the test if an entry moves.
  ASSERT_EQ(c.id, OV_CURVE_SECP224K1);
  EccPtr k = MakeEcc(c.id);
  const Bytes g = Generator(c);
  Bytes out(58);
  // Offsets 0 and 29 are the first bytes of the x half and the y half.
  for (size_t at : {size_t{0}, size_t{29}}) {
    Bytes led = g;
    // This adds 2^224 to one coordinate. Code that skipped the leading byte would read G again and
    // accept it.
    led[at] = 0x01;
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), led.data(), 58), OV_E_FAILED) << at;
    EXPECT_EQ(OvEccPointAdd(k.get(), led.data(), g.data(), out.data()), OV_E_FAILED) << at;
    // The multiplier is just the first 29 bytes of g, its x half. It serves as some non-zero
    // scalar, so the refusal comes from the point.
    EXPECT_EQ(OvEccPointMul(k.get(), g.data(), led.data(), out.data()), OV_E_FAILED) << at;
  }
}

// Points of the curve with a coordinate in [n, p) are refused: the check
// holds coordinates to the order. They are points all the same: they add.
TEST(EccCheckPublicKey, CoordinatesAtOrAboveTheOrder) {
  struct Case {
    u32 id;
    const char* x;
    const char* y;
  };
  // Each x lies just above its curve's order: order + 3 for P-256 and order + 4 for SM2. Both are
  // still below p, so they are proper field elements.
  const Case cases[] = {
      {OV_CURVE_P256, "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632554",
       "484F0C0FDA434EF0A808458914F328715D7A545E198AC7EEE31DFFE861B5D23F"},
      {OV_CURVE_SM2, "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54127",
       "13382F1EC459A2FF2B0B5BDF5AD8F25209357B4C4333219A04C5C0021B13DAA5"},
  };
  for (const auto& cs : cases) {
    EccPtr k = MakeEcc(cs.id);
    const Bytes point = Concat(ovtest::Hex(cs.x), ovtest::Hex(cs.y));
    Bytes out(64);
    // Doubling succeeds only if the point is read as one on the curve. That leaves the coordinate
    // range as the reason for the refusal on the next line.
    EXPECT_EQ(OvEccPointAdd(k.get(), point.data(), point.data(), out.data()), OV_OK) << cs.id;
    EXPECT_EQ(OvEccCheckPublicKey(k.get(), point.data(), 64), OV_E_FAILED) << cs.id;
  }
}

CurveParamRecord Export(u32 id) {
  CurveParamRecord rec;
  // Fills the record with a pattern first, so a byte that export leaves unwritten stays visible to
  // the callers' checks.
  std::memset(&rec, 0xCC, sizeof(rec));
  EccPtr k = MakeEcc(id);
  u32 got = 0;
  EXPECT_EQ(OvEccExportCurve(k.get(), &got, &rec), OV_OK);
  EXPECT_EQ(got, id);
  return rec;
}

// Import result: the identifier and name, or the code.
struct Imported {
  u32 rc;
  u32 id;
  std::string name;
};

// Imports a record and keeps only plain values. The name is copied into a std::string before the
// key is freed, since k->name must not be read afterwards. On failure id stays 0 and name stays
// empty.
Imported Import(const CurveParamRecord& rec) {
  EccKey* k = nullptr;
  Imported out{OvEccImportCurve(&rec, &k), 0, ""};
  if (k != nullptr) {
    out.id = k->curveId;
    out.name = k->name;
    OvEccFree(&k);
  }
  return out;
}

void SetField(char* field, size_t width, const std::string& text) {
  // Clears the whole field first, so no digits of a longer old text remain behind a shorter new
  // one. Text as long as the field or longer is cut to the width and leaves no terminating NUL.
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

TEST(EccRecord, EveryCurveExportsAndImportsAgain) {
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    const CurveParamRecord rec = Export(c.id);
    EXPECT_EQ(rec.reserved, 0u);
    EXPECT_EQ(rec.bitLen, c.bits);
    EXPECT_EQ(rec.byteLen, c.bytes);
    EXPECT_EQ(rec.fieldType, 1);
    EXPECT_EQ(rec.cofactor, 1);
    EXPECT_STREQ(rec.name, c.comment);
    EXPECT_EQ(rec.padding[0], 0);
    EXPECT_EQ(rec.padding[1], 0);
    // Numbers are exported at full key-byte width with leading zeros, for example 132 digits on
    // P-521. The strlen also depends on the NUL right after the last digit.
    for (const char* f : {rec.p, rec.a, rec.b, rec.x, rec.y, rec.order})
      EXPECT_EQ(std::strlen(f), 2u * c.bytes) << f;
    const Imported back = Import(rec);
    ASSERT_EQ(back.rc, OV_OK);
    EXPECT_EQ(back.id, c.id);
    EXPECT_EQ(back.name, c.comment);
    // The generator's halves are full key-byte width: 58 digits on secp224k1.
    if (c.id == OV_CURVE_SECP224K1) {
      EXPECT_EQ(std::string(rec.x, 2), "00");
    }
    // Nothing beyond the text in any field.
    EccKey* k = nullptr;
    ASSERT_EQ(OvEccImportCurve(&rec, &k), OV_OK);
    CurveParamRecord again;
    // Export filled its record with 0xCC and this one starts as 0x55. The two can only compare
    // equal if export writes each byte, including the unused tails of the text fields and the
    // padding.
    std::memset(&again, 0x55, sizeof(again));
    EXPECT_EQ(OvEccExportCurve(k, nullptr, &again), OV_OK);
    EXPECT_EQ(std::memcmp(&again, &rec, sizeof(rec)), 0);
    OvEccFree(&k);
  }
}

TEST(EccRecord, P256CarriesOpensslsParameters) {
  const CurveParamRecord rec = Export(OV_CURVE_P256);
  auto prm = ovtest::OpensslCurveParams("prime256v1");
  // Reads by byte offset rather than by member, which pins the binary layout of the record. The
  // six number fields start 257 bytes apart: 10, 267, 524 and so on. Moving or resizing a member
  // breaks this test even if export and import still agree with each other.
  const auto* base = reinterpret_cast<const char*>(&rec);
  const std::pair<size_t, const char*> fields[] = {{10, "p"},   {267, "a"},  {524, "b"},
                                                   {781, "x"},  {1038, "y"}, {1295, "order"}};
  for (const auto& [offset, name] : fields) {
    const std::string text(base + offset);
    EXPECT_EQ(text.size(), 64u) << name;
    // OpenSSL's values come with leading zeros stripped, so they are padded to 64 digits here. The
    // comparison also fixes upper case for exported digits.
    EXPECT_EQ(text, std::string(64 - prm[name].size(), '0') + prm[name]) << name;
  }
  EXPECT_EQ(static_cast<u8>(base[1808]), 1);
  EXPECT_STREQ(base + 1809, "X9.62/SECG curve over a 256 bit prime field");
  u32 id = 0;
  EccPtr k = MakeEcc(OV_CURVE_P256);
  // The record is optional when the identifier is wanted, and the other way round. Asking for
  // neither is refused, as the last line of this test shows.
  EXPECT_EQ(OvEccExportCurve(k.get(), &id, nullptr), OV_OK);
  EXPECT_EQ(id, OV_CURVE_P256);
  EXPECT_EQ(OvEccExportCurve(nullptr, &id, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyEccExportCurve(k.get(), nullptr, nullptr), OV_E_INVALID_PARAM);
}

TEST(EccRecord, ChangedP256Records) {
  const CurveParamRecord base = Export(OV_CURVE_P256);
  {
    CurveParamRecord rec = base;
    // The numbers identify the curve, not the name: the import returns the built-in name and drops
    // this one.
    SetField(rec.name, sizeof(rec.name), "my curve");
    const Imported r = Import(rec);
    EXPECT_EQ(r.rc, OV_OK);
    EXPECT_EQ(r.id, OV_CURVE_P256);
    EXPECT_EQ(r.name, "X9.62/SECG curve over a 256 bit prime field");
  }
  {
    // 2G as generator: the same curve, but none of the nine.
    EccPtr k = MakeEcc(OV_CURVE_P256);
    const Bytes g = Generator(kEccCurves[3]);
    Bytes g2(64);
    // 2G generates the same group, because the order is an odd prime. The stated order therefore
    // still fits the new generator.
    ASSERT_EQ(OvEccPointAdd(k.get(), g.data(), g.data(), g2.data()), OV_OK);
    CurveParamRecord rec = base;
    SetField(rec.x, sizeof(rec.x), ovtest::MinimalHex(HexOf(g2.data(), 32)));
    SetField(rec.y, sizeof(rec.y), ovtest::MinimalHex(HexOf(g2.data() + 32, 32)));
    SetField(rec.name, sizeof(rec.name), "P-256 with 2G");
    const Imported r = Import(rec);
    EXPECT_EQ(r.rc, OV_OK);
    // Numbers that match no named curve give OV_CURVE_EXPLICIT, and only then is the record's own
    // name kept.
    EXPECT_EQ(r.id, OV_CURVE_EXPLICIT);
    EXPECT_EQ(r.name, "P-256 with 2G");
  }
  // One row is one edit to a good P-256 record with the expected code and identifier. The id is 0
  // in refused rows because Import leaves it so. The lambdas capture nothing, which lets them
  // convert to plain function pointers.
  struct Change {
    const char* what;
    void (*apply)(CurveParamRecord*);
    u32 rc;
    u32 id;
  };
  const Change changes[] = {
      {"one digit of b", [](CurveParamRecord* r) { r->b[63] = r->b[63] == '0' ? '1' : '0'; },
       OV_E_INVALID_PARAM, 0},
      {"reserved word 1", [](CurveParamRecord* r) { r->reserved = 1; }, OV_E_INVALID_PARAM, 0},
      {"byteLen 33", [](CurveParamRecord* r) { r->byteLen = 33; }, OV_E_INVALID_PARAM, 0},
      {"byteLen 257", [](CurveParamRecord* r) { r->byteLen = 257; }, OV_E_INVALID_PARAM, 0},
      {"byteLen 257, bitLen 2056",
       [](CurveParamRecord* r) {
         // The two lengths agree with each other, 257 * 8 = 2056, so comparing them is not enough
         // to refuse this record.
         r->byteLen = 257;
         r->bitLen = 2056;
       },
       OV_E_INVALID_PARAM, 0},
      {"fieldType 2", [](CurveParamRecord* r) { r->fieldType = 2; }, OV_E_INVALID_PARAM, 0},
      {"p of 257 F", [](CurveParamRecord* r) { std::memset(r->p, 'F', sizeof(r->p)); },
       OV_E_INVALID_PARAM, 0},
      {"x without its NUL",
       [](CurveParamRecord* r) {
         // x has 64 digits with its NUL at index 64. Filling from there to the end leaves no NUL
         // in the field, and a plain string read would run on into y.
         std::memset(r->x + 64, '0', sizeof(r->x) - 64);
       },
       OV_E_INVALID_PARAM, 0},
      {"empty a", [](CurveParamRecord* r) { SetField(r->a, sizeof(r->a), ""); },
       OV_E_INVALID_PARAM, 0},
      {"signed order",
       [](CurveParamRecord* r) {
         // The new text is built as a separate string first, because SetField clears the field
         // before it copies. BN_hex2bn accepts a minus sign, so the refusal needs a check of its
         // own.
         const std::string o = std::string("-") + r->order;
         SetField(r->order, sizeof(r->order), o);
       },
       OV_E_INVALID_PARAM, 0},
      {"junk after p",
       [](CurveParamRecord* r) {
         // BN_hex2bn stops at the first character that is no hex digit and would return the right
         // p here. The whole text has to be checked to notice the G.
         const std::string p = std::string(r->p) + "G";
         SetField(r->p, sizeof(r->p), p);
       },
       OV_E_INVALID_PARAM, 0},
      {"x wider than the field",
       [](CurveParamRecord* r) {
         // The extra digit makes 65 digits and adds 2^256 to x, which puts it above p.
         const std::string x = std::string("1") + r->x;
         SetField(r->x, sizeof(r->x), x);
       },
       OV_E_INVALID_PARAM, 0},
      // Any case, and leading zero digits, read as the same numbers.
      {"lower case",
       [](CurveParamRecord* r) {
         for (char* f : {r->p, r->a, r->b, r->x, r->y, r->order})
           for (char* c = f; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(*c));
       },
       OV_OK, OV_CURVE_P256},
      {"zero-led x and order",
       [](CurveParamRecord* r) {
         // x grows to 164 characters and the order to 364, far more than 64 digits. Width is
         // therefore judged by the value and not by the length of the text.
         const std::string x = std::string(100, '0') + r->x;
         const std::string o = std::string(300, '0') + r->order;
         SetField(r->x, sizeof(r->x), x);
         SetField(r->order, sizeof(r->order), o);
       },
       OV_OK, OV_CURVE_P256},
  };
  for (const auto& ch : changes) {
    // A fresh copy for each row, so edits do not add up.
    CurveParamRecord rec = base;
    ch.apply(&rec);
    const Imported r = Import(rec);
    EXPECT_EQ(r.rc, ch.rc) << ch.what;
    EXPECT_EQ(r.id, ch.id) << ch.what;
  }
  EccKey* k = reinterpret_cast<EccKey*>(1);
  EXPECT_EQ(OvEccImportCurve(nullptr, &k), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccImportCurve(&base, nullptr), OV_E_INVALID_PARAM);
  // This variant returns the object itself, so null is its only sign of failure.
  EXPECT_EQ(TinyEccImportCurve(nullptr), nullptr);
}

// A record that ends where readable memory ends, with every byte of the
// order, cofactor, name and padding a hex digit: refused, nothing read past
// its end.
TEST(EccRecord, FieldsAreReadWithinTheirWidth) {
  const long page = sysconf(_SC_PAGESIZE);
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
  // The record ends exactly where the PROT_NONE page begins, so reading one byte too far faults.
  // The address stays aligned, since the size of a type is a multiple of its alignment.
  auto* rec = reinterpret_cast<CurveParamRecord*>(static_cast<char*>(map) + page -
                                                  sizeof(CurveParamRecord));
  const CurveParamRecord base = Export(OV_CURVE_P256);
  std::memcpy(rec, &base, sizeof(base));
  // Offset 1295 is the start of the order. From there to the end of the record there is no NUL to
  // stop a string read.
  std::memset(reinterpret_cast<char*>(rec) + 1295, 'A', sizeof(CurveParamRecord) - 1295);
  EccKey* k = nullptr;
  EXPECT_EQ(OvEccImportCurve(rec, &k), OV_E_INVALID_PARAM);
  EXPECT_EQ(k, nullptr);
  // The same with y and everything after it digits.
  std::memcpy(rec, &base, sizeof(base));
  // Offset 1038 is the start of y. The copy above first restores the good record, so the fields
  // before y are valid again.
  std::memset(reinterpret_cast<char*>(rec) + 1038, '1', sizeof(CurveParamRecord) - 1038);
  EXPECT_EQ(OvEccImportCurve(rec, &k), OV_E_INVALID_PARAM);
  munmap(map, 2 * page);
}

// A curve over a 1024-bit prime with a stated 1025-bit order: its numbers
// do not fit the record's 257-character fields, so export fails and writes
// nothing.
TEST(EccRecord, CurveTooLongToExport) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *eleven = BN_new(), *y = BN_new(), *order = BN_new();
  // p = 2^1024 - 105, made by shifting 1 up and subtracting. The next line confirms that it is
  // prime.
  ASSERT_TRUE(BN_set_word(p, 1) && BN_lshift(p, p, 1024) && BN_sub_word(p, 105));
  ASSERT_EQ(BN_check_prime(p, ctx, nullptr), 1);
  ASSERT_TRUE(BN_set_word(eleven, 11));
  // At x = 2 the right side is 8 + 2 + 1 = 11, so y is a square root of 11 modulo p. BN_mod_sqrt
  // returns null if there is none.
  ASSERT_NE(BN_mod_sqrt(y, eleven, p, ctx), nullptr);  // G = (2, sqrt(11)) on y^2 = x^3 + x + 1
  // The order is 2^1024 + 1, which is p + 106 and so within the Hasse range around p + 1. It has
  // one bit more than p, which pushes the key width from 128 to 129 bytes.
  ASSERT_TRUE(BN_set_word(order, 1) && BN_lshift(order, order, 1024) && BN_add_word(order, 1));
  // BN_bn2hex allocates its text, so it is copied into a std::string and released with
  // OPENSSL_free.
  auto hex = [](const BIGNUM* b) {
    char* t = BN_bn2hex(b);
    std::string s(t);
    OPENSSL_free(t);
    return s;
  };
  // Zero-initialised, because import refuses a record whose reserved word is not zero.
  CurveParamRecord rec{};
  // The length follows the order, not the 1024-bit field, just as secp224k1 counts 225 bits. 1025
  // bits round up to 129 bytes.
  rec.bitLen = 1025;
  rec.byteLen = 129;
  rec.fieldType = 1;
  SetField(rec.p, sizeof(rec.p), hex(p));
  SetField(rec.a, sizeof(rec.a), "1");
  SetField(rec.b, sizeof(rec.b), "1");
  SetField(rec.x, sizeof(rec.x), "2");
  SetField(rec.y, sizeof(rec.y), hex(y));
  SetField(rec.order, sizeof(rec.order), hex(order));
  rec.cofactor = 1;
  SetField(rec.name, sizeof(rec.name), "big");
  // The record holds the numbers as text, so the BIGNUMs can go before the import.
  BN_free(p);
  BN_free(eleven);
  BN_free(y);
  BN_free(order);
  BN_CTX_free(ctx);

  EccKey* k = nullptr;
  ASSERT_EQ(OvEccImportCurve(&rec, &k), OV_OK);
  EXPECT_EQ(k->curveId, OV_CURVE_EXPLICIT);
  EXPECT_EQ(k->byteLen, 129);
  EXPECT_EQ(k->bitLen, 1025);
  EXPECT_STREQ(k->name, "big");
  CurveParamRecord out;
  std::memset(&out, 0x5A, sizeof(out));
  const CurveParamRecord before = out;
  u32 id = 0x12345678;
  // At 129 bytes a number takes 258 digits plus a NUL, too many for 257 characters. The identifier
  // must stay untouched as well, so the length has to be settled before either output is stored.
  EXPECT_EQ(OvEccExportCurve(k, &id, &out), OV_E_LENGTH);
  EXPECT_EQ(id, 0x12345678u);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
  EXPECT_EQ(TinyEccExportCurve(k, &id, &out), OV_E_LENGTH);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
  OvEccFree(&k);
}

TEST(EccRecord, HexFromBn) {
  BIGNUM* bn = nullptr;
  ASSERT_GT(BN_hex2bn(&bn, "0102030405"), 0);
  char out[32];
  std::memset(out, 'z', sizeof(out));
  // 8 bytes make 16 digits, and with the NUL the buffer size must be at least 17. The 5-byte
  // number is padded on the left.
  EXPECT_EQ(TinyEccHexFromBn(bn, 8, out, 17), OV_OK);
  EXPECT_STREQ(out, "0000000102030405");
  // Longer than n bytes: n zero bytes.
  EXPECT_EQ(TinyEccHexFromBn(bn, 3, out, 7), OV_OK);
  EXPECT_STREQ(out, "000000");
  std::memset(out, 'z', sizeof(out));
  // One character short, with no room for the NUL: the call fails before it writes, so the fill
  // stays in out[0].
  EXPECT_EQ(TinyEccHexFromBn(bn, 8, out, 16), OV_E_LENGTH);
  EXPECT_EQ(out[0], 'z');
  BN_free(bn);
}

}  // namespace
