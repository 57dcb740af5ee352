// Runs the random generator in a fresh process, so that a test sees the
// first use of the pool. Prints one line of results.
//   rand_helper first   first RandBytes and the estimate after it
//   rand_helper nodev   as a process without readable random devices
//   rand_helper install-exit     exits with the libcrypto method installed
//   rand_helper pool-first-exit  the same, with the pool made before libcrypto
#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <openssl/rand.h>

#include "ovcommon.h"

namespace {

// Hides the random devices behind /dev/null in a private mount namespace.
bool HideDevices() {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const char* dev : {"/dev/urandom", "/dev/random"}) {
    if (mount("/dev/null", dev, nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  u8 out[16];
  if (strcmp(argv[1], "first") == 0) {
    const i32 r = RandBytes(out, sizeof(out));
    printf("%d %d\n", r, RandGetPool()->entropy);
    return 0;
  }
  if (strcmp(argv[1], "nodev") == 0) {
    if (!HideDevices()) {
      printf("skip\n");
      return 0;
    }
    const u32 first = TinyRandBytes(out, sizeof(out));
    const u32 seeded = TinyRandBytesSeeded(out, sizeof(out));
    const u32 after = TinyRandBytes(out, sizeof(out));
    printf("%08X %08X %08X\n", first, seeded, after);
    return 0;
  }
  const bool poolFirst = strcmp(argv[1], "pool-first-exit") == 0;
  if (poolFirst || strcmp(argv[1], "install-exit") == 0) {
    if (poolFirst && TinyRandBytes(out, sizeof(out)) != OV_OK) return 3;
    if (TinyRandInstall() != OV_OK) return 4;
    printf("%d\n", RAND_bytes(out, sizeof(out)));
    return 0;
  }
  return 2;
}
