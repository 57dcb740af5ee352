// OvTimeFormat over arbitrary patterns: the first 8 bytes pick the date.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  DateTime d{};
  // Every year the record can hold from 1900 on: 1900 to 65535.
  d.year = static_cast<u16>(1900 + ((data[0] | data[1] << 8) % (65536 - 1900)));
  d.month = static_cast<u16>(1 + data[2] % 12);
  // Stopping at 28 keeps the day valid in every month; the weekday is drawn separately and need
  // not match the date.
  d.day = static_cast<u16>(1 + data[3] % 28);
  d.weekday = static_cast<u16>(data[4] % 7);
  d.hour = static_cast<u16>(data[5] % 24);
  d.minute = static_cast<u16>(data[6] % 60);
  // Modulo 61 lets second 60 through, as in a leap second.
  d.second = static_cast<u16>(data[7] % 61);
  const std::string pattern(reinterpret_cast<const char*>(data + 8), size - 8);

  u32 needed = 0;
  // The size counts the NUL, so even an empty pattern needs 1.
  if (OvTimeFormat(&d, pattern.c_str(), nullptr, &needed) != OV_OK || needed == 0) abort();
  std::string out(needed, 'x');
  u32 len = needed;
  if (OvTimeFormat(&d, pattern.c_str(), out.data(), &len) != OV_OK || len != needed) abort();
  if (strlen(out.c_str()) != needed - 1) abort();
  // One byte short must fail and still report the full size, also when that leaves a capacity of
  // 0.
  len = needed - 1;
  if (OvTimeFormat(&d, pattern.c_str(), out.data(), &len) != OV_E_BUFFER_TOO_SMALL || len != needed) abort();
  return 0;
}
