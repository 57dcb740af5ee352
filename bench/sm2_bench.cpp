// SM2 operations per second: ours beside OpenSSL's EVP SM2 in the same run,
// on the same key. The library is started first, so both sides draw their
// random numbers from its pool. EVP gets a fresh EVP_PKEY_CTX per call.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

// GM/T 0003.5's example key.
constexpr u8 kD[32] = {0x39, 0x45, 0x20, 0x8F, 0x7B, 0x21, 0x44, 0xB1, 0x3F, 0x36, 0xE3,
                       0x8A, 0xC6, 0xD3, 0x9F, 0x95, 0x88, 0x93, 0x93, 0x69, 0x28, 0x60,
                       0xB5, 0x1A, 0x42, 0xFB, 0x81, 0xEF, 0x4D, 0xF7, 0xC5, 0xB8};
// kX and kY are the public point of kD, as big-endian coordinates. The three belong together: with
// one changed, signatures no longer verify and ciphertexts no longer decrypt.
constexpr u8 kX[32] = {0x09, 0xF9, 0xDF, 0x31, 0x1E, 0x54, 0x21, 0xA1, 0x50, 0xDD, 0x7D,
                       0x16, 0x1E, 0x4B, 0xC5, 0xC6, 0x72, 0x17, 0x9F, 0xAD, 0x18, 0x33,
                       0xFC, 0x07, 0x6B, 0xB0, 0x8F, 0xF3, 0x56, 0xF3, 0x50, 0x20};
constexpr u8 kY[32] = {0xCC, 0xEA, 0x49, 0x0C, 0xE2, 0x67, 0x75, 0xA5, 0x2D, 0xC6, 0xEA,
                       0x71, 0x8C, 0xC1, 0xAA, 0x60, 0x0A, 0xED, 0x05, 0xFB, 0xF3, 0x5E,
                       0x08, 0x4A, 0x66, 0x32, 0xF6, 0x07, 0x2D, 0xA9, 0xAD, 0x13};
// The 32-byte digest that both sides sign and verify. It is handed over ready-made, so hashing a
// message is no part of the timing.
constexpr u8 kE[32] = {0xF0, 0xB4, 0x3E, 0x94, 0xBA, 0x45, 0xAC, 0xCA, 0xAC, 0xE6, 0x92,
                       0xED, 0x53, 0x43, 0x82, 0xEB, 0x17, 0xE6, 0xAB, 0x5A, 0x19, 0xCE,
                       0x7B, 0x31, 0xF4, 0x48, 0x6F, 0xDF, 0xC0, 0xD2, 0x86, 0x40};
constexpr u32 kMsgLen = 32;

struct Library {
  Library() { OvCommonInit(); }
  ~Library() { OvCommonUninit(); }
};
// At namespace scope, so OvCommonInit runs before main and OvCommonUninit after main has returned.
const Library gLibrary;

// The example key as an EVP SM2 key, made once.
EVP_PKEY* EvpKey() {
  // The lambda runs on the first call and the pointer is kept for later ones. Callers borrow the
  // key and must not free it.
  static EVP_PKEY* key = [] {
    // Uncompressed point form: 0x04, then X at offset 1 and Y at 33, 65 bytes together.
    u8 pub[65] = {0x04};
    memcpy(pub + 1, kX, 32);
    memcpy(pub + 33, kY, 32);
    BIGNUM* d = BN_bin2bn(kD, 32, nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    // The builder keeps a pointer to d and reads it in OSSL_PARAM_BLD_to_param, so d must live
    // until then; it is freed at the end.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof(pub));
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* k = nullptr;
    // EVP_PKEY_KEYPAIR takes in both halves: the private key signs and decrypts, the public one
    // verifies and encrypts.
    if (EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &k, EVP_PKEY_KEYPAIR, params) != 1)
      k = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(d);
    return k;
  }();
  return key;
}

