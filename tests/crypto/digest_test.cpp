// The digest front end: identifiers, contexts, state export and import,
// caller-supplied values, DigestInfo prefixes and the dual digest.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "crypto/digest_cases.h"
#include "support/test_support.h"

namespace {

using ovtest::CoreByName;
using ovtest::DigestCore;
using ovtest::DigestCores;
using ovtest::Hex;
using ovtest::TestMessage;
using Bytes = std::vector<u8>;

// A null with a definite type. Functions such as OvHashFree are called below with both kinds of
// context, and a bare nullptr would not say which is meant.
DigestContext* const kNoCtx = nullptr;

// The identifiers that a core serves, with that core.
std::vector<std::pair<u32, const DigestCore*>> CoreIds() {
  // Cores with identifier 0, such as sha224, cannot be reached through the front end and are left
  // out. SM3 appears three times, under its main identifier and two alternatives. The pointers
  // stay valid because the core table is static.
  std::vector<std::pair<u32, const DigestCore*>> ids;
  for (const auto& c : DigestCores())
    if (c.id != 0) ids.push_back({c.id, &c});
  ids.push_back({OV_HASH_SM3_ALT1, &CoreByName("sm3")});
  ids.push_back({OV_HASH_SM3_ALT2, &CoreByName("sm3")});
  return ids;
}

Bytes FrontEndDigest(u32 id, const Bytes& msg, size_t chunk) {
  // Uses EXPECT throughout, since gtest's ASSERT macros need a function that returns void. The
  // chunk must not be 0, or the loop never ends; an empty message makes no update call.
  DigestContext* ctx = nullptr;
  EXPECT_EQ(OvHashCreate(&ctx, nullptr, id), OV_OK);
  for (size_t off = 0; off < msg.size(); off += chunk)
    EXPECT_EQ(OvHashUpdate(ctx, msg.data() + off, static_cast<u32>(std::min(chunk, msg.size() - off))), OV_OK);
  u32 digestLen = 0;
  // The output size is asked from the context, so a wrong reported length shows up as a wrong
  // result.
  EXPECT_EQ(OvHashGetSizes(ctx, nullptr, nullptr, &digestLen), OV_OK);
  Bytes out(digestLen);
  EXPECT_EQ(OvHashFinal(ctx, out.data()), OV_OK);
  EXPECT_EQ(OvHashFree(ctx), OV_OK);
  return out;
}

TEST(DigestFrontEnd, SizesByIdentifier) {
  struct Case {
    u32 id, block, state, digest;
  };
  // The combined MD5 and SHA-1 sizes are sums, 16 + 20 = 36. OV_HASH_VALUE starts with state and
  // digest sizes of 0, because no value has been supplied yet.
  const Case cases[] = {
      {OV_HASH_MD5, 64, 16, 16},          {OV_HASH_SHA1, 64, 20, 20},
      {OV_HASH_SHA256, 64, 32, 32},       {OV_HASH_SHA384, 128, 64, 48},
      {OV_HASH_SHA512, 128, 64, 64},      {OV_HASH_SM3, 64, 32, 32},
      {OV_HASH_MD5_SHA1, 64, 36, 36},     {OV_HASH_RIPEMD160, 64, 20, 20},
      {OV_HASH_SHA3_224, 144, 200, 28},   {OV_HASH_SHA3_256, 136, 200, 32},
      {OV_HASH_SHA3_384, 104, 200, 48},   {OV_HASH_SHA3_512, 72, 200, 64},
      {OV_HASH_KECCAK_224, 144, 200, 28}, {OV_HASH_KECCAK_256, 136, 200, 32},
      {OV_HASH_KECCAK_384, 104, 200, 48}, {OV_HASH_KECCAK_512, 72, 200, 64},
      {OV_HASH_VALUE, 64, 0, 0},          {OV_HASH_SM3_ALT1, 64, 32, 32},
      {OV_HASH_SM3_ALT2, 64, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    u32 block = 0, state = 0, digest = 0;
    ASSERT_EQ(OvHashGetSizesById(c.id, &block, &state, &digest), OV_OK);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(digest, c.digest);
    DigestContext* ctx = nullptr;
    ASSERT_EQ(OvHashCreate(&ctx, nullptr, c.id), OV_OK);
    u32 id = 0;
    // Cleared so that values left from the lookup by identifier cannot pass for answers of the
    // context.
    block = state = digest = 0;
    EXPECT_EQ(OvHashGetAlg(ctx, &id), OV_OK);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(OvHashGetSizes(ctx, &block, &state, &digest), OV_OK);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(digest, c.digest);
    // The three outputs are optional, even all at once.
    EXPECT_EQ(OvHashGetSizes(ctx, nullptr, nullptr, nullptr), OV_OK);
    OvHashFree(ctx);
  }

  // Installed after the accepted identifiers, so the four lines counted below belong to the four
  // refusals.
  ovtest::CaptureLogger log;
  // The identifier of the dual digest has no sizes in this lookup either. The u32{} wrapper gives
  // the list elements one common type.
  for (u32 id : {u32{OV_HASH_SHA256_SM3}, 0x80000011u, 0x80000000u, 0u}) {
    u32 block = 7;
    EXPECT_EQ(OvHashGetSizesById(id, &block, nullptr, nullptr), OV_E_INVALID_PARAM) << id;
    // A refused identifier leaves the output variable alone.
    EXPECT_EQ(block, 7u);
  }
  ASSERT_EQ(log.Lines().size(), 4u);
  EXPECT_EQ(log.Lines()[0].text, "u4Result = E0600007");
  EXPECT_EQ(log.Lines()[0].level, OV_LOG_CALLEE);
}

// Contexts and the one-shot digest agree with the cores (which are checked
// against OpenSSL and the published vectors) for every identifier.
TEST(DigestFrontEnd, EveryIdentifierDigestsLikeItsCore) {
  for (const auto& [id, core] : CoreIds()) {
    SCOPED_TRACE(core->name + " " + std::to_string(id));
    for (size_t len : {size_t{0}, size_t{1}, size_t{core->blockLen - 1}, size_t{core->blockLen},
                       size_t{core->blockLen + 1}, size_t{300}}) {
      const Bytes msg = TestMessage(len);
      const Bytes expected = core->Digest(msg);
      // Single bytes and pieces of 64. For a block length of 136, 64 is not a divisor, so the
      // second run also crosses block borders.
      EXPECT_EQ(FrontEndDigest(id, msg, 1), expected) << len;
      EXPECT_EQ(FrontEndDigest(id, msg, 64), expected) << len;
      Bytes out(OV_HASH_MAX_DIGEST, 0xCC);
      if (len == 0) {
        // Here the two ways part: a context digests an empty message properly, as checked just
        // above, while the one-shot call returns 0 and writes nothing.
        EXPECT_EQ(OvHashDigest(id, msg.data(), 0, out.data()), 0u);
        EXPECT_EQ(out, Bytes(OV_HASH_MAX_DIGEST, 0xCC));
        continue;
      }
      // The return value is the digest length, which makes 0 the sign of failure.
      ASSERT_EQ(OvHashDigest(id, msg.data(), static_cast<u32>(len), out.data()), core->digestLen);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + core->digestLen), expected);
    }
  }
  u8 out[64];
  // Identifiers that the one-shot call cannot serve, among them the combined and the dual digest;
  // each gives 0.
  for (u32 id : {u32{OV_HASH_MD5_SHA1}, u32{OV_HASH_SHA256_SM3}, u32{OV_HASH_VALUE}, 0x80000011u})
    EXPECT_EQ(OvHashDigest(id, "abc", 3, out), 0u) << id;
  EXPECT_EQ(OvHashDigest(OV_HASH_SHA256, nullptr, 3, out), 0u);
  EXPECT_EQ(OvHashDigest(OV_HASH_SHA256, "abc", 3, nullptr), 0u);
}

