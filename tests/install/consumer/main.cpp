// Uses the installed library as another program would: start, a digest, a
// log line, stop. Prints the digest and the version; exits 0 on success.
#include <cstdio>

#include "ovcommon.h"

int main() {
  if (OvCommonInit() != 0) return 1;
  u8 digest[32];
  if (OvHashDigest(OV_HASH_SHA256, "abc", 3, digest) != 32) return 2;
  char hex[65];
  for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  OV_LOG(OV_LOG_TRACE, "consumer says %s", "hello");
  printf("sha256(abc) = %s\nversion %s\n", hex, OvCommonGetVersionString());
  return OvCommonUninit() == 0 ? 0 : 3;
}
