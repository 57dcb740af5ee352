// SM2: encryption in both orders and streamed, key derivation and the
// key-exchange scalar, against the GM/T 0003.5 examples and OpenSSL.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "runtime/tempdir.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::Hex;
using ovtest::ToHex;

// GM/T 0003.5, recommended curve.
const Bytes kD = Hex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
const Bytes kXA = Hex("09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020");
const Bytes kYA = Hex("CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
// The random scalar of the example: kK x G is the point kX1, kY1 sent as C1, and kK x the public
// key is the shared point kX2, kY2. The signature example further down uses the same k.
const Bytes kK = Hex("59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21");
const std::string kEncMsg = "encryption standard";
const Bytes kX1 = Hex("04EBFC718E8D1798620432268E77FEB6415E2EDE0E073C0F4F640ECD2E149A73");
const Bytes kY1 = Hex("E858F9D81E5430A57B36DAAB8F950A3C64E6EE6A63094D99283AFF767E124DF0");
// The receiver reaches this point as d x C1. It feeds both the key stream and the digest C3.
const Bytes kX2 = Hex("335E18D751E51F040E27D468138B7AB1DC86AD7F981D7D416222FD6AB3ED230D");
const Bytes kY2 = Hex("AB743EBCFB22D64F7B6AB791F70658F25B48FA93E54064FDBFBED3F0BD847AC9");
// The key stream for the 19 bytes of kEncMsg. C2 is message xor stream: 'e' is 65 hex, and 65 xor
// 44 gives 21, the first byte of kC2.
const Bytes kT = Hex("44E60FDBF0BAE81437665374BEF26749046C9E");
// SM3 over x2, the plaintext and y2, so a receiver can check it only after decrypting C2.
const Bytes kC3 = Hex("59983C18F809E262923C53AEC295D30383B54E39D609D160AFCB1908D0BD8766");
const Bytes kC2 = Hex("21886CA989CA9C7D58087307CA93092D651EFA");
// The example ciphertext as OpenSSL writes it.
const Bytes kExampleDer = Hex(
    "307C022004EBFC718E8D1798620432268E77FEB6415E2EDE0E073C0F4F640ECD2E149A73022100E858F9D8"
    "1E5430A57B36DAAB8F950A3C64E6EE6A63094D99283AFF767E124DF0042059983C18F809E262923C53AEC2"
    "95D30383B54E39D609D160AFCB1908D0BD8766041321886CA989CA9C7D58087307CA93092D651EFA");

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An empty buffer counts as all zero, so Decrypt's check on failure says nothing for a ciphertext
// of exactly 96 bytes.
bool AllZero(const Bytes& b) {
  for (u8 x : b)
    if (x != 0) return false;
  return true;
}

// Goes through EVP and not through the library under test, so the expected digests are computed
// independently.
Bytes Sm3(const Bytes& data) {
  Bytes out(32);
  unsigned n = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_sm3(), nullptr), 1);
  return out;
}

// The form in which the key derivation hashes its block counter: 1 becomes 00 00 00 01.
Bytes Be32(u32 v) { return {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)}; }

// C1||C2||C3 from C1||C3||C2 and back.
Bytes ToStreamOrder(const Bytes& c) {
  // Needs at least 96 bytes. For the 115-byte example C2 moves from 96..114 to 64..82 and C3 from
  // 64..95 to 83..114.
  return Cat({Bytes(c.begin(), c.begin() + 64), Bytes(c.begin() + 96, c.end()),
              Bytes(c.begin() + 64, c.begin() + 96)});
}
// C3 is found from the end, because the length of C2 before it varies.
Bytes ToCoreOrder(const Bytes& c) {
  return Cat({Bytes(c.begin(), c.begin() + 64), Bytes(c.end() - 32, c.end()),
              Bytes(c.begin() + 64, c.end() - 32)});
}

// --- DER: SEQUENCE { INTEGER x1, INTEGER y1, OCTET STRING C3, OCTET STRING C2 } ---

void DerTlv(Bytes* out, u8 tag, const Bytes& v) {
  out->push_back(tag);
  // Lengths below 128 take one byte, up to 255 the prefix 81, and above that 82 with two bytes.
  // The example's body is 34 + 35 + 34 + 21 = 124 bytes, hence the 7C at its start. A 200-byte C2
  // needs 81 C8, and the sequence around it needs 82.
  if (v.size() < 128) {
    out->push_back(u8(v.size()));
  } else if (v.size() < 256) {
    out->push_back(0x81);
    out->push_back(u8(v.size()));
  } else {
    out->push_back(0x82);
    out->push_back(u8(v.size() >> 8));
    out->push_back(u8(v.size()));
  }
  out->insert(out->end(), v.begin(), v.end());
}

// A minimal INTEGER of a non-negative big-endian number.
Bytes DerUint(const u8* p, size_t n) {
  // Leading zeros are dropped, but the last byte is kept, so the number 0 is still encoded as one
  // 00 byte.
  size_t i = 0;
  while (i + 1 < n && p[i] == 0) ++i;
  Bytes v(p + i, p + n);
  // DER integers are signed, so a set top bit needs a 00 in front. kY1 starts with E8 and becomes
  // 33 bytes, while kX1 starts with 04 and stays at 32.
  if (v[0] & 0x80) v.insert(v.begin(), 0);
  return v;
}

// Expects core order, C1||C3||C2, and at least 96 bytes. A ciphertext in stream order must go
// through ToCoreOrder first.
Bytes ToDer(const Bytes& c) {
  Bytes body;
  DerTlv(&body, 0x02, DerUint(c.data(), 32));
  DerTlv(&body, 0x02, DerUint(c.data() + 32, 32));
  DerTlv(&body, 0x04, Bytes(c.begin() + 64, c.begin() + 96));
  DerTlv(&body, 0x04, Bytes(c.begin() + 96, c.end()));
  Bytes out;
  DerTlv(&out, 0x30, body);
  return out;
}

// A cursor over one level of DER. After a failed Read the position may already have moved past the
// header, so callers give up at the first false.
struct DerReader {
  // Held by reference: the bytes must outlive the reader.
  const Bytes& d;
  size_t pos = 0;
  bool Read(u8 tag, Bytes* v) {
    if (pos + 2 > d.size() || d[pos] != tag) return false;
    size_t len = d[pos + 1];
    pos += 2;
    // In the long form the low seven bits count the length bytes that follow, so 82 01 32 means
    // 306. The indefinite form (count 0) and counts above 2 are refused, which is enough for these
    // tests.
    if (len & 0x80) {
      const size_t nb = len & 0x7F;
      if (nb == 0 || nb > 2 || pos + nb > d.size()) return false;
      len = 0;
      for (size_t i = 0; i < nb; ++i) len = len << 8 | d[pos++];
    }
    if (pos + len > d.size()) return false;
    v->assign(d.begin() + pos, d.begin() + pos + len);
    pos += len;
    return true;
  }
};

// C1||C3||C2 of OpenSSL's DER; empty when it does not parse.
Bytes FromDer(const Bytes& der) {
  // Trailing bytes are refused both after the sequence and inside it, by comparing the final
  // position with the size.
  DerReader outer{der};
  Bytes seq, x, y, c3, c2;
  if (!outer.Read(0x30, &seq) || outer.pos != der.size()) return {};
  DerReader in{seq};
  if (!in.Read(0x02, &x) || !in.Read(0x02, &y) || !in.Read(0x04, &c3) || !in.Read(0x04, &c2) ||
      in.pos != seq.size() || x.size() > 33 || y.size() > 33 || c3.size() != 32)
    return {};
  // Brings an integer back to 32 bytes. The sign byte of a 33-byte value must go first, or 32 -
  // v.size() would wrap; a 31-byte value gets one zero in front.
  auto pad = [](Bytes v) {
    if (v.size() == 33) v.erase(v.begin());
    return Cat({Bytes(32 - v.size(), 0), v});
  };
  return Cat({pad(x), pad(y), c3, c2});
}

// --- libcrypto's random draws ---

// Hands out fixed bytes for the next draws (each repeated to the length
// asked), the last one for every later draw when |repeatLast|, else the
// draws of the method that was in place.
class ScopedRandom {
 public:
  // The state is static because the RAND_METHOD callbacks get no context pointer. Two objects
  // alive at once would therefore overwrite each other's draws and saved method.
  ScopedRandom(std::vector<Bytes> draws, bool repeatLast) {
    draws_ = std::move(draws);
    next_ = 0;
    repeat_ = repeatLast;
    // Saved before the switch, as both the destructor and the fallback in Bytes_ depend on it.
    previous_ = RAND_get_rand_method();
    // The table is static since libcrypto keeps the pointer. Both byte callbacks are set, so
    // either kind of draw gets the fixed bytes.
    static const RAND_METHOD method = {nullptr, &Bytes_, nullptr, nullptr, &Bytes_, &Status};
    EXPECT_EQ(RAND_set_rand_method(&method), 1);
  }
  ~ScopedRandom() { RAND_set_rand_method(previous_); }
  static size_t Used() { return next_; }

