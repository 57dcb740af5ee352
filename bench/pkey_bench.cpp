// Message signing and verification per second through the key container:
// ours (OvPkeySignMessage / OvPkeyVerifyMessage, which build their key
// object on every call) beside libcrypto's EVP_DigestSign /
// EVP_DigestVerify on a key built once with a fresh EVP_MD_CTX per call (SM2
// with the identifier "1234567812345678"). The same 256-byte message.
// Goals: RSA sign at most 1.7x OpenSSL's time at 2048 bits and 1.3x at
// 4096, verify 1.5x and 1.3x (the cost of a fresh RSA object per call); EC
// and SM2 at most 1.2x.
//
// The SM2 exchange: OvSm2ExchangeRespond with a generated ephemeral, beside
// what its arithmetic needs at the least on the SM2 group (three
// EC_POINT_mul and one EC_POINT_add). Goal: at most 1.3x.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "ovcommon.h"

namespace {

// One row drives both sides: Ours reads type, length and hashId, while Peer picks its generator
// from type and group and its digest from md. hashId and md must name the same algorithm, or a
// pair of benchmarks would compare different work. evpType matters where type is not RSA and group
// is null, here for SM2.
struct Case {
  const char* label;
  u32 type;
  u32 length;       // RSA modulus bytes, SM2 32, EC 0 (generation sets it)
  u32 hashId;
  const char* evpType;
  const char* group;  // EC curve name
  const char* md;
};

// Static storage matters: the benchmarks are registered with pointers to these rows and use them
// after kRegistered's lambda has returned.
const Case kCases[] = {
    {"RSA-2048", OV_KEY_RSA, 256, OV_HASH_SHA256, "RSA", nullptr, "SHA256"},
    {"RSA-4096", OV_KEY_RSA, 512, OV_HASH_SHA256, "RSA", nullptr, "SHA256"},
    {"P-256", OV_CURVE_P256, 0, OV_HASH_SHA256, "EC", "prime256v1", "SHA256"},
    {"P-384", OV_CURVE_P384, 0, OV_HASH_SHA384, "EC", "secp384r1", "SHA384"},
    {"P-521", OV_CURVE_P521, 0, OV_HASH_SHA512, "EC", "secp521r1", "SHA512"},
    {"secp256k1", OV_CURVE_SECP256K1, 0, OV_HASH_SHA256, "EC", "secp256k1", "SHA256"},
    {"SM2", OV_KEY_SM2, 32, OV_HASH_SM3, "SM2", nullptr, "SM3"},
};

std::vector<u8> Message() {
  std::vector<u8> m(256);
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<u8>(0x5A ^ (i * 31));
  return m;
}

// Our side: the constructor generates a key in the zeroed container and signs the message once, so
// that Verify has a signature to check. ok stays false if either step fails, and the benchmarks
// test it before their loops.
struct Ours {
  KeyContainer kc;
  std::vector<u8> msg = Message(), sig = std::vector<u8>(1024);
  u32 sigLen = 0;
  bool ok = false;
  explicit Ours(const Case* c) {
    std::memset(&kc, 0, sizeof kc);
    kc.u4Type = c->type;
    kc.u4Length = c->length;
    sigLen = static_cast<u32>(sig.size());
    ok = OvPkeyGenerate(&kc) == OV_OK &&
         OvPkeySignMessage(&kc, c->hashId, msg.data(), static_cast<u32>(msg.size()), sig.data(),
                           &sigLen) == OV_OK;
  }
  // The length goes into a local that starts at the full buffer size on each call, so sigLen keeps
  // the length of the constructor's signature.
  bool Sign(const Case* c) {
    u32 len = static_cast<u32>(sig.size());
    return OvPkeySignMessage(&kc, c->hashId, msg.data(), static_cast<u32>(msg.size()), sig.data(),
                             &len) == OV_OK;
  }
  bool Verify(const Case* c) {
    return OvPkeyVerifyMessage(&kc, 1, c->hashId, msg.data(), static_cast<u32>(msg.size()),
                               sig.data(), sigLen) == OV_OK;
  }
};

// OpenSSL's side: the key is made once, the digest context anew for each operation. A null key
// after construction means that generation or the first signature failed.
struct Peer {
  EVP_PKEY* key = nullptr;
  const Case* c;
  std::vector<u8> msg = Message(), sig;
  explicit Peer(const Case* cs) : c(cs) {
    if (c->type == OV_KEY_RSA) {
      // The variadic argument is read as a size_t bit count, hence the cast: 256 bytes give 2048
      // bits.
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(8 * c->length));
    } else if (c->group != nullptr) {
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c->group);
    } else {
      key = EVP_PKEY_Q_keygen(nullptr, nullptr, c->evpType);
    }
    if (key == nullptr) return;
    // EVP_PKEY_get_size gives an upper bound, and a DER-encoded EC or SM2 signature is often
    // shorter. After the trial signature sig is cut to the length written, because Verify passes
    // sig.size() as the signature length.
    sig.resize(static_cast<size_t>(EVP_PKEY_get_size(key)));
    size_t len = sig.size();
    if (!Sign(sig.data(), &len)) {
      EVP_PKEY_free(key);
      key = nullptr;
    }
    sig.resize(len);
  }
  ~Peer() { EVP_PKEY_free(key); }
  // Returns a context ready for one sign or verify, or null. SM2 needs a key context of its own,
  // because the identifier is hashed ahead of the message and so must be in place before the init
  // call. RSA and EC leave pctx null, and the init makes one that md owns.
  EVP_MD_CTX* Init(bool sign) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = c->type == OV_KEY_SM2 ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    bool ok = md != nullptr;
    if (ok && pctx != nullptr) {
      ok = EVP_PKEY_CTX_set1_id(pctx, OV_SM2_DEFAULT_ID, 16) == 1;
      EVP_MD_CTX_set_pkey_ctx(md, pctx);
    }
    const EVP_MD* digest = EVP_get_digestbyname(c->md);
    ok = ok && (sign ? EVP_DigestSignInit(md, nullptr, digest, nullptr, key)
                     : EVP_DigestVerifyInit(md, nullptr, digest, nullptr, key)) == 1;
    if (!ok) {
      EVP_MD_CTX_free(md);
      md = nullptr;
    }
    return md;
  }
  // A key context attached with EVP_MD_CTX_set_pkey_ctx stays the caller's, so the SM2 one is
  // fetched while md still exists and freed after it. For the other types md frees its own, and
  // pctx is null, which EVP_PKEY_CTX_free ignores.
  void Done(EVP_MD_CTX* md) {
    EVP_PKEY_CTX* pctx = c->type == OV_KEY_SM2 ? EVP_MD_CTX_get_pkey_ctx(md) : nullptr;
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
  }
  bool Sign(u8* out, size_t* len) {
    EVP_MD_CTX* md = Init(true);
    const bool ok = md != nullptr && EVP_DigestSign(md, out, len, msg.data(), msg.size()) == 1;
    if (md != nullptr) Done(md);
    return ok;
  }
  bool Verify() {
    EVP_MD_CTX* md = Init(false);
    const bool ok =
        md != nullptr && EVP_DigestVerify(md, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    if (md != nullptr) Done(md);
    return ok;
  }
};

