// The digest cores against published vectors, OpenSSL and pycryptodome, and
// their state export, import and counters.
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "crypto/digest_cases.h"
#include "crypto/paths.h"
#include "support/test_support.h"

namespace {

using ovtest::CoreByName;
using ovtest::DigestCore;
using ovtest::DigestCores;
using ovtest::Hex;
using ovtest::TestMessage;
using Bytes = std::vector<u8>;

// line is the position in the vector file, kept so that a failure can point at its source.
struct Vector {
  std::string alg;
  Bytes msg;
  std::string digest;
  int line;
};

// Message forms: "text", hex:<bytes>, either one optionally after N*.
Bytes ParseMessage(const std::string& text) {
  size_t repeat = 1;
  std::string body = text;
  const size_t star = text.find('*');
  // A star counts as a repeat mark only if the text does not open with a quote, so "a*b" in quotes
  // stays a literal message. 3*hex:00ff splits into 3 and hex:00ff and gives six bytes.
  if (star != std::string::npos && text[0] != '"') {
    repeat = std::stoul(text.substr(0, star));
    body = text.substr(star + 1);
  }
  Bytes unit;
  if (body.rfind("hex:", 0) == 0) {
    unit = ovtest::Unhex(body.substr(4));
  } else if (body.size() >= 2 && body.front() == '"' && body.back() == '"') {
    // The outer quotes are cut off and the rest is taken byte for byte; there are no escapes.
    unit.assign(body.begin() + 1, body.end() - 1);
  } else {
    throw std::runtime_error("bad message " + text);
  }
  Bytes msg;
  for (size_t i = 0; i < repeat; i++) msg.insert(msg.end(), unit.begin(), unit.end());
  return msg;
}

std::vector<Vector> LoadVectors() {
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/tests/crypto/data/digest_vectors.txt");
  std::vector<Vector> out;
  std::string line;
  // The counter also advances for skipped comments and blank lines, which keeps it equal to the
  // line number in the file.
  for (int n = 1; std::getline(in, line); n++) {
    if (line.empty() || line[0] == '#') continue;
    // The message may hold spaces: it runs from the first to the last blank.
    const size_t a = line.find(' ');
    const size_t z = line.rfind(' ');
    // The slice starts at the first blank, so padding after the name is stripped next. Trailing
    // blanks are not: a quoted message must be followed by exactly one blank, or its closing quote
    // is no longer the last character and ParseMessage throws.
    std::string spec = line.substr(a, z - a);
    spec = spec.substr(spec.find_first_not_of(' '));
    out.push_back({line.substr(0, a), ParseMessage(spec), line.substr(z + 1), n});
  }
  return out;
}

TEST(DigestCores, PublishedVectors) {
  ovtest::ForEachCryptoPath([&] {
    const auto vectors = LoadVectors();
    // A file that cannot be opened yields an empty list, and the loop below would then check
    // nothing; the lower bound turns that into a failure.
    ASSERT_GE(vectors.size(), 60u);
    std::set<std::string> covered;
    for (const auto& v : vectors) {
      SCOPED_TRACE("digest_vectors.txt line " + std::to_string(v.line));
      const DigestCore& core = CoreByName(v.alg);
      EXPECT_EQ(Hex(core.Digest(v.msg)), v.digest);
      // 7 divides none of the block lengths in the table, so updates straddle the block borders:
      // with 64-byte blocks the tenth update supplies bytes 63 to 69.
      EXPECT_EQ(Hex(core.Digest(v.msg, 7)), v.digest);
      covered.insert(v.alg);
    }
    // CoreByName has already rejected unknown names, so equal counts mean that no core is left
    // out.
    EXPECT_EQ(covered.size(), DigestCores().size()) << "a core without vectors";
  });
}

// Every length up to 300 and around the first few block boundaries.
std::vector<size_t> DifferentialLengths(u32 block) {
  std::set<size_t> lens;
  // The set removes duplicates and sorts. For 64-byte blocks the boundary values all lie below 300
  // already; for 144 the loop below adds 431 to 433 and 575 to 577.
  for (size_t n = 0; n <= 300; n++) lens.insert(n);
  for (size_t k = 1; k <= 4; k++)
    for (size_t d : {k * block - 1, k * block, k * block + 1}) lens.insert(d);
  return {lens.begin(), lens.end()};
}

// Single bytes fill the buffer slowly, block - 1 leaves it one short, block hits the border
// exactly, and block + 1 mixes a full block with a leftover that shifts by one each time.
std::vector<size_t> Chunkings(u32 block) { return {1, block - 1, block, block + 1}; }

TEST(DigestCores, MatchOpenSslOverLengthsAndChunkings) {
  ovtest::ForEachCryptoPath([&] {
    for (const auto& core : DigestCores()) {
      // The keccak cores have no OpenSSL name; KeccakMatchesPycryptodome covers them.
      if (core.openssl.empty()) continue;
      SCOPED_TRACE(core.name);
      const EVP_MD* md = EVP_get_digestbyname(core.openssl.c_str());
      // A digest that the linked OpenSSL does not provide is a failure here, not a skip.
      ASSERT_NE(md, nullptr);
      for (size_t len : DifferentialLengths(core.blockLen)) {
        const Bytes msg = TestMessage(len);
        Bytes expected(EVP_MAX_MD_SIZE);
        unsigned int outLen = 0;
        ASSERT_EQ(EVP_Digest(msg.data(), msg.size(), expected.data(), &outLen, md, nullptr), 1);
        // Cut to the length OpenSSL reports, so the comparison checks the core's digest length as
        // well as its bytes.
        expected.resize(outLen);
        for (size_t chunk : Chunkings(core.blockLen))
          ASSERT_EQ(Hex(core.Digest(msg, chunk)), Hex(expected)) << "length " << len << " chunk " << chunk;
      }
    }
  });
}

TEST(DigestCores, KeccakMatchesPycryptodome) {
  std::ostringstream script;
  script << "from Cryptodome.Hash import keccak\n" << ovtest::kPyTestMessage;
  // All cases go into one script, so Python starts once. It prints one digest per case, and the
  // loop below reads them back in the same order; the two must be filled together.
  std::vector<std::pair<const DigestCore*, size_t>> cases;
  for (const auto& core : DigestCores()) {
    if (core.name.rfind("keccak-", 0) != 0) continue;
    for (size_t len : DifferentialLengths(core.blockLen)) {
      cases.push_back({&core, len});
      script << "print(keccak.new(digest_bits=" << core.digestLen * 8 << ", data=msg(" << len
             << ")).hexdigest())\n";
    }
  }
  // The start value is not 0, so a status that is never written also fails.
  int status = -1;
  std::istringstream out(ovtest::RunPython(script.str(), &status));
  ASSERT_EQ(status, 0);
  for (const auto& [core, len] : cases) {
    std::string expected;
    ASSERT_TRUE(std::getline(out, expected));
    const Bytes msg = TestMessage(len);
    for (size_t chunk : Chunkings(core->blockLen))
      ASSERT_EQ(Hex(core->Digest(msg, chunk)), expected) << core->name << " length " << len << " chunk " << chunk;
  }
}

// Export after two blocks, import into a fresh context and also back into
// the exporting one: both finish with the uninterrupted digest, at the
// variant's own length.
TEST(DigestCores, ExportImportAtBlockBoundaryResumes) {
  ovtest::ForEachCryptoPath([&] {
    for (const auto& core : DigestCores()) {
      SCOPED_TRACE(core.name);
      // The message is three blocks and 17 bytes long, so after the cut one full block and a
      // partial one remain. For 64-byte blocks that is a cut at 128 of 209 bytes.
      const u64 cut = 2 * core.blockLen;
      const Bytes msg = TestMessage(cut + core.blockLen + 17);
      const Bytes expected = core.Digest(msg);

      ovtest::AnyDigestCtx live, fresh;
      core.init(&live);
      core.update(&live, msg.data(), cut);
      // Eight extra bytes hold a known pattern, so a write past the state shows.
      Bytes state(core.stateLen + 8, 0xCC);
      u64 count = 0;
      core.exportState(&live, state.data(), &count);
      EXPECT_EQ(count, cut);
      EXPECT_EQ(state[core.stateLen], 0xCC) << "export wrote past the state";

      // Init has to come before import: sha224 and sha256 share one import function, so the
      // variant and its output length are set by init.
      core.init(&fresh);
      core.importState(&fresh, state.data(), count);
      core.importState(&live, state.data(), count);
      for (auto* ctx : {&fresh, &live}) {
        core.update(ctx, msg.data() + cut, msg.size() - cut);
        // 72 exceeds the longest digest by 8, so even sha512 leaves marked bytes to check.
        Bytes out(72, 0xCC);
        core.final(ctx, out.data());
        EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + core.digestLen)), Hex(expected));
        EXPECT_EQ(Bytes(out.begin() + core.digestLen, out.end()), Bytes(72 - core.digestLen, 0xCC));
      }
    }
  });
}

