// The BER codec beside OpenSSL's typed codecs on the same DER files: a PFX
// (d2i_PKCS12/i2d_PKCS12), an encrypted PKCS#8 key (d2i_X509_SIG/
// i2d_X509_SIG) and a certificate (d2i_X509/i2d_X509). Ours decodes into a
// tree and frees it, and encodes a decoded tree (size query, then the bytes).
// d2i_X509 also builds the public key; i2d_X509 writes back the TBS bytes it
// kept.
#include <benchmark/benchmark.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "ovcommon.h"

namespace {

// Times decoding and encoding of three stored DER files, once with our codec and once with
// OpenSSL. Load reads the file ahead of the timed loop, so disk access is not measured, and
// returns an empty vector when the read fails. The decode loops build and free an object on every
// pass, while the encode loops decode once and write the same object repeatedly. The OpenSSL
// templates take their functions as template arguments, and thin wrappers give each set a plain
// name to register.
std::vector<u8> Load(const char* name) {
  u8* data = nullptr;
  u32 len = 0;
  const std::string path = std::string(OV_SOURCE_DIR) + "/tests/asn1/data/" + name;
  if (OvFileReadAll(path.c_str(), &data, &len) != OV_OK) return {};
  std::vector<u8> out(data, data + len);
  OvBufFreeT(&data);
  return out;
}

void OvDecode(benchmark::State& state, const char* name) {
  const std::vector<u8> der = Load(name);
  for (auto _ : state) {
    BerNode* tree = nullptr;
    if (OvBerDecode(der.data(), static_cast<u32>(der.size()), &tree) != OV_OK) {
      state.SkipWithError("decode failed");
      return;
    }
    // Freed inside the loop, so the time includes the release, as in SslDecode, and memory does
    // not grow with the iterations.
    OvBerFree(tree);
  }
  // Input size times iterations, computed alike in all four benchmarks so that their throughput
  // can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(der.size()));
}

void OvEncode(benchmark::State& state, const char* name) {
  const std::vector<u8> der = Load(name);
  BerNode* tree = nullptr;
  if (OvBerDecode(der.data(), static_cast<u32>(der.size()), &tree) != OV_OK) {
    state.SkipWithError("decode failed");
    return;
  }
  // Sized from the file, so the files used here must encode back to no more than their own length.
  std::vector<u8> out(der.size());
  for (auto _ : state) {
    u32 len = 0;
    OvBerEncode(tree, nullptr, &len);
    OvBerEncode(tree, out.data(), &len);
    // Nothing reads the output, so these two lines keep the compiler from dropping the writes.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  OvBerFree(tree);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(der.size()));
}

template <typename T, T* (*D2i)(T**, const unsigned char**, long), void (*Free)(T*)>
void SslDecode(benchmark::State& state, const char* name) {
  const std::vector<u8> der = Load(name);
  for (auto _ : state) {
    // d2i moves the pointer past what it read, so each pass needs a fresh one at the start of the
    // data.
    const unsigned char* p = der.data();
    T* obj = D2i(nullptr, &p, static_cast<long>(der.size()));
    if (obj == nullptr) {
      state.SkipWithError("d2i failed");
      return;
    }
    Free(obj);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(der.size()));
}

// The size query (a NULL output) and the write, as ours does.
template <typename T, T* (*D2i)(T**, const unsigned char**, long), int (*I2d)(const T*, unsigned char**),
          void (*Free)(T*)>
void SslEncode(benchmark::State& state, const char* name) {
  const std::vector<u8> der = Load(name);
  const unsigned char* p = der.data();
  T* obj = D2i(nullptr, &p, static_cast<long>(der.size()));
  if (obj == nullptr) {
    state.SkipWithError("d2i failed");
    return;
  }
  // The 64 spare octets leave room should OpenSSL write slightly more than the file held.
  std::vector<u8> out(der.size() + 64);
  for (auto _ : state) {
    // i2d advances w as it writes; without the reset the next pass would start where this one
    // ended.
    unsigned char* w = out.data();
    benchmark::DoNotOptimize(I2d(obj, nullptr));
    benchmark::DoNotOptimize(I2d(obj, &w));
    benchmark::ClobberMemory();
  }
  Free(obj);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(der.size()));
}

// The wrappers are needed because BENCHMARK_CAPTURE is a macro: the commas between template
// arguments would split them into separate macro arguments.
void SslDecodePfx(benchmark::State& s, const char* n) { SslDecode<PKCS12, d2i_PKCS12, PKCS12_free>(s, n); }
void SslEncodePfx(benchmark::State& s, const char* n) { SslEncode<PKCS12, d2i_PKCS12, i2d_PKCS12, PKCS12_free>(s, n); }
void SslDecodePkcs8(benchmark::State& s, const char* n) { SslDecode<X509_SIG, d2i_X509_SIG, X509_SIG_free>(s, n); }
void SslEncodePkcs8(benchmark::State& s, const char* n) {
  SslEncode<X509_SIG, d2i_X509_SIG, i2d_X509_SIG, X509_SIG_free>(s, n);
}
void SslDecodeCert(benchmark::State& s, const char* n) { SslDecode<X509, d2i_X509, X509_free>(s, n); }
void SslEncodeCert(benchmark::State& s, const char* n) { SslEncode<X509, d2i_X509, i2d_X509, X509_free>(s, n); }

// Each of our runs is followed by the OpenSSL run on the same file, which puts the two results
// next to each other. The middle argument becomes part of the name, as in OvDecode/pfx.
BENCHMARK_CAPTURE(OvDecode, pfx, "default.p12");
BENCHMARK_CAPTURE(SslDecodePfx, pfx, "default.p12");
BENCHMARK_CAPTURE(OvEncode, pfx, "default.p12");
BENCHMARK_CAPTURE(SslEncodePfx, pfx, "default.p12");
BENCHMARK_CAPTURE(OvDecode, pkcs8, "v2.p8");
BENCHMARK_CAPTURE(SslDecodePkcs8, pkcs8, "v2.p8");
BENCHMARK_CAPTURE(OvEncode, pkcs8, "v2.p8");
BENCHMARK_CAPTURE(SslEncodePkcs8, pkcs8, "v2.p8");
BENCHMARK_CAPTURE(OvDecode, cert, "rsa.cer");
BENCHMARK_CAPTURE(SslDecodeCert, cert, "rsa.cer");
BENCHMARK_CAPTURE(OvEncode, cert, "rsa.cer");
BENCHMARK_CAPTURE(SslEncodeCert, cert, "rsa.cer");

}  // namespace
