// Reads known-answer files: records of "name = value" lines separated by
// blank lines, '#' starting a comment line. Hex values may contain spaces.
#ifndef OV_TESTS_CRYPTO_VECTORS_H
#define OV_TESTS_CRYPTO_VECTORS_H

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ovcommon/runtime/types.h"
#include "support/test_support.h"

namespace ovtest {

using Record = std::map<std::string, std::string>;
using Bytes = std::vector<u8>;

inline std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Records of |folder|/|file| (the folder below the source tree); an
// unreadable file gives none.
inline std::vector<Record> ReadVectors(const std::string& file,
                                       const std::string& folder = "tests/crypto/data") {
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/" + folder + "/" + file);
  std::vector<Record> out;
  Record cur;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!line.empty() && line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      continue;
    }
    cur[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline Bytes Hex(const std::string& s) {
  Bytes out;
  std::string digits;
  for (char c : s) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<u8>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string ToHex(const u8* p, size_t n) { return ovtest::HexOf(p, n); }

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// Random test data from a fresh seed, which every failure inside the
// object's lifetime reports.
class Random {
 public:
  Random()
      : seed_(std::random_device{}()),
        rng_(seed_),
        trace_(__FILE__, __LINE__, "seed " + std::to_string(seed_)) {}
  Bytes Next(size_t n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng_());
    return b;
  }
  u32 Below(u32 n) { return static_cast<u32>(rng_() % n); }

 private:
  unsigned seed_;
  std::mt19937 rng_;
  testing::ScopedTrace trace_;
};

// Runs the Python |oracle| with CASES bound to |cases| (one case a line) and
// expects it to print |ours| line by line.
inline void ExpectOracleAgrees(const std::string& cases, const std::vector<std::string>& ours,
                               const char* oracle) {
  int status = -1;
  std::istringstream answers(RunPython("CASES = '''\n" + cases + "'''\n" + oracle, &status));
  ASSERT_EQ(status, 0);
  std::istringstream caseLines(cases);
  for (const std::string& mine : ours) {
    std::string want, which;
    ASSERT_TRUE(std::getline(answers, want));
    std::getline(caseLines, which);
    EXPECT_EQ(mine, want) << which.substr(0, 200);
  }
}

}  // namespace ovtest

#endif