// State words in the stored layouts.
TEST(DigestCores, StateLayoutsAndByteOrders) {
  u8 s[64];
  Md5Context md5;
  Md5Init(&md5);
  // A null count asks for the state alone. MD5 stores its words low byte first, so 0x67452301
  // appears as 01234567; SHA-1 below stores the same word as 67452301.
  Md5ExportState(&md5, s, nullptr);
  EXPECT_EQ(Hex(Bytes(s, s + 16)), "0123456789abcdeffedcba9876543210");
  Sha1Context sha1;
  Sha1Init(&sha1);
  Sha1ExportState(&sha1, s, nullptr);
  EXPECT_EQ(Hex(Bytes(s, s + 20)), "67452301efcdab8998badcfe10325476c3d2e1f0");
  Rmd160Context rmd;
  Rmd160Init(&rmd);
  Rmd160ExportState(&rmd, s, nullptr);
  EXPECT_EQ(Hex(Bytes(s, s + 20)), "0123456789abcdeffedcba9876543210f0e1d2c3");
  Sha512Context sha384;
  Sha384Init(&sha384);
  Sha384ExportState(&sha384, s, nullptr);
  // Words 6 and 7 are not part of a SHA-384 digest, but a computation could not be resumed without
  // them.
  EXPECT_EQ(Hex(Bytes(s + 48, s + 64)), "db0c2e0d64f98fa747b5481dbefa4fa4") << "all eight words";
  Sm3Context sm3;
  Sm3Init(&sm3);
  Sm3ExportState(&sm3, s, nullptr);
  EXPECT_EQ(Hex(Bytes(s, s + 8)), "7380166f4914b2b9");

  KeccakContext k;
  Sha3Init(&k, 32, OV_SHA3_PAD);
  Sha3Update(&k, "abc", 3);
  Sha3Final(&k, s);
  u8 state[200];
  // The context still holds its state after final. 32 bytes fit into the 136-byte rate, so no
  // further permutation ran after the digest was taken.
  Sha3ExportState(&k, state, nullptr);
  // The first 32 bytes of the state string after the last permutation are
  // the SHA3-256 digest itself.
  EXPECT_EQ(memcmp(state, s, 32), 0);
}

