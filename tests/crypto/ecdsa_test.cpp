// Signatures over the key object: SM2 on curve 2 (GM/T 0003 example) and
// ECDSA on the other eight curves (RFC 6979 vectors, OpenSSL both ways, a
// Python verifier where OpenSSL would truncate).
#include <stdlib.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstring>
#include <fstream>

#include "crypto/ecc_cases.h"

namespace {

using ovtest::Bytes;
using ovtest::EccPtr;
using ovtest::Hex;
using ovtest::HexOf;
using ovtest::MakeEcc;

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The extra leading 1 goes in before MinimalHex and is cut off afterwards, so zeros at the front
// of b keep their digits: bytes 01 5E pass through as 1015e and come back as 015E, the upper-case
// form of the expected strings.
std::string Upper(const Bytes& b) { return ovtest::MinimalHex("1" + HexOf(b)).substr(1); }

// libcrypto's random bytes from a script: each draw takes the next queued
// value (repeated to fill the draw). When the queue runs out, the last value
// serves again, or, with fallThrough, the method that was in place.
class ScriptedRand {
 public:
  // previous_ is read in the initializer list, before the new method is installed, or it would
  // point at this object's own table. One instance may live at a time, since current_ is a single
  // static. Without fallThrough, draws must hold at least one value, and no queued value may be
  // empty, because Draw takes an index modulo its size.
  ScriptedRand(std::vector<Bytes> draws, bool fallThrough)
      : draws_(std::move(draws)), fallThrough_(fallThrough), previous_(RAND_get_rand_method()) {
    current_ = this;
    method_.bytes = &ScriptedRand::Draw;
    method_.pseudorand = &ScriptedRand::Draw;
    // A status of 1 tells libcrypto that the generator is seeded.
    method_.status = [] { return 1; };
    RAND_set_rand_method(&method_);
  }
  // The old method goes back before current_ is cleared, so Draw is no longer installed once there
  // is no object for it to reach. The tests put the object in a block of its own where later steps
  // need the normal generator.
  ~ScriptedRand() {
    RAND_set_rand_method(previous_);
    current_ = nullptr;
  }
  // Counts queued values handed out and stops at the size of the queue. Repeats of the last value
  // are not counted, and draws passed on to the earlier method are counted in fallen_ instead.
  size_t used() const { return next_; }
  int fallThroughDraws() const { return fallen_; }

