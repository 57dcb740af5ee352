// Writes records into a log file from a process of its own.
//   filelog_helper PATH COUNT TAG [EXPECTED]
// Writes COUNT records of the writer TAG; with EXPECTED, also writes the
// records there back to back. Prints its process id; exits 0 when every
// write succeeded.
#include <cstdio>
#include <cstdlib>

#include "runtime/log/filelog_fixture.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const u32 count = static_cast<u32>(strtoul(argv[2], nullptr, 10));
  FILE* expected = argc > 4 ? fopen(argv[4], "wb") : nullptr;
  COvFileLogger sink;
  if (!sink.Open(argv[1], 0)) return 3;
  for (u32 i = 0; i < count; i++) {
    const LogRecord r = ovtest::MakeFileRecord(argv[3], i);
    if (!sink.Write(&r)) return 4;
    if (expected != nullptr) fwrite(&r, sizeof(r), 1, expected);
  }
  if (expected != nullptr) fclose(expected);
  printf("%d\n", static_cast<int>(getpid()));
  return 0;
}
