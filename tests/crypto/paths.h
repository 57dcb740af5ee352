// The AES, SHA-1 and SHA-256 cores run on the CPU's own instructions where
// it has them and on the portable code otherwise; tests run on both.
#ifndef OV_TESTS_CRYPTO_PATHS_H
#define OV_TESTS_CRYPTO_PATHS_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/cpu.h"

namespace ovtest {

struct CryptoPath {
  const char* name;
  u32 mask;  // for ov::SetCpuCryptoPaths
};

inline const CryptoPath kPortablePath = {"portable", 0};
inline const CryptoPath kCpuPath = {"cpu", ov::kCpuAll};

// The portable path, then the CPU's when it offers any instruction.
inline std::vector<CryptoPath> CryptoPaths() {
  std::vector<CryptoPath> paths = {kPortablePath};
  if (ov::OfferedCpuCryptoPaths() != 0) paths.push_back(kCpuPath);
  return paths;
}

// Puts the cores on |path| for its lifetime, then back on every path the
// CPU offers.
class ScopedCryptoPath {
 public:
  explicit ScopedCryptoPath(const CryptoPath& path) { ov::SetCpuCryptoPaths(path.mask); }
  ~ScopedCryptoPath() { ov::SetCpuCryptoPaths(ov::kCpuAll); }
  ScopedCryptoPath(const ScopedCryptoPath&) = delete;
  ScopedCryptoPath& operator=(const ScopedCryptoPath&) = delete;
};

// Runs |body| once on each path; failures name the path.
inline void ForEachCryptoPath(const std::function<void()>& body) {
  for (const CryptoPath& path : CryptoPaths()) {
    SCOPED_TRACE(std::string("path ") + path.name);
    ScopedCryptoPath on(path);
    body();
  }
}

}  // namespace ovtest

#endif
