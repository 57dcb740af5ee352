// ov-test: tsan
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// Exercises the random pool at two levels: single pools from RandPoolNew, whose ring, counters and
// entropy estimate are read directly, and the process-wide front end behind TinyRandBytes. Pool
// tests start from an empty pool or from SeededPool, so that positions move only by the step under
// test. Front-end tests share one pool per process, so those needing a fresh or torn-down one run
// in a helper process or, through InChild, in a forked child, and hand their results back as text.
struct PoolDeleter {
  void operator()(RandPool* p) const { RandPoolFree(p); }
};
using PoolPtr = std::unique_ptr<RandPool, PoolDeleter>;

std::string Hex(const void* p, size_t n) { return ovtest::HexOf(p, n); }

// Byte i is (i * 7 + n) mod 256, so n = 15 gives 15, 22, 29. The Python model builds its input by
// the same formula, so the two must change together.
std::vector<u8> Pattern(size_t n) {
  std::vector<u8> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<u8>(i * 7 + n);
  return v;
}

// A pool that has been seeded and has already produced output once, so
// that later calls neither poll nor stir.
PoolPtr SeededPool() {
  PoolPtr pool(RandPoolNew(0));
  u8 seed[32] = {1};
  RandPoolSeed(pool.get(), seed, sizeof(seed));
  u8 out[8];
  EXPECT_EQ(RandPoolBytes(pool.get(), out, sizeof(out), 0), 1);
  EXPECT_EQ(pool->stirred, 1);
  return pool;
}

// Runs fn in a forked child; its bytes come back through a pipe.
std::string InChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string s = fn();
    (void)!write(fds[1], s.data(), s.size());
    // _exit skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be flushed a second time.
    _exit(0);
  }
  // While the parent holds its own write end, read would never report end of file and the loop
  // below would hang.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t r;
  while ((r = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(r));
  close(fds[0]);
  // Reaped only after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, nullptr, 0);
  return out;
}

// The mixing of input into the ring, replayed by an independent model.
TEST(RandPool, InputMixingMatchesModel) {
  PoolPtr pool(RandPoolNew(0));
  // Lengths fall on, below and above the 16-byte digest step. The index runs 1, 16, 32, 49, 149,
  // then 149 + 1023 wraps back to 149 and fixes stateNum at 1023; it ends at 689. The estimate
  // reaches 118 with the seventh entry, so the final 7 is not added.
  const size_t lengths[] = {1, 15, 16, 17, 100, 1023, 500, 40};
  const i32 entropies[] = {0, 3, 0, 10, 0, 5, 100, 7};
  for (size_t i = 0; i < 8; i++) {
    const std::vector<u8> buf = Pattern(lengths[i]);
    EXPECT_EQ(RandPoolAdd(pool.get(), buf.data(), static_cast<i32>(buf.size()), entropies[i]), 1);
  }
  // The fields and their order must match the model's print line, since the two are compared as
  // one string.
  const std::string ours = Hex(pool->state, sizeof(pool->state)) + " " + Hex(pool->md, 16) + " " +
                           std::to_string(pool->mdCount[0]) + " " + std::to_string(pool->mdCount[1]) + " " +
                           std::to_string(pool->stateNum) + " " + std::to_string(pool->stateIndex) + " " +
                           std::to_string(pool->entropy);
  const std::string model = ovtest::RunPython(R"(
import hashlib, struct
RING = 1023
state = bytearray(1039); md = bytes(16); cnt = [0, 0]; num = 0; idx = 0; ent = 0
def add(buf, e):
    global md, num, idx, ent
    n = len(buf); st = idx; c = list(cnt); d = md
    idx += n
    if idx >= RING: idx %= RING; num = RING
    elif num < RING and idx > num: num = idx
    cnt[1] += n // 16 + (1 if n % 16 else 0)
    for i in range(0, n, 16):
        j = min(16, n - i)
        h = hashlib.md5(d)
        if st + j > RING: h.update(state[st:RING] + state[0:st + j - RING])
        else: h.update(state[st:st + j])
        h.update(buf[i:i + j]); h.update(struct.pack('<qq', *c))
        d = h.digest(); c[1] += 1
        for k in range(j):
            state[st] ^= d[k]; st += 1
            if st >= RING: st = 0
    md = bytes(a ^ b for a, b in zip(md, d))
    if ent < 32: ent += e
for n, e in zip([1, 15, 16, 17, 100, 1023, 500, 40], [0, 3, 0, 10, 0, 5, 100, 7]):
    add(bytes((i * 7 + n) & 255 for i in range(n)), e)
print(state.hex(), md.hex(), cnt[0], cnt[1], num, idx, ent, end='')
)");
  EXPECT_EQ(ours, model);
}