// A reference continuation from OpenSSL: its low-level contexts accept a
// chaining value and a counter set by hand.
template <typename Ctx>
Bytes OpenSslContinue(Ctx ctx, int (*update)(Ctx*, const void*, size_t),
                      int (*final)(unsigned char*, Ctx*), size_t digestLen, const Bytes& tail) {
  // The context is passed by value, so the caller's prepared one stays as it was. The counter must
  // be at a block boundary, since its partial-block buffer is empty.
  update(&ctx, tail.data(), tail.size());
  Bytes out(digestLen);
  final(out.data(), &ctx);
  return out;
}

// Imports at a byte count near 2^29 (2^32 bits) and continues across it:
// the bit counter carries into its high word.
TEST(DigestCores, BitCounterCarriesPastTwoToThe32Bits) {
  ovtest::ForEachCryptoPath([&] {
    const Bytes chain = TestMessage(64);
    const Bytes tail = TestMessage(64 + 3);
    // The first count is one block short: (2^29 - 64) * 8 is 0xFFFFFE00, and the first 64 bytes of
    // the tail carry into the high word. The second starts with the low word 0 and the high word
    // 1.
    for (u64 count : {(1ull << 29) - 64, 1ull << 29}) {
      SCOPED_TRACE(count);
      // Bytes times 8 split into two 32-bit halves: the cast drops what does not fit, and shifting
      // right by 29 yields those dropped bits.
      const u32 bitsLo = static_cast<u32>(count << 3), bitsHi = static_cast<u32>(count >> 29);

      SHA256_CTX ref256;
      SHA256_Init(&ref256);
      // SHA-256 reads the chaining value high byte first; the MD5 reference below assembles its
      // words low byte first.
      for (int i = 0; i < 8; i++) ref256.h[i] = (chain[4 * i] << 24) | (chain[4 * i + 1] << 16) | (chain[4 * i + 2] << 8) | chain[4 * i + 3];
      ref256.Nl = bitsLo;
      ref256.Nh = bitsHi;
      Sha256Context sha256;
      Sha256Init(&sha256);
      Sha256ImportState(&sha256, chain.data(), count);
      Sha256Update(&sha256, tail.data(), tail.size());
      u8 out[32];
      Sha256Final(&sha256, out);
      const std::string expected256 = Hex(OpenSslContinue(ref256, SHA256_Update, SHA256_Final, 32, tail));
      EXPECT_EQ(Hex(Bytes(out, out + 32)), expected256);
      // The same through the front end, whose byte counts are 32-bit.
      DigestContext* ctx = nullptr;
      ASSERT_EQ(OvHashCreate(&ctx, nullptr, OV_HASH_SHA256), OV_OK);
      // Both counts fit into the 32 bits of this interface, although the bit count behind them
      // does not.
      ASSERT_EQ(OvHashImportState(ctx, chain.data(), static_cast<u32>(count)), OV_OK);
      ASSERT_EQ(OvHashUpdate(ctx, tail.data(), static_cast<u32>(tail.size())), OV_OK);
      ASSERT_EQ(OvHashFinal(ctx, out), OV_OK);
      OvHashFree(ctx);
      EXPECT_EQ(Hex(Bytes(out, out + 32)), expected256);

      MD5_CTX refMd5;
      MD5_Init(&refMd5);
      // OpenSSL's MD5 context has four separate members instead of an array; the pointers let one
      // loop fill them.
      MD5_LONG* words[4] = {&refMd5.A, &refMd5.B, &refMd5.C, &refMd5.D};
      for (int i = 0; i < 4; i++)
        *words[i] = chain[4 * i] | (chain[4 * i + 1] << 8) | (chain[4 * i + 2] << 16) | (u32(chain[4 * i + 3]) << 24);
      refMd5.Nl = bitsLo;
      refMd5.Nh = bitsHi;
      Md5Context md5;
      Md5Init(&md5);
      Md5ImportState(&md5, chain.data(), count);
      Md5Update(&md5, tail.data(), tail.size());
      Md5Final(&md5, out);
      EXPECT_EQ(Hex(Bytes(out, out + 16)), Hex(OpenSslContinue(refMd5, MD5_Update, MD5_Final, 16, tail)));
    }

    // Import replaces both counter words, whatever they held.
    Sha1Context sha1;
    Sha1Init(&sha1);
    // Leftover values are planted first, so an import that added to the counters or set just one
    // of them would be caught. 2^29 bytes are 2^32 bits: high word 1, low word 0.
    sha1.u4CountLo = 0x12345678;
    sha1.u4CountHi = 7;
    Sha1ImportState(&sha1, chain.data(), 1ull << 29);
    EXPECT_EQ(sha1.u4CountHi, 1u);
    EXPECT_EQ(sha1.u4CountLo, 0u);
    u64 n = 0;
    u8 state[20];
    Sha1ExportState(&sha1, state, &n);
    EXPECT_EQ(n, 1u << 29);
  });
}

