// Shared pieces of the benchmarks: library start, fixture files of the
// source tree, and the loops that time OpenSSL's EVP signing beside ours.
#ifndef OVCOMMON_BENCH_BENCH_SUPPORT_H
#define OVCOMMON_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ovcommon.h"

// The library started once for the whole run.
inline bool StartLibrary() {
  static const bool started = OvCommonInit() == OV_OK;
  return started;
}

// The bytes of OV_SOURCE_DIR/relPath; empty when it cannot be read.
inline std::vector<u8> ReadSourceFile(const std::string& relPath) {
  std::vector<u8> out;
  FILE* f = fopen((std::string(OV_SOURCE_DIR) + "/" + relPath).c_str(), "rb");
  if (f == nullptr) return out;
  u8 buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

// Peer(c) holds an EVP_PKEY* key and answers Sign(out, &len) and Verify().
template <class Peer, class Case>
void EvpSign(benchmark::State& state, const Case* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Peer p(c);
  if (p.key == nullptr) return state.SkipWithError("no key");
  std::vector<u8> out(static_cast<size_t>(EVP_PKEY_get_size(p.key)));
  for (auto _ : state) {
    size_t len = out.size();
    if (!p.Sign(out.data(), &len)) return state.SkipWithError("sign failed");
  }
  state.SetItemsProcessed(state.iterations());
}

template <class Peer, class Case>
void EvpVerify(benchmark::State& state, const Case* c) {
  if (!StartLibrary()) return state.SkipWithError("library start failed");
  Peer p(c);
  if (p.key == nullptr) return state.SkipWithError("no key");
  for (auto _ : state) {
    if (!p.Verify()) return state.SkipWithError("verify failed");
  }
  state.SetItemsProcessed(state.iterations());
}

#endif