TEST(RandPool, RingPositionsAndCounters) {
  PoolPtr pool(RandPoolNew(0));
  const std::vector<u8> buf = Pattern(1023);
  // Filling the ring exactly already wraps: the index returns to 0 instead of resting at 1023.
  RandPoolAdd(pool.get(), buf.data(), 1023, 0);
  EXPECT_EQ(pool->stateNum, 1023u);
  EXPECT_EQ(pool->stateIndex, 0u);

  pool = SeededPool();
  u8 out[9];
  struct Step {
    i32 n;
    // Output moves the ring index in whole steps of 8 bytes, so 9 bytes advance it by 16, and a
    // request for 0 succeeds without moving anything.
    u64 advance;
  } steps[] = {{1, 8}, {9, 16}, {8, 8}, {0, 0}};
  for (const Step& s : steps) {
    const u64 before = pool->stateIndex;
    const i64 calls = pool->mdCount[0];
    u8 md[16];
    memcpy(md, pool->md, 16);
    EXPECT_EQ(RandPoolBytes(pool.get(), out, s.n, 0), 1);
    EXPECT_EQ(pool->stateIndex, (before + s.advance) % 1023) << s.n;
    // Every output call moves the counter and the chaining digest.
    EXPECT_EQ(pool->mdCount[0], calls + (s.n > 0 ? 1 : 0));
    EXPECT_EQ(memcmp(md, pool->md, 16) != 0, s.n > 0);
  }
}

TEST(RandPool, TwoCallsNeverRepeat) {
  PoolPtr pool = SeededPool();
  std::set<std::string> seen;
  u8 out[40];
  for (int i = 0; i < 200; i++) {
    RandPoolBytes(pool.get(), out, sizeof(out), 0);
    // insert reports false in second when the same 40 bytes were already drawn; no input is added
    // between draws.
    EXPECT_TRUE(seen.insert(Hex(out, sizeof(out))).second);
  }
}

TEST(RandPool, EntropyEstimate) {
  PoolPtr pool(RandPoolNew(0));
  u8 buf[32] = {};
  // Seeding credits one unit per byte whatever the bytes hold: 31 stays below the threshold of 32,
  // and one more byte reaches it.
  RandPoolSeed(pool.get(), buf, 31);
  EXPECT_EQ(RandPoolStatus(pool.get()), 0);
  RandPoolSeed(pool.get(), buf, 1);
  EXPECT_EQ(RandPoolStatus(pool.get()), 1);
  // Once seeded, further input no longer raises the estimate.
  RandPoolAdd(pool.get(), buf, 1, 1000);
  EXPECT_EQ(pool->entropy, 32);

  PoolPtr big(RandPoolNew(0));
  // The estimate is still 0 here, so the largest credit is added in full without overflowing.
  RandPoolAdd(big.get(), buf, 1, INT32_MAX);
  EXPECT_EQ(big->entropy, INT32_MAX);
}

