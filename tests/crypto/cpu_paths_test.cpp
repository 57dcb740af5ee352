// The CPU's AES, SHA-1 and SHA-256 paths against the portable ones: key
// schedules word by word, every mode on random inputs, and digest states
// and contexts carried from one path to the other.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "crypto/digest_cases.h"
#include "crypto/paths.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using ovtest::Bytes;
using ovtest::CoreByName;
using ovtest::DigestCore;
using ovtest::kCpuPath;
using ovtest::kPortablePath;
using ovtest::ScopedCryptoPath;

#define OV_REQUIRE_CPU_PATH(path)                             \
  do {                                                        \
    if ((ov::OfferedCpuCryptoPaths() & (path)) == 0)          \
      GTEST_SKIP() << "this CPU lacks the instructions";      \
  } while (0)

template <typename F>
auto OnPath(const ovtest::CryptoPath& path, F&& f) {
  ScopedCryptoPath on(path);
  return f();
}

TEST(CpuCryptoPaths, OfferedPathsAndTheSwitch) {
  const u32 offered = ov::OfferedCpuCryptoPaths();
  std::cout << "CPU instructions in use: AES " << ((offered & ov::kCpuAes) != 0) << ", SHA-1 "
            << ((offered & ov::kCpuSha1) != 0) << ", SHA-256 " << ((offered & ov::kCpuSha256) != 0)
            << "\n";
  // A run that has to exercise the CPU's paths (under an emulator that has
  // them, say) sets OV_EXPECT_CPU_CRYPTO=1.
  const char* expect = getenv("OV_EXPECT_CPU_CRYPTO");
  if (expect != nullptr && strcmp(expect, "1") == 0) {
    EXPECT_EQ(offered, u32{ov::kCpuAll});
  }
  for (u32 path : {u32{ov::kCpuAes}, u32{ov::kCpuSha1}, u32{ov::kCpuSha256}}) {
    EXPECT_FALSE(OnPath(kPortablePath, [&] { return ov::UseCpuPath(path); }));
    EXPECT_EQ(ov::UseCpuPath(path), (offered & path) != 0);
    ov::SetCpuCryptoPaths(ov::kCpuAll & ~path);
    EXPECT_FALSE(ov::UseCpuPath(path));
    ov::SetCpuCryptoPaths(ov::kCpuAll);
  }
}

TEST(CpuCryptoPaths, AesKeySchedulesAreTheSameWords) {
  OV_REQUIRE_CPU_PATH(ov::kCpuAes);
  ovtest::Random rnd;
  for (u32 bits : {128u, 192u, 256u}) {
    for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
      for (int i = 0; i < 50; ++i) {
        const Bytes key = rnd.Next(bits / 8);
        AesKey portable, cpu;
        memset(&portable, 0x55, sizeof portable);
        memset(&cpu, 0xaa, sizeof cpu);
        ASSERT_EQ(OnPath(kPortablePath, [&] { return AesSetKey(key.data(), &portable, bits, decrypt); }), OV_OK);
        ASSERT_EQ(OnPath(kCpuPath, [&] { return AesSetKey(key.data(), &cpu, bits, decrypt); }), OV_OK);
        ASSERT_EQ(memcmp(&portable, &cpu, sizeof cpu), 0)
            << bits << " bits, decrypt " << decrypt << ", key " << ovtest::ToHex(key);
      }
    }
  }
}

// Block counts around the eight blocks that the CPU path takes at a time.
std::vector<u32> BlockCounts(ovtest::Random& rnd) {
  std::vector<u32> counts;
  for (u32 n = 1; n <= 25; ++n) counts.push_back(n);
  for (u32 n : {63u, 64u, 65u, 1000u}) counts.push_back(n);
  for (int i = 0; i < 5; ++i) counts.push_back(1 + rnd.Below(300));
  return counts;
}

