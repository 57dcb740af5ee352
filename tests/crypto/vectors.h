// Reads known-answer files: records of "name = value" lines separated by
// blank lines, '#' starting a comment line. Hex values may contain spaces.
#ifndef OV_TESTS_CRYPTO_VECTORS_H
#define OV_TESTS_CRYPTO_VECTORS_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ovcommon/runtime/types.h"

namespace ovtest {

using Record = std::map<std::string, std::string>;
using Bytes = std::vector<u8>;

inline std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Records of tests/crypto/data/|file|; an unreadable file gives none.
inline std::vector<Record> ReadVectors(const std::string& file) {
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/tests/crypto/data/" + file);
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

inline std::string ToHex(const u8* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

}  // namespace ovtest

#endif
