// Password-based key derivations beside OpenSSL on the same work: PBKDF2
// with HMAC-SHA-256 and the PKCS#12 derivation with SHA-256, 2048 rounds.
// OPENSSL_ia32cap=":~0x20000000" runs OpenSSL without the SHA extensions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include "asn1/pbkdf_internal.h"
#include "ovcommon.h"

namespace {

// The text is 21 characters and a terminator, so sizeof is 22. The PBKDF2 pair passes sizeof - 1,
// since the password there is the 21 bytes alone; counting the terminator would give another key.
constexpr char kPassword[] = "correct horse battery";
constexpr u8 kSalt[16] = {0x0a, 0x58, 0xcf, 0x64, 0x53, 0x0d, 0x82, 0x3f,
                          0x3d, 0x83, 0xc0, 0xe4, 0x54, 0x6a, 0xc1, 0x40};
constexpr u32 kRounds = 2048;

void OvPbkdf2Sha256(benchmark::State& state) {
  u8 key[32];
  for (auto _ : state) {
    OvPbkdf2(OV_HASH_SHA256, reinterpret_cast<const u8*>(kPassword), sizeof kPassword - 1, kSalt,
             sizeof kSalt, kRounds, key, sizeof key);
    // Makes the derived key count as used, so that the compiler cannot drop the work as dead.
    benchmark::DoNotOptimize(key);
  }
}

void OpenSslPbkdf2Sha256(benchmark::State& state) {
  u8 key[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kRounds, EVP_sha256(),
                      sizeof key, key);
    benchmark::DoNotOptimize(key);
  }
}

void OvPkcs12Sha256(benchmark::State& state) {
  u8 key[32];
  for (auto _ : state) {
    OvP12DeriveKey(kPassword, 0xFFFFFFFF, kSalt, sizeof kSalt, OV_P12_ID_KEY, kRounds,
                   OV_HASH_SHA256, key, sizeof key);
    benchmark::DoNotOptimize(key);
  }
}

void OpenSslPkcs12Sha256(benchmark::State& state) {
  // PKCS12_key_gen_uni takes the BMP form with its 00 00 terminator.
  unsigned char bmp[2 * sizeof kPassword] = {};
  // Each character goes to the odd byte of its pair and the even byte stays 0, which is big-endian
  // UTF-16 for ASCII: 'c' becomes 00 63. The loop stops after 21 characters, so bytes 42 and 43
  // keep their zeros.
  for (size_t i = 0; i + 1 < sizeof kPassword; ++i) bmp[2 * i + 1] = static_cast<u8>(kPassword[i]);
  u8 key[32];
  for (auto _ : state) {
    // sizeof bmp is 44, terminator included, because this function hashes the bytes exactly as
    // given.
    PKCS12_key_gen_uni(bmp, sizeof bmp, const_cast<u8*>(kSalt), sizeof kSalt, PKCS12_KEY_ID,
                       kRounds, sizeof key, key, EVP_sha256());
    benchmark::DoNotOptimize(key);
  }
}

}  // namespace

BENCHMARK(OvPbkdf2Sha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPbkdf2Sha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(OvPkcs12Sha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSslPkcs12Sha256)->Unit(benchmark::kMicrosecond);