TEST(CpuCryptoPaths, AesModesAgreeOnRandomInputs) {
  OV_REQUIRE_CPU_PATH(ov::kCpuAes);
  ovtest::Random rnd;
  for (u32 id : {u32{OV_SYMM_AES128}, u32{OV_SYMM_AES192}, u32{OV_SYMM_AES256}}) {
    for (u32 blocks : BlockCounts(rnd)) {
      const Bytes key = rnd.Next(id == OV_SYMM_AES128 ? 16 : id == OV_SYMM_AES192 ? 24 : 32), iv = rnd.Next(16), in = rnd.Next(16 * blocks);
      for (u32 cbc = 0; cbc < 2; ++cbc) {
        for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
          SCOPED_TRACE(testing::Message() << "id " << id << " cbc " << cbc << " decrypt " << decrypt
                                          << " blocks " << blocks);
          auto run = [&](bool inPlace) {
            Bytes out(in.size() + 16, 0xee);
            if (inPlace) memcpy(out.data(), in.data(), in.size());
            u32 len = static_cast<u32>(in.size());
            EXPECT_EQ(OvSymmCrypt(id, cbc, decrypt, key.data(), iv.data(), inPlace ? out.data() : in.data(),
                                  len, out.data(), &len),
                      OV_OK);
            return out;
          };
          const Bytes expected = OnPath(kPortablePath, [&] { return run(false); });
          EXPECT_EQ(OnPath(kCpuPath, [&] { return run(false); }), expected);
          EXPECT_EQ(OnPath(kCpuPath, [&] { return run(true); }), expected);
        }
      }
      // The chaining value written back, and the CBC-MAC in every mode.
      const u32 bits = static_cast<u32>(key.size() * 8);
      for (u32 decrypt = 0; decrypt < 2; ++decrypt) {
        auto chainOf = [&] {
          Bytes chain = iv, out(in.size());
          const u32 len = static_cast<u32>(in.size());
          EXPECT_EQ(decrypt ? AesCbcDecrypt(out.data(), in.data(), len, chain.data(), key.data(), bits)
                            : AesCbcEncrypt(out.data(), in.data(), len, chain.data(), key.data(), bits),
                    OV_OK);
          return chain;
        };
        EXPECT_EQ(OnPath(kCpuPath, chainOf), OnPath(kPortablePath, chainOf));
      }
      const u32 macLen = static_cast<u32>(in.size()) - rnd.Below(16);
      for (u32 mode : {0u, 1u, 3u}) {
        auto macOf = [&] {
          Bytes mac = iv;
          EXPECT_EQ(AesMac(mac.data(), in.data(), macLen, key.data(), bits, mode), OV_OK);
          return mac;
        };
        EXPECT_EQ(OnPath(kCpuPath, macOf), OnPath(kPortablePath, macOf)) << "mode " << mode;
      }
    }
  }
}

// A schedule is one format: built on either path, it serves the other.
TEST(CpuCryptoPaths, AesSchedulesCrossPaths) {
  OV_REQUIRE_CPU_PATH(ov::kCpuAes);
  ovtest::Random rnd;
  for (u32 bits : {128u, 192u, 256u}) {
    const Bytes key = rnd.Next(bits / 8), block = rnd.Next(16);
    for (const auto& [build, use] : {std::pair{kPortablePath, kCpuPath}, std::pair{kCpuPath, kPortablePath}}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, built on " << build.name);
      AesKey enc, dec;
      OnPath(build, [&] { return AesSetKey(key.data(), &enc, bits, 0) | AesSetKey(key.data(), &dec, bits, 1); });
      u8 c[16], p[16], ref[16];
      OnPath(use, [&] {
        AesCryptBlock(c, block.data(), &enc, 0);
        AesCryptBlock(p, c, &dec, 1);
        return 0;
      });
      EXPECT_EQ(Bytes(p, p + 16), block);
      OnPath(build, [&] {
        AesCryptBlock(ref, block.data(), &enc, 0);
        return 0;
      });
      EXPECT_EQ(Bytes(c, c + 16), Bytes(ref, ref + 16));
    }
  }
}

struct ShaCase {
  const char* name;
  u32 path;
};
constexpr ShaCase kShaCases[] = {{"sha1", ov::kCpuSha1}, {"sha224", ov::kCpuSha256}, {"sha256", ov::kCpuSha256}};

