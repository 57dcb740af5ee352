// Sealing and checking a 40-byte token beside the same steps written with
// OpenSSL: SHA-1, des-ede3-ecb without padding, localtime_r and mktime.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "ovcommon.h"

namespace {

constexpr u32 kData = 40;
// 64 bytes on top of the data: an 8-byte head, an 8-byte tail and a 48-byte encrypted block, so 8
// + 40 + 8 + 48 = 104 in OpenSslSealOnce.
constexpr u32 kMessage = kData + 64;
// Both markers must stay eight characters long: the code below hashes, copies and compares eight
// bytes, without the terminator.
constexpr char kKeyMarker[] = "bench-km";
constexpr char kBlockMarker[] = "bench-bm";

std::vector<u8> Data() {
  std::vector<u8> d(kData);
  for (u32 i = 0; i < kData; i++) d[i] = static_cast<u8>(i * 13 + 1);
  return d;
}

void OvSeal(benchmark::State& state) {
  const std::vector<u8> data = Data();
  u8 msg[kMessage];
  for (auto _ : state) {
    u32 len = sizeof(msg);
    SealMessage(data.data(), kData, msg, &len);
    benchmark::DoNotOptimize(msg);
  }
}

void OvCheck(benchmark::State& state) {
  const std::vector<u8> data = Data();
  u8 msg[kMessage];
  u32 len = sizeof(msg);
  SealMessage(data.data(), kData, msg, &len);
  for (auto _ : state) {
    bool ok = CheckSealedMessage(msg, static_cast<i32>(len));
    benchmark::DoNotOptimize(ok);
  }
  // Checked once more outside the timing, so that a loop that timed refusals does not pass as a
  // result.
  if (!CheckSealedMessage(msg, static_cast<i32>(len))) state.SkipWithError("token refused");
}

// The 24-byte triple-DES key is the first 12 bytes of SHA-1 over the marker, then the first 12 of
// SHA-1 over the data. Changed data therefore gives another key, and the block no longer decrypts
// to kBlockMarker.
void Key(const u8* data, u32 n, u8 key[24]) {
  u8 h[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const u8*>(kKeyMarker), 8, h);
  memcpy(key, h, 12);
  SHA1(data, n, h);
  memcpy(key + 12, h, 12);
}

// Without padding, 48 bytes are six whole DES blocks, so the update call delivers the full output
// and no final call is needed.
bool Ecb(EVP_CIPHER_CTX* ctx, const u8 key[24], int enc, const u8* in, u8* out) {
  int n = 0;
  return EVP_CipherInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key, nullptr, enc) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &n, in, 48) == 1 && n == 48;
}

// block holds the marker at 0, nine 4-byte time fields at 8 and "End" with its terminator at 44.
// In msg the data starts at 8, the tail at 48 and the encrypted block at 56.
void OpenSslSealOnce(EVP_CIPHER_CTX* ctx, const u8* data, u8* msg) {
  u8 key[24], block[48];
  Key(data, kData, key);
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  const int f[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  memcpy(block, kBlockMarker, 8);
  memcpy(block + 8, f, sizeof(f));
  memcpy(block + 44, "End", 4);
  const u32 head[2] = {17, kData}, tail[2] = {34, 48};
  memcpy(msg, head, 8);
  memcpy(msg + 8, data, kData);
  memcpy(msg + 8 + kData, tail, 8);
  Ecb(ctx, key, 1, block, msg + 16 + kData);
}

void OpenSslSeal(benchmark::State& state) {
  const std::vector<u8> data = Data();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  u8 msg[kMessage];
  for (auto _ : state) {
    OpenSslSealOnce(ctx, data.data(), msg);
    benchmark::DoNotOptimize(msg);
  }
  EVP_CIPHER_CTX_free(ctx);
}

void OpenSslCheck(benchmark::State& state) {
  const std::vector<u8> data = Data();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  u8 msg[kMessage];
  OpenSslSealOnce(ctx, data.data(), msg);
  bool ok = false;
  for (auto _ : state) {
    u32 n, m;
    memcpy(&n, msg + 4, 4);
    // 12 + n is the second word of the tail, the block length: offset 52 for 40 bytes of data.
    memcpy(&m, msg + 12 + n, 4);
    u8 key[24], block[48] = {};
    Key(msg + 8, n, key);
    ok = m == 48 && Ecb(ctx, key, 0, msg + 16 + n, block) && memcmp(block, kBlockMarker, 8) == 0;
    if (ok) {
      int f[9];
      memcpy(f, block + 8, sizeof(f));
      struct tm t {};
      t.tm_sec = f[0], t.tm_min = f[1], t.tm_hour = f[2], t.tm_mday = f[3], t.tm_mon = f[4];
      t.tm_year = f[5], t.tm_wday = f[6], t.tm_yday = f[7], t.tm_isdst = f[8];
      // mktime undoes localtime_r. tm_isdst was stored as well, so an hour that repeats when the
      // clocks go back is still told apart.
      const time_t at = mktime(&t), now = time(nullptr);
      // Refuses a time in the future or more than 120 seconds ago. The token is sealed once before
      // the loop, so a loop that runs longer than that ends in the error below.
      ok = at <= now && now - at <= 120;
    }
    benchmark::DoNotOptimize(ok);
  }
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) state.SkipWithError("token refused");
}

BENCHMARK(OvSeal);
BENCHMARK(OpenSslSeal);
BENCHMARK(OvCheck);
BENCHMARK(OpenSslCheck);

}  // namespace