TEST(RandPool, NonPositiveCountsDoNothing) {
  PoolPtr pool = SeededPool();
  RandPool before = *pool;
  u8 out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(RandPoolBytes(pool.get(), out, -4, 0), 1);
  EXPECT_EQ(RandPoolAdd(pool.get(), out, -1, 5), 1);
  EXPECT_EQ(RandPoolAdd(pool.get(), out, 0, 5), 1);
  // Comparing the whole struct also catches a moved index, counter or digest; the estimate alone
  // would prove little, as a seeded pool no longer raises it.
  EXPECT_EQ(memcmp(&before, pool.get(), sizeof(before)), 0);
  EXPECT_EQ(out[0], 0xAA);
}

TEST(RandFrontEnd, FirstDrawInAFreshProcessIsSeeded) {
  // The first poll reads 32 bytes from /dev/urandom.
  EXPECT_EQ(ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("rand_helper")) + " first"), "1 32\n");
}

TEST(RandFrontEnd, WithoutRandomDevices) {
  const std::string out = ovtest::RunCommand(ovtest::ChildCommand(ovtest::HelperPath("rand_helper")) + " nodev");
  if (out == "skip\n") GTEST_SKIP() << "needs a private mount namespace";
  // getrandom needs no device node: the first draw is already seeded.
  EXPECT_EQ(out, "00000000 00000000 00000000\n");
}

// Unlike the pool functions, which accept a count of 0 as success, these entries reject it.
TEST(RandFrontEnd, EntriesRefuseBadArguments) {
  u8 b[4];
  EXPECT_EQ(TinyRandBytes(nullptr, 4), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandBytes(b, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandBytesSeeded(nullptr, 4), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandBytesSeeded(b, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandAdd(nullptr, 4), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandAdd(b, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(TinyRandAdd(b, 4), OV_OK);
}

TEST(RandFrontEnd, ForkedChildrenDoNotRepeatTheParent) {
  u8 warm[16];
  // Drawing before the forks gives both children the same seeded state, so only something that
  // differs per process can make their outputs differ.
  ASSERT_EQ(TinyRandBytes(warm, sizeof(warm)), OV_OK);
  auto draw = [] {
    u8 out[32];
    return TinyRandBytes(out, sizeof(out)) == OV_OK ? Hex(out, sizeof(out)) : std::string("fail");
  };
  const std::string a = InChild(draw);
  const std::string b = InChild(draw);
  const std::string parent = draw();
  // 32 bytes make 64 hex digits, so this also rules out the "fail" text and an empty pipe.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, parent);
  EXPECT_NE(b, parent);
}

TEST(RandFrontEnd, ThreadsShareThePool) {
  constexpr int kThreads = 8, kDraws = 200;
  // Sized before the threads start, so each one appends only to its own element and needs no lock.
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&results, t] {
      for (int i = 0; i < kDraws; i++) {
        u8 out[16];
        const u32 rc = (i % 2) ? TinyRandBytesSeeded(out, sizeof(out)) : TinyRandBytes(out, sizeof(out));
        results[t].push_back(rc == OV_OK ? Hex(out, sizeof(out)) : "fail");
        EXPECT_EQ(RandStatus(), 1);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& r : results) all.insert(r.begin(), r.end());
  // 8 * 200 = 1600 distinct strings are expected; a value drawn twice collapses in the set and
  // lowers the count.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kDraws));
}

TEST(RandFrontEnd, AfterCleanupNothingIsDrawn) {
  // Cleanup happens in a child so that the pool of this process stays usable for other tests.
  const std::string out = InChild([] {
    RandPoolCleanup();
    // Filled with ones so that an untouched buffer can be told from a zeroed one.
    u8 b[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::string s = std::to_string(RandBytes(b, sizeof(b))) + " " + Hex(b, sizeof(b)) + " ";
    const u32 rc = TinyRandBytes(b, sizeof(b));
    char code[16];
    snprintf(code, sizeof(code), "%08X", rc);
    return s + code + " " + Hex(b, sizeof(b)) + " " + std::to_string(RandStatus());
  });
  // The front end writes nothing; the entry reports the failure with a
  // zeroed buffer.
  EXPECT_EQ(out, "0 0101010101010101 E0600018 0000000000000000 0");
}

}  // namespace