TEST(CpuCryptoPaths, ShaDigestsAgreeOnRandomInputs) {
  ovtest::Random rnd;
  for (const ShaCase& sc : kShaCases) {
    if ((ov::OfferedCpuCryptoPaths() & sc.path) == 0) continue;
    SCOPED_TRACE(sc.name);
    const DigestCore& core = CoreByName(sc.name);
    for (int i = 0; i < 60; ++i) {
      const Bytes msg = rnd.Next(i < 20 ? 50 + i : rnd.Below(5000));
      const size_t chunk = 1 + rnd.Below(200);
      const Bytes expected = OnPath(kPortablePath, [&] { return core.Digest(msg); });
      EXPECT_EQ(OnPath(kCpuPath, [&] { return core.Digest(msg, chunk); }), expected) << msg.size();
    }
    // Many blocks in one call from a random chaining value, so every word
    // of the state travels through the CPU's layout.
    for (u32 blocks : {1u, 2u, 7u, 40u}) {
      const Bytes chain = rnd.Next(core.stateLen), data = rnd.Next(64 * blocks);
      auto stateAfter = [&] {
        ovtest::AnyDigestCtx ctx;
        core.init(&ctx);
        core.importState(&ctx, chain.data(), 0);
        core.update(&ctx, data.data(), data.size());
        Bytes state(core.stateLen);
        core.exportState(&ctx, state.data(), nullptr);
        return state;
      };
      EXPECT_EQ(OnPath(kCpuPath, stateAfter), OnPath(kPortablePath, stateAfter)) << blocks << " blocks";
    }
  }
}

// A state exported on one path resumes on the other, through the core and
// through the front end; a live context also goes on across a switch.
TEST(CpuCryptoPaths, ShaStatesFinishOnTheOtherPath) {
  ovtest::Random rnd;
  for (const ShaCase& sc : kShaCases) {
    if ((ov::OfferedCpuCryptoPaths() & sc.path) == 0) continue;
    const DigestCore& core = CoreByName(sc.name);
    const Bytes msg = rnd.Next(5 * 64 + 17);
    const size_t cut = 3 * 64;
    const Bytes expected = OnPath(kPortablePath, [&] { return core.Digest(msg); });
    for (const auto& [from, to] : {std::pair{kPortablePath, kCpuPath}, std::pair{kCpuPath, kPortablePath}}) {
      SCOPED_TRACE(testing::Message() << sc.name << " from " << from.name);
      Bytes state(core.stateLen);
      u64 count = 0;
      ovtest::AnyDigestCtx live;
      OnPath(from, [&] {
        core.init(&live);
        core.update(&live, msg.data(), cut);
        core.exportState(&live, state.data(), &count);
        core.importState(&live, state.data(), count);
        core.update(&live, msg.data() + cut, 5);
        return 0;
      });
      EXPECT_EQ(count, cut);
      Bytes resumed(core.digestLen), continued(core.digestLen);
      OnPath(to, [&] {
        ovtest::AnyDigestCtx ctx;
        core.init(&ctx);
        core.importState(&ctx, state.data(), count);
        core.update(&ctx, msg.data() + cut, msg.size() - cut);
        core.final(&ctx, resumed.data());
        core.update(&live, msg.data() + cut + 5, msg.size() - cut - 5);
        core.final(&live, continued.data());
        return 0;
      });
      EXPECT_EQ(resumed, expected);
      EXPECT_EQ(continued, expected);

      if (core.id == 0) continue;  // SHA-224 has no identifier
      u32 frontCount = 0;
      Bytes frontState(OV_HASH_MAX_STATE);
      OnPath(from, [&] {
        DigestContext* ctx = nullptr;
        EXPECT_EQ(OvHashCreate(&ctx, nullptr, core.id), OV_OK);
        EXPECT_EQ(OvHashUpdate(ctx, msg.data(), static_cast<u32>(cut)), OV_OK);
        EXPECT_EQ(OvHashExportState(ctx, frontState.data(), &frontCount), OV_OK);
        return OvHashFree(ctx);
      });
      Bytes out(core.digestLen);
      OnPath(to, [&] {
        DigestContext* ctx = nullptr;
        EXPECT_EQ(OvHashCreate(&ctx, nullptr, core.id), OV_OK);
        EXPECT_EQ(OvHashImportState(ctx, frontState.data(), frontCount), OV_OK);
        EXPECT_EQ(OvHashUpdate(ctx, msg.data() + cut, static_cast<u32>(msg.size() - cut)), OV_OK);
        EXPECT_EQ(OvHashFinal(ctx, out.data()), OV_OK);
        return OvHashFree(ctx);
      });
      EXPECT_EQ(out, expected);
    }
  }
}

}  // namespace