 private:
  static int Bytes_(unsigned char* buf, int num) {
    // Once the fixed draws are used up, real randomness takes over. ZeroKeyStream relies on this:
    // k0 is handed out first, and a redraw gets a fresh value.
    if (next_ >= draws_.size()) return previous_->bytes(buf, num);
    const Bytes& d = draws_[next_];
    for (int i = 0; i < num; ++i) buf[i] = d[i % d.size()];
    // With repeat on, the last entry is never passed, so a test can fix k without knowing how many
    // draws are made before it.
    if (!(repeat_ && next_ + 1 == draws_.size())) ++next_;
    return 1;
  }
  static int Status() { return 1; }
  static inline std::vector<Bytes> draws_;
  static inline size_t next_ = 0;
  static inline bool repeat_ = false;
  static inline const RAND_METHOD* previous_ = nullptr;
};

// --- the library's calls with size negotiation ---

u32 EncryptEx(const Bytes& x, const Bytes& y, const Bytes& m, i32 mode, Bytes* out) {
  // Asks for the size with a null output, then encrypts into a buffer of exactly that size. If the
  // size query fails, its code is returned and *out is left untouched; if the second call fails,
  // *out is empty.
  u32 n = 0;
  u32 rc = OvSm2EncryptEx(x.data(), y.data(), m.data(), m.size(), nullptr, &n, mode);
  if (rc != OV_OK) return rc;
  EXPECT_EQ(n, m.size() + 96);
  out->assign(n, 0xEE);
  rc = OvSm2EncryptEx(x.data(), y.data(), m.data(), m.size(), out->data(), &n, mode);
  out->resize(rc == OV_OK ? n : 0);
  return rc;
}

// Decrypts with mode 1 or 2, or with OvSm2Decrypt for mode 0. On failure
// the output area must be all zero.
u32 Decrypt(const Bytes& d, const Bytes& c, i32 mode, Bytes* out) {
  // The ciphertext must have at least 96 bytes, or this size would wrap. The fill of EE makes
  // zeros after a failure proof that the library wrote them.
  out->assign(c.size() - 96, 0xEE);
  u32 n = out->size();
  // OvSm2Decrypt takes no order argument and accepts both orders, while OvSm2DecryptEx is held to
  // the order that mode names.
  const u32 rc = mode == 0 ? OvSm2Decrypt(d.data(), c.data(), c.size(), out->data(), &n)
                           : OvSm2DecryptEx(d.data(), c.data(), c.size(), out->data(), &n, mode);
  if (rc != OV_OK) {
    EXPECT_TRUE(AllZero(*out)) << "mode " << mode;
    out->clear();
  } else {
    out->resize(n);
  }
  return rc;
}

// The whole message as the stream's one final piece.
Bytes StreamOnce(const Bytes& x, const Bytes& y, const Bytes& m) {
  // A zeroed state marks a stream that has not started, so this one call puts out C1, C2 and C3 in
  // that order.
  Sm2EncryptState st{};
  Bytes out(m.size() + 96);
  u32 n = out.size();
  EXPECT_EQ(OvSm2EncryptStream(x.data(), y.data(), 1, &st, m.data(), m.size(), out.data(), &n),
            OV_OK);
  out.resize(n);
  return out;
}

// x||y of k x G, or of k x P for a point P given as x||y.
Bytes Mul(const Bytes& k, const Bytes& pxy = {}) {
  // Computes on OpenSSL's own SM2 group, as an independent check on the points the library
  // produces.
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_sm2);
  EC_POINT* r = EC_POINT_new(g);
  EC_POINT* p = EC_POINT_new(g);
  BIGNUM* bk = BN_bin2bn(k.data(), k.size(), nullptr);
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  Bytes out(64);
  bool ok;
  // EC_POINT_mul takes a scalar for the generator and, separately, a point with its own scalar.
  // Exactly one of the two is used here.
  if (pxy.empty()) {
    ok = EC_POINT_mul(g, r, bk, nullptr, nullptr, nullptr) == 1;
  } else {
    // 04 marks an uncompressed point. EC_POINT_oct2point also rejects points off the curve, so a
    // bad pxy fails the test here.
    Bytes oct = Cat({{0x04}, pxy});
    ok = EC_POINT_oct2point(g, p, oct.data(), oct.size(), nullptr) == 1 &&
         EC_POINT_mul(g, r, nullptr, p, bk, nullptr) == 1;
  }
  ok = ok && EC_POINT_get_affine_coordinates(g, r, x, y, nullptr) == 1;
  EXPECT_TRUE(ok);
  // Padded output keeps leading zero bytes; without it a short coordinate would shift the rest.
  BN_bn2binpad(x, out.data(), 32);
  BN_bn2binpad(y, out.data() + 32, 32);
  BN_free(x);
  BN_free(y);
  BN_free(bk);
  EC_POINT_free(p);
  EC_POINT_free(r);
  EC_GROUP_free(g);
  return out;
}

// --- OpenSSL's command line ---

int Openssl(const std::string& args, std::string* output = nullptr) {
  int status = -1;
  // The error stream is joined to the output, so a failed assertion can print what openssl
  // complained about.
  const std::string out = ovtest::RunCommand("openssl " + args + " 2>&1", &status);
  if (output != nullptr) *output = out;
  return status;
}

// The SM2 private key d as PEM, written by libcrypto on the SM2 group, and
// its public key from openssl pkey.
void WriteKeyPair(const ovtest::TempDir& dir, const Bytes& d, const std::string& name) {
  EC_KEY* key = EC_KEY_new_by_curve_name(NID_sm2);
  BIGNUM* bd = BN_bin2bn(d.data(), d.size(), nullptr);
  // The public point is set beside the private scalar, because a key made from the curve name
  // holds neither.
  const Bytes pub = Cat({{0x04}, Mul(d)});
  ASSERT_EQ(EC_KEY_set_private_key(key, bd), 1);
  ASSERT_EQ(EC_KEY_oct2key(key, pub.data(), pub.size(), nullptr), 1);
  BIO* bio = BIO_new_file((dir / (name + ".pem")).c_str(), "w");
  ASSERT_NE(bio, nullptr);
  EXPECT_EQ(PEM_write_bio_ECPrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  BIO_free(bio);
  BN_free(bd);
  EC_KEY_free(key);
  std::string out;
  // The public file is derived by openssl from the private one, which also shows that openssl can
  // read the PEM just written.
  ASSERT_EQ(Openssl("pkey -in " + dir / (name + ".pem") + " -pubout -out " + dir / (name + "-pub.pem"),
                    &out),
            0)
      << out;
}

// d, X and Y of a key made by openssl genpkey.
void GenerateKey(const ovtest::TempDir& dir, const std::string& name, Bytes* d, Bytes* x, Bytes* y) {
  std::string out;
  ASSERT_EQ(Openssl("genpkey -algorithm SM2 -out " + dir / (name + ".pem"), &out), 0) << out;
  ASSERT_EQ(Openssl("pkey -in " + dir / (name + ".pem") + " -pubout -out " + dir / (name + "-pub.pem"),
                    &out),
            0)
      << out;
  BIO* bio = BIO_new_file((dir / (name + ".pem")).c_str(), "r");
  ASSERT_NE(bio, nullptr);
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(pkey, nullptr);
  BIGNUM* bd = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &bd), 1);
  // Room for an uncompressed point: the byte 04, then X in bytes 1 to 32 and Y in 33 to 64.
  u8 pub[65];
  size_t publen = 0;
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof(pub), &publen), 1);
  ASSERT_EQ(publen, 65u);
  d->assign(32, 0);
  // The scalar is padded to 32 bytes, since the library's calls take d at a fixed width.
  BN_bn2binpad(bd, d->data(), 32);
  x->assign(pub + 1, pub + 33);
  y->assign(pub + 33, pub + 65);
  BN_free(bd);
  EVP_PKEY_free(pkey);
}

class Sm2Test : public ::testing::Test {
 protected:
  // The curve cache is set up before each test and freed after it, so no test depends on what
  // another left behind.
  void SetUp() override { ASSERT_EQ(TinyEccCurveCacheInit(), OV_OK); }
  void TearDown() override { TinyEccCurveCacheFree(); }
  // The TinySm2Encrypt call takes the public key as one joined x||y, while the Ov calls take x and
  // y apart.
  const Bytes xy_ = Cat({kXA, kYA});
  const Bytes msg_ = B(kEncMsg);
};

// ---------------------------------------------------------------------------
// Key derivation

