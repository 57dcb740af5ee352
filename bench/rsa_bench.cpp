// Raw RSA at 2048 and 4096 bits: ours (one libcrypto object built from the
// bytes per call) beside libcrypto's RSA_private_encrypt/RSA_public_encrypt
// with RSA_NO_PADDING on an object built once (what `openssl speed`
// measures) and on an object rebuilt from the record for every call, the
// floor that a fresh object per call sets (blinding and Montgomery set-up).
#include <benchmark/benchmark.h>
#include <openssl/rsa.h>

#include <cstring>
#include <map>
#include <vector>

#include "ovcommon.h"

namespace {

// Generates a key pair on the first request for a size and keeps it, so that the benchmarks of one
// size share a key and generation stays out of their loops. The references handed out stay valid,
// because std::map does not move its elements on insertion.
const RsaKeyRecord& Key(u32 bits) {
  static std::map<u32, RsaKeyRecord> keys;
  auto it = keys.find(bits);
  if (it == keys.end()) {
    RsaKeyRecord r;
    std::memset(&r, 0, sizeof r);
    // The exponent is handled as 4 bytes: PeerKey reads this length, and OvPublic passes the same
    // 4.
    r.u4ELen = 4;
    OvRsaGenerateKey(bits, r.abN, r.abE, r.abD, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp);
    it = keys.emplace(bits, r).first;
  }
  return it->second;
}

// The peer's object, built straight with libcrypto from the record.
RSA* PeerKey(const RsaKeyRecord& r, u32 m, bool priv) {
  RSA* rsa = RSA_new();
  auto bn = [](const u8* p, u32 n) { return BN_bin2bn(p, static_cast<int>(n), nullptr); };
  // The set0 calls take ownership of the BIGNUMs, so RSA_free on the result releases them too. A
  // null d leaves a public key.
  RSA_set0_key(rsa, bn(r.abN, m), bn(r.abE, r.u4ELen), priv ? bn(r.abD, m) : nullptr);
  if (priv) {
    // Primes and CRT values are half as long as the modulus: 128 bytes each at 2048 bits, where m
    // is 256. With them libcrypto can do two half-size exponentiations in place of one with d.
    RSA_set0_factors(rsa, bn(r.abP, m / 2), bn(r.abQ, m / 2));
    RSA_set0_crt_params(rsa, bn(r.abDmp1, m / 2), bn(r.abDmq1, m / 2), bn(r.abIqmp, m / 2));
  }
  return rsa;
}

std::vector<u8> Input(u32 m) {
  std::vector<u8> in(m, 0x5a);
  // Raw RSA needs an input below the modulus. A modulus of full length begins with a byte of at
  // least 0x80, so a number of the same length beginning with 0x01 is below it whatever the key.
  in[0] = 0x01;
  return in;
}

void OvPrivateRecord(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  const RsaKeyRecord& r = Key(m * 8);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    if (TinyRsaPrivateEncryptRecord(m, &r, in.data(), out.data()) != OV_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
}

// The same private operation from the five CRT values, without passing n, e or d.
void OvPrivateCrt(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  const RsaKeyRecord& r = Key(m * 8);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    if (OvRsaPrivateCrt(m, r.abP, r.abQ, r.abDmp1, r.abDmq1, r.abIqmp, in.data(), out.data()) != OV_OK)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void OvPublic(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  const RsaKeyRecord& r = Key(m * 8);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    if (OvRsaPublic(m, r.abN, r.abE, 4, in.data(), out.data()) != OV_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void OpenSslPrivateOnce(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  RSA* rsa = PeerKey(Key(m * 8), m, true);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    // Without padding the input length must equal the modulus length, which is why Input returns m
    // bytes. libcrypto keeps the blinding and Montgomery values in rsa after the first call, so
    // later passes reuse them.
    RSA_private_encrypt(static_cast<int>(m), in.data(), out.data(), rsa, RSA_NO_PADDING);
    benchmark::DoNotOptimize(out.data());
  }
  RSA_free(rsa);
}

void OpenSslPublicOnce(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  RSA* rsa = PeerKey(Key(m * 8), m, false);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    RSA_public_encrypt(static_cast<int>(m), in.data(), out.data(), rsa, RSA_NO_PADDING);
    benchmark::DoNotOptimize(out.data());
  }
  RSA_free(rsa);
}

void OpenSslPrivateRebuilt(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  const RsaKeyRecord& r = Key(m * 8);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    // Building and freeing lie inside the timing: each pass converts the bytes again and starts
    // without cached Montgomery or blinding values.
    RSA* rsa = PeerKey(r, m, true);
    RSA_private_encrypt(static_cast<int>(m), in.data(), out.data(), rsa, RSA_NO_PADDING);
    RSA_free(rsa);
    benchmark::DoNotOptimize(out.data());
  }
}

void OpenSslPublicRebuilt(benchmark::State& state) {
  const u32 m = static_cast<u32>(state.range(0)) / 8;
  const RsaKeyRecord& r = Key(m * 8);
  std::vector<u8> in = Input(m), out(m);
  for (auto _ : state) {
    // Converts just n and e, the same inputs that OvRsaPublic gets.
    RSA* rsa = PeerKey(r, m, false);
    RSA_public_encrypt(static_cast<int>(m), in.data(), out.data(), rsa, RSA_NO_PADDING);
    RSA_free(rsa);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(OvPrivateRecord)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OvPrivateCrt)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPrivateRebuilt)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPrivateOnce)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OvPublic)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPublicRebuilt)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPublicOnce)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
