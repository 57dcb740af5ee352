// A log record from the ring, written by any local account, as the reader
// tool prints it: whatever the bytes, one line without control characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/ovlogread/record_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogRecord rec;
  memset(&rec, 0, sizeof(rec));
  memcpy(&rec, data, size < sizeof(rec) ? size : sizeof(rec));
  std::string line;
  ovlogread::AppendRecordLine(&line, rec);
  if (line.empty() || line.back() != '\n') abort();
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) abort();
  }
  return 0;
}