 private:
  // RAND_METHOD callbacks carry no user pointer, so the object is found through current_.
  // Returning 1 reports success to libcrypto.
  static int Draw(unsigned char* buf, int num) {
    ScriptedRand* self = current_;
    if (self->next_ >= self->draws_.size() && self->fallThrough_) {
      ++self->fallen_;
      return self->previous_->bytes(buf, num);
    }
    // The index is held at the last entry. With one queued value, the first draw reads entry 0 and
    // moves next_ to 1, and the second reads min(1, 0) = 0 again.
    const Bytes& v = self->draws_[std::min(self->next_, self->draws_.size() - 1)];
    if (self->next_ < self->draws_.size()) ++self->next_;
    // A draw of another length than the value wraps around it: a 32-byte value fills a 48-byte
    // draw with all 32 bytes and then its first 16 again.
    for (int i = 0; i < num; ++i) buf[i] = v[i % v.size()];
    return 1;
  }
  static inline ScriptedRand* current_ = nullptr;
  std::vector<Bytes> draws_;
  bool fallThrough_;
  const RAND_METHOD* previous_;
  // libcrypto keeps the pointer to this table and does not copy it, so it has to live as long as
  // it is installed. The braces leave the callbacks not set in the constructor null.
  RAND_METHOD method_{};
  size_t next_ = 0;
  int fallen_ = 0;
};

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The bytes are read as an unsigned big-endian number, so leading zeros vanish; going back to a
// fixed width takes BnBytes with a length.
Bn BnOf(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

// --- SM2, GM/T 0003.5 example on the recommended curve ---

struct Sm2Example {
  Bytes d = Hex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
  Bytes xy = Hex(
      "09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
      "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
  std::string msg = "message digest";
  // Z is the SM3 hash that binds the signer's id, the curve constants and the public point. The e
  // below is SM3 over Z followed by msg, and e is what gets signed.
  Bytes z = Hex("B2E14C5C79C6DF5B85F4FE7ED8DB7A262B9DA7E07CCB0EA9F4747B8CCDA8A4F3");
  Bytes e = Hex("F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640");
  Bytes k = Hex("59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21");
  // r in the first 32 bytes, s in the last 32, with no DER around them.
  Bytes sig = Hex(
      "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
      "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
  Bytes n = Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
};

struct EcKeyFree {
  void operator()(EC_KEY* k) const { EC_KEY_free(k); }
};
using EcKey = std::unique_ptr<EC_KEY, EcKeyFree>;

// An SM2 EC_KEY with d (may be empty) and the point x || y (may be empty).
EcKey Sm2Key(const Bytes& d, const Bytes& xy) {
  EcKey key(TinyEccNewSm2Key());
  EXPECT_NE(key, nullptr);
  // Setting d does not compute the point. A key made with d and an empty xy therefore has no
  // public key, which the refusal tests rely on.
  if (!d.empty()) {
    Bn bn = BnOf(d);
    EXPECT_EQ(EC_KEY_set_private_key(key.get(), bn.get()), 1);
  }
  if (!xy.empty()) {
    // 0x04 marks the uncompressed form, in which x and y follow in full. The conversion also
    // refuses a point that is not on the curve.
    const Bytes oct = Concat({0x04}, xy);
    EXPECT_EQ(EC_KEY_oct2key(key.get(), oct.data(), oct.size(), nullptr), 1);
  }
  return key;
}

TEST(Sm2Example, ZAndDigest) {
  const Sm2Example ex;
  u8 out[32];
  // A null id of length 0 stands for the default id: this call and the next one, which spells out
  // its 16 bytes, must give the same Z.
  ASSERT_EQ(TinySm2ComputeZ(nullptr, 0, ex.xy.data(), out), OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(ex.z));
  const std::string id = OV_SM2_DEFAULT_ID;
  ASSERT_EQ(TinySm2ComputeZ(reinterpret_cast<const u8*>(id.data()), 16, ex.xy.data(), out), OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(ex.z));
  ASSERT_EQ(TinySm2HashMessage(ex.xy.data(), nullptr, 0, ex.msg.data(), 14, out), OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(ex.e));
  // Without a point: SM3 of the message alone.
  u8 plain[32];
  ASSERT_EQ(OvHashDigest(OV_HASH_SM3, ex.msg.data(), 14, plain), 32u);
  ASSERT_EQ(TinySm2HashMessage(nullptr, nullptr, 0, ex.msg.data(), 14, out), OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(plain, 32));
  // The digest for signing of the front end is the same e.
  ASSERT_EQ(OvEccHashForSign(OV_CURVE_SM2, OV_HASH_SM3, ex.xy.data(), ex.xy.data() + 32,
                             ex.msg.data(), 14, out),
            OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(ex.e));
  // With no coordinates there is no Z to put in front, so the front end falls back to the plain
  // SM3 of the message, as TinySm2HashMessage does above with a null point.
  ASSERT_EQ(OvEccHashForSign(OV_CURVE_SM2, OV_HASH_SM3, nullptr, nullptr, ex.msg.data(), 14, out),
            OV_OK);
  EXPECT_EQ(HexOf(out, 32), HexOf(plain, 32));
}

TEST(Sm2Example, ZRefusals) {
  const Sm2Example ex;
  u8 out[32];
  // Z stores the id's length in bits in a two-byte field, which bounds the id. The longest one
  // accepted here has 8190 bytes, or 65520 bits; one byte more is refused.
  const Bytes longId(8191, 'a');
  EXPECT_EQ(TinySm2ComputeZ(longId.data(), 8191, ex.xy.data(), out), OV_E_FAILED);
  EXPECT_EQ(TinySm2ComputeZ(longId.data(), 8190, ex.xy.data(), out), OV_OK);
  Bytes off = ex.xy;
  // Flipping the lowest bit of y takes the point off the curve. This gives OV_E_FAILED, while null
  // pointers give OV_E_INVALID_PARAM, so callers can tell a bad point from a bad call.
  off[63] ^= 1;
  EXPECT_EQ(TinySm2ComputeZ(nullptr, 0, off.data(), out), OV_E_FAILED);
  EXPECT_EQ(TinySm2HashMessage(off.data(), nullptr, 0, "m", 1, out), OV_E_FAILED);
  EXPECT_EQ(TinySm2ComputeZ(nullptr, 0, nullptr, out), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2ComputeZ(nullptr, 0, ex.xy.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2HashMessage(nullptr, nullptr, 0, nullptr, 1, out), OV_E_INVALID_PARAM);
  // The key has d but no point, and Z needs the point. This lower-level function reports failure
  // as 0 and not as an OV_ code.
  EcKey noPoint = Sm2Key(ex.d, {});
  EXPECT_EQ(Sm2ComputeZ(noPoint.get(), nullptr, 0, out), 0);
}

// Under a random method that hands out k for every draw (the coordinate
// blinding draws too), the signature is the example's.
TEST(Sm2Example, SignatureWithTheExampleK) {
  const Sm2Example ex;
  EcKey key = Sm2Key(ex.d, ex.xy);
  u8 sig[64];
  u32 len = 0;
  {
    // Without fall-through the single value never runs out, so the result does not depend on how
    // many draws come before the one for k.
    ScriptedRand k({ex.k}, false);
    ASSERT_EQ(Sm2Sign(ex.e.data(), 32, sig, &len, key.get()), 1);
  }
  EXPECT_EQ(len, 64u);
  EXPECT_EQ(HexOf(sig, 64), HexOf(ex.sig));
  EccPtr obj = MakeEcc(OV_CURVE_SM2);
  // Clears the first signature, so that the comparison below cannot pass on bytes left over from
  // Sm2Sign.
  std::memset(sig, 0, sizeof(sig));
  {
    ScriptedRand k({ex.k}, false);
    ASSERT_EQ(OvEccSignHash(obj.get(), ex.d.data(), ex.e.data(), sig), OV_OK);
  }
  EXPECT_EQ(HexOf(sig, 64), HexOf(ex.sig));
  // The example signature is checked three ways: on e with an EC_KEY, on e with raw point bytes,
  // and from the message, where the library has to work out Z and e itself.
  EXPECT_EQ(Sm2Verify(ex.e.data(), 32, ex.sig.data(), 64, key.get()), 1);
  EXPECT_EQ(OvEccVerifyHash(obj.get(), ex.xy.data(), ex.e.data(), ex.sig.data()), OV_OK);
  EXPECT_EQ(OvEccVerifyMessage(obj.get(), ex.xy.data(), OV_HASH_SM3, ex.msg.data(), 14,
                               ex.sig.data()),
            OV_OK);
}

TEST(Sm2Example, BadSignatures) {
  const Sm2Example ex;
  EcKey key = Sm2Key({}, ex.xy);
  // A signature that is not 64 bytes long gives -1, an error, while one of the right length that
  // does not hold gives 0. A caller that tests for non-zero would take -1 for success, so compare
  // with 1.
  EXPECT_EQ(Sm2Verify(ex.e.data(), 32, ex.sig.data(), 63, key.get()), -1);
  EXPECT_EQ(Sm2Verify(ex.e.data(), 32, ex.sig.data(), 0, key.get()), -1);
  const Bytes r(ex.sig.begin(), ex.sig.begin() + 32), s(ex.sig.begin() + 32, ex.sig.end());
  Bn n = BnOf(ex.n), rb = BnOf(r), t(BN_new());
  // SM2 verification computes t = (r + s) mod n and must refuse t = 0, where the public key would
  // drop out of the equation. With s = n - r the sum is exactly n, so t is 0 although both halves
  // are in range.
  ASSERT_EQ(BN_sub(t.get(), n.get(), rb.get()), 1);
  const Bytes zero(32, 0);
  // In order: s = 0, r = 0, r = n, and the pair whose sum is n. The first three break the range 1
  // to n - 1 that both halves must keep.
  const Bytes cases[] = {Concat(r, zero), Concat(zero, s), Concat(ex.n, s),
                         Concat(r, ovtest::BnBytes(t.get(), 32))};
  for (const Bytes& bad : cases) {
    EXPECT_EQ(Sm2Verify(ex.e.data(), 32, bad.data(), 64, key.get()), 0) << HexOf(bad);
  }
  Bytes e = ex.e;
  e[0] ^= 0x80;
  EXPECT_EQ(Sm2Verify(e.data(), 32, ex.sig.data(), 64, key.get()), 0);
  EcKey noPoint = Sm2Key(ex.d, {});
  // A missing point also counts as a signature that does not hold, 0, and not as the error -1.
  EXPECT_EQ(Sm2Verify(ex.e.data(), 32, ex.sig.data(), 64, noPoint.get()), 0);
}

// k is drawn from [1, n-1]: a zero draw is drawn again.
TEST(Sm2Nonce, ZeroDrawIsDrawnAgain) {
  const Sm2Example ex;
  EcKey key = Sm2Key(ex.d, ex.xy);
  u8 sig[64];
  u32 len = 0;
  // One all-zero value is queued and real random bytes follow. If the zero were accepted as k, no
  // further draw would be needed for it; the fall-through count and the valid signature show that
  // signing went on with another value.
  ScriptedRand zeroFirst({Bytes(32, 0)}, true);
  ASSERT_EQ(Sm2Sign(ex.e.data(), 32, sig, &len, key.get()), 1);
  EXPECT_GT(zeroFirst.fallThroughDraws(), 0);
  EXPECT_EQ(Sm2Verify(ex.e.data(), 32, sig, 64, key.get()), 1);
}

// A d made so that the first k gives s = 0: signing starts again.
TEST(Sm2Nonce, ZeroSStartsAgain) {
  // SM2 computes s = (k - r * d) / (1 + d) mod n, so s is 0 exactly when d = k / r. A small case
  // mod 7: k = 3 and r = 5 give d = 3 * 3 = 2, since 3 is the inverse of 5, and then r * d = 10 =
  // 3 = k.
  const Sm2Example ex;
  ovtest::Random rnd;
  EcKey probe = Sm2Key({}, {});
  const EC_GROUP* group = EC_KEY_get0_group(probe.get());
  BN_CTX* ctx = BN_CTX_new();
  Bn n = BnOf(ex.n), e = BnOf(ex.e), k1 = BnOf(rnd.Next(32)), x1(BN_new()), r1(BN_new()),
     d(BN_new());
  // Brings the 32 random bytes below n. A value at or above n would be thrown away by the range
  // check on k, and the zero s would never come up.
  ASSERT_EQ(BN_nnmod(k1.get(), k1.get(), n.get(), ctx), 1);
  EC_POINT* kG = EC_POINT_new(group);
  ASSERT_EQ(EC_POINT_mul(group, kG, k1.get(), nullptr, nullptr, ctx), 1);
  ASSERT_EQ(EC_POINT_get_affine_coordinates(group, kG, x1.get(), nullptr, ctx), 1);
  // This is the r that signing will reach with k1: (e + x1) mod n, where x1 is the x coordinate of
  // k1 * G. It must be known first, because d is derived from it.
  ASSERT_EQ(BN_mod_add(r1.get(), e.get(), x1.get(), n.get(), ctx), 1);
  ASSERT_NE(BN_mod_inverse(d.get(), r1.get(), n.get(), ctx), nullptr);
  ASSERT_EQ(BN_mod_mul(d.get(), d.get(), k1.get(), n.get(), ctx), 1);  // d = k1 / r1
  EC_POINT_free(kG);
  BN_CTX_free(ctx);

  const Bytes dBytes = ovtest::BnBytes(d.get(), 32);
  EccPtr obj = MakeEcc(OV_CURVE_SM2);
  Bytes pub(64);
  // d was built from numbers and not generated, so its point has to be computed before the final
  // verification.
  ASSERT_EQ(OvEccPublicFromPrivate(obj.get(), dBytes.data(), pub.data()), OV_OK);
  u8 sig[64];
  {
    ScriptedRand k1First({ovtest::BnBytes(k1.get(), 32)}, true);
    ASSERT_EQ(OvEccSignHash(obj.get(), dBytes.data(), ex.e.data(), sig), OV_OK);
    // k1 was taken from the queue, and the draws after it came from the real generator, as a fresh
    // start needs.
    EXPECT_EQ(k1First.used(), 1u);
    EXPECT_GT(k1First.fallThroughDraws(), 0);
  }
  EXPECT_NE(HexOf(sig + 32, 32), std::string(64, '0'));
  // An r other than r1 shows that the second attempt used a new k and did not just repair s.
  EXPECT_NE(HexOf(sig, 32), HexOf(ovtest::BnBytes(r1.get(), 32)));
  EXPECT_EQ(OvEccVerifyHash(obj.get(), pub.data(), ex.e.data(), sig), OV_OK);
}

// --- ECDSA ---

using ovtest::EccCurve;
using ovtest::kEccCurves;

const EccCurve& CurveOf(u32 id) {
  for (const auto& c : kEccCurves)
    if (c.id == id) return c;
  // An unknown id fails the test but still returns a real entry, so the caller's reference stays
  // valid and the run goes on to report.
  ADD_FAILURE() << id;
  return kEccCurves[0];
}

Bytes Digest(u32 id, const std::string& m) {
  // 64 bytes hold the longest digest used here, SHA-512. The result is cut to the length that
  // OvHashDigest returns.
  u8 h[64];
  const u32 n = OvHashDigest(id, m.data(), static_cast<u32>(m.size()), h);
  return Bytes(h, h + n);
}

Bytes HashForSign(u32 curve, u32 hash, const std::string& m) {
  // The output is as long as a key half of the curve, whatever the hash: a 20-byte SHA-1 digest
  // still fills 32 bytes on P-256.
  Bytes out(CurveOf(curve).bytes);
  EXPECT_EQ(OvEccHashForSign(curve, hash, nullptr, nullptr, m.data(), static_cast<u32>(m.size()),
                             out.data()),
            OV_OK);
  return out;
}

// A scratch directory for OpenSSL's files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // path_ is copied from it after the call.
    char tmpl[] = "/tmp/ovecdsa-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    path_ = tmpl;
  }
  ~TempDir() { ovtest::RunCommand("rm -rf '" + path_ + "'"); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}
void WriteFile(const std::string& path, const Bytes& b) { WriteFile(path, b.data(), b.size()); }
void WriteFile(const std::string& path, const std::string& s) { WriteFile(path, s.data(), s.size()); }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// OpenSSL's status and output of a command.
bool Openssl(const std::string& args, std::string* out = nullptr) {
  // Starting from -1 means that a command whose status is never filled in counts as failed. Error
  // output is merged into the text so that a failing test can print it.
  int status = -1;
  const std::string text = ovtest::RunCommand("openssl " + args + " 2>&1", &status);
  if (out != nullptr) *out = text;
  return status == 0;
}

// The public key (a RawPoint) on the cached group, as a PEM file.
void WritePublicPem(u32 curve, const Bytes& raw, const std::string& path) {
  const size_t n = raw.size() / 2;
  EcKey key(TinyEccNewKeyForCurve(curve));
  ASSERT_NE(key, nullptr);
  // Bytes per coordinate on the field, which can be fewer than the n bytes of a raw half. On
  // secp224k1 n is 29 and f is (224 + 7) / 8 = 28, so the octets come from raw bytes 1 to 28 and
  // 30 to 57; P-521 has 66 for both.
  const size_t f = (EC_GROUP_get_degree(EC_KEY_get0_group(key.get())) + 7) / 8;
  Bytes oct = {0x04};
  oct.insert(oct.end(), raw.begin() + (n - f), raw.begin() + n);
  oct.insert(oct.end(), raw.end() - f, raw.end());
  ASSERT_EQ(EC_KEY_oct2key(key.get(), oct.data(), oct.size(), nullptr), 1);
  BIO* bio = BIO_new_file(path.c_str(), "w");
  ASSERT_NE(bio, nullptr);
  EXPECT_EQ(PEM_write_bio_EC_PUBKEY(bio, key.get()), 1);
  BIO_free(bio);
}

// d and the RawPoint of an OpenSSL private-key file (SM2 keys load as
// their own key type, so the numbers are read as key parameters).
void ReadPrivatePem(const std::string& path, size_t n, Bytes* d, Bytes* pub) {
  // The ASSERT macros return from this helper alone, not from the test that called it; on such a
  // failure the output arguments may be left as they were.
  BIO* bio = BIO_new_file(path.c_str(), "r");
  ASSERT_NE(bio, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(key, nullptr);
  BIGNUM* priv = nullptr;
  // Room for the largest point in the tests: the 0x04 byte and two 66-byte coordinates of P-521.
  unsigned char oct[1 + 2 * 66];
  size_t len = 0;
  // With priv null, the call allocates the number, and this function owns it. It and the copied
  // octets outlive the key, which is freed before they are used.
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &priv), 1);
  EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, oct, sizeof(oct), &len), 1);
  EVP_PKEY_free(key);
  ASSERT_NE(priv, nullptr);
  *d = ovtest::BnBytes(priv, n);
  BN_free(priv);
  ASSERT_TRUE(len > 1 && oct[0] == 0x04);
  const size_t h = (len - 1) / 2;  // 28 on secp224k1: halves get a zero byte in front
  *pub = Bytes(2 * n, 0);
  // Each coordinate is aligned to the right of its n-byte half. With n = 29 and h = 28, x starts
  // at byte 1 and y at byte 30, leaving the zeros at bytes 0 and 29.
  std::memcpy(pub->data() + n - h, oct + 1, h);
  std::memcpy(pub->data() + 2 * n - h, oct + 1 + h, h);
}

// Raw r || s to DER with minimal positive INTEGERs, and back.
Bytes RawToDer(const Bytes& raw) {
  const size_t n = raw.size() / 2;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // ECDSA_SIG_set0 takes ownership of both numbers, so freeing sig frees them too and they must
  // not be freed here.
  ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), static_cast<int>(n), nullptr),
                 BN_bin2bn(raw.data() + n, static_cast<int>(n), nullptr));
  // A null pointer asks i2d to allocate the buffer, hence the OPENSSL_free. If encoding fails, the
  // negative length is raised to 0 and the result is empty.
  unsigned char* der = nullptr;
  const int len = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + std::max(len, 0));
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

