// Loaded with LD_PRELOAD: every clock the process reads stands still, so
// two runs of a program see the same times.
#include <sys/time.h>
#include <time.h>

#define PINNED extern "C" __attribute__((visibility("default")))

namespace {
constexpr time_t kSeconds = 1700000000;
}  // namespace

PINNED int clock_gettime(clockid_t, struct timespec* ts) noexcept {
  ts->tv_sec = kSeconds;
  ts->tv_nsec = 0;
  return 0;
}

PINNED int gettimeofday(struct timeval* tv, void*) noexcept {
  tv->tv_sec = kSeconds;
  tv->tv_usec = 0;
  return 0;
}

PINNED time_t time(time_t* t) noexcept {
  if (t != nullptr) *t = kSeconds;
  return kSeconds;
}