// Export at a block boundary, import into a fresh context, continue: the
// uninterrupted digest, at the identifier's own length.
TEST(DigestFrontEnd, ExportImportResumesForEveryIdentifier) {
  for (const auto& [id, core] : CoreIds()) {
    SCOPED_TRACE(core->name + " " + std::to_string(id));
    // Two whole blocks, so nothing is buffered at the export and even SM3 counts all bytes.
    const u32 cut = 2 * core->blockLen;
    const Bytes msg = TestMessage(cut + 77);
    const Bytes expected = core->Digest(msg);

    DigestContext* first = nullptr;
    ASSERT_EQ(OvHashCreate(&first, nullptr, id), OV_OK);
    ASSERT_EQ(OvHashUpdate(first, msg.data(), cut), OV_OK);
    Bytes state(OV_HASH_MAX_STATE + 8, 0xCC);
    u32 count = 0;
    ASSERT_EQ(OvHashExportState(first, state.data(), &count), OV_OK);
    EXPECT_EQ(count, cut);
    // The first byte past the core's state still holds the pattern.
    EXPECT_EQ(state[core->stateLen], 0xCC);

    DigestContext* second = nullptr;
    ASSERT_EQ(OvHashCreate(&second, nullptr, id), OV_OK);
    ASSERT_EQ(OvHashImportState(second, state.data(), count), OV_OK);
    // The exporting context goes on without an import, which shows that the export did not disturb
    // it. Both contexts are released inside this loop.
    for (DigestContext* ctx : {first, second}) {
      ASSERT_EQ(OvHashUpdate(ctx, msg.data() + cut, static_cast<u32>(msg.size() - cut)), OV_OK);
      Bytes out(OV_HASH_MAX_DIGEST + 8, 0xCC);
      ASSERT_EQ(OvHashFinal(ctx, out.data()), OV_OK);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + core->digestLen), expected);
      // The shorter variants must stop at their own length, although they share a larger state.
      EXPECT_EQ(out[core->digestLen], 0xCC);
      OvHashFree(ctx);
    }

    // Created from a state, a context counts only the bytes that follow.
    DigestContext* fromState = nullptr;
    // A state passed at creation brings no byte count, unlike OvHashImportState, so for digests
    // that encode the length the result differs from the uninterrupted one.
    ASSERT_EQ(OvHashCreate(&fromState, state.data(), id), OV_OK);
    ASSERT_EQ(OvHashUpdate(fromState, msg.data() + cut, static_cast<u32>(msg.size() - cut)), OV_OK);
    Bytes out(core->digestLen);
    ASSERT_EQ(OvHashFinal(fromState, out.data()), OV_OK);
    OvHashFree(fromState);
    ovtest::AnyDigestCtx ref;
    core->init(&ref);
    // The reference imports the same state with count 0, to match a context that starts counting
    // at the state.
    core->importState(&ref, state.data(), 0);
    core->update(&ref, msg.data() + cut, msg.size() - cut);
    Bytes refOut(core->digestLen);
    core->final(&ref, refOut.data());
    EXPECT_EQ(out, refOut);
  }
}

