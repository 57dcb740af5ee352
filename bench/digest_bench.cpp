// The library's digests beside OpenSSL EVP on the same inputs (64 B, 1 KiB,
// 1 MiB). Ours runs one-shot through OvHashDigest; OpenSSL reuses a context
// and a pre-fetched digest, its best case. For a portable-to-portable
// comparison mask OpenSSL's SHA extensions, AVX, AVX2 and SSSE3 paths:
//   OPENSSL_ia32cap="~0x1000020000000000:0" bench/digest_bench
// Keccak has no EVP counterpart; SHA-3 of the same rate does the same work.
// SHA-1 and SHA-256 run on the CPU's instructions where it has them (Ov)
// and on the portable code (OvPortable).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/cpu.h"
#include "ovcommon.h"

namespace {

void Ov(benchmark::State& state, u32 id) {
  const u32 len = static_cast<u32>(state.range(0));
  std::vector<u8> in(len, 0x5a);
  u8 out[OV_HASH_MAX_DIGEST];
  for (auto _ : state) {
    benchmark::DoNotOptimize(OvHashDigest(id, in.data(), len, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

void OvPortable(benchmark::State& state, u32 id) {
  ov::SetCpuCryptoPaths(0);
  Ov(state, id);
  ov::SetCpuCryptoPaths(ov::kCpuAll);
}

void Evp(benchmark::State& state, const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) {
    state.SkipWithError("digest not available");
    return;
  }
  const size_t len = static_cast<size_t>(state.range(0));
  std::vector<u8> in(len, 0x5a);
  u8 out[EVP_MAX_MD_SIZE];
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned int n = 0;
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, in.data(), len);
    EVP_DigestFinal_ex(ctx, out, &n);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

#define OV_DIGEST_BENCH(name, id, evp)                                         \
  BENCHMARK_CAPTURE(Ov, name, id)->Arg(64)->Arg(1024)->Arg(1 << 20);           \
  BENCHMARK_CAPTURE(Evp, name, evp)->Arg(64)->Arg(1024)->Arg(1 << 20)

OV_DIGEST_BENCH(MD5, OV_HASH_MD5, "MD5");
OV_DIGEST_BENCH(SHA1, OV_HASH_SHA1, "SHA1");
BENCHMARK_CAPTURE(OvPortable, SHA1, OV_HASH_SHA1)->Arg(64)->Arg(1024)->Arg(1 << 20);
OV_DIGEST_BENCH(SHA256, OV_HASH_SHA256, "SHA256");
BENCHMARK_CAPTURE(OvPortable, SHA256, OV_HASH_SHA256)->Arg(64)->Arg(1024)->Arg(1 << 20);
OV_DIGEST_BENCH(SHA384, OV_HASH_SHA384, "SHA384");
OV_DIGEST_BENCH(SHA512, OV_HASH_SHA512, "SHA512");
OV_DIGEST_BENCH(SM3, OV_HASH_SM3, "SM3");
OV_DIGEST_BENCH(RIPEMD160, OV_HASH_RIPEMD160, "RIPEMD160");
OV_DIGEST_BENCH(SHA3_224, OV_HASH_SHA3_224, "SHA3-224");
OV_DIGEST_BENCH(SHA3_256, OV_HASH_SHA3_256, "SHA3-256");
OV_DIGEST_BENCH(SHA3_384, OV_HASH_SHA3_384, "SHA3-384");
OV_DIGEST_BENCH(SHA3_512, OV_HASH_SHA3_512, "SHA3-512");
BENCHMARK_CAPTURE(Ov, KECCAK256, OV_HASH_KECCAK_256)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK_CAPTURE(Ov, KECCAK512, OV_HASH_KECCAK_512)->Arg(64)->Arg(1024)->Arg(1 << 20);

}  // namespace