void OursSign(benchmark::State& state, const Case* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Ours o(c);
  if (!o.ok) return state.SkipWithError("no key");
  for (auto _ : state) {
    if (!o.Sign(c)) return state.SkipWithError("sign failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void OursVerify(benchmark::State& state, const Case* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Ours o(c);
  if (!o.ok) return state.SkipWithError("no key");
  for (auto _ : state) {
    if (!o.Verify(c)) return state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(state.iterations());
}

KeyContainer Sm2Generated() {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof kc);
  kc.u4Type = OV_KEY_SM2;
  kc.u4Length = 32;
  OvPkeyGenerate(&kc);
  return kc;
}

void OursRespond(benchmark::State& state) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  const KeyContainer keyA = Sm2Generated(), keyB = Sm2Generated(), ephA = Sm2Generated();
  u8 key[16];
  for (auto _ : state) {
    // Declared inside the loop and set to type 0, so that no pass offers the ephemeral key of the
    // pass before.
    KeyContainer ephB;
    ephB.u4Type = 0;
    if (OvSm2ExchangeRespond(nullptr, &keyA, &ephA, nullptr, &keyB, sizeof(key), &ephB, key) != OV_OK)
      return state.SkipWithError("respond failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// r x G for the ephemeral, then t x (P + x' x R): the three
// multiplications and one addition of a response.
void EvpRespondArithmetic(benchmark::State& state) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sm2);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* r = BN_new();
  BIGNUM* xbar = BN_new();
  BIGNUM* t = BN_new();
  EC_POINT* p = EC_POINT_new(group);
  EC_POINT* ra = EC_POINT_new(group);
  EC_POINT* rb = EC_POINT_new(group);
  EC_POINT* v = EC_POINT_new(group);
  const BIGNUM* n = EC_GROUP_get0_order(group);
  // Random points take the place of the other side's static and ephemeral keys. BN_RAND_TOP_ONE
  // puts xbar between 2^127 and 2^128 - 1, the range of the x' that SM2 derives from an x
  // coordinate.
  bool ok = BN_rand_range(r, n) == 1 && EC_POINT_mul(group, p, r, nullptr, nullptr, ctx) == 1 &&
            BN_rand_range(r, n) == 1 && EC_POINT_mul(group, ra, r, nullptr, nullptr, ctx) == 1 &&
            BN_rand(xbar, 128, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1 && BN_rand_range(t, n) == 1;
  for (auto _ : state) {
    if (!ok) break;
    // A null generator scalar leaves G out, so the second product is xbar x ra alone. v may be
    // both input and output of these calls.
    ok = BN_rand_range(r, n) == 1 && EC_POINT_mul(group, rb, r, nullptr, nullptr, ctx) == 1 &&
         EC_POINT_mul(group, v, nullptr, ra, xbar, ctx) == 1 && EC_POINT_add(group, v, p, v, ctx) == 1 &&
         EC_POINT_mul(group, v, nullptr, v, t, ctx) == 1;
  }
  if (!ok) state.SkipWithError("arithmetic failed");
  state.SetItemsProcessed(state.iterations());
  EC_POINT_free(v);
  EC_POINT_free(rb);
  EC_POINT_free(ra);
  EC_POINT_free(p);
  BN_free(t);
  BN_free(xbar);
  BN_free(r);
  BN_CTX_free(ctx);
  EC_GROUP_free(group);
}

// Runs during static initialization, so the benchmarks are registered before main: four for each
// of the seven rows and two for the exchange, 30 together.
const bool kRegistered = [] {
  for (const Case& c : kCases) {
    const std::string name = c.label;
    benchmark::RegisterBenchmark(("Sign/Ov/" + name).c_str(), OursSign, &c);
    benchmark::RegisterBenchmark(("Sign/Evp/" + name).c_str(), EvpSign<Peer, Case>, &c);
    benchmark::RegisterBenchmark(("Verify/Ov/" + name).c_str(), OursVerify, &c);
    benchmark::RegisterBenchmark(("Verify/Evp/" + name).c_str(), EvpVerify<Peer, Case>, &c);
  }
  benchmark::RegisterBenchmark("Exchange/Ov/Respond", OursRespond);
  benchmark::RegisterBenchmark("Exchange/Evp/3Mul1Add", EvpRespondArithmetic);
  return true;
}();

}  // namespace
