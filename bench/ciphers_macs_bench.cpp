// The library's ciphers and HMAC beside OpenSSL on the same work. Both sides
// schedule the key on every call, as the dispatcher and OvHmac do. AES and
// HMAC-SHA256 run on the CPU's instructions where it has them (Ov) and on
// the portable code (OvPortable). Run with OPENSSL_ia32cap="~0x200000000000000"
// to compare against OpenSSL without AES-NI (add ":~0x20000000" to mask the
// SHA extensions as well).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <vector>

#include "crypto/cpu.h"
#include "ovcommon.h"

namespace {

// Times symmetric ciphers and HMAC-SHA256 over a buffer filled with 0x5a and reports bytes per
// second. Run and HmacSha256 drive the library, with PathFor choosing the code path for as long as
// the benchmark function lasts; Evp and OpenSslHmacSha256 do the same work through OpenSSL with
// one context reused across iterations. Buffers and contexts are prepared outside the timed loops,
// and the registrations at the end give the compared sides the same sizes.
constexpr u8 kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr u8 kIv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// The CPU's instructions, or the portable code, for one benchmark.
class PathFor {
 public:
  explicit PathFor(bool portable) { ov::SetCpuCryptoPaths(portable ? 0 : ov::kCpuAll); }
  // Switches all paths back on, so that a portable run does not slow the benchmarks after it.
  ~PathFor() { ov::SetCpuCryptoPaths(ov::kCpuAll); }
};

void Run(benchmark::State& state, u32 id, bool cbc, bool decrypt, bool portable) {
  const PathFor path(portable);
  const u32 len = static_cast<u32>(state.range(0));
  std::vector<u8> in(len, 0x5a), out(len);
  for (auto _ : state) {
    u32 outLen = len;
    OvSymmCrypt(id, cbc, decrypt, kKey, cbc ? kIv : nullptr, in.data(), len, out.data(), &outLen);
    benchmark::DoNotOptimize(out.data());
  }
  // Widened before multiplying: 4096 iterations of 1 << 20 bytes already make 2^32, more than 32
  // bits hold.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

void Ov(benchmark::State& state, u32 id, bool cbc, bool decrypt) { Run(state, id, cbc, decrypt, false); }
void OvPortable(benchmark::State& state, u32 id, bool cbc, bool decrypt) {
  Run(state, id, cbc, decrypt, true);
}

void Evp(benchmark::State& state, const EVP_CIPHER* cipher, bool decrypt) {
  if (cipher == nullptr) {
    state.SkipWithError("cipher not available");
    return;
  }
  const int len = static_cast<int>(state.range(0));
  std::vector<u8> in(len, 0x5a), out(len + 32);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const int enc = decrypt ? 0 : 1;
  EVP_CipherInit_ex(ctx, cipher, nullptr, kKey, kIv, enc);
  // With padding on, decryption would hold back the last block, giving 48 of 64 bytes from the
  // update. With it off the update handles the whole input and no final call is needed, provided a
  // block cipher's length is a multiple of its block.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int n = 0;
    // A null cipher keeps the one set above while the key is scheduled again. ECB and RC4 have an
    // IV length of 0 and get no IV.
    EVP_CipherInit_ex(ctx, nullptr, nullptr, kKey, EVP_CIPHER_iv_length(cipher) ? kIv : nullptr, enc);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), len);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

// RC4 lives in OpenSSL's legacy provider. Loading a provider explicitly stops the default one from
// being loaded by itself, so both are loaded, once, and stay loaded. If either fails the result is
// null and Evp skips the benchmark.
const EVP_CIPHER* Legacy(const EVP_CIPHER* (*cipher)()) {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  return legacy != nullptr && base != nullptr ? cipher() : nullptr;
}

// One log-file record: 5370 bytes, keyed afresh each time.
constexpr int kRecord = 5370;

// Registers one case under the same name in three families, Ov, OvPortable and Evp, so their
// results line up. The three sizes are multiples of AES's 16-byte block.
#define OV_AES_BENCH(name, id, cbc, decrypt, evp)                                    \
  BENCHMARK_CAPTURE(Ov, name, id, cbc, decrypt)->Arg(64)->Arg(1024)->Arg(1 << 20);         \
  BENCHMARK_CAPTURE(OvPortable, name, id, cbc, decrypt)->Arg(64)->Arg(1024)->Arg(1 << 20); \
  BENCHMARK_CAPTURE(Evp, name, evp, decrypt)->Arg(64)->Arg(1024)->Arg(1 << 20)

OV_AES_BENCH(AES128_ECB_ENC, OV_SYMM_AES128, false, false, EVP_aes_128_ecb());
OV_AES_BENCH(AES128_ECB_DEC, OV_SYMM_AES128, false, true, EVP_aes_128_ecb());
OV_AES_BENCH(AES128_CBC_ENC, OV_SYMM_AES128, true, false, EVP_aes_128_cbc());
OV_AES_BENCH(AES128_CBC_DEC, OV_SYMM_AES128, true, true, EVP_aes_128_cbc());
OV_AES_BENCH(AES256_ECB_ENC, OV_SYMM_AES256, false, false, EVP_aes_256_ecb());
OV_AES_BENCH(AES256_ECB_DEC, OV_SYMM_AES256, false, true, EVP_aes_256_ecb());
OV_AES_BENCH(AES256_CBC_ENC, OV_SYMM_AES256, true, false, EVP_aes_256_cbc());
OV_AES_BENCH(AES256_CBC_DEC, OV_SYMM_AES256, true, true, EVP_aes_256_cbc());

BENCHMARK_CAPTURE(Ov, SM4_CBC, OV_SYMM_SM4, true, false)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(Evp, SM4_CBC, EVP_sm4_cbc(), false)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(Ov, DES_EDE3_CBC, OV_SYMM_3DES_3KEY, true, false)->Arg(1024)->Arg(16384);
BENCHMARK_CAPTURE(Evp, DES_EDE3_CBC, EVP_des_ede3_cbc(), false)->Arg(1024)->Arg(16384);
// A stream cipher needs no whole blocks: 5370 is 335 blocks of 16 plus 10 bytes, which unpadded
// ECB or CBC could not take.
BENCHMARK_CAPTURE(Ov, RC4, OV_SYMM_RC4, false, false)->Arg(kRecord);
BENCHMARK_CAPTURE(Evp, RC4, Legacy(EVP_rc4), false)->Arg(kRecord);

void HmacSha256(benchmark::State& state, bool portable) {
  const PathFor path(portable);
  const u32 len = static_cast<u32>(state.range(0));
  std::vector<u8> in(len, 0x5a);
  u8 mac[32];
  for (auto _ : state) {
    u32 macLen = sizeof mac;
    OvHmac(OV_HASH_SHA256, kKey, 32, in.data(), len, mac, &macLen);
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

void OvHmacSha256(benchmark::State& state) { HmacSha256(state, false); }
void OvPortableHmacSha256(benchmark::State& state) { HmacSha256(state, true); }

void OpenSslHmacSha256(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  std::vector<u8> in(len, 0x5a);
  u8 mac[32];
  HMAC_CTX* ctx = HMAC_CTX_new();
  for (auto _ : state) {
    unsigned macLen = 0;
    // Giving the key each time makes OpenSSL derive its keyed state again; a null key would reuse
    // the earlier one and skip that work.
    HMAC_Init_ex(ctx, kKey, 32, EVP_sha256(), nullptr);
    HMAC_Update(ctx, in.data(), len);
    HMAC_Final(ctx, mac, &macLen);
    benchmark::DoNotOptimize(mac);
  }
  HMAC_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

BENCHMARK(OvHmacSha256)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(OvPortableHmacSha256)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(OpenSslHmacSha256)->Arg(64)->Arg(1024)->Arg(1 << 20);

}  // namespace