TEST_F(Sm2Test, KdfIsSm3OverZAndACounter) {
  const Bytes z = Cat({kX2, kY2});
  Bytes t(19);
  ASSERT_EQ(TinySm2Kdf(z.data(), z.size(), nullptr, t.size(), t.data()), OV_OK);
  EXPECT_EQ(ToHex(t), ToHex(kT));
  // Recomputes the first block as SM3(z||00000001) and cuts it to 19 bytes, so the counter is seen
  // to start at 1 when none is passed.
  const Bytes first = Sm3(Cat({z, Be32(1)}));
  EXPECT_EQ(ToHex(t), ToHex(Bytes(first.begin(), first.begin() + 19)));

  // One call of 70 bytes, or 32, 32 and 6 passing the counter along.
  Bytes whole(70), parts(70);
  ASSERT_EQ(TinySm2Kdf(z.data(), z.size(), nullptr, 70, whole.data()), OV_OK);
  // The counter holds the number of the last block used, so 0 makes the next block number 1. Each
  // piece before the last must be a multiple of 32 bytes, because the unused rest of a block is
  // not carried over.
  u32 counter = 0;
  ASSERT_EQ(TinySm2Kdf(z.data(), z.size(), &counter, 32, parts.data()), OV_OK);
  EXPECT_EQ(counter, 1u);
  ASSERT_EQ(TinySm2Kdf(z.data(), z.size(), &counter, 32, parts.data() + 32), OV_OK);
  ASSERT_EQ(TinySm2Kdf(z.data(), z.size(), &counter, 6, parts.data() + 64), OV_OK);
  EXPECT_EQ(counter, 3u);
  EXPECT_EQ(ToHex(parts), ToHex(whole));

  // A counter holding 5 starts at 6 and leaves 7.
  Bytes out(33);
  counter = 5;
  // 33 bytes take block 6 whole and one byte of block 7. Sm2Kdf returns 1 for success and 0 for
  // failure, unlike the OV_ codes of TinySm2Kdf.
  ASSERT_EQ(Sm2Kdf(out.data(), out.size(), &counter, z.data(), z.size()), 1);
  EXPECT_EQ(counter, 7u);
  Bytes want = Sm3(Cat({z, Be32(6)}));
  want.push_back(Sm3(Cat({z, Be32(7)}))[0]);
  EXPECT_EQ(ToHex(out), ToHex(want));
  // Length 0 still steps the counter once and writes nothing.
  EXPECT_EQ(Sm2Kdf(nullptr, 0, &counter, z.data(), z.size()), 1);
  EXPECT_EQ(counter, 8u);
}

TEST_F(Sm2Test, KdfRefusesOverlongLengthsAndMissingBuffers) {
  u8 z[64] = {1};
  u8 out[32];
  // The buffers hold far less than the lengths claimed, so the refusal has to come before anything
  // is read or written.
  EXPECT_EQ(Sm2Kdf(out, 0x40000001, nullptr, z, 64), 0);
  EXPECT_EQ(Sm2Kdf(out, 32, nullptr, z, 0x40000001), 0);
  EXPECT_EQ(Sm2Kdf(nullptr, 32, nullptr, z, 64), 0);
  EXPECT_EQ(Sm2Kdf(out, 32, nullptr, nullptr, 64), 0);
  EXPECT_EQ(TinySm2Kdf(z, 64, nullptr, 0x40000001, out), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2Kdf(z, 64, nullptr, 32, nullptr), OV_E_INVALID_PARAM);
  // A refused call must not step the counter, or a caller that goes on would lose a block.
  u32 counter = 9;
  EXPECT_EQ(TinySm2Kdf(z, 0x40000001, &counter, 32, out), OV_E_INVALID_PARAM);
  EXPECT_EQ(counter, 9u);
}

// ---------------------------------------------------------------------------
// The standard's example

TEST_F(Sm2Test, StandardExampleInBothOrdersAndStreamed) {
  // Fixing k makes the ciphertext repeatable, so each encryption call can be compared byte for
  // byte with the published one.
  ScopedRandom k({kK}, true);
  const Bytes core = Cat({kX1, kY1, kC3, kC2});
  const Bytes stream = Cat({kX1, kY1, kC2, kC3});
  // 64 bytes of C1, 32 of C3 and 19 of C2.
  ASSERT_EQ(core.size(), 115u);

  Bytes out(115);
  u32 n = out.size();
  ASSERT_EQ(OvSm2Encrypt(kXA.data(), kYA.data(), msg_.data(), msg_.size(), out.data(), &n), OV_OK);
  EXPECT_EQ(n, 115u);
  EXPECT_EQ(ToHex(out), ToHex(core));
  Bytes ex;
  ASSERT_EQ(EncryptEx(kXA, kYA, msg_, OV_SM2_ORDER_C1C3C2, &ex), OV_OK);
  EXPECT_EQ(ToHex(ex), ToHex(core));
  ASSERT_EQ(EncryptEx(kXA, kYA, msg_, OV_SM2_ORDER_C1C2C3, &ex), OV_OK);
  EXPECT_EQ(ToHex(ex), ToHex(stream));
  EXPECT_EQ(ToHex(StreamOnce(kXA, kYA, msg_)), ToHex(stream));
  n = out.size();
  ASSERT_EQ(TinySm2Encrypt(xy_.data(), msg_.data(), msg_.size(), out.data(), &n), OV_OK);
  EXPECT_EQ(ToHex(out), ToHex(core));

  // The standard prints C1 as 04||x1||y1; OpenSSL writes DER.
  EXPECT_EQ(ToHex(ToDer(core)), ToHex(kExampleDer));
  EXPECT_EQ(ToHex(FromDer(kExampleDer)), ToHex(core));

  Bytes m;
  for (i32 mode : {0, 1, 2}) {
    const Bytes& c = mode == 1 ? stream : core;
    ASSERT_EQ(Decrypt(kD, c, mode, &m), OV_OK) << mode;
    EXPECT_EQ(m, msg_) << mode;
  }
  // Mode 0 also reads stream order, although the loop above gave it core order.
  EXPECT_EQ(Decrypt(kD, stream, 0, &m), OV_OK);
  EXPECT_EQ(m, msg_);
  // With the wrong order named, C3 and C2 are cut at the wrong offsets and the digest cannot
  // match.
  EXPECT_EQ(Decrypt(kD, stream, OV_SM2_ORDER_C1C3C2, &m), OV_E_FAILED);
  EXPECT_EQ(Decrypt(kD, core, OV_SM2_ORDER_C1C2C3, &m), OV_E_FAILED);
}

TEST_F(Sm2Test, EmptyMessageAtTheCore) {
  ScopedRandom k({kK}, true);
  Bytes out(96, 0xEE);
  u32 n = out.size();
  ASSERT_EQ(TinySm2Encrypt(xy_.data(), nullptr, 0, out.data(), &n), OV_OK);
  EXPECT_EQ(n, 96u);
  // With no plaintext the digest covers just x2||y2, and C2 is missing altogether.
  EXPECT_EQ(ToHex(out), ToHex(Cat({kX1, kY1, Sm3(Cat({kX2, kY2}))})));
  u8 m[4] = {0xEE};
  n = sizeof(m);
  EXPECT_EQ(TinySm2Decrypt(kD.data(), out.data(), out.size(), m, &n), OV_OK);
  EXPECT_EQ(n, 0u);
  // The front end asks for a message.
  Bytes ex;
  EXPECT_EQ(EncryptEx(kXA, kYA, Bytes{}, OV_SM2_ORDER_C1C3C2, &ex), OV_E_INVALID_PARAM);
}

// ---------------------------------------------------------------------------
// Streams

TEST_F(Sm2Test, StreamPiecesJoinToTheOneCallCiphertext) {
  ScopedRandom k({kK}, true);
  ovtest::Random rnd;
  // 197 is 64 + 128 + 5, the three pieces below.
  const Bytes m = rnd.Next(197);
  Bytes whole;
  ASSERT_EQ(EncryptEx(kXA, kYA, m, OV_SM2_ORDER_C1C2C3, &whole), OV_OK);

  Sm2EncryptState st{};
  Bytes joined;
  struct Piece {
    u32 offset, len, final, size;
  };
  // The first piece puts out C1 with its data, 64 + 64 = 128 bytes. The middle one puts out as
  // much as it takes in, and the last adds C3, 5 + 32 = 37. Together that is 293, or 197 + 96.
  for (const Piece& p : {Piece{0, 64, 0, 128}, Piece{64, 128, 0, 128}, Piece{192, 5, 1, 37}}) {
    u32 n = 0;
    // The size query must not advance the state, because the same piece is passed again right
    // after it.
    ASSERT_EQ(OvSm2EncryptStream(kXA.data(), kYA.data(), p.final, &st, m.data() + p.offset, p.len,
                                 nullptr, &n),
              OV_OK);
    EXPECT_EQ(n, p.size);
    Bytes out(n, 0xEE);
    ASSERT_EQ(OvSm2EncryptStream(kXA.data(), kYA.data(), p.final, &st, m.data() + p.offset, p.len,
                                 out.data(), &n),
              OV_OK);
    EXPECT_EQ(n, p.size);
    joined.insert(joined.end(), out.begin(), out.begin() + n);
    if (p.final == 0) {
      EXPECT_EQ(st.started, 1u);
      // Later pieces need no key.
      EXPECT_EQ(OvSm2EncryptStream(nullptr, nullptr, 0, &st, m.data(), 64, nullptr, &n), OV_OK);
      EXPECT_EQ(n, 64u);
    }
  }
  EXPECT_EQ(ToHex(joined), ToHex(whole));
  // The final piece clears the whole state, which leaves no key material behind and makes the
  // state ready for a new stream.
  EXPECT_TRUE(AllZero(Bytes(reinterpret_cast<u8*>(&st), reinterpret_cast<u8*>(&st + 1))));
  Bytes back;
  ASSERT_EQ(Decrypt(kD, joined, OV_SM2_ORDER_C1C2C3, &back), OV_OK);
  EXPECT_EQ(back, m);
  ASSERT_EQ(Decrypt(kD, ToCoreOrder(joined), OV_SM2_ORDER_C1C3C2, &back), OV_OK);
  EXPECT_EQ(back, m);
}