Bytes DerToRaw(const Bytes& der, size_t n) {
  // d2i moves the pointer it is given, so it works on p and not on the vector's own data pointer.
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  EXPECT_NE(sig, nullptr);
  // A signature that does not parse still gives 2 * n zero bytes, since callers hand the result to
  // functions that read that many.
  if (sig == nullptr) return Bytes(2 * n);
  const BIGNUM *r = nullptr, *s = nullptr;
  // r and s still belong to sig, so their bytes are copied out, padded to n each, before sig is
  // freed.
  ECDSA_SIG_get0(sig, &r, &s);
  Bytes out = Concat(ovtest::BnBytes(r, n), ovtest::BnBytes(s, n));
  ECDSA_SIG_free(sig);
  return out;
}

// Z depends on the signer's id, so OpenSSL has to be told the same id that the library uses by
// default, or the two sides would sign different digests.
const char* const kSm2Opt = "-sigopt distid:1234567812345678";

struct DgstHash {
  const char* flag;
  u32 id;
};

std::vector<DgstHash> DgstHashes(u32 curve) {
  if (curve == OV_CURVE_SM2) return {{"-sm3", OV_HASH_SM3}};
  return {{"-sha1", OV_HASH_SHA1},
          {"-sha256", OV_HASH_SHA256},
          {"-sha384", OV_HASH_SHA384},
          {"-sha512", OV_HASH_SHA512},
          {"-sm3", OV_HASH_SM3}};
}