void BM_OvSm2SignHash(benchmark::State& state) {
  u8 r[32], s[32];
  for (auto _ : state) {
    if (OvSm2SignHash(kD, kE, r, s) != OV_OK) state.SkipWithError("sign");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OvSm2VerifyHash(benchmark::State& state) {
  u8 r[32], s[32];
  // One signature made ahead of the timing serves the whole loop. If this call failed, the
  // verification would report it.
  OvSm2SignHash(kD, kE, r, s);
  for (auto _ : state) {
    if (OvSm2VerifyHash(kX, kY, kE, r, s) != OV_OK) state.SkipWithError("verify");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvpSm2Sign(benchmark::State& state) {
  // EVP writes a DER sequence of two integers, at most 2 + 2 * (2 + 33) = 72 bytes; 33 is a
  // 32-byte value with a leading zero.
  u8 sig[80];
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
    // Goes in as the room in sig and comes back as the length written. Without the reset, a short
    // signature would shrink the room stated to the next call.
    size_t n = sizeof(sig);
    if (EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_sign(ctx, sig, &n, kE, sizeof(kE)) != 1)
      state.SkipWithError("EVP sign");
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(sig);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvpSm2Verify(benchmark::State& state) {
  u8 sig[80];
  size_t len = sizeof(sig);
  EVP_PKEY_CTX* sctx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
  EVP_PKEY_sign_init(sctx);
  // len now holds the real DER length, which depends on the leading bytes of r and s. The
  // verification must get this value, not the buffer size.
  EVP_PKEY_sign(sctx, sig, &len, kE, sizeof(kE));
  EVP_PKEY_CTX_free(sctx);
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
    if (EVP_PKEY_verify_init(ctx) != 1 || EVP_PKEY_verify(ctx, sig, len, kE, sizeof(kE)) != 1)
      state.SkipWithError("EVP verify");
    EVP_PKEY_CTX_free(ctx);
  }
  state.SetItemsProcessed(state.iterations());
}

std::vector<u8> OurCiphertext() {
  // SM2 adds 96 bytes to the message: 64 for the coordinates of a point and 32 for an SM3 hash. A
  // 32-byte text gives 128, and BM_OvSm2Decrypt passes the vector's full size as the ciphertext
  // length.
  std::vector<u8> m(kMsgLen, 0x5A), c(kMsgLen + 96);
  u32 n = c.size();
  OvSm2Encrypt(kX, kY, m.data(), kMsgLen, c.data(), &n);
  return c;
}

void BM_OvSm2Encrypt(benchmark::State& state) {
  std::vector<u8> m(kMsgLen, 0x5A), c(kMsgLen + 96);
  for (auto _ : state) {
    u32 n = c.size();
    if (OvSm2Encrypt(kX, kY, m.data(), kMsgLen, c.data(), &n) != OV_OK) state.SkipWithError("encrypt");
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OvSm2Decrypt(benchmark::State& state) {
  const std::vector<u8> c = OurCiphertext();
  std::vector<u8> m(kMsgLen);
  for (auto _ : state) {
    u32 n = m.size();
    if (OvSm2Decrypt(kD, c.data(), c.size(), m.data(), &n) != OV_OK) state.SkipWithError("decrypt");
    benchmark::DoNotOptimize(m.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvpSm2Encrypt(benchmark::State& state) {
  // EVP wraps the ciphertext in DER, so it needs more than the 96 extra bytes of the raw form, and
  // its length can differ from call to call. 200 leaves room for that.
  std::vector<u8> m(kMsgLen, 0x5A), c(kMsgLen + 200);
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
    size_t n = c.size();
    if (EVP_PKEY_encrypt_init(ctx) != 1 || EVP_PKEY_encrypt(ctx, c.data(), &n, m.data(), m.size()) != 1)
      state.SkipWithError("EVP encrypt");
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvpSm2Decrypt(benchmark::State& state) {
  std::vector<u8> m(kMsgLen, 0x5A), c(kMsgLen + 200), back(kMsgLen + 200);
  size_t clen = c.size();
  EVP_PKEY_CTX* ectx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
  EVP_PKEY_encrypt_init(ectx);
  // clen goes in as the buffer size and comes back as the real length, so the loop decrypts
  // exactly the bytes written here.
  EVP_PKEY_encrypt(ectx, c.data(), &clen, m.data(), m.size());
  EVP_PKEY_CTX_free(ectx);
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(EvpKey(), nullptr);
    size_t n = back.size();
    if (EVP_PKEY_decrypt_init(ctx) != 1 || EVP_PKEY_decrypt(ctx, back.data(), &n, c.data(), clen) != 1)
      state.SkipWithError("EVP decrypt");
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Registered in pairs, ours and then EVP, so that the two results to compare stand next to each
// other.
BENCHMARK(BM_OvSm2SignHash);
BENCHMARK(BM_EvpSm2Sign);
BENCHMARK(BM_OvSm2VerifyHash);
BENCHMARK(BM_EvpSm2Verify);
BENCHMARK(BM_OvSm2Encrypt);
BENCHMARK(BM_EvpSm2Encrypt);
BENCHMARK(BM_OvSm2Decrypt);
BENCHMARK(BM_EvpSm2Decrypt);