TEST_F(Sm2Test, StreamArgumentsAndCapacity) {
  u8 piece[128] = {};
  u8 out[256];
  u32 n = sizeof(out);
  Sm2EncryptState st{};
  // A piece that is not final must be a multiple of 64 and given.
  EXPECT_EQ(TinySm2EncryptStream(&st, 0, kXA.data(), kYA.data(), piece, 100, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2EncryptStream(&st, 0, kXA.data(), kYA.data(), nullptr, 0, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2EncryptStream(&st, 1, kXA.data(), kYA.data(), nullptr, 5, out, &n), OV_E_INVALID_PARAM);
  // A first piece needs both coordinates; they may be left out only once the stream has started.
  EXPECT_EQ(TinySm2EncryptStream(&st, 1, kXA.data(), nullptr, piece, 5, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2EncryptStream(nullptr, 1, kXA.data(), kYA.data(), piece, 5, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2EncryptStream(&st, 1, kXA.data(), kYA.data(), piece, 5, out, nullptr), OV_E_INVALID_PARAM);
  // A point off the curve.
  Bytes badY = kYA;
  badY[31] ^= 1;
  n = sizeof(out);
  EXPECT_EQ(TinySm2EncryptStream(&st, 0, kXA.data(), badY.data(), piece, 64, out, &n), OV_E_FAILED);
  // A failed start leaves the state unstarted, and so the same st can serve the calls below.
  EXPECT_EQ(st.started, 0u);
  // A piece that is both first and final needs 5 + 96 = 101 bytes. One byte too few is refused,
  // and the needed size is reported in n.
  n = 100;
  EXPECT_EQ(TinySm2EncryptStream(&st, 1, kXA.data(), kYA.data(), piece, 5, out, &n), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 101u);
  EXPECT_EQ(st.started, 0u);
  // An empty final piece after a first one: C3 only.
  n = sizeof(out);
  ASSERT_EQ(TinySm2EncryptStream(&st, 0, kXA.data(), kYA.data(), piece, 128, out, &n), OV_OK);
  // 64 bytes of C1 and 128 of C2. The final call then writes its 32 bytes of C3 behind them, 224
  // in all.
  EXPECT_EQ(n, 192u);
  n = sizeof(out);
  ASSERT_EQ(TinySm2EncryptStream(&st, 1, nullptr, nullptr, nullptr, 0, out + 192, &n), OV_OK);
  EXPECT_EQ(n, 32u);
  Bytes back;
  ASSERT_EQ(Decrypt(kD, Bytes(out, out + 224), OV_SM2_ORDER_C1C2C3, &back), OV_OK);
  EXPECT_EQ(back, Bytes(piece, piece + 128));
}

// ---------------------------------------------------------------------------
// Tampering and bad input

TEST_F(Sm2Test, ChangedCiphertextsFailAndLeaveTheOutputZero) {
  ovtest::Random rnd;
  const Bytes m = rnd.Next(33);
  Bytes core;
  ASSERT_EQ(EncryptEx(kXA, kYA, m, OV_SM2_ORDER_C1C3C2, &core), OV_OK);
  const Bytes stream = ToStreamOrder(core);
  Bytes back;
  ASSERT_EQ(Decrypt(kD, stream, OV_SM2_ORDER_C1C2C3, &back), OV_OK);
  ASSERT_EQ(back, m);

  struct Where {
    const char* name;
    size_t core, stream;  // offsets of the same byte in the two orders
  };
  // With 33 bytes of plaintext C2 takes 96 to 128 in core order and 64 to 96 in stream order. C3
  // starts at 64 in the one and at 64 + 33 = 97 in the other.
  for (const Where& w : {Where{"C1 x", 0, 0}, Where{"C1 y", 63, 63}, Where{"C3", 64, 64 + 33},
                         Where{"C3 end", 95, 128}, Where{"C2", 96, 64}, Where{"C2 end", 128, 96}}) {
    SCOPED_TRACE(w.name);
    Bytes c = core;
    c[w.core] ^= 0x01;
    EXPECT_EQ(Decrypt(kD, c, OV_SM2_ORDER_C1C3C2, &back), OV_E_FAILED);
    // Mode 0 has to reject the ciphertext under both orders, so a change must not slip through by
    // way of the other reading.
    EXPECT_EQ(Decrypt(kD, c, 0, &back), OV_E_FAILED);
    Bytes s = stream;
    s[w.stream] ^= 0x80;
    EXPECT_EQ(Decrypt(kD, s, OV_SM2_ORDER_C1C2C3, &back), OV_E_FAILED);
    EXPECT_EQ(Decrypt(kD, s, 0, &back), OV_E_FAILED);
  }
  // The wrong private key.
  Bytes d2 = kD;
  d2[31] ^= 1;
  EXPECT_EQ(Decrypt(d2, core, 0, &back), OV_E_FAILED);

  // Too short: the front end refuses, the raw layer fails and zeroes.
  u8 out[8];
  u32 n = sizeof(out);
  // 95 is one byte below the smallest ciphertext, which is C1 and C3 with an empty C2.
  EXPECT_EQ(OvSm2Decrypt(kD.data(), core.data(), 95, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2DecryptEx(kD.data(), core.data(), 95, out, &n, 1), OV_E_INVALID_PARAM);
  memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(TinySm2Decrypt(kD.data(), core.data(), 95, out, &n), OV_E_FAILED);
  EXPECT_TRUE(AllZero(Bytes(out, out + sizeof(out))));
}

TEST_F(Sm2Test, FrontEndRefusesBadArguments) {
  u8 buf[256] = {};
  u32 n = sizeof(buf);
  const u8* x = kXA.data();
  const u8* y = kYA.data();
  const u8* d = kD.data();
  // Only 1 and 2 name an order. The mode 0 in the helper Decrypt picks another function and is
  // never passed to the library.
  for (i32 mode : {0, 3, -1}) {
    EXPECT_EQ(OvSm2EncryptEx(x, y, buf, 5, buf, &n, mode), OV_E_INVALID_PARAM);
    EXPECT_EQ(OvSm2DecryptEx(d, buf, 100, buf, &n, mode), OV_E_INVALID_PARAM);
  }
  EXPECT_EQ(OvSm2Encrypt(nullptr, y, buf, 5, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Encrypt(x, nullptr, buf, 5, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Encrypt(x, y, nullptr, 5, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Encrypt(x, y, buf, 5, buf, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Decrypt(nullptr, buf, 100, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Decrypt(d, nullptr, 100, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2Decrypt(d, buf, 100, buf, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2Encrypt(nullptr, buf, 5, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2Decrypt(nullptr, buf, 100, buf, &n), OV_E_INVALID_PARAM);
  // A public point off the curve.
  Bytes badY = kYA;
  badY[0] ^= 1;
  n = sizeof(buf);
  EXPECT_EQ(OvSm2Encrypt(x, badY.data(), buf, 5, buf, &n), OV_E_FAILED);
  // Sizes: asked with out NULL, and a short capacity.
  n = 7;
  // A size query sets n from the message length and ignores the 7 it came in with.
  EXPECT_EQ(OvSm2Encrypt(x, y, buf, 5, nullptr, &n), OV_OK);
  EXPECT_EQ(n, 101u);
  n = 100;
  EXPECT_EQ(OvSm2EncryptEx(x, y, buf, 5, buf, &n, 1), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 101u);
  n = 7;
  // The size follows from the length alone, 101 - 96 = 5, so a buffer of zeros that is no valid
  // ciphertext will do.
  EXPECT_EQ(OvSm2Decrypt(d, buf, 101, nullptr, &n), OV_OK);
  EXPECT_EQ(n, 5u);
  n = 4;
  EXPECT_EQ(OvSm2DecryptEx(d, buf, 101, buf, &n, 1), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 5u);
}

// Sizes formed in 32 bits would wrap for lengths near 2^32 and pass the
// capacity check.
TEST_F(Sm2Test, LengthsThatWouldWrapTheSizeAreRefused) {
  u8 m[64] = {};
  u32 n = 1234;
  // FFFFFFA0 + 96 is exactly 2^32, which would be 0 in 32 bits. The length must be refused, and n
  // must keep its old value.
  EXPECT_EQ(OvSm2EncryptEx(kXA.data(), kYA.data(), m, 0xFFFFFFA0, nullptr, &n, 2), OV_E_INVALID_PARAM);
  EXPECT_EQ(n, 1234u);

  std::unique_ptr<u8[]> out(new u8[16]);
  memset(out.get(), 0xEE, 16);
  Sm2EncryptState st{};
  n = 16;
  // FFFFFFC0 is a multiple of 64, so it passes the rule for pieces that are not final. With the 64
  // bytes of C1 added it would wrap to 0 and seem to fit the 16-byte buffer.
  EXPECT_EQ(TinySm2EncryptStream(&st, 0, kXA.data(), kYA.data(), m, 0xFFFFFFC0, out.get(), &n),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(n, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0xEE);
  EXPECT_EQ(st.started, 0u);

  n = 1234;
  // 40000001 hex does not wrap when 96 is added, so here the length itself is refused.
  EXPECT_EQ(OvSm2EncryptEx(kXA.data(), kYA.data(), m, 0x40000001, nullptr, &n, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2Encrypt(xy_.data(), m, 0x40000001, nullptr, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2EncryptStream(kXA.data(), kYA.data(), 1, &st, m, 0x40000001, nullptr, &n),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(n, 1234u);
}

// The raw layer checks the caller's capacity before writing anything.
TEST_F(Sm2Test, ShortCapacityWritesNothing) {
  ovtest::Random rnd;
  const Bytes m = rnd.Next(40);
  Bytes c;
  ASSERT_EQ(EncryptEx(kXA, kYA, m, OV_SM2_ORDER_C1C3C2, &c), OV_OK);

  // One byte short: 136 - 97 = 39 where 40 are needed. The buffer is allocated at exactly that
  // size, so writing the full plaintext would run past its end.
  const u32 shortDec = c.size() - 97;
  std::unique_ptr<u8[]> dec(new u8[shortDec]);
  memset(dec.get(), 0xEE, shortDec);
  u32 n = shortDec;
  EXPECT_EQ(TinySm2Decrypt(kD.data(), c.data(), c.size(), dec.get(), &n), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, c.size() - 96);
  for (u32 i = 0; i < shortDec; ++i) ASSERT_EQ(dec[i], 0xEE) << i;

  // Again one byte short, 135 instead of 136.
  const u32 shortEnc = m.size() + 95;
  std::unique_ptr<u8[]> enc(new u8[shortEnc]);
  memset(enc.get(), 0xEE, shortEnc);
  n = shortEnc;
  EXPECT_EQ(TinySm2Encrypt(xy_.data(), m.data(), m.size(), enc.get(), &n), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, m.size() + 96);
  for (u32 i = 0; i < shortEnc; ++i) ASSERT_EQ(enc[i], 0xEE) << i;

  // The core alone: 0 with the needed size.
  EC_KEY* key = TinyEccNewSm2Key();
  // The core functions take an EC_KEY. It gets both halves because the one key serves encryption,
  // which uses the point, and decryption, which uses the scalar.
  ASSERT_NE(key, nullptr);
  BIGNUM* d = BN_bin2bn(kD.data(), 32, nullptr);
  const Bytes pub = Cat({{0x04}, xy_});
  ASSERT_EQ(EC_KEY_set_private_key(key, d), 1);
  ASSERT_EQ(EC_KEY_oct2key(key, pub.data(), pub.size(), nullptr), 1);
  n = shortEnc;
  EXPECT_EQ(Sm2Encrypt(key, m.data(), m.size(), enc.get(), &n), 0);
  EXPECT_EQ(n, m.size() + 96);
  n = shortDec;
  EXPECT_EQ(Sm2Decrypt(key, c.data(), c.size(), dec.get(), &n), 0);
  EXPECT_EQ(n, c.size() - 96);
  // Both buffers are checked again, as the core calls above were given the same ones.
  for (u32 i = 0; i < shortEnc; ++i) ASSERT_EQ(enc[i], 0xEE) << i;
  for (u32 i = 0; i < shortDec; ++i) ASSERT_EQ(dec[i], 0xEE) << i;
  BN_free(d);
  EC_KEY_free(key);
}

// ---------------------------------------------------------------------------
// OpenSSL 3.0 as the peer

class Sm2OpensslTest : public Sm2Test {
 protected:
  // Encrypts with ours and decrypts with openssl, and the other way, for
  // the key in |name|.pem.
  void BothWays(const std::string& name, const Bytes& d, const Bytes& x, const Bytes& y) {
    ovtest::Random rnd;
    // The lengths sit around the 32-byte block of the key stream: within one block, exactly one,
    // and one byte into the second. 200 bytes also need long-form DER lengths.
    for (size_t len : {1u, 19u, 32u, 33u, 200u}) {
      SCOPED_TRACE(len);
      const Bytes m = rnd.Next(len);
      Bytes ours;
      ASSERT_EQ(EncryptEx(x, y, m, OV_SM2_ORDER_C1C3C2, &ours), OV_OK);
      // openssl reads and writes SM2 ciphertexts as DER, while the library uses the bare
      // concatenation, so each direction is converted.
      const Bytes der0 = ToDer(ours);
      ovtest::WriteFile(dir_ / "ct.der", std::string(der0.begin(), der0.end()));
      std::string out;
      ASSERT_EQ(Openssl("pkeyutl -decrypt -inkey " + dir_ / (name + ".pem") + " -in " + dir_ / "ct.der" +
                            " -out " + dir_ / "m.out",
                        &out),
                0)
          << out;
      EXPECT_EQ(ovtest::ReadFile(dir_ / "m.out"), std::string(m.begin(), m.end()));

      ovtest::WriteFile(dir_ / "m.bin", std::string(m.begin(), m.end()));
      ASSERT_EQ(Openssl("pkeyutl -encrypt -pubin -inkey " + dir_ / (name + "-pub.pem") + " -in " +
                            dir_ / "m.bin" + " -out " + dir_ / "ct2.der",
                        &out),
                0)
          << out;
      const std::string der = ovtest::ReadFile(dir_ / "ct2.der");
      const Bytes theirs = FromDer(Bytes(der.begin(), der.end()));
      // FromDer returns nothing when it cannot parse, and this check stops the test before Decrypt
      // subtracts 96 from that size.
      ASSERT_EQ(theirs.size(), len + 96);
      Bytes back;
      // The peer's ciphertext is read in core order and in stream order without naming either,
      // then in core order by name.
      ASSERT_EQ(Decrypt(d, theirs, 0, &back), OV_OK);
      EXPECT_EQ(back, m);
      ASSERT_EQ(Decrypt(d, ToStreamOrder(theirs), 0, &back), OV_OK);
      EXPECT_EQ(back, m);
      ASSERT_EQ(Decrypt(d, theirs, OV_SM2_ORDER_C1C3C2, &back), OV_OK);
      EXPECT_EQ(back, m);
    }
  }
  ovtest::TempDir dir_;
};

TEST_F(Sm2OpensslTest, EncryptionBothWaysWithTheExampleKey) {
  WriteKeyPair(dir_, kD, "key");
  BothWays("key", kD, kXA, kYA);
  // The standard's ciphertext decrypts there too.
  ovtest::WriteFile(dir_ / "ex.der", std::string(kExampleDer.begin(), kExampleDer.end()));
  std::string out;
  ASSERT_EQ(Openssl("pkeyutl -decrypt -inkey " + dir_ / "key.pem" + " -in " + dir_ / "ex.der" +
                        " -out " + dir_ / "ex.out",
                    &out),
            0)
      << out;
  EXPECT_EQ(ovtest::ReadFile(dir_ / "ex.out"), kEncMsg);
  // OpenSSL refuses an empty plaintext.
  ovtest::WriteFile(dir_ / "empty.bin", "");
  EXPECT_NE(Openssl("pkeyutl -encrypt -pubin -inkey " + dir_ / "key-pub.pem" + " -in " +
                    dir_ / "empty.bin" + " -out " + dir_ / "empty.der"),
            0);
}

TEST_F(Sm2OpensslTest, EncryptionBothWaysWithAGeneratedKey) {
  Bytes d, x, y;
  GenerateKey(dir_, "gen", &d, &x, &y);
  // Confirms that the scalar and the point read from the PEM belong together before they are used.
  ASSERT_EQ(ToHex(Mul(d)), ToHex(Cat({x, y})));
  BothWays("gen", d, x, y);
}

// An all-zero key stream: the one-call encryption draws a new k, the stream
// with a first piece that is final does too, and a stream in several pieces
// keeps it (C1 is out before t is known).
TEST_F(Sm2OpensslTest, ZeroKeyStream) {
  // One byte of plaintext needs one byte of key stream, which is zero for about one k in 256. That
  // makes a fitting k quick to find.
  const Bytes m = {0x5A};
  Bytes k0 = kK;
  for (int tries = 0;; ++tries) {
    ASSERT_LT(tries, 20000);
    // Counts up from the example's k and carries from byte 31 into byte 30. That covers the at
    // most 20000 steps allowed, as it gives tens of thousands of values.
    k0[31]++;
    if (k0[31] == 0) k0[30]++;
    // Derives the first stream byte as the library does, from the shared point k0 x P and counter
    // 1.
    if (Sm3(Cat({Mul(k0, xy_), Be32(1)}))[0] == 0) break;
  }
  const Bytes k0G = Mul(k0);
  WriteKeyPair(dir_, kD, "key");
  auto opensslDecrypts = [&](const Bytes& core, std::string* plain) {
    const Bytes der = ToDer(core);
    ovtest::WriteFile(dir_ / "z.der", std::string(der.begin(), der.end()));
    const int st = Openssl("pkeyutl -decrypt -inkey " + dir_ / "key.pem" + " -in " + dir_ / "z.der" +
                           " -out " + dir_ / "z.out");
    *plain = ovtest::ReadFile(dir_ / "z.out");
    return st == 0;
  };

  Bytes redrawn;
  {
    // Without repeat, k0 is handed out for one draw and later draws are truly random. With repeat
    // the redraw would get k0 again and again.
    ScopedRandom first({k0}, false);
    ASSERT_EQ(EncryptEx(kXA, kYA, m, OV_SM2_ORDER_C1C3C2, &redrawn), OV_OK);
  }
  // C1 is k x G, so a C1 other than k0 x G shows that k0 was given up.
  EXPECT_NE(ToHex(Bytes(redrawn.begin(), redrawn.begin() + 64)), ToHex(k0G));
  Bytes back;
  ASSERT_EQ(Decrypt(kD, redrawn, 0, &back), OV_OK);
  EXPECT_EQ(back, m);
  std::string plain;
  EXPECT_TRUE(opensslDecrypts(redrawn, &plain));
  EXPECT_EQ(plain, std::string(m.begin(), m.end()));

  {
    ScopedRandom first({k0}, false);
    const Bytes once = StreamOnce(kXA, kYA, m);
    EXPECT_NE(ToHex(Bytes(once.begin(), once.begin() + 64)), ToHex(k0G));
    ASSERT_EQ(Decrypt(kD, once, OV_SM2_ORDER_C1C2C3, &back), OV_OK);
    EXPECT_EQ(back, m);
  }

  Bytes kept(97);
  {
    ScopedRandom first({k0}, false);
    Sm2EncryptState st{};
    // A first piece of length 0 with a valid pointer is accepted here, and it puts out C1 alone.
    // That commits the stream to k0 before any data is seen.
    u8 none[1] = {};
    u32 n = 64;
    ASSERT_EQ(OvSm2EncryptStream(kXA.data(), kYA.data(), 0, &st, none, 0, kept.data(), &n), OV_OK);
    ASSERT_EQ(n, 64u);
    n = 33;
    ASSERT_EQ(OvSm2EncryptStream(kXA.data(), kYA.data(), 1, &st, m.data(), 1, kept.data() + 64, &n),
              OV_OK);
    ASSERT_EQ(n, 33u);
  }
  EXPECT_EQ(ToHex(Bytes(kept.begin(), kept.begin() + 64)), ToHex(k0G));
  // 5A xor 00 is 5A: the plaintext byte appears as it is, which confirms that the zero stream was
  // used.
  EXPECT_EQ(kept[64], m[0]);
  // Ours keeps reading it; OpenSSL refuses it.
  ASSERT_EQ(Decrypt(kD, kept, OV_SM2_ORDER_C1C2C3, &back), OV_OK);
  EXPECT_EQ(back, m);
  EXPECT_FALSE(opensslDecrypts(ToCoreOrder(kept), &plain));
}

// ---------------------------------------------------------------------------
// Identity digest, signatures and keys

const std::string kSignMsg = "message digest";
const Bytes kZ = Hex("B2E14C5C79C6DF5B85F4FE7ED8DB7A262B9DA7E07CCB0EA9F4747B8CCDA8A4F3");
// kE is SM3 over kZ and the message. kR and kS are the signature on kE made with the key kD and
// the random value kK.
const Bytes kE = Hex("F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640");
const Bytes kR = Hex("F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3");
const Bytes kS = Hex("B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");

// Holds the public half only; the private field stays zero, which is enough for hashing with Z.
KeyContainer Sm2Container(const Bytes& x, const Bytes& y) {
  KeyContainer c{};
  c.u4Type = OV_KEY_SM2;
  c.u4Length = 32;
  memcpy(c.sm2.abX, x.data(), 32);
  memcpy(c.sm2.abY, y.data(), 32);
  return c;
}

// e of M for the public key X, Y and the default identifier.
Bytes HashWithZ(const Bytes& x, const Bytes& y, const Bytes& m) {
  const KeyContainer c = Sm2Container(x, y);
  Bytes e(32);
  // The hash calls return the digest length, 32, and 0 on failure, not an OV_ code.
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, m.data(), m.size(), e.data()), 32u);
  return e;
}

// A signature as DER (SEQUENCE of two INTEGERs) and back to r||s.
Bytes SigToDer(const Bytes& rs) {
  Bytes body;
  DerTlv(&body, 0x02, DerUint(rs.data(), 32));
  DerTlv(&body, 0x02, DerUint(rs.data() + 32, 32));
  Bytes out;
  DerTlv(&out, 0x30, body);
  return out;
}
// Returns nothing when the DER does not parse, so callers check for 64 bytes before they use r and
// s.
Bytes SigFromDer(const Bytes& der) {
  DerReader outer{der};
  Bytes seq, r, s;
  if (!outer.Read(0x30, &seq)) return {};
  DerReader in{seq};
  if (!in.Read(0x02, &r) || !in.Read(0x02, &s) || r.size() > 33 || s.size() > 33) return {};
  auto pad = [](Bytes v) {
    if (v.size() == 33) v.erase(v.begin());
    return Cat({Bytes(32 - v.size(), 0), v});
  };
  return Cat({pad(r), pad(s)});
}

TEST_F(Sm2Test, StandardExampleSignatureAndIdentityDigest) {
  // Signing draws a random k as well, so it is fixed here to get the published r and s.
  ScopedRandom k({kK}, true);
  Bytes x(32), y(32);
  ASSERT_EQ(OvSm2PublicFromPrivate(kD.data(), x.data(), y.data()), OV_OK);
  EXPECT_EQ(ToHex(x), ToHex(kXA));
  EXPECT_EQ(ToHex(y), ToHex(kYA));

  Bytes z(32);
  ASSERT_EQ(OvSm2ComputeZ(nullptr, 0, kXA.data(), kYA.data(), z.data()), OV_OK);
  EXPECT_EQ(ToHex(z), ToHex(kZ));
  for (const char* id : {static_cast<const char*>(nullptr), "", "1234567812345678"}) {
    // Cleared each time so that a result left from the previous identifier cannot pass for a new
    // one.
    z.assign(32, 0);
    ASSERT_EQ(OvSm2ComputeZStr(id, kXA.data(), kYA.data(), z.data()), OV_OK);
    EXPECT_EQ(ToHex(z), ToHex(kZ)) << (id ? id : "NULL");
  }
  z.assign(32, 0);
  ASSERT_EQ(OvSm2ComputeZ(reinterpret_cast<const u8*>("1234567812345678"), 16, kXA.data(), kYA.data(),
                          z.data()),
            OV_OK);
  EXPECT_EQ(ToHex(z), ToHex(kZ));
  ASSERT_EQ(OvSm2ComputeZStr("ALICE123@YAHOO.COM", kXA.data(), kYA.data(), z.data()), OV_OK);
  EXPECT_NE(ToHex(z), ToHex(kZ));

  const Bytes m = B(kSignMsg);
  EXPECT_EQ(ToHex(HashWithZ(kXA, kYA, m)), ToHex(kE));
  const KeyContainer c = Sm2Container(kXA, kYA);
  Bytes e(32);
  // With 1 as the first argument the digest starts with Z of the key, and with 0 it is plain SM3
  // and no key is needed. OvSm2HashWithZ without a key also falls back to plain SM3.
  ASSERT_EQ(OvSm2HashMessage(1, &c, m.data(), m.size(), e.data()), 32u);
  EXPECT_EQ(ToHex(e), ToHex(kE));
  ASSERT_EQ(OvSm2HashMessage(0, nullptr, m.data(), m.size(), e.data()), 32u);
  EXPECT_EQ(ToHex(e), ToHex(Sm3(m)));
  ASSERT_EQ(OvSm2HashWithZ(nullptr, nullptr, 0, m.data(), m.size(), e.data()), 32u);
  EXPECT_EQ(ToHex(e), ToHex(Sm3(m)));

  Bytes r(32), s(32);
  ASSERT_EQ(OvSm2SignHash(kD.data(), kE.data(), r.data(), s.data()), OV_OK);
  EXPECT_EQ(ToHex(r), ToHex(kR));
  EXPECT_EQ(ToHex(s), ToHex(kS));
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kYA.data(), kE.data(), kR.data(), kS.data()), OV_OK);
  Bytes sig(64);
  u32 n = 0;
  // The call gets no public key and no identifier, yet matches the published signature, so it must
  // derive the point from d and use the default identifier.
  ASSERT_EQ(OvSm2SignMessage(kD.data(), m.data(), m.size(), sig.data(), &n), OV_OK);
  EXPECT_EQ(n, 64u);
  EXPECT_EQ(ToHex(sig), ToHex(Cat({kR, kS})));

  Bytes bad = kS;
  bad[5] ^= 1;
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kYA.data(), kE.data(), kR.data(), bad.data()), OV_E_BAD_SIGNATURE);
  bad = kE;
  bad[0] ^= 1;
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kYA.data(), bad.data(), kR.data(), kS.data()), OV_E_BAD_SIGNATURE);
}

TEST_F(Sm2Test, IdentityDigestArguments) {
  u8 z[32];
  const u8* id = reinterpret_cast<const u8*>("ALICE");
  // Pointer and length must agree: NULL with 0 asks for the default identifier, while NULL with a
  // length or a pointer with length 0 is refused.
  EXPECT_EQ(OvSm2ComputeZ(nullptr, 5, kXA.data(), kYA.data(), z), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZ(id, 0, kXA.data(), kYA.data(), z), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZ(id, 5, nullptr, kYA.data(), z), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZ(id, 5, kXA.data(), nullptr, z), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZ(id, 5, kXA.data(), kYA.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZStr("", nullptr, kYA.data(), z), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2ComputeZStr("", kXA.data(), kYA.data(), nullptr), OV_E_INVALID_PARAM);

  const Bytes m = B(kSignMsg);
  u8 e[32];
  KeyContainer c = Sm2Container(kXA, kYA);
  // The valid call comes first, to show that the zeros below are caused by the one argument
  // changed in each.
  EXPECT_EQ(OvSm2HashWithZ(&c, id, 5, m.data(), m.size(), e), 32u);
  EXPECT_EQ(OvSm2HashWithZ(&c, id, 0, m.data(), m.size(), e), 0u);
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 5, m.data(), m.size(), e), 0u);
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, m.data(), 0, e), 0u);
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, nullptr, 5, e), 0u);
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, m.data(), m.size(), nullptr), 0u);
  EXPECT_EQ(OvSm2HashMessage(1, nullptr, m.data(), m.size(), e), 0u);
  EXPECT_EQ(OvSm2HashMessage(0, nullptr, m.data(), 0, e), 0u);
  // Type and length must both fit, so a P-256 container of the right length is refused, and so is
  // an SM2 one that gives 16.
  for (auto [type, length] : {std::pair<u32, u32>{OV_KEY_RSA, 32}, {OV_KEY_SM2, 16}, {OV_CURVE_P256, 32}}) {
    c.u4Type = type;
    c.u4Length = length;
    EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, m.data(), m.size(), e), 0u) << type << " " << length;
    EXPECT_EQ(OvSm2HashMessage(1, &c, m.data(), m.size(), e), 0u) << type << " " << length;
  }
  // A point off the curve.
  c = Sm2Container(kXA, kXA);
  EXPECT_EQ(OvSm2HashWithZ(&c, nullptr, 0, m.data(), m.size(), e), 0u);
  EXPECT_NE(OvSm2ComputeZ(nullptr, 0, kXA.data(), kXA.data(), z), OV_OK);
}