// An export in the middle of a block leaves the live digest as it was; the
// state holds the whole blocks, and only SM3's count leaves out the rest.
TEST(DigestFrontEnd, ExportMidBlockKeepsTheLiveDigest) {
  for (const auto& [id, core] : CoreIds()) {
    SCOPED_TRACE(core->name + " " + std::to_string(id));
    // 36 bytes into the second block. With 64-byte blocks that is 100: SM3 reports 64, the others
    // 100.
    const u32 at = core->blockLen + 36;
    const Bytes msg = TestMessage(3 * core->blockLen);
    DigestContext* ctx = nullptr;
    ASSERT_EQ(OvHashCreate(&ctx, nullptr, id), OV_OK);
    ASSERT_EQ(OvHashUpdate(ctx, msg.data(), at), OV_OK);
    Bytes state(OV_HASH_MAX_STATE);
    u32 count = 0;
    ASSERT_EQ(OvHashExportState(ctx, state.data(), &count), OV_OK);
    EXPECT_EQ(count, core->name == "sm3" ? core->blockLen : at);

    ovtest::AnyDigestCtx ref;
    core->init(&ref);
    // The reference stops after the first full block; the 36 buffered bytes must not show up in
    // the exported state.
    core->update(&ref, msg.data(), core->blockLen);
    Bytes blockState(OV_HASH_MAX_STATE);
    core->exportState(&ref, blockState.data(), nullptr);
    // Both buffers start zeroed and are compared at full size, so extra bytes written after the
    // state would show as well.
    EXPECT_EQ(Hex(state), Hex(blockState));

    // The message goes on from the middle of the block, which works only if the export left the
    // buffered bytes in place.
    ASSERT_EQ(OvHashUpdate(ctx, msg.data() + at, static_cast<u32>(msg.size() - at)), OV_OK);
    Bytes out(core->digestLen);
    ASSERT_EQ(OvHashFinal(ctx, out.data()), OV_OK);
    EXPECT_EQ(out, core->Digest(msg));
    OvHashFree(ctx);
  }
}