TEST(EcdsaRfc6979, SignaturesVerifyAndAnyFlipBreaksThem) {
  const auto records = ovtest::ReadVectors("ecdsa_rfc6979.txt");
  ASSERT_EQ(records.size(), 5u);
  for (const auto& rec : records) {
    const u32 curve = static_cast<u32>(std::stoul(rec.at("curve"), nullptr, 16));
    SCOPED_TRACE(curve);
    EccPtr k = MakeEcc(curve);
    const u32 n = k->byteLen;
    const Bytes d = Hex(rec.at("d")), pub = Concat(Hex(rec.at("x")), Hex(rec.at("y")));
    ASSERT_EQ(d.size(), n);
    Bytes got(2 * n);
    ASSERT_EQ(OvEccPublicFromPrivate(k.get(), d.data(), got.data()), OV_OK);
    EXPECT_EQ(HexOf(got), HexOf(pub));
    const struct {
      const char* msg;
      u32 hash;
      const char* field;
    } rows[] = {{"sample", OV_HASH_SHA256, "sample_sha256"}, {"test", OV_HASH_SHA512, "test_sha512"}};
    for (const auto& row : rows) {
      const std::string m = row.msg;
      const Bytes sig = Hex(rec.at(row.field));
      ASSERT_EQ(sig.size(), 2u * n);
      EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), row.hash, m.data(), m.size(), sig.data()),
                OV_OK);
      const Bytes e = HashForSign(curve, row.hash, m);
      EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), sig.data()), OV_OK);
      // One bit is changed in each byte, the bit moving with the position. On P-521 some of these
      // flips push a half above the order, so both the range check and the equation are exercised,
      // and both must answer OV_E_BAD_SIGNATURE.
      for (size_t i = 0; i < sig.size(); ++i) {
        Bytes bad = sig;
        bad[i] ^= static_cast<u8>(1u << (i % 8));
        EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), bad.data()), OV_E_BAD_SIGNATURE)
            << "signature byte " << i;
      }
      // The whole e counts, including bits above the order's length. On P-521 the flip in byte 0
      // sets bit 527 of a 521-bit order; if such bits were masked off, the old signature would
      // still pass.
      for (size_t i = 0; i < e.size(); ++i) {
        Bytes bad = e;
        bad[i] ^= static_cast<u8>(0x80u >> (i % 8));
        EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), bad.data(), sig.data()), OV_E_BAD_SIGNATURE)
            << "digest byte " << i;
      }
      // The last byte of x, the last byte of y and one in the middle of x: 31, 63 and 16 on P-256.
      // A changed point is off the curve and is reported as a bad parameter, which keeps it apart
      // from a bad signature.
      for (size_t i : {size_t{n - 1}, size_t{2 * n - 1}, size_t{n / 2}}) {
        Bytes bad = pub;
        bad[i] ^= 0x01;
        EXPECT_EQ(OvEccVerifyHash(k.get(), bad.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
        EXPECT_EQ(OvEccVerifyMessage(k.get(), bad.data(), row.hash, m.data(), m.size(), sig.data()),
                  OV_E_INVALID_PARAM);
      }
    }
  }
}

