// The digest cores behind one interface, for tests that run the same checks
// over every core.
#ifndef OV_TESTS_CRYPTO_DIGEST_CASES_H
#define OV_TESTS_CRYPTO_DIGEST_CASES_H

#include <functional>
#include <string>
#include <vector>

#include "ovcommon.h"
#include "support/test_support.h"

namespace ovtest {

// One piece of storage for whichever core runs; the core's init decides which member is live.
// Variants share a member, for example sha224 and sha256 both use sha256, so a context must be
// continued with the functions of the core that initialised it.
union AnyDigestCtx {
  Md5Context md5;
  Sha1Context sha1;
  Sha256Context sha256;
  Rmd160Context rmd160;
  Sha512Context sha512;
  KeccakContext keccak;
  Sm3Context sm3;
};

// digestLen and stateLen differ for truncated variants: sha224 puts out 28 bytes but exports a
// 32-byte chaining state. Buffers for exportState must be sized by stateLen.
struct DigestCore {
  std::string name;     // as in the vector file; also OpenSSL's name where it has one
  std::string openssl;  // "" when OpenSSL has no such digest
  u32 id;               // front-end identifier, 0 for none
  u32 digestLen, blockLen, stateLen;
  std::function<void(AnyDigestCtx*)> init;
  std::function<void(AnyDigestCtx*, const void*, u64)> update;
  std::function<void(AnyDigestCtx*, u8*)> final;
  // Writes stateLen bytes and the number of bytes counted so far; the tests also pass a null
  // count.
  std::function<void(AnyDigestCtx*, u8*, u64*)> exportState;
  std::function<void(AnyDigestCtx*, const u8*, u64)> importState;