TEST(DigestFrontEnd, CallerSuppliedValue) {
  DigestContext* ctx = nullptr;
  // One byte longer than the limit, so that the oversized import below still points at that many
  // real bytes.
  const Bytes value = TestMessage(OV_HASH_MAX_VALUE + 1);
  ASSERT_EQ(OvHashCreate(&ctx, value.data(), OV_HASH_VALUE), OV_OK);  // the state is ignored
  u32 state = 9, digest = 9;
  EXPECT_EQ(OvHashGetSizes(ctx, nullptr, &state, &digest), OV_OK);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(digest, 0u);

  EXPECT_EQ(OvHashImportState(ctx, value.data(), 20), OV_OK);
  EXPECT_EQ(OvHashImportState(ctx, value.data(), OV_HASH_MAX_VALUE + 1), OV_E_LENGTH);
  EXPECT_EQ(OvHashGetSizes(ctx, nullptr, &state, &digest), OV_OK);
  // Still the 20 from the accepted import before it: the length is checked before anything is
  // replaced.
  EXPECT_EQ(state, 20u) << "a refused value leaves the context unchanged";

  ASSERT_EQ(OvHashImportState(ctx, value.data(), OV_HASH_MAX_VALUE), OV_OK);
  EXPECT_EQ(OvHashGetSizes(ctx, nullptr, &state, &digest), OV_OK);
  EXPECT_EQ(state, u32{OV_HASH_MAX_VALUE});
  EXPECT_EQ(digest, u32{OV_HASH_MAX_VALUE});

  // The capacity travels in the count; a short one is answered with the
  // needed length and leaves the output alone.
  Bytes out(OV_HASH_MAX_VALUE, 0xCC);
  // Carries the capacity in and the length out. 100 is too small, so the call reports the needed
  // size in the same variable, which makes the later call with it succeed.
  u32 count = 100;
  EXPECT_EQ(OvHashExportState(ctx, out.data(), &count), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, u32{OV_HASH_MAX_VALUE});
  EXPECT_EQ(out, Bytes(OV_HASH_MAX_VALUE, 0xCC));
  // The count is required here because it holds the capacity; for a hashing context a null count
  // is accepted.
  EXPECT_EQ(OvHashExportState(ctx, out.data(), nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashExportState(ctx, out.data(), &count), OV_OK);
  EXPECT_EQ(count, u32{OV_HASH_MAX_VALUE});
  // The supplied value without its extra last byte.
  EXPECT_EQ(out, Bytes(value.begin(), value.end() - 1));

  EXPECT_EQ(OvHashUpdate(ctx, "x", 0), OV_OK);
  // There is nothing to hash in such a context: an update with data and a final are refused, while
  // an update of length 0 passes.
  EXPECT_EQ(OvHashUpdate(ctx, "x", 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFinal(ctx, out.data()), OV_E_INVALID_PARAM);
  OvHashFree(ctx);
}

TEST(DigestFrontEnd, RefusedArgumentsAndIdentifiers) {
  ovtest::CaptureLogger log;
  DigestContext* ctx = nullptr;
  u8 buf[OV_HASH_MAX_STATE] = {};
  u32 n = 0;
  EXPECT_EQ(OvHashCreate(nullptr, nullptr, OV_HASH_SHA256), OV_E_INVALID_PARAM);
  for (u32 id : {u32{OV_HASH_SHA256_SM3}, 0x80000011u, 0u}) {
    EXPECT_EQ(OvHashCreate(&ctx, nullptr, id), OV_E_INVALID_PARAM) << id;
    // The context pointer stays null after a refusal, so there is nothing to release.
    EXPECT_EQ(ctx, nullptr);
  }
  // This identifier can be created without a state but not from one.
  EXPECT_EQ(OvHashCreate(&ctx, buf, OV_HASH_MD5_SHA1), OV_E_INVALID_PARAM);

  // MD5 and SHA-1 side by side has sizes but no core.
  ASSERT_EQ(OvHashCreate(&ctx, nullptr, OV_HASH_MD5_SHA1), OV_OK);
  // An update of length 0 succeeds even where no core exists; one byte is enough for a refusal.
  EXPECT_EQ(OvHashUpdate(ctx, "x", 0), OV_OK);
  EXPECT_EQ(OvHashUpdate(ctx, "x", 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFinal(ctx, buf), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashExportState(ctx, buf, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashImportState(ctx, buf, 0), OV_E_INVALID_PARAM);
  OvHashFree(ctx);

  ASSERT_EQ(OvHashCreate(&ctx, nullptr, OV_HASH_SHA256), OV_OK);
  // A null data pointer is refused even for length 0, although the same length with a real pointer
  // is accepted.
  EXPECT_EQ(OvHashUpdate(ctx, nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashUpdate(kNoCtx, "x", 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFinal(ctx, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFinal(kNoCtx, buf), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashExportState(ctx, nullptr, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashExportState(kNoCtx, buf, &n), OV_E_INVALID_PARAM);
  // For a real digest the count may be left out.
  EXPECT_EQ(OvHashExportState(ctx, buf, nullptr), OV_OK);
  EXPECT_EQ(OvHashImportState(ctx, nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashImportState(kNoCtx, buf, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashGetAlg(ctx, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashGetAlg(kNoCtx, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashGetSizes(kNoCtx, &n, &n, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFree(kNoCtx), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFree(ctx), OV_OK);
  // The functions called in this test report errors by return value alone, unlike
  // OvHashGetSizesById and OvHashConcat, whose refusals leave a log line.
  EXPECT_TRUE(log.Lines().empty()) << "the front end proper logs nothing";
}

TEST(DigestFrontEnd, Concat) {
  u8 joined[32], whole[32];
  // Hashes the two parts as one message: "ab" and "c" must give the digest of "abc".
  ASSERT_EQ(OvHashConcat(OV_HASH_SHA256, "ab", 2, "c", 1, joined), OV_OK);
  ASSERT_EQ(OvHashDigest(OV_HASH_SHA256, "abc", 3, whole), 32u);
  EXPECT_EQ(memcmp(joined, whole, 32), 0);
  // With length 0 the first part adds nothing, whatever its pointer shows. The pointer must still
  // not be null, as the refusal below confirms.
  ASSERT_EQ(OvHashConcat(OV_HASH_SHA256, "zz", 0, "abc", 3, joined), OV_OK);
  EXPECT_EQ(memcmp(joined, whole, 32), 0);

  ovtest::CaptureLogger log;
  EXPECT_EQ(OvHashConcat(0x80000011, "ab", 2, "c", 1, joined), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashConcat(OV_HASH_SHA256, nullptr, 0, "c", 1, joined), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashConcat(OV_HASH_SHA256, "ab", 2, "c", 1, nullptr), OV_E_INVALID_PARAM);
  // One log line for each of the three refusals.
  EXPECT_EQ(log.Texts(), std::vector<std::string>(3, "u4Result = E0600007"));
}

// asn1parse lines as "offset depth length cons|prim what", in lower case
// with blanks squeezed.
std::vector<std::string> ParseAsn1(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int offset = 0, depth = 0, hl = 0, len = 0;
    char form[8] = {};
    int used = 0;
    // Five fields have to match; %n is not counted by sscanf and stores where the description
    // begins. The header length hl is read but left out of the result. A line such as "0:d=0 hl=2
    // l= 32 cons: SEQUENCE" becomes "0 0 32 cons sequence".
    if (sscanf(line.c_str(), " %d:d=%d hl=%d l= %d %4[a-z]: %n", &offset, &depth, &hl, &len, form, &used) != 5) {
      // Kept in the result, so that the comparison fails and shows the text.
      lines.push_back("unparsed: " + line);
      continue;
    }
    std::string what;
    for (char ch : line.substr(used)) {
      // Drops leading blanks and any blank that follows another; the trailing one is removed after
      // the loop.
      if (ch == ' ' && (what.empty() || what.back() == ' ')) continue;
      // tolower needs a value in the range of unsigned char, hence the inner cast.
      what += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    }
    while (!what.empty() && what.back() == ' ') what.pop_back();
    const size_t colon = what.find(" :");
    if (colon != std::string::npos) what.erase(colon, 1);  // "object :md5"
    lines.push_back(std::to_string(offset) + " " + std::to_string(depth) + " " + std::to_string(len) + " " +
                    form + " " + what);
  }
  return lines;
}

// Each prefix followed by a digest of the length its last byte names is one
// DigestInfo, as openssl asn1parse reads it.
TEST(DigestFrontEnd, DigestInfoPrefixesParse) {
  // len is the length of the prefix alone, without the digest that follows it.
  struct Case {
    u32 id;
    u32 len;
    const char* oid;  // as asn1parse prints it
  };
  const Case cases[] = {
      {OV_HASH_MD5, 18, "md5"},           {OV_HASH_SHA1, 15, "sha1"},
      {OV_HASH_SHA256, 19, "sha256"},     {OV_HASH_SHA384, 19, "sha384"},
      {OV_HASH_SHA512, 19, "sha512"},     {OV_HASH_SM3, 18, "sm3"},
      {OV_HASH_SHA3_224, 19, "sha3-224"}, {OV_HASH_SHA3_256, 19, "sha3-256"},
      {OV_HASH_SHA3_384, 19, "sha3-384"}, {OV_HASH_SHA3_512, 19, "sha3-512"},
      {OV_HASH_SHA256_SM3, 15, "1.19.30.19.18.42"},
  };
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::string path = "/tmp/ov-digestinfo-" + std::to_string(getpid()) + ".der";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    // A null output asks for the length.
    EXPECT_EQ(OvHashGetDigestInfo(c.id, nullptr), c.len);
    // One byte more than the prefix, to show that nothing is written past it.
    Bytes der(c.len + 1, 0xCC);
    ASSERT_EQ(OvHashGetDigestInfo(c.id, der.data()), c.len);
    EXPECT_EQ(der[c.len], 0xCC);
    // The prefix ends with the length byte of the octet string, so it names the size of the digest
    // to append.
    const u32 digestLen = der[c.len - 1];
    u32 expectedLen = 0;
    if (c.id == OV_HASH_SHA256_SM3) {
      // The dual identifier has no entry in the size lookup; its digest is 32 bytes of SHA-256 and
      // 32 of SM3.
      expectedLen = 64;
    } else {
      ASSERT_EQ(OvHashGetSizesById(c.id, nullptr, nullptr, &expectedLen), OV_OK);
    }
    EXPECT_EQ(digestLen, expectedLen);
    // The first resize removes the extra pattern byte, the second appends the made-up digest. With
    // one resize alone, 0xCC would remain as the first digest byte.
    der.resize(c.len);
    der.resize(c.len + digestLen, 0xAB);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before openssl reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), der.size());

    int status = -1;
    const std::string out = ovtest::RunCommand("openssl asn1parse -inform DER -in " + path, &status);
    ASSERT_EQ(status, 0) << out;
    // Offsets and lengths follow from two-byte headers. For SHA-256 the prefix is 19 and the whole
    // 51 bytes: the outer sequence holds 49, the inner 13, the object identifier 9; the null sits
    // at 15 and the octet string at 17 with 32 bytes.
    const std::vector<std::string> expected = {
        "0 0 " + std::to_string(der.size() - 2) + " cons sequence",
        "2 1 " + std::to_string(c.len - 6) + " cons sequence",
        "4 2 " + std::to_string(c.len - 10) + " prim object:" + c.oid,
        std::to_string(c.len - 4) + " 2 0 prim null",
        std::to_string(c.len - 2) + " 1 " + std::to_string(digestLen) + " prim octet string [hex dump]:" +
            Hex(Bytes(digestLen, 0xAB)),
    };
    EXPECT_EQ(ParseAsn1(out), expected) << out;
  }
  unlink(path.c_str());

  u8 none[4] = {0xCC, 0xCC, 0xCC, 0xCC};
  // No prefix exists for these, not even for the alternative SM3 identifiers, whose digest is the
  // same as that of OV_HASH_SM3. The length is 0 and the output stays untouched.
  for (u32 id : {u32{OV_HASH_MD5_SHA1}, u32{OV_HASH_RIPEMD160}, u32{OV_HASH_KECCAK_256},
                 u32{OV_HASH_VALUE}, u32{OV_HASH_SM3_ALT1}, u32{OV_HASH_SM3_ALT2}, 0u}) {
    EXPECT_EQ(OvHashGetDigestInfo(id, none), 0u) << id;
    EXPECT_EQ(none[0], 0xCC);
  }
}

TEST(DualHash, DigestsSha256ThenSm3) {
  const Bytes msg = TestMessage(200);
  DualHashContext* dual = nullptr;
  ASSERT_EQ(OvDualHashCreate(&dual, nullptr, nullptr), OV_OK);
  u32 id = 0, block = 0, state = 0, digest = 0;
  EXPECT_EQ(OvHashGetAlg(dual, &id), OV_OK);
  EXPECT_EQ(id, u32{OV_HASH_SHA256_SM3});
  EXPECT_EQ(OvHashGetSizes(dual, &block, &state, &digest), OV_OK);
  EXPECT_EQ(block, 64u);
  // The state size is that of one half, the digest size that of both together.
  EXPECT_EQ(state, 32u);
  EXPECT_EQ(digest, 64u);
  // The first piece ends 6 bytes into the second block, so both halves must carry a partial block
  // over to the next update.
  ASSERT_EQ(OvDualHashUpdate(dual, msg.data(), 70), OV_OK);
  ASSERT_EQ(OvDualHashUpdate(dual, msg.data() + 70, 130), OV_OK);
  u8 out[64];
  ASSERT_EQ(OvDualHashFinal(dual, out), OV_OK);
  EXPECT_EQ(Hex(Bytes(out, out + 64)),
            Hex(CoreByName("sha256").Digest(msg)) + Hex(CoreByName("sm3").Digest(msg)));
  EXPECT_EQ(OvDualHashFree(dual), OV_OK);

  // From states: each half continues from its own, counting what follows.
  Bytes s256(32), sm3(32);
  // The two states have no byte value in common, so halves that were swapped would give a wrong
  // digest.
  for (int i = 0; i < 32; i++) s256[i] = static_cast<u8>(i), sm3[i] = static_cast<u8>(0x80 + i);
  ASSERT_EQ(OvDualHashCreate(&dual, s256.data(), sm3.data()), OV_OK);
  ASSERT_EQ(OvDualHashUpdate(dual, msg.data(), 200), OV_OK);
  ASSERT_EQ(OvDualHashFinal(dual, out), OV_OK);
  u8 half[32];
  DigestContext* ctx = nullptr;
  // The expected halves come from single contexts created from the same states, which also start
  // their count at 0.
  ASSERT_EQ(OvHashCreate(&ctx, s256.data(), OV_HASH_SHA256), OV_OK);
  OvHashUpdate(ctx, msg.data(), 200);
  OvHashFinal(ctx, half);
  OvHashFree(ctx);
  EXPECT_EQ(memcmp(out, half, 32), 0);
  ASSERT_EQ(OvHashCreate(&ctx, sm3.data(), OV_HASH_SM3), OV_OK);
  OvHashUpdate(ctx, msg.data(), 200);
  OvHashFinal(ctx, half);
  OvHashFree(ctx);
  EXPECT_EQ(memcmp(out + 32, half, 32), 0);
  EXPECT_EQ(OvDualHashFree(dual), OV_OK);
}

// Missing pointers give 0xFFFFFFFF; the single-digest functions refuse a
// dual context, and OvHashFree releases one whole (the leak checker of the
// sanitizer build sees the inner contexts otherwise).
TEST(DualHash, RefusalsAndRelease) {
  u8 out[64];
  DualHashContext* dual = nullptr;
  // The dual functions report bad arguments with OV_E_GENERIC, not with the OV_E_INVALID_PARAM of
  // the single ones.
  EXPECT_EQ(OvDualHashCreate(nullptr, nullptr, nullptr), u32{OV_E_GENERIC});
  EXPECT_EQ(OvDualHashUpdate(nullptr, "x", 1), u32{OV_E_GENERIC});
  EXPECT_EQ(OvDualHashFinal(nullptr, out), u32{OV_E_GENERIC});
  EXPECT_EQ(OvDualHashFree(nullptr), u32{OV_E_GENERIC});

  ASSERT_EQ(OvDualHashCreate(&dual, nullptr, nullptr), OV_OK);
  // As in the single front end, null data is refused even when the length is 0.
  EXPECT_EQ(OvDualHashUpdate(dual, nullptr, 0), u32{OV_E_GENERIC});
  EXPECT_EQ(OvDualHashFinal(dual, nullptr), u32{OV_E_GENERIC});
  // The cast gets a dual context past the type check, so the refusals below depend on what the
  // functions find in the context at run time.
  DigestContext* asSingle = reinterpret_cast<DigestContext*>(dual);
  u32 n = 0;
  EXPECT_EQ(OvHashUpdate(asSingle, "x", 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashFinal(asSingle, out), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashExportState(asSingle, out, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvHashImportState(asSingle, out, 0), OV_E_INVALID_PARAM);
  // The refused calls did not damage the context: it can still be released, here through its own
  // pointer type.
  EXPECT_EQ(OvHashFree(dual), OV_OK);

  ASSERT_EQ(OvDualHashCreate(&dual, nullptr, nullptr), OV_OK);
  // Released through the single-digest type this time; the inner contexts must go with it as well.
  EXPECT_EQ(OvHashFree(reinterpret_cast<DigestContext*>(dual)), OV_OK);
}

}  // namespace
