// Takes every record out of the log ring from a process of its own.
//   logger_helper read OUT   writes the records to OUT back to back and
//                            prints how many there were
#include <cstdio>
#include <cstring>
#include <vector>

#include "ovcommon.h"

int main(int argc, char** argv) {
  if (argc < 3 || strcmp(argv[1], "read") != 0) return 2;
  COvShmLogger ring;
  if (!ring.Open(1)) return 3;
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr) return 4;
  std::vector<LogRecord> batch(256);
  u32 total = 0;
  for (u32 n; (n = ring.Read(batch.data(), static_cast<u32>(batch.size()))) > 0; total += n) {
    fwrite(batch.data(), sizeof(LogRecord), n, out);
  }
  fclose(out);
  ring.Close();
  printf("%u\n", total);
  return 0;
}