// The RFC's other rows (SHA-1 to SHA-512, both messages) from pycryptodome's
// deterministic signer; SHA-224 has no identifier and goes in as a digest.
TEST(EcdsaRfc6979, OtherRowsFromPycryptodome) {
  std::string cases;
  std::vector<const ovtest::Record*> keys;
  const auto records = ovtest::ReadVectors("ecdsa_rfc6979.txt");
  for (const auto& rec : records) {
    const u32 curve = static_cast<u32>(std::stoul(rec.at("curve"), nullptr, 16));
    const char* name = curve == OV_CURVE_P256 ? "P-256" : curve == OV_CURVE_P384 ? "P-384"
                       : curve == OV_CURVE_P521 ? "P-521" : nullptr;
    if (name == nullptr) continue;
    // keys follows the order of the lines in cases, because the Python output is read back later
    // in that same order with nothing in it to name the key.
    keys.push_back(&rec);
    cases += std::string(name) + " " + rec.at("d") + "\n";
  }
  int status = -1;
  std::istringstream out(ovtest::RunPython("CASES = '''" + cases + "'''\n" + R"(
from Cryptodome.PublicKey import ECC
from Cryptodome.Signature import DSS
from Cryptodome.Hash import SHA1, SHA224, SHA256, SHA384, SHA512
for line in filter(None, CASES.splitlines()):
    name, d = line.split()
    key = ECC.construct(curve=name, d=int(d, 16))
    for m in (b'sample', b'test'):
        for i, H in enumerate((SHA1, SHA224, SHA256, SHA384, SHA512)):
            h = H.new(m)
            print(i, m.decode(), DSS.new(key, 'deterministic-rfc6979').sign(h).hex(), h.hexdigest())
)",
                                           &status));
  ASSERT_EQ(status, 0);
  // Indexed by the number Python prints for the hash, so the order must match its tuple. The 0
  // marks SHA-224, which takes the digest path below.
  const u32 ids[] = {OV_HASH_SHA1, 0, OV_HASH_SHA256, OV_HASH_SHA384, OV_HASH_SHA512};
  for (const auto* rec : keys) {
    const u32 curve = static_cast<u32>(std::stoul(rec->at("curve"), nullptr, 16));
    EccPtr k = MakeEcc(curve);
    const Bytes pub = Concat(Hex(rec->at("x")), Hex(rec->at("y")));
    // Ten lines for each key: two messages times five hashes.
    for (int row = 0; row < 10; ++row) {
      int which = -1;
      std::string m, sigHex, digestHex;
      ASSERT_TRUE(out >> which >> m >> sigHex >> digestHex);
      const Bytes sig = Hex(sigHex);
      SCOPED_TRACE(std::to_string(curve) + " " + m + " " + std::to_string(which));
      ASSERT_EQ(sig.size(), 2u * k->byteLen);
      // These two rows are also in the vector file, so here the signer is checked against the file
      // before the library is checked against the signer.
      if (which == 2 && m == "sample") {
        EXPECT_EQ(Upper(sig), rec->at("sample_sha256"));
      }
      if (which == 4 && m == "test") {
        EXPECT_EQ(Upper(sig), rec->at("test_sha512"));
      }
      if (ids[which] != 0) {
        EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), ids[which], m.data(), m.size(), sig.data()),
                  OV_OK);
      } else {
        const Bytes h = Hex(digestHex);
        Bytes e(k->byteLen, 0);
        // A digest shorter than the key is aligned right: the 28 bytes of SHA-224 follow 4 zero
        // bytes on P-256.
        std::copy(h.begin(), h.end(), e.end() - h.size());
        EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), sig.data()), OV_OK);
      }
    }
  }
}

TEST(EcdsaDigestForSign, CutToTheOrdersLeftmostBits) {
  const std::string sample = "sample";
  const Bytes sha256 = Digest(OV_HASH_SHA256, sample), sha512 = Digest(OV_HASH_SHA512, sample);
  // The order of secp224k1 has 225 bits, so the 256-bit digest is shifted right by 31. One bit is
  // left for the first of the 29 bytes: AF2BDBE1 AA... becomes 01 5E57B7C3 and so on.
  EXPECT_EQ(Upper(HashForSign(OV_CURVE_SECP224K1, OV_HASH_SHA256, sample)),
            "015E57B7C35536DD83C55BC3AD29E83F8E35063A04D1D3122AC4227B14");
  EXPECT_EQ(Upper(HashForSign(OV_CURVE_P192, OV_HASH_SHA256, sample)),
            "AF2BDBE1AA9B6EC1E2ADE1D694F41FC71A831D0268E98915");
  // A digest shorter than the order is not shifted but padded in front: 66 - 32 = 34 zero bytes,
  // or 68 digits.
  EXPECT_EQ(HexOf(HashForSign(OV_CURVE_P521, OV_HASH_SHA256, sample)),
            std::string(68, '0') + HexOf(sha256));
  EXPECT_EQ(HexOf(HashForSign(OV_CURVE_P384, OV_HASH_SHA512, sample)),
            HexOf(Bytes(sha512.begin(), sha512.begin() + 48)));
  EXPECT_EQ(HexOf(HashForSign(OV_CURVE_P256, OV_HASH_SHA256, sample)), HexOf(sha256));
  // Plain SM3 off curve 2.
  EXPECT_EQ(HexOf(HashForSign(OV_CURVE_P256, OV_HASH_SM3, sample)),
            HexOf(Digest(OV_HASH_SM3, sample)));

  u8 out[66];
  // The identifiers listed here, and 0, name no hash that this function will sign with.
  for (u32 id : {u32{OV_HASH_VALUE}, u32{OV_HASH_MD5_SHA1}, u32{OV_HASH_SHA256_SM3}, 0u})
    EXPECT_EQ(OvEccHashForSign(OV_CURVE_P256, id, nullptr, nullptr, "m", 1, out),
              OV_E_INVALID_PARAM)
        << std::hex << id;
  EXPECT_EQ(OvEccHashForSign(OV_CURVE_EXPLICIT, OV_HASH_SHA256, nullptr, nullptr, "m", 1, out),
            OV_E_NO_MEMORY);
  EXPECT_EQ(OvEccHashForSign(OV_CURVE_P256, OV_HASH_SHA256, nullptr, nullptr, "m", 0, out),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccHashForSign(OV_CURVE_P256, OV_HASH_SHA256, nullptr, nullptr, nullptr, 1, out),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccHashForSign(OV_CURVE_P256, OV_HASH_SHA256, nullptr, nullptr, "m", 1, nullptr),
            OV_E_INVALID_PARAM);
  // Z from the object's own point, which a fresh object lacks.
  EccPtr sm2 = MakeEcc(OV_CURVE_SM2);
  EXPECT_EQ(TinyEccHashForSign(sm2.get(), nullptr, 1, OV_HASH_SM3, "m", 1, out),
            OV_E_INVALID_PARAM);
}

