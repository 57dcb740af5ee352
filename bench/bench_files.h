// Fixture files of the source tree, read whole for the benchmarks.
#ifndef OVCOMMON_BENCH_BENCH_FILES_H
#define OVCOMMON_BENCH_BENCH_FILES_H

#include <cstdio>
#include <string>
#include <vector>

#include "ovcommon/runtime/types.h"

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

#endif
