// Signing and verification per second on the nine curves: ours through
// OvEccSignHash / OvEccVerifyHash on an object made once, beside libcrypto's
// EVP_PKEY_sign / EVP_PKEY_verify with a key made once and a fresh
// EVP_PKEY_CTX per call (SM2 on e for curve 2). Both sign a byteLen-byte
// digest and draw from the library's random pool (the library is started).
// Goal: ours at 0.8x or more of OpenSSL's rate for both operations.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "bench/bench_support.h"
#include "ovcommon.h"

namespace {

// Registers four benchmarks per curve: signing and verifying, by the library and by OpenSSL. Ours
// and Peer each prepare a key, a digest and a first signature before timing starts, and the loops
// then repeat one operation on them. A null key after construction means that setup failed, and
// the benchmark is skipped. StartLibrary has to come before either object is built, since making a
// key already draws random bytes.
struct Curve {
  u32 id;
  const char* label;
  const char* evpType;
  const char* group;
};

// A null group marks the curve whose type name alone is enough for key generation. The registered
// benchmarks keep pointers into this table, so it must outlive them.
const Curve kCurves[] = {
    {OV_CURVE_SM2, "SM2", "SM2", nullptr},
    {OV_CURVE_P192, "P-192", "EC", "prime192v1"},
    {OV_CURVE_P224, "P-224", "EC", "secp224r1"},
    {OV_CURVE_P256, "P-256", "EC", "prime256v1"},
    {OV_CURVE_P384, "P-384", "EC", "secp384r1"},
    {OV_CURVE_P521, "P-521", "EC", "secp521r1"},
    {OV_CURVE_SECP192K1, "secp192k1", "EC", "secp192k1"},
    {OV_CURVE_SECP224K1, "secp224k1", "EC", "secp224k1"},
    {OV_CURVE_SECP256K1, "secp256k1", "EC", "secp256k1"},
};

std::vector<u8> Digest(u32 n) {
  std::vector<u8> d(n);
  // A fixed pattern, equal for both sides at equal length. The cast drops the high bits: i = 9
  // gives 0xA5 ^ 261 = 0x1A0, stored as 0xA0.
  for (u32 i = 0; i < n; ++i) d[i] = static_cast<u8>(0xA5 ^ (i * 29));
  return d;
}

struct Ours {
  EccKey* key = nullptr;
  std::vector<u8> d, pub, digest, sig;
  explicit Ours(u32 id) {
    if (OvEccCreate(id, &key) != OV_OK) return;
    const u32 n = key->byteLen;
    d.resize(n);
    pub.resize(2 * n);
    sig.resize(2 * n);
    digest = Digest(n);
    // The signature made here is the one OursVerify checks; OursSign overwrites it in every round.
    if (OvEccGenerateKey(key, d.data(), pub.data()) != OV_OK ||
        OvEccSignHash(key, d.data(), digest.data(), sig.data()) != OV_OK)
      OvEccFree(&key);
  }
  ~Ours() { OvEccFree(&key); }
};

void OursSign(benchmark::State& state, const Curve* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Ours o(c->id);
  if (o.key == nullptr) return state.SkipWithError("no key");
  for (auto _ : state) {
    if (OvEccSignHash(o.key, o.d.data(), o.digest.data(), o.sig.data()) != OV_OK)
      return state.SkipWithError("sign failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void OursVerify(benchmark::State& state, const Curve* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Ours o(c->id);
  if (o.key == nullptr) return state.SkipWithError("no key");
  for (auto _ : state) {
    if (OvEccVerifyHash(o.key, o.pub.data(), o.digest.data(), o.sig.data()) != OV_OK)
      return state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(state.iterations());
}

struct Peer {
  EVP_PKEY* key = nullptr;
  std::vector<u8> digest, sig;
  explicit Peer(const Curve* c) {
    key = c->group != nullptr ? EVP_PKEY_Q_keygen(nullptr, nullptr, c->evpType, c->group)
                              : EVP_PKEY_Q_keygen(nullptr, nullptr, c->evpType);
    if (key == nullptr) return;
    digest = Digest(static_cast<u32>(OvEccGetKeyBytes(c->id)));
    sig.resize(static_cast<size_t>(EVP_PKEY_get_size(key)));
    size_t len = sig.size();
    if (!Sign(sig.data(), &len)) {
      EVP_PKEY_free(key);
      key = nullptr;
    }
    // EVP_PKEY_get_size gives an upper bound, and a DER signature is often shorter, so sig is cut
    // to the length written; Verify passes sig.size() and needs it exact.
    sig.resize(len);
  }
  ~Peer() { EVP_PKEY_free(key); }
  bool Sign(u8* out, size_t* len) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // A null context ends the chain and counts as failure; freeing null is allowed, so one cleanup
    // serves every outcome.
    const bool ok = ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 &&
                    EVP_PKEY_sign(ctx, out, len, digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  }
  bool Verify() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    const bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
                    EVP_PKEY_verify(ctx, sig.data(), sig.size(), digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  }
};

// Runs during static initialization, so the cases are registered before main looks for them. c is
// a reference into kCurves; with a copy, &c would dangle once the loop moved on.
const bool kRegistered = [] {
  for (const Curve& c : kCurves) {
    const std::string name = c.label;
    benchmark::RegisterBenchmark(("Sign/Ov/" + name).c_str(), OursSign, &c);
    benchmark::RegisterBenchmark(("Sign/Evp/" + name).c_str(), EvpSign<Peer, Curve>, &c);
    benchmark::RegisterBenchmark(("Verify/Ov/" + name).c_str(), OursVerify, &c);
    benchmark::RegisterBenchmark(("Verify/Evp/" + name).c_str(), EvpVerify<Peer, Curve>, &c);
  }
  return true;
}();

}  // namespace
