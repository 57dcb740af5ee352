// Certificate parsing on rsa.cer, p256.cer and sm2.cer of the ASN.1 corpus:
// OvP7ParseCertificate at level 2 without a key and with the issuer's key
// (each is self-signed), beside libcrypto's d2i_X509 + X509_free and
// d2i_X509 + X509_verify on the same bytes (SM2 with the default
// distinguishing id set first). Goal: OpenSSL's time / ours >= 1.0 for both.
#include <benchmark/benchmark.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "ovcommon.h"

namespace {

std::vector<u8> ReadCert(const char* name) { return ReadSourceFile(std::string("tests/asn1/data/") + name); }

const char* const kFiles[] = {"rsa.cer", "p256.cer", "sm2.cer"};

void Ours(benchmark::State& state, bool withKey) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  const std::vector<u8> der = ReadCert(kFiles[state.range(0)]);
  CertificateInfo self{};
  if (der.empty() || OvP7ParseCertificate(der.data(), static_cast<u32>(der.size()), nullptr, 0, &self) != OV_OK) {
    return state.SkipWithError("certificate unreadable");
  }
  const KeyContainer key = self.publicKey;
  for (auto _ : state) {
    CertificateInfo info{};
    info.level = 2;
    const u32 rc = OvP7ParseCertificate(der.data(), static_cast<u32>(der.size()), withKey ? &key : nullptr, 1, &info);
    if (rc != OV_OK) return state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(info.signatureLen);
  }
  state.SetLabel(kFiles[state.range(0)]);
}

void OpenSsl(benchmark::State& state, bool verify) {
  const std::vector<u8> der = ReadCert(kFiles[state.range(0)]);
  const bool sm2 = state.range(0) == 2;
  ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(id, reinterpret_cast<const unsigned char*>("1234567812345678"), 16);
  for (auto _ : state) {
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x == nullptr) return state.SkipWithError("d2i_X509 failed");
    if (verify) {
      if (sm2) X509_set0_distinguishing_id(x, ASN1_OCTET_STRING_dup(id));
      EVP_PKEY* pub = X509_get0_pubkey(x);
      if (X509_verify(x, pub) != 1) {
        X509_free(x);
        return state.SkipWithError("X509_verify failed");
      }
    }
    X509_free(x);
  }
  ASN1_OCTET_STRING_free(id);
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_OursParse(benchmark::State& s) { Ours(s, false); }
void BM_OursParseVerify(benchmark::State& s) { Ours(s, true); }
void BM_OpenSslParse(benchmark::State& s) { OpenSsl(s, false); }
void BM_OpenSslParseVerify(benchmark::State& s) { OpenSsl(s, true); }

BENCHMARK(BM_OursParse)->DenseRange(0, 2);
BENCHMARK(BM_OpenSslParse)->DenseRange(0, 2);
BENCHMARK(BM_OursParseVerify)->DenseRange(0, 2);
BENCHMARK(BM_OpenSslParseVerify)->DenseRange(0, 2);

}  // namespace