// Our signatures verify with `openssl dgst -verify`, and OpenSSL's with us,
// for every digest on every curve.
TEST(EcdsaOpenssl, DgstBothWaysOnEveryCurve) {
  ovtest::Random rnd;
  // Random bytes may include zeros, so the message is built from a range and passed on with its
  // size, never as a C string.
  const Bytes random = rnd.Next(100);
  const std::string messages[] = {"sample", std::string(random.begin(), random.end())};
  TempDir dir;
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    const std::string opt = c.id == OV_CURVE_SM2 ? kSm2Opt : "";
    EccPtr k = MakeEcc(c.id);
    // Library to OpenSSL.
    Bytes d(c.bytes), pub(2 * c.bytes), sig(2 * c.bytes);
    ASSERT_EQ(OvEccGenerateKey(k.get(), d.data(), pub.data()), OV_OK);
    WritePublicPem(c.id, pub, dir / "pub.pem");
    // OpenSSL to library.
    ASSERT_TRUE(Openssl("ecparam -genkey -name " + std::string(c.openssl) + " -noout -out " +
                        (dir / "key.pem")));
    Bytes theirD, theirPub;
    ReadPrivatePem(dir / "key.pem", c.bytes, &theirD, &theirPub);
    for (size_t mi = 0; mi < 2; ++mi) {
      const std::string& m = messages[mi];
      WriteFile(dir / "msg", m);
      for (const auto& h : DgstHashes(c.id)) {
        SCOPED_TRACE(std::string(h.flag) + " message " + std::to_string(mi));
        ASSERT_EQ(OvEccSignMessage(k.get(), d.data(), h.id, m.data(), m.size(), sig.data()), OV_OK);
        WriteFile(dir / "sig.der", RawToDer(sig));
        std::string text;
        EXPECT_TRUE(Openssl("dgst " + std::string(h.flag) + " " + opt + " -verify " + (dir / "pub.pem") +
                                " -signature " + (dir / "sig.der") + " " + (dir / "msg"),
                            &text))
            << text;
        EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), h.id, m.data(), m.size(), sig.data()), OV_OK);

        ASSERT_TRUE(Openssl("dgst " + std::string(h.flag) + " " + opt + " -sign " + (dir / "key.pem") +
                            " -out " + (dir / "theirs.der") + " " + (dir / "msg")));
        const Bytes theirs = DerToRaw(ReadFile(dir / "theirs.der"), c.bytes);
        // theirPub goes to the object that has just signed with d: the key bytes of each call
        // decide, not the key that the object used last.
        EXPECT_EQ(OvEccVerifyMessage(k.get(), theirPub.data(), h.id, m.data(), m.size(), theirs.data()),
                  OV_OK);
      }
    }
  }
}

// Raw digests of at most floor(bits / 8) significant bytes (OpenSSL takes
// 64 at most): our hash signatures and `openssl pkeyutl` agree both ways.
TEST(EcdsaOpenssl, PkeyutlOnRawDigests) {
  ovtest::Random rnd;
  TempDir dir;
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    EccPtr k = MakeEcc(c.id);
    ASSERT_TRUE(Openssl("ecparam -genkey -name " + std::string(c.openssl) + " -noout -out " +
                        (dir / "key.pem")));
    Bytes d, pub;
    ReadPrivatePem(dir / "key.pem", c.bytes, &d, &pub);
    // 32 bytes on P-256, 28 on secp224k1, and 64 on P-521, where 521 / 8 = 65 is over the limit.
    // Such a digest is never longer than the order, so OpenSSL has nothing to shift and both sides
    // sign the same number.
    const size_t len = std::min<size_t>(64, c.bits / 8);
    Bytes digest = rnd.Next(len);
    digest[0] |= 0x80;
    Bytes e(c.bytes, 0);
    // The library wants a digest as long as the key, so the bytes are aligned right behind zeros,
    // which keeps the value OpenSSL reads from the shorter file.
    std::copy(digest.begin(), digest.end(), e.end() - len);
    WriteFile(dir / "digest.bin", digest);
    Bytes sig(2 * c.bytes);
    ASSERT_EQ(OvEccSignHash(k.get(), d.data(), e.data(), sig.data()), OV_OK);
    WriteFile(dir / "sig.der", RawToDer(sig));
    std::string text;
    EXPECT_TRUE(Openssl("pkeyutl -verify -inkey " + (dir / "key.pem") + " -in " + (dir / "digest.bin") +
                            " -sigfile " + (dir / "sig.der"),
                        &text))
        << text;
    ASSERT_TRUE(Openssl("pkeyutl -sign -inkey " + (dir / "key.pem") + " -in " + (dir / "digest.bin") +
                        " -out " + (dir / "theirs.der")));
    const Bytes theirs = DerToRaw(ReadFile(dir / "theirs.der"), c.bytes);
    EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), theirs.data()), OV_OK);
  }
}

std::string CurveCase(const EccCurve& c, const Bytes& pub, const Bytes& digest, const Bytes& sig) {
  auto prm = ovtest::OpensslCurveParams(c.openssl);
  const size_t n = c.bytes;
  // The fields must stay in the order in which kPythonVerify unpacks them: p, a, generator, order,
  // public point, digest, r, s. The digest is parsed there as bytes and not as a number, so its
  // leading zeros and length reach the verifier.
  return prm["p"] + " " + prm["a"] + " " + prm["x"] + " " + prm["y"] + " " + prm["order"] + " " +
         HexOf(pub.data(), n) + " " + HexOf(pub.data() + n, n) + " " + HexOf(digest) + " " +
         HexOf(sig.data(), n) + " " + HexOf(sig.data() + n, n) + "\n";
}