TEST_F(Sm2Test, SignatureAndKeyArguments) {
  u8 a[32] = {1}, b[32], c[32], sig[64];
  u32 n = 0;
  const u8* m = a;
  EXPECT_EQ(OvSm2SignMessage(nullptr, m, 5, sig, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignMessage(kD.data(), nullptr, 5, sig, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignMessage(kD.data(), m, 0, sig, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignMessage(kD.data(), m, 5, nullptr, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignMessage(kD.data(), m, 5, sig, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignHash(nullptr, a, b, c), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2SignHash(kD.data(), a, nullptr, c), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kYA.data(), a, nullptr, c), OV_E_INVALID_PARAM);
  // A key off the curve is reported as a bad parameter and not as a bad signature, so callers can
  // tell the two apart.
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kXA.data(), kE.data(), kR.data(), kS.data()), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2GenerateKey(a, b, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2PublicFromPrivate(nullptr, b, c), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvSm2PublicFromPrivate(kD.data(), nullptr, c), OV_E_INVALID_PARAM);
}

TEST_F(Sm2Test, GeneratedKeysSignAndEncrypt) {
  Bytes d(32), x(32), y(32), x2(32), y2(32);
  ASSERT_EQ(OvSm2GenerateKey(d.data(), x.data(), y.data()), OV_OK);
  ASSERT_EQ(OvSm2PublicFromPrivate(d.data(), x2.data(), y2.data()), OV_OK);
  EXPECT_EQ(ToHex(Cat({x, y})), ToHex(Cat({x2, y2})));
  EXPECT_EQ(ToHex(Mul(d)), ToHex(Cat({x, y})));

  const Bytes m = B("the quick brown fox");
  Bytes sig(64);
  u32 n = 0;
  ASSERT_EQ(OvSm2SignMessage(d.data(), m.data(), m.size(), sig.data(), &n), OV_OK);
  const Bytes e = HashWithZ(x, y, m);
  EXPECT_EQ(OvSm2VerifyHash(x.data(), y.data(), e.data(), sig.data(), sig.data() + 32), OV_OK);
  // The same signature under another valid key fails as a signature, since the arguments
  // themselves are in order.
  EXPECT_EQ(OvSm2VerifyHash(kXA.data(), kYA.data(), e.data(), sig.data(), sig.data() + 32),
            OV_E_BAD_SIGNATURE);
  Bytes ct, back;
  ASSERT_EQ(EncryptEx(x, y, m, OV_SM2_ORDER_C1C3C2, &ct), OV_OK);
  ASSERT_EQ(Decrypt(d, ct, 0, &back), OV_OK);
  EXPECT_EQ(back, m);
}

// Signs with one side and verifies with the other, for the key in
// |name|.pem: over the message with Z, and over e directly.
void SignaturesBothWays(const ovtest::TempDir& dir, const std::string& name, const Bytes& d,
                        const Bytes& x, const Bytes& y) {
  const std::string key = dir / (name + ".pem"), pub = dir / (name + "-pub.pem");
  const Bytes m = B("signed by one, checked by the other");
  ovtest::WriteFile(dir / "msg", std::string(m.begin(), m.end()));
  std::string out;

  Bytes sig(64);
  u32 n = 0;
  ASSERT_EQ(OvSm2SignMessage(d.data(), m.data(), m.size(), sig.data(), &n), OV_OK);
  Bytes der = SigToDer(sig);
  ovtest::WriteFile(dir / "sig.der", std::string(der.begin(), der.end()));
  // openssl must be told the identifier that OvSm2SignMessage uses by default, or the two sides
  // would hash different Z values.
  EXPECT_EQ(Openssl("dgst -sm3 -verify " + pub + " -sigopt distid:1234567812345678 -signature " +
                        dir / "sig.der" + " " + dir / "msg",
                    &out),
            0)
      << out;

  ASSERT_EQ(Openssl("dgst -sm3 -sign " + key + " -sigopt distid:1234567812345678 -out " +
                        dir / "theirs.der" + " " + dir / "msg",
                    &out),
            0)
      << out;
  std::string theirs = ovtest::ReadFile(dir / "theirs.der");
  Bytes rs = SigFromDer(Bytes(theirs.begin(), theirs.end()));
  ASSERT_EQ(rs.size(), 64u);
  // Holds Z for the default identifier, so it matches the signature made with distid and not the
  // one made without it.
  const Bytes e = HashWithZ(x, y, m);
  EXPECT_EQ(OvSm2VerifyHash(x.data(), y.data(), e.data(), rs.data(), rs.data() + 32), OV_OK);

  // Without distid OpenSSL takes the empty identifier, not the default one.
  ASSERT_EQ(Openssl("dgst -sm3 -sign " + key + " -out " + dir / "noid.der" + " " + dir / "msg", &out), 0)
      << out;
  theirs = ovtest::ReadFile(dir / "noid.der");
  rs = SigFromDer(Bytes(theirs.begin(), theirs.end()));
  ASSERT_EQ(rs.size(), 64u);
  EXPECT_EQ(OvSm2VerifyHash(x.data(), y.data(), e.data(), rs.data(), rs.data() + 32), OV_E_BAD_SIGNATURE);

  // On e directly, no Z.
  ovtest::WriteFile(dir / "e.bin", std::string(e.begin(), e.end()));
  Bytes r(32), s(32);
  ASSERT_EQ(OvSm2SignHash(d.data(), e.data(), r.data(), s.data()), OV_OK);
  der = SigToDer(Cat({r, s}));
  ovtest::WriteFile(dir / "esig.der", std::string(der.begin(), der.end()));
  // pkeyutl takes the 32 bytes as the finished digest, so this compares the signature arithmetic
  // alone, without any hashing of Z or the message.
  EXPECT_EQ(Openssl("pkeyutl -verify -pubin -inkey " + pub + " -in " + dir / "e.bin" + " -sigfile " +
                        dir / "esig.der",
                    &out),
            0)
      << out;
  ASSERT_EQ(Openssl("pkeyutl -sign -inkey " + key + " -in " + dir / "e.bin" + " -out " + dir / "etheirs.der",
                    &out),
            0)
      << out;
  theirs = ovtest::ReadFile(dir / "etheirs.der");
  rs = SigFromDer(Bytes(theirs.begin(), theirs.end()));
  ASSERT_EQ(rs.size(), 64u);
  EXPECT_EQ(OvSm2VerifyHash(x.data(), y.data(), e.data(), rs.data(), rs.data() + 32), OV_OK);
}

TEST_F(Sm2OpensslTest, SignaturesBothWays) {
  WriteKeyPair(dir_, kD, "key");
  SignaturesBothWays(dir_, "key", kD, kXA, kYA);
  Bytes d, x, y;
  GenerateKey(dir_, "gen", &d, &x, &y);
  SignaturesBothWays(dir_, "gen", d, x, y);
}

// The keys at the ends of the range, where 1 + d is 2 or n - 1, sign and
// check against openssl both ways; with d = n - 1, 1 + d has no inverse
// and nothing is signed.
TEST_F(Sm2OpensslTest, SignaturesWithEdgeKeys) {
  const Bytes n = Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  // Only the last byte is lowered. It is 23 hex, so no borrow arises for the values 1 and 2 used
  // here.
  auto below = [&n](u8 k) {
    Bytes d = n;
    d[31] = static_cast<u8>(d[31] - k);
    return d;
  };
  Bytes one(32, 0);
  one[31] = 1;
  const struct {
    const char* name;
    Bytes d;
  } keys[] = {{"one", one}, {"nminus2", below(2)}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    const Bytes xy = Mul(key.d);
    WriteKeyPair(dir_, key.d, key.name);
    SignaturesBothWays(dir_, key.name, key.d, Bytes(xy.begin(), xy.begin() + 32),
                       Bytes(xy.begin() + 32, xy.end()));
  }
  const Bytes last = below(1);
  const Bytes m = B(kSignMsg);
  u8 r[32], s[32], sig[64];
  u32 len = 0;
  // With d = n - 1 the sum 1 + d is n, which is 0 modulo n. Signing divides by that sum, so the
  // call has to fail for any k.
  EXPECT_EQ(OvSm2SignHash(last.data(), kE.data(), r, s), OV_E_FAILED);
  EXPECT_EQ(OvSm2SignMessage(last.data(), m.data(), m.size(), sig, &len), OV_E_FAILED);
  EXPECT_EQ(len, 0u);
}

// ---------------------------------------------------------------------------
// Key-exchange scalar, on the standard's key-exchange example

// t x (P + x' x R) for points given as x||y, x' taken from R as the
// key exchange does.
Bytes Combine(const Bytes& t, const Bytes& p, const Bytes& r) {
  // x' is the low half of R's x with its top bit set, as a 16-byte number. Mul reads it at that
  // length, so no zeros are needed in front.
  Bytes xbar(r.begin() + 16, r.begin() + 32);
  xbar[0] |= 0x80;
  const Bytes xr = Mul(xbar, r);
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_sm2);
  EC_POINT* a = EC_POINT_new(g);
  EC_POINT* b = EC_POINT_new(g);
  const Bytes pa = Cat({{0x04}, p}), pb = Cat({{0x04}, xr});
  EXPECT_EQ(EC_POINT_oct2point(g, a, pa.data(), pa.size(), nullptr), 1);
  EXPECT_EQ(EC_POINT_oct2point(g, b, pb.data(), pb.size(), nullptr), 1);
  EXPECT_EQ(EC_POINT_add(g, a, a, b, nullptr), 1);
  Bytes sum(65);
  EXPECT_EQ(EC_POINT_point2oct(g, a, POINT_CONVERSION_UNCOMPRESSED, sum.data(), sum.size(), nullptr), 65u);
  EC_POINT_free(a);
  EC_POINT_free(b);
  EC_GROUP_free(g);
  // The first byte of the encoded sum is the 04 marker, which Mul does not expect.
  return Mul(t, Bytes(sum.begin() + 1, sum.end()));
}

TEST_F(Sm2Test, ExchangeScalarOnTheStandardExample) {
  struct Side {
    const char *d, *r, *R, *t;
  };
  const Side sides[] = {
      {"81EB26E941BB5AF16DF116495F90695272AE2CD63D6C4AE1678418BE48230029",
       "D4DE15474DB74D06491C440D305E012400990F3E390C7E87153C12DB2EA60BB3",
       "64CED1BDBC99D590049B434D0FD73428CF608A5DB8FE5CE07F15026940BAE40E"
       "376629C7AB21E7DB260922499DDB118F07CE8EAAE3E7720AFEF6A5CC062070C0",
       "3D68C0C06DC40F17B9DDFE0093D3C0E4969ED1124A187FA8AD02F81E3C11CCE6"},
      {"785129917D45A9EA5437A59356B82338EAADDA6CEB199088F14AE10DEFA229B5",
       "7E07124814B309489125EAED101113164EBF0F3458C5BD88335C1F9D596243D6",
       "ACC27688A6F7B706098BC91FF3AD1BFF7DC2802CDB14CCCCDB0A90471F9BD707"
       "2FEDAC0494B2FFC4D6853876C79B8F301C6573AD0AA50F39FC87181E1A1B46FE",
       "D0429637F5A6D5D1E6C545235169DF85231163060A654ECBA0F657FD629E8DD9"},
  };
  Bytes t[2];
  for (int i = 0; i < 2; ++i) {
    const Side& s = sides[i];
    const Bytes d = Hex(s.d), r = Hex(s.r), R = Hex(s.R);
    // Guards the table itself: a typing error in r or R shows up here and not as a wrong t.
    ASSERT_EQ(ToHex(Mul(r)), ToHex(R));
    t[i].assign(32, 0);
    ASSERT_EQ(TinySm2ExchangeT(d.data(), R.data(), r.data(), t[i].data()), OV_OK);
    EXPECT_EQ(ToHex(t[i]), ToHex(Hex(s.t)));
  }
  // Both sides reach the same point V, and from it the published K
  // (16 bytes, default identifiers).
  const Bytes pA = Mul(Hex(sides[0].d)), pB = Mul(Hex(sides[1].d));
  // A uses its own t with B's points, and B its own t with A's. Both give the same V, since each t
  // is the scalar behind the sum the other side forms.
  const Bytes vA = Combine(t[0], pB, Hex(sides[1].R));
  EXPECT_EQ(ToHex(vA), ToHex(Combine(t[1], pA, Hex(sides[0].R))));
  Bytes zA(32), zB(32);
  ASSERT_EQ(OvSm2ComputeZ(nullptr, 0, pA.data(), pA.data() + 32, zA.data()), OV_OK);
  ASSERT_EQ(OvSm2ComputeZ(nullptr, 0, pB.data(), pB.data() + 32, zB.data()), OV_OK);
  // Z of the initiator A comes first on both sides. This fixed order is why swapped identifiers
  // give another key in sm2_exchange_test.cpp.
  const Bytes in = Cat({vA, zA, zB});
  Bytes k(16);
  ASSERT_EQ(TinySm2Kdf(in.data(), in.size(), nullptr, k.size(), k.data()), OV_OK);
  EXPECT_EQ(ToHex(k), ToHex(Hex("6C89347354DE2484C60B4AB1FDE4C6E5")));
  u8 b[64] = {};
  EXPECT_EQ(TinySm2ExchangeT(nullptr, b, b, b), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinySm2ExchangeT(b, b, b, nullptr), OV_E_INVALID_PARAM);
}

}  // namespace
