// Runs the random generator in a fresh process, so that a test sees the
// first use of the pool. Prints one line of results.
//   rand_helper first   first RandBytes and the estimate after it
//   rand_helper nodev   as a process without readable random devices
//   rand_helper nosource  as a process without any kernel source of entropy
//   rand_helper nodev-key  an SM2 key made by a process that is pid 1 in a
//                          namespace with an empty /dev, the clock pinned
//                          and no address randomisation
//   rand_helper install-exit     exits with the libcrypto method installed
//   rand_helper pool-first-exit  the same, with the pool made before libcrypto
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <openssl/rand.h>

#include "crypto/rand_internal.h"
#include "support/test_support.h"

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

// Guessable values only: the clock, pid and thread id that
// TinyRandBytesSeeded mixes in.
int NoSource() {
  static const RandKernelSources kNone = {nullptr, nullptr, 0};
  RandPoolSetKernelSources(&kNone);
  u8 out[16];
  printf("%08X", TinyRandBytes(out, sizeof(out)));
  for (int i = 0; i < 3; i++) printf(" %08X", TinyRandBytesSeeded(out, sizeof(out)));
  // The permutation's stir must not seed the pool with its own output.
  u8 perm[8];
  for (int i = 0; i < 4; i++) OvRandomPermutation(perm, sizeof(perm));
  printf(" %d", RandGetPool()->entropy);
  char guid[40];
  OvCreateGuidString(guid, sizeof(guid));
  printf(" %08X %d guid[%s]", TinyRandBytes(out, sizeof(out)), RandStatus(), guid);
  if (OvCommonInit() != OV_OK) return 3;
  KeyContainer key = {};
  key.u4Type = OV_KEY_SM2;
  key.u4Length = 32;
  const u32 gen = OvPkeyGenerate(&key);
  printf(" %d %s\n", RAND_status(), gen == OV_OK ? "generated" : "refused");
  OvCommonUninit();
  return 0;
}

// Runs in the namespace that NoDevKey made.
int Sm2Key() {
  if (OvCommonInit() != OV_OK) return 3;
  u8 out[16];
  const u32 seeded = TinyRandBytesSeeded(out, sizeof(out));
  KeyContainer key = {};
  key.u4Type = OV_KEY_SM2;
  key.u4Length = 32;
  const u32 gen = OvPkeyGenerate(&key);
  printf("pid %d urandom %s %08X %08X %s\n", static_cast<int>(getpid()),
         access("/dev/urandom", F_OK) == 0 ? "present" : "absent", seeded, gen,
         ovtest::HexOf(key.sm2.abD, sizeof(key.sm2.abD)).c_str());
  OvMemZero(&key, sizeof(key));
  OvCommonUninit();
  return 0;
}

// A chroot-like setting: an empty tmpfs over /dev (with /dev/shm made in
// it), pid 1 of a new pid namespace, and everything else as alike between
// two runs as it can be: the clock pinned and no address randomisation.
int NoDevKey() {
  if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
    printf("skip: unshare: %s\n", strerror(errno));
    return 0;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("ovtest", "/dev", "tmpfs", 0, "mode=0755") != 0 || mkdir("/dev/shm", 01777) != 0 ||
      chmod("/dev/shm", 01777) != 0) {
    printf("skip: mounting an empty /dev: %s\n", strerror(errno));
    return 0;
  }
  fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return 4;
  if (pid == 0) {
    personality(ADDR_NO_RANDOMIZE);
    const std::string preload = ovtest::HelperPath("clockpin_stublib.so");
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The sanitizer runtime would refuse to start behind a preloaded library.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string opts = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", opts.c_str(), 1);
    ovtest::ExecProgram(ovtest::HelperPath("rand_helper"), {"rand_helper", "sm2key"});
  }
  int status = 0;
  const int rc = waitpid(pid, &status, 0) != pid ? 5 : WIFEXITED(status) ? WEXITSTATUS(status) : 6;
  // The namespace died with its pid 1: the leak checker could start no
  // thread of its own in it, so this process leaves without one.
  fflush(stdout);
  _exit(rc);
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
  if (strcmp(argv[1], "nosource") == 0) return NoSource();
  if (strcmp(argv[1], "nodev-key") == 0) return NoDevKey();
  if (strcmp(argv[1], "sm2key") == 0) return Sm2Key();
  const bool poolFirst = strcmp(argv[1], "pool-first-exit") == 0;
  if (poolFirst || strcmp(argv[1], "install-exit") == 0) {
    if (poolFirst && TinyRandBytes(out, sizeof(out)) != OV_OK) return 3;
    if (TinyRandInstall() != OV_OK) return 4;
    printf("%d\n", RAND_bytes(out, sizeof(out)));
    return 0;
  }
  return 2;
}