const char* const kPythonVerify = R"(
for line in filter(None, CASES.splitlines()):
    p, a, gx, gy, n, qx, qy, e, r, s = line.split()
    p, a, gx, gy, n, qx, qy, r, s = (int(v, 16) for v in (p, a, gx, gy, n, qx, qy, r, s))
    print(ecdsa_valid(p, a, (gx, gy), n, (qx, qy), bytes.fromhex(e), r, s))
)";

// A key-byte digest led by a non-zero byte on P-521 and secp224k1 is signed
// as its whole value mod n, where OpenSSL would shift it.
TEST(EcdsaWholeValue, KeyByteDigestsOnP521AndSecp224k1) {
  ovtest::Random rnd;
  TempDir dir;
  std::string cases;
  std::vector<std::string> ours;
  for (u32 id : {OV_CURVE_P521, OV_CURVE_SECP224K1}) {
    const EccCurve& c = CurveOf(id);
    EccPtr k = MakeEcc(id);
    Bytes d(c.bytes), pub(2 * c.bytes), sig(2 * c.bytes);
    ASSERT_EQ(OvEccGenerateKey(k.get(), d.data(), pub.data()), OV_OK);
    for (int i = 0; i < 4; ++i) {
      Bytes e = rnd.Next(c.bytes);
      // The top bit makes the value larger than the order on both curves. OpenSSL would drop the
      // low 7 bits, 232 - 225 on secp224k1 and 528 - 521 on P-521, and so arrive at another
      // number.
      e[0] |= 0x80;  // at or above n for secp224k1 too
      ASSERT_EQ(OvEccSignHash(k.get(), d.data(), e.data(), sig.data()), OV_OK);
      EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), sig.data()), OV_OK);
      cases += CurveCase(c, pub, e, sig);
      ours.push_back("True");
      // The refusal by OpenSSL is shown on secp224k1 alone: a P-521 digest here has 66 bytes, more
      // than the 64 that OpenSSL takes, and would fail for that reason instead.
      if (id == OV_CURVE_SECP224K1 && i == 0) {
        WritePublicPem(id, pub, dir / "pub.pem");
        WriteFile(dir / "digest.bin", e);
        WriteFile(dir / "sig.der", RawToDer(sig));
        EXPECT_FALSE(Openssl("pkeyutl -verify -pubin -inkey " + (dir / "pub.pem") + " -in " +
                             (dir / "digest.bin") + " -sigfile " + (dir / "sig.der")));
      }
    }
  }
  ovtest::ExpectOracleAgrees(cases, ours, (std::string(ovtest::kPythonEc) + kPythonVerify).c_str());
}

// v + n in the width of v, or an empty result if the sum needs more bytes. In one byte, 05 + 07
// gives 0C, while FB + 07 = 102 gives nothing. Callers must test for empty before use.
Bytes Plus(const Bytes& v, const Bytes& n) {
  Bn a = BnOf(v), b = BnOf(n);
  EXPECT_EQ(BN_add(a.get(), a.get(), b.get()), 1);
  if (static_cast<size_t>(BN_num_bytes(a.get())) > v.size()) return {};
  return ovtest::BnBytes(a.get(), v.size());
}