TEST(DigestCores, Sha512CounterIs128Bits) {
  const Bytes chain = TestMessage(64);
  // One 128-byte block and 3 bytes, so the count moves on once before the padding.
  const Bytes tail = TestMessage(131);
  // 2^61 bytes are 2^64 bits, the point where the low 64-bit word overflows. From 2^61 - 128 the
  // first block of the tail reaches it; from 2^61 the high word is already 1.
  for (u64 count : {1ull << 29, (1ull << 61) - 128, 1ull << 61}) {
    SCOPED_TRACE(count);
    SHA512_CTX ref;
    SHA512_Init(&ref);
    for (int i = 0; i < 8; i++) {
      // Shifts in eight bytes per word, high byte first.
      u64 w = 0;
      for (int j = 0; j < 8; j++) w = (w << 8) | chain[8 * i + j];
      ref.h[i] = w;
    }
    ref.Nl = count << 3;
    ref.Nh = count >> 61;
    Sha512Context ctx;
    Sha512Init(&ctx);
    Sha512ImportState(&ctx, chain.data(), count);
    EXPECT_EQ(ctx.u8CountHi, count >> 61);
    Sha512Update(&ctx, tail.data(), tail.size());
    u8 out[64];
    Sha512Final(&ctx, out);
    EXPECT_EQ(Hex(Bytes(out, out + 64)), Hex(OpenSslContinue(ref, SHA512_Update, SHA512_Final, 64, tail)));
  }
}

