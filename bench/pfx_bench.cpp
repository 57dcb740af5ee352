// PFX import of OpenSSL's default export form (RSA 2048, PBES2 AES-256-CBC
// with 2048 PBKDF2-HMAC-SHA256 iterations for certificate and key, SHA-256
// MAC) from tests/asn1/data/pfx/rsa_default.p12: OvP12ParsePfx beside
// libcrypto's d2i_PKCS12 + PKCS12_parse on the same bytes. Goal: ours takes
// at most 1.25 times OpenSSL's time. Also the refusal, at the default
// iteration cap, of the files with crafted counts (make_itercap.py), which
// ran for minutes without a cap. Goal: well under a second each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "ovcommon.h"

namespace {

std::vector<u8> ReadPfx() { return ReadSourceFile("tests/asn1/data/pfx/rsa_default.p12"); }

void BM_OvP12ParsePfx(benchmark::State& state) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  const std::vector<u8> der = ReadPfx();
  if (der.empty()) return state.SkipWithError("no file");
  KeyContainer key;
  u8 cert[4096];
  for (auto _ : state) {
    u32 certLen = sizeof cert;
    if (OvP12ParsePfx(der.data(), static_cast<u32>(der.size()), "secret", &key, cert, &certLen) != OV_OK)
      return state.SkipWithError("import failed");
    benchmark::DoNotOptimize(certLen);
  }
}

void BM_PKCS12_parse(benchmark::State& state) {
  const std::vector<u8> der = ReadPfx();
  if (der.empty()) return state.SkipWithError("no file");
  for (auto _ : state) {
    const unsigned char* p = der.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY* pkey = nullptr;
    X509* cert = nullptr;
    if (p12 == nullptr || PKCS12_parse(p12, "secret", &pkey, &cert, nullptr) != 1) {
      PKCS12_free(p12);
      return state.SkipWithError("PKCS12_parse failed");
    }
    EVP_PKEY_free(pkey);
    X509_free(cert);
    PKCS12_free(p12);
  }
}

// The file names of the crafted counts, by benchmark argument.
const char* const kCrafted[] = {"mac_count_ff.p12", "mac_count_max.p12", "nomac_pbes2_2p24.p12"};

void BM_OvP12RefuseCraftedCounts(benchmark::State& state) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  const char* name = kCrafted[state.range(0)];
  state.SetLabel(name);
  const std::vector<u8> der = ReadSourceFile(std::string("tests/asn1/data/pfx/") + name);
  if (der.empty()) return state.SkipWithError("no file");
  KeyContainer key;
  u8 cert[4096];
  for (auto _ : state) {
    u32 certLen = sizeof cert;
    if (OvP12ParsePfx(der.data(), static_cast<u32>(der.size()), "secret", &key, cert, &certLen) == OV_OK)
      return state.SkipWithError("imported");
  }
}

}  // namespace

BENCHMARK(BM_OvP12RefuseCraftedCounts)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OvP12ParsePfx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PKCS12_parse)->Unit(benchmark::kMillisecond);