TEST(EcdsaNegatives, OutOfRangeHalvesOnEveryCurve) {
  ovtest::Random rnd;
  std::string cases;
  std::vector<std::string> ours;
  for (const auto& c : kEccCurves) {
    SCOPED_TRACE(c.openssl);
    EccPtr k = MakeEcc(c.id);
    const size_t n = c.bytes;
    Bytes d(n), pub(2 * n), sig(2 * n);
    ASSERT_EQ(OvEccGenerateKey(k.get(), d.data(), pub.data()), OV_OK);
    const Bytes e = rnd.Next(n);
    ASSERT_EQ(OvEccSignHash(k.get(), d.data(), e.data(), sig.data()), OV_OK);
    ASSERT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), sig.data()), OV_OK);
    const Bytes r(sig.begin(), sig.begin() + n), s(sig.begin() + n, sig.end());
    const Bytes order = ovtest::HexPadded(ovtest::OpensslCurveParams(c.openssl)["order"], n);
    const Bytes zero(n, 0), ff(n, 0xFF);
    // Each half in turn is 0, the order itself and all FF bytes, while the other half stays valid,
    // so each refusal comes from the one that was changed.
    std::vector<Bytes> bad = {Concat(zero, s), Concat(r, zero),  Concat(order, s),
                              Concat(r, order), Concat(ff, s),   Concat(r, ff)};
    // r + n and s + n have the same residues; they fit the halves where the
    // order's bits are not whole bytes.
    const Bytes rn = Plus(r, order), sn = Plus(s, order);
    // Both orders leave 7 spare bits in their top byte, so the sums always fit. They must be
    // refused by the range check, because the equation alone, which works mod n, would accept
    // them.
    if (c.id == OV_CURVE_P521 || c.id == OV_CURVE_SECP224K1) {
      EXPECT_FALSE(rn.empty());
      EXPECT_FALSE(sn.empty());
    }
    if (!rn.empty()) bad.push_back(Concat(rn, s));
    if (!sn.empty()) bad.push_back(Concat(r, sn));
    for (const Bytes& b : bad)
      EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), b.data()), OV_E_BAD_SIGNATURE)
          << HexOf(b);

    // An all-zero digest is the value 0.
    ASSERT_EQ(OvEccSignHash(k.get(), d.data(), zero.data(), sig.data()), OV_OK);
    EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), zero.data(), sig.data()), OV_OK);
    // The Python check uses the ECDSA equation, which an SM2 signature does not satisfy, so curve
    // 2 is left out of the oracle cases.
    if (c.id != OV_CURVE_SM2) {
      cases += CurveCase(c, pub, zero, sig);
      ours.push_back("True");
    }

    // d = 0 and d = n are no keys; d = n + 1 is d = 1.
    EXPECT_EQ(OvEccSignHash(k.get(), zero.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvEccSignHash(k.get(), order.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(TinyEccSignWithPrivate(c.id, zero.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(TinyEccSignWithPrivate(c.id, order.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
    EXPECT_EQ(TinyEccSetPrivateKey(k.get(), order.data(), 1), OV_E_INVALID_PARAM);
    Bytes one(n, 0);
    one.back() = 1;
    const Bytes nPlusOne = Plus(one, order);
    if (!nPlusOne.empty()) {
      Bytes g(2 * n);
      // The public key of d = 1 is the generator, so a signature made with n + 1 has to verify
      // under it if d is reduced mod n.
      ASSERT_EQ(OvEccPublicFromPrivate(k.get(), one.data(), g.data()), OV_OK);
      ASSERT_EQ(OvEccSignHash(k.get(), nPlusOne.data(), e.data(), sig.data()), OV_OK);
      EXPECT_EQ(OvEccVerifyHash(k.get(), g.data(), e.data(), sig.data()), OV_OK);
    }
    // A key of its own for the signature.
    ASSERT_EQ(TinyEccSignWithPrivate(c.id, d.data(), e.data(), sig.data()), OV_OK);
    EXPECT_EQ(OvEccVerifyHash(k.get(), pub.data(), e.data(), sig.data()), OV_OK);
  }
  ovtest::ExpectOracleAgrees(cases, ours, (std::string(ovtest::kPythonEc) + kPythonVerify).c_str());
}

TEST(EcdsaNegatives, ArgumentsAndKeys) {
  EccPtr k = MakeEcc(OV_CURVE_P256);
  Bytes d(32), pub(64), sig(64);
  const Bytes e(32, 0x11);
  ASSERT_EQ(OvEccGenerateKey(k.get(), d.data(), pub.data()), OV_OK);
  ASSERT_EQ(TinyEccSign(k.get(), e.data(), sig.data()), OV_OK);
  EXPECT_EQ(TinyEccVerifyWithKey(k.get(), e.data(), sig.data()), OV_OK);
  EccPtr fresh = MakeEcc(OV_CURVE_P256);
  // A fresh object has no point, which counts as a bad signature, while a null object is a bad
  // parameter. Signing with it fails for want of d.
  EXPECT_EQ(TinyEccVerifyWithKey(fresh.get(), e.data(), sig.data()), OV_E_BAD_SIGNATURE);
  EXPECT_EQ(TinyEccSign(fresh.get(), e.data(), sig.data()), OV_E_FAILED);  // no d
  EXPECT_EQ(TinyEccVerifyWithKey(nullptr, e.data(), sig.data()), OV_E_INVALID_PARAM);

  const char m[] = "m";
  EXPECT_EQ(OvEccSignHash(k.get(), nullptr, e.data(), sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignHash(k.get(), d.data(), nullptr, sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignHash(k.get(), d.data(), e.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignHash(nullptr, d.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignMessage(k.get(), d.data(), OV_HASH_SHA256, m, 0, sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignMessage(k.get(), d.data(), OV_HASH_SHA256, nullptr, 1, sig.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignMessage(nullptr, d.data(), OV_HASH_SHA256, m, 1, sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccSignMessage(k.get(), d.data(), OV_HASH_VALUE, m, 1, sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccVerifyHash(k.get(), nullptr, e.data(), sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccVerifyHash(nullptr, pub.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), OV_HASH_SHA256, m, 0, sig.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccVerifyMessage(nullptr, pub.data(), OV_HASH_SHA256, m, 1, sig.data()),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), OV_HASH_SHA256, m, 1, nullptr),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyEccSignWithPrivate(0x1FF, d.data(), e.data(), sig.data()), OV_E_INVALID_PARAM);

  // secp224k1: a public half led by a non-zero byte is no key.
  EccPtr k224 = MakeEcc(OV_CURVE_SECP224K1);
  Bytes d2(29), pub2(58), sig2(58);
  const Bytes e2(29, 0x22);
  ASSERT_EQ(OvEccGenerateKey(k224.get(), d2.data(), pub2.data()), OV_OK);
  ASSERT_EQ(OvEccSignHash(k224.get(), d2.data(), e2.data(), sig2.data()), OV_OK);
  ASSERT_EQ(OvEccVerifyHash(k224.get(), pub2.data(), e2.data(), sig2.data()), OV_OK);
  // The raw halves have 29 bytes but the field has 28, so bytes 0 and 29 are padding and must be
  // 0. Dropping a non-zero one unnoticed would let several encodings stand for the same key.
  for (size_t at : {size_t{0}, size_t{29}}) {
    Bytes led = pub2;
    led[at] = 0x01;
    EXPECT_EQ(OvEccVerifyHash(k224.get(), led.data(), e2.data(), sig2.data()), OV_E_INVALID_PARAM);
  }
}

// On curve 2 the message digest's Z is that of d's own point, whatever
// point the object held before.
TEST(Sm2Message, SignsWithZOfItsOwnPoint) {
  TempDir dir;
  EccPtr k = MakeEcc(OV_CURVE_SM2);
  Bytes other(32), otherPub(64), d(32), pub(64), sig(64);
  // Gives the object another key first. If signing took Z from this older point, the signature
  // would not verify under pub.
  ASSERT_EQ(OvEccGenerateKey(k.get(), other.data(), otherPub.data()), OV_OK);
  ASSERT_TRUE(Openssl("ecparam -genkey -name SM2 -noout -out " + (dir / "key.pem")));
  ReadPrivatePem(dir / "key.pem", 32, &d, &pub);
  const std::string m = "message digest";
  ASSERT_EQ(OvEccSignMessage(k.get(), d.data(), OV_HASH_SM3, m.data(), m.size(), sig.data()), OV_OK);
  EXPECT_EQ(OvEccVerifyMessage(k.get(), pub.data(), OV_HASH_SM3, m.data(), m.size(), sig.data()),
            OV_OK);
  WriteFile(dir / "msg", m);
  WriteFile(dir / "sig.der", RawToDer(sig));
  std::string text;
  // -prverify takes the point from the private-key file, so no public PEM is needed, and OpenSSL
  // works out Z on its own.
  EXPECT_TRUE(Openssl("dgst -sm3 " + std::string(kSm2Opt) + " -prverify " + (dir / "key.pem") +
                          " -signature " + (dir / "sig.der") + " " + (dir / "msg"),
                      &text))
      << text;
  // A fresh object needs no point of its own either.
  EccPtr fresh = MakeEcc(OV_CURVE_SM2);
  ASSERT_EQ(OvEccSignMessage(fresh.get(), d.data(), OV_HASH_SM3, m.data(), m.size(), sig.data()),
            OV_OK);
  EXPECT_EQ(OvEccVerifyMessage(fresh.get(), pub.data(), OV_HASH_SM3, m.data(), m.size(), sig.data()),
            OV_OK);
}

}  // namespace