TEST(DigestCores, Sha256AndSha512FinalLengths) {
  Sha256Context c;
  u8 out[40];
  Sha256Init(&c);
  // One more than the 32 bytes SHA-256 can produce: final refuses with 0.
  c.u4DigestLen = 33;
  EXPECT_EQ(Sha256Final(&c, out), 0u);
  Sha256Init(&c);
  c.u4DigestLen = 20;
  memset(out, 0xCC, sizeof out);
  EXPECT_EQ(Sha256Final(&c, out), 1u);
  // The digest of the empty message cut to 20 bytes. The 21st byte still holds the 0xCC pattern,
  // so nothing was written beyond the requested length.
  EXPECT_EQ(Hex(Bytes(out, out + 21)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4cc");

  Sha512Context s;
  Sha512_224Init(&s);
  EXPECT_EQ(Sha512Final(&s, nullptr), 0u);
  // A new init follows the refused call, so the next result does not depend on what that call left
  // behind.
  Sha512_224Init(&s);
  u8 out512[64];
  memset(out512, 0xCC, sizeof out512);
  EXPECT_EQ(Sha512Final(&s, out512), 1u);
  EXPECT_EQ(Hex(Bytes(out512, out512 + 29)), "6ed0dd02806fa89e25de060c19d3ac86cabb87d6a0ddd05c333b84f4cc");
  Sha512Init(&s);
  // Unlike SHA-256, which accepted the odd length 20, SHA-512 refuses 40 although it is below 64.
  s.u4DigestLen = 40;
  EXPECT_EQ(Sha512Final(&s, out512), 0u);
}

TEST(DigestCores, Sha224DigestBuffers) {
  u8 mine[28];
  EXPECT_EQ(Sha224Digest("abc", 3, mine), mine);
  // Without an output buffer the result comes back in one that the function provides.
  const u8* shared = Sha224Digest("abc", 3, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Hex(Bytes(shared, shared + 28)), "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
  EXPECT_EQ(memcmp(shared, mine, 28), 0);
  // The same address returns for another message, so a caller must use or copy such a result
  // before the next call of this kind.
  EXPECT_EQ(Sha224Digest("", 0, nullptr), shared);
}

TEST(DigestCores, Sha3InitRefusesLengthsOutsideTheBuffer) {
  KeccakContext k;
  Sha3Init(&k, 32, OV_SHA3_PAD);
  Sha3Update(&k, "xyz", 3);
  // Taken in the middle of a message, so that a refused init which had cleared or changed part of
  // the context would show.
  KeccakContext before = k;
  // The rate would be 200 - 2 * length. 100 leaves no rate at all and 30 gives 140, not a whole
  // number of 8-byte lanes; 12 gives 176, which is one, and is still refused.
  for (u32 len : {100u, 10u, 0u, 30u, 12u}) {
    EXPECT_EQ(Sha3Init(&k, len, OV_SHA3_PAD), 0u) << len;
    EXPECT_EQ(memcmp(&k, &before, sizeof k), 0);
  }
  // The extremes that are accepted: 16 bytes give a rate of 200 - 32 = 168, and 96 give 200 - 192
  // = 8.
  EXPECT_EQ(Sha3Init(&k, 16, OV_KECCAK_PAD), 1u);
  EXPECT_EQ(k.u8Rate, 168u);
  EXPECT_EQ(Sha3Init(&k, 96, OV_KECCAK_PAD), 1u);
  EXPECT_EQ(k.u8Rate, 8u);
  // The smallest rate squeezes across a permutation: 96 bytes from 8-byte blocks.
  u8 out[96];
  Sha3Final(&k, out);
  // Had the state not been permuted between blocks, the second 8 bytes would repeat the first.
  EXPECT_NE(Hex(Bytes(out, out + 8)), Hex(Bytes(out + 8, out + 16)));
}

TEST(DigestCores, KeccakRoundIsHalfAPermutationPair) {
  u64 lanes[25], viaRounds[25], tmp[25];
  for (int i = 0; i < 25; i++) lanes[i] = viaRounds[i] = 0x0123456789abcdefull * (i + 1);
  KeccakF1600(lanes);
  // A round reads one array and writes the other. Taking them in pairs brings the result back to
  // viaRounds after 24 rounds, with the round index running from 0 to 23.
  for (u32 r = 0; r < 24; r += 2) {
    KeccakRound(tmp, viaRounds, r);
    KeccakRound(viaRounds, tmp, r + 1);
  }
  EXPECT_EQ(memcmp(lanes, viaRounds, sizeof lanes), 0);
  // Keccak-f[1600] of the zero state (the Keccak team's published value).
  u64 zero[25] = {};
  KeccakF1600(zero);
  EXPECT_EQ(zero[0], 0xF1258F7940E1DDE7ull);
  EXPECT_EQ(zero[24], 0xEAF1FF7B5CECA249ull);
}

// SM3 counts whole blocks: its export reports them and its import drops a
// remainder.
TEST(DigestCores, Sm3CountsWholeBlocks) {
  const Bytes msg = TestMessage(200);
  const Bytes expected = CoreByName("sm3").Digest(msg);

  Sm3Context c;
  Sm3Init(&c);
  // 100 bytes are one full block and 36 buffered ones; the export reports 64.
  Sm3Update(&c, msg.data(), 100);
  u8 state[32];
  u64 count = 0;
  Sm3ExportState(&c, state, &count);
  EXPECT_EQ(count, 64u);
  // The 36 buffered bytes are dropped by the import, so feeding has to resume at offset 64, not at
  // 100.
  Sm3ImportState(&c, state, count);
  Sm3Update(&c, msg.data() + 64, msg.size() - 64);
  u8 out[32];
  Sm3Final(&c, out);
  EXPECT_EQ(Hex(Bytes(out, out + 32)), Hex(expected));

  // 130 keeps two blocks: a final right after encodes 128 bytes.
  Sm3Init(&c);
  Sm3Update(&c, msg.data(), 128);
  Sm3ExportState(&c, state, &count);
  // 130 / 64 is 2 with remainder 2. The encoded length is then that of a 128-byte message, the
  // same as the one compared below.
  Sm3ImportState(&c, state, 130);
  EXPECT_EQ(c.u4Blocks, 2u);
  Sm3Final(&c, out);
  EXPECT_EQ(Hex(Bytes(out, out + 32)), Hex(CoreByName("sm3").Digest(Bytes(msg.begin(), msg.begin() + 128))));
}

// Across 4 GiB the encoded length keeps its upper bits. The reference pads
// by hand on top of the same compression.
TEST(DigestCores, Sm3LengthPassesFourGiB) {
  const Bytes chain = TestMessage(32);
  const Bytes tail = TestMessage(64 + 3);
  Sm3Context c;
  Sm3Init(&c);
  // That count is 2^26 - 1 blocks. The first 64 bytes of the tail complete block number 2^26, and
  // 3 bytes stay buffered.
  Sm3ImportState(&c, chain.data(), (1ull << 32) - 64);
  for (u8 b : tail) Sm3Update(&c, &b, 1);
  EXPECT_EQ(c.u4Blocks, 1u << 26);
  u8 out[32];
  Sm3Final(&c, out);

  Sm3Context ref;
  Sm3Init(&ref);
  // The reference needs just the chaining value; its length field is written by hand, so the count
  // is 0.
  Sm3ImportState(&ref, chain.data(), 0);
  Sm3Compress(&ref, tail.data(), 1);
  // The closing block is laid out as 3 message bytes, 0x80, zeros, and the bit length in the last
  // 8 bytes, high byte first.
  u8 last[64] = {};
  memcpy(last, tail.data() + 64, 3);
  last[3] = 0x80;
  // This is 0x800000018. Kept in 32 bits, it would shrink to 0x18 and the digests would differ.
  const u64 bits = ((1ull << 32) + 3) * 8;
  for (int i = 0; i < 8; i++) last[56 + i] = static_cast<u8>(bits >> (56 - 8 * i));
  Sm3Transform(&ref, last);
  u8 expected[32];
  // After the padded block the chaining state is the digest, so an export takes the place of
  // final.
  Sm3ExportState(&ref, expected, nullptr);
  EXPECT_EQ(Hex(Bytes(out, out + 32)), Hex(Bytes(expected, expected + 32)));
}

// Whole blocks are taken from any alignment.
TEST(DigestCores, UnalignedInput) {
  ovtest::ForEachCryptoPath([&] {
    const Bytes msg = TestMessage(1000);
    for (const auto& core : DigestCores()) {
      const Bytes expected = core.Digest(msg);
      // Shifts 1 to 7 cover the offsets within an 8-byte word other than 0, which the expected
      // digest uses.
      for (size_t shift = 1; shift < 8; shift++) {
        Bytes buf(msg.size() + shift);
        memcpy(buf.data() + shift, msg.data(), msg.size());
        ovtest::AnyDigestCtx ctx;
        core.init(&ctx);
        core.update(&ctx, buf.data() + shift, msg.size());
        Bytes out(core.digestLen);
        core.final(&ctx, out.data());
        EXPECT_EQ(out, expected) << core.name << " shift " << shift;
      }
    }
  });
}

}  // namespace