  // Runs a whole digest, feeding the message in pieces of the given size. 20 bytes with chunk 7
  // become updates of 7, 7 and 6; chunk 0 means one update with everything.
  std::vector<u8> Digest(const std::vector<u8>& msg, size_t chunk = 0) const {
    AnyDigestCtx ctx;
    init(&ctx);
    // The step must not be 0 or the loop would never advance. For an empty message the loop body
    // does not run at all, so final follows init directly.
    if (chunk == 0) chunk = msg.size() ? msg.size() : 1;
    for (size_t off = 0; off < msg.size(); off += chunk)
      update(&ctx, msg.data() + off, std::min(chunk, msg.size() - off));
    std::vector<u8> out(digestLen);
    final(&ctx, out.data());
    return out;
  }
};

// Init is a complete expression that mentions c and is pasted into a lambda body, because some
// inits take extra arguments. The other four are bare function names called on the chosen union
// member. The sizes come last in the order digest, block, state, which is also the order of the
// struct's fields.
#define OVTEST_CORE(nm, ossl, id, field, Init, Update, Final, Export, Import, dl, bl, sl)  \
  DigestCore {                                                                           \
    nm, ossl, id, dl, bl, sl, [](AnyDigestCtx* c) { Init; },                              \
        [](AnyDigestCtx* c, const void* p, u64 n) { Update(&c->field, p, n); },          \
        [](AnyDigestCtx* c, u8* out) { Final(&c->field, out); },                         \
        [](AnyDigestCtx* c, u8* s, u64* n) { Export(&c->field, s, n); },                 \
        [](AnyDigestCtx* c, const u8* s, u64 n) { Import(&c->field, s, n); }             \
  }

inline const std::vector<DigestCore>& DigestCores() {
  // Built once on first use and never changed, so pointers and references to its elements stay
  // valid for the whole run. In the sponge rows the block length is 200 - 2 * digest length, for
  // example 200 - 2 * 32 = 136; the sha3 and keccak rows of one size differ in the padding
  // argument.
  static const std::vector<DigestCore> cores = {
      OVTEST_CORE("md5", "md5", 0x80000001, md5, Md5Init(&c->md5), Md5Update, Md5Final,
                  Md5ExportState, Md5ImportState, 16, 64, 16),
      OVTEST_CORE("sha1", "sha1", 0x80000002, sha1, Sha1Init(&c->sha1), Sha1Update, Sha1Final,
                  Sha1ExportState, Sha1ImportState, 20, 64, 20),
      OVTEST_CORE("sha224", "sha224", 0, sha256, Sha224Init(&c->sha256), Sha224Update,
                  Sha224Final, Sha256ExportState, Sha256ImportState, 28, 64, 32),
      OVTEST_CORE("sha256", "sha256", 0x80000003, sha256, Sha256Init(&c->sha256), Sha256Update,
                  Sha256Final, Sha256ExportState, Sha256ImportState, 32, 64, 32),
      OVTEST_CORE("rmd160", "ripemd160", 0x80000008, rmd160, Rmd160Init(&c->rmd160),
                  Rmd160Update, Rmd160Final, Rmd160ExportState, Rmd160ImportState, 20, 64, 20),
      OVTEST_CORE("sha384", "sha384", 0x80000004, sha512, Sha384Init(&c->sha512), Sha384Update,
                  Sha384Final, Sha384ExportState, Sha384ImportState, 48, 128, 64),
      OVTEST_CORE("sha512", "sha512", 0x80000005, sha512, Sha512Init(&c->sha512), Sha512Update,
                  Sha512Final, Sha512ExportState, Sha512ImportState, 64, 128, 64),
      OVTEST_CORE("sha512-224", "sha512-224", 0, sha512, Sha512_224Init(&c->sha512),
                  Sha512Update, Sha512Final, Sha512ExportState, Sha512ImportState, 28, 128, 64),
      OVTEST_CORE("sha512-256", "sha512-256", 0, sha512, Sha512_256Init(&c->sha512),
                  Sha512Update, Sha512Final, Sha512ExportState, Sha512ImportState, 32, 128, 64),
      OVTEST_CORE("sha3-224", "sha3-224", 0x80000009, keccak, Sha3Init(&c->keccak, 28, OV_SHA3_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 28, 144, 200),
      OVTEST_CORE("sha3-256", "sha3-256", 0x8000000A, keccak, Sha3Init(&c->keccak, 32, OV_SHA3_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 32, 136, 200),
      OVTEST_CORE("sha3-384", "sha3-384", 0x8000000B, keccak, Sha3Init(&c->keccak, 48, OV_SHA3_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 48, 104, 200),
      OVTEST_CORE("sha3-512", "sha3-512", 0x8000000C, keccak, Sha3Init(&c->keccak, 64, OV_SHA3_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 64, 72, 200),
      OVTEST_CORE("keccak-224", "", 0x8000000D, keccak, Sha3Init(&c->keccak, 28, OV_KECCAK_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 28, 144, 200),
      OVTEST_CORE("keccak-256", "", 0x8000000E, keccak, Sha3Init(&c->keccak, 32, OV_KECCAK_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 32, 136, 200),
      OVTEST_CORE("keccak-384", "", 0x8000000F, keccak, Sha3Init(&c->keccak, 48, OV_KECCAK_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 48, 104, 200),
      OVTEST_CORE("keccak-512", "", 0x80000010, keccak, Sha3Init(&c->keccak, 64, OV_KECCAK_PAD),
                  Sha3Update, Sha3Final, Sha3ExportState, Sha3ImportState, 64, 72, 200),
      OVTEST_CORE("sm3", "sm3", 0x80000006, sm3, Sm3Init(&c->sm3), Sm3Update, Sm3Final,
                  Sm3ExportState, Sm3ImportState, 32, 64, 32),
  };
  return cores;
}

inline const DigestCore& CoreByName(const std::string& name) {
  // The result refers into the static table. An unknown name throws, so a misspelt algorithm in
  // the vector file cannot pass unnoticed.
  for (const auto& c : DigestCores())
    if (c.name == name) return c;
  throw std::runtime_error("no digest core " + name);
}

// A deterministic test message; the Python oracles build the same bytes.
inline std::vector<u8> TestMessage(size_t n) {
  std::vector<u8> m(n);
  // The cast keeps the value modulo 256: the message starts 13, 180, 91, the last from 2 * 167 +
  // 13 = 347. As 167 is odd, the bytes repeat after 256 positions and not sooner.
  for (size_t i = 0; i < n; i++) m[i] = static_cast<u8>(i * 167 + 13);
  return m;
}
// Must keep the same formula as TestMessage, or the Python digests are taken over other bytes.
inline const char* kPyTestMessage = "def msg(n): return bytes((i * 167 + 13) % 256 for i in range(n))\n";

inline std::string Hex(const std::vector<u8>& v) { return ovtest::HexOf(v); }

inline std::vector<u8> Unhex(const std::string& s) {
  std::vector<u8> v;
  // Takes two digits at a time; an odd last digit is dropped, so "0a1" gives the single byte 0x0a.
  for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<u8>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return v;
}

}  // namespace ovtest

#endif
