// A log file found on disk is outside input: whatever its header and frames
// say, appending a record must not read or write out of bounds and must
// leave a header that matches the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string path = "/tmp/ovfuzz-filelog-" + std::to_string(getpid()) + ".dat";
  const bool forceTrim = (data[0] & 1) != 0;
  const u8 extra = data[1];
  data += 2;
  size -= 2;

  unlink(path.c_str());
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  if (forceTrim && size >= OV_FILELOG_HEADER_SIZE) {
    // Reach the trimming path whatever the count says.
    const u32 count = OV_FILELOG_TRIM_AT + extra;
    if (pwrite(fd, &count, 4, offsetof(LogFileHeader, u4RecordCount)) != 4) abort();
  }
  close(fd);

  {
    // One sink for the whole run: its machine information is gathered once.
    static COvFileLogger* sink = new COvFileLogger;
    LogRecord record;
    memset(&record, 0, sizeof(record));
    snprintf(record.szText, sizeof(record.szText), "fuzz");
    const bool stored = sink->Open(path.c_str(), 1 + extra) && sink->Write(&record);
    sink->Close(false);
    if (stored) {
      LogFileHeader h;
      struct stat st;
      const int rfd = open(path.c_str(), O_RDONLY);
      if (rfd < 0 || pread(rfd, &h, sizeof(h), 0) != static_cast<ssize_t>(sizeof(h)) || fstat(rfd, &st) != 0) abort();
      close(rfd);
      if (h.u4Checksum != LogChecksum(&h, offsetof(LogFileHeader, u4Checksum))) abort();
      if (static_cast<u64>(st.st_size) < OV_FILELOG_HEADER_SIZE + static_cast<u64>(h.u4DataBytes)) abort();
    }
  }
  unlink(path.c_str());
  return 0;
}
