/*
 * Pins the contracts of the memory helpers: bounded copies and moves, size-negotiated output,
 * growable buffers and fills. Success is reported in two ways: OvMemCpy, the OvCopyOut family and
 * the allocating OvBuf calls return OV_ codes, while OvMemCopy, OvMemMove and their wide forms
 * return 1 or 0. A failed copy clears its destination, but a failed move leaves it alone.
 */
#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(OvMemCpy, CountZeroIgnoresPointers) {
  ovtest::CaptureLogger log;
  // A zero count succeeds before either pointer is checked, and without a log line.
  EXPECT_EQ(OvMemCpy(nullptr, 0, nullptr, 0), OV_OK);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(OvMemCpy, FailuresZeroTheDestinationAndLog) {
  ovtest::CaptureLogger log;
  u8 dst[4] = {1, 2, 3, 4};
  const u8 src[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // Ten bytes do not fit in four, so nothing is copied and all four destination bytes become zero.
  EXPECT_EQ(OvMemCpy(dst, sizeof dst, src, sizeof src), OV_E_LENGTH);
  EXPECT_EQ(std::vector<u8>(dst, dst + 4), std::vector<u8>(4, 0));
  memset(dst, 7, sizeof dst);
  EXPECT_EQ(OvMemCpy(dst, sizeof dst, nullptr, 2), OV_E_FAILED);
  EXPECT_EQ(std::vector<u8>(dst, dst + 4), std::vector<u8>(4, 0));
  EXPECT_EQ(OvMemCpy(nullptr, 4, src, 2), OV_E_INVALID_PARAM);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "OvMemCpy failed due to cchDest < cchCount",
                             "OvMemCpy failed due to NULL == pvSrc",
                             "OvMemCpy failed due to NULL == pvDest"}));
  EXPECT_EQ(log.Lines()[0].level, OV_LOG_ERROR);
  EXPECT_EQ(OvMemCopy(dst, sizeof dst, src, 5), 0u);
  EXPECT_EQ(OvMemCopy(dst, sizeof dst, src, 4), 1u);
}

TEST(OvMemCpy, OverlappingRangesCopyCorrectly) {
  char buf[] = "abcdefgh";
  // The destination starts inside the source. A plain forward byte copy would read bytes it had
  // already overwritten and give "abababab".
  EXPECT_EQ(OvMemCpy(buf + 2, 6, buf, 6), OV_OK);
  EXPECT_STREQ(buf, "ababcdef");
  char buf2[] = "abcdefgh";
  EXPECT_EQ(OvMemCopy(buf2, 8, buf2 + 2, 6), 1u);
  EXPECT_STREQ(buf2, "cdefghgh");
}

TEST(OvMemMove, FailureLeavesDestinationAndWideFormsScale) {
  ovtest::CaptureLogger log;
  char dst[4] = {'x', 'y', 'z', 0};
  EXPECT_EQ(OvMemMove(dst, 4, "12345", 5), 0u);
  EXPECT_STREQ(dst, "xyz");
  EXPECT_TRUE(log.Contains(
      "OvMemMove failed due to NULL == pvDest || NULL == pvSrc || cchDest < cchCount"));
  EXPECT_EQ(OvMemMove(dst, 4, nullptr, 0), 1u);
  wchar_t w[3] = {};
  // Sizes and counts are in wchar_t units, so 3 covers the two letters and the terminator.
  EXPECT_EQ(OvWMemCopy(w, 3, L"ab", 3), 1u);
  EXPECT_STREQ(w, L"ab");
  EXPECT_EQ(OvWMemMove(w, 2, L"abc", 3), 0u);
  EXPECT_EQ(OvWMemCopy(w, 2, L"abc", 3), 0u);
  EXPECT_EQ(w[0], 0);  // the failed copy zeroed all 2 units
}

TEST(OvCopyOut, SizeNegotiation) {
  const char src[] = "hello";
  u32 len = 0;
  // A null output asks only for the length; the incoming value of len does not matter.
  EXPECT_EQ(OvCopyOut(src, 5, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 5u);
  char out[8] = {};
  len = 4;
  EXPECT_EQ(OvCopyOut(src, 5, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(out[0], 0);  // nothing copied
  len = 8;
  EXPECT_EQ(OvCopyOut(src, 5, out, &len), OV_OK);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(std::string(out, 5), "hello");
  EXPECT_EQ(OvCopyOut(src, 5, out, nullptr), OV_E_INVALID_PARAM);

  const u32 words[2] = {0x11223344, 0x55667788};
  u32 wout[2] = {};
  len = 2;
  // Here len counts units, not bytes: two units of 4 bytes each.
  EXPECT_EQ(OvCopyOutUnits(words, 2, wout, &len, 4), OV_OK);
  EXPECT_EQ(wout[1], 0x55667788u);
}

TEST(OvCopyOut, FailedCopiesAreNotSuccess) {
  ovtest::CaptureLogger log;
  char out[8] = {};
  u32 len = 8;
  EXPECT_EQ(OvCopyOut(nullptr, 3, out, &len), OV_E_FAILED);
  // count x unit beyond 32 bits cannot describe a real buffer
  len = 0x40000001;
  // 0x40000001 * 4 is 0x100000004, which would wrap to 4 in 32 bits and pass as a tiny copy.
  EXPECT_EQ(OvCopyOutUnits(out, 0x40000001, out, &len, 4), OV_E_LENGTH);
  len = 0xFFFFFFFF;
  // Adding the terminator to 0xFFFFFFFF would wrap the needed size to 0.
  EXPECT_EQ(OvCopyOutString(out, 0xFFFFFFFF, out, &len), OV_E_LENGTH);
  len = 8;
  EXPECT_EQ(OvCopyOutString(nullptr, 2, out, &len), OV_E_FAILED);
}

TEST(OvCopyOutString, CountsTheTerminator) {
  char out[6];
  memset(out, 'x', sizeof out);
  u32 len = 0;
  EXPECT_EQ(OvCopyOutString("abcde", 5, nullptr, &len), OV_OK);
  EXPECT_EQ(len, 6u);
  len = 5;
  EXPECT_EQ(OvCopyOutString("abcde", 5, out, &len), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 6u);
  // The refused call left the needed size, 6, in len, so the same call now succeeds without
  // setting len again.
  EXPECT_EQ(OvCopyOutString("abcde", 5, out, &len), OV_OK);
  EXPECT_EQ(len, 6u);
  EXPECT_STREQ(out, "abcde");
}

TEST(OvBuf, AllocGrowFree) {
  u8* p = nullptr;
  EXPECT_EQ(OvBufAlloc(nullptr, nullptr, 4), OV_E_INVALID_PARAM);
  ASSERT_EQ(OvBufAllocT(&p, "abcd", 4), OV_OK);
  EXPECT_EQ(memcmp(p, "abcd", 4), 0);
  u32 cap = 4;
  EXPECT_EQ(OvBufGrowT(&p, &cap, 3), OV_OK);  // not above capacity: content kept
  EXPECT_EQ(memcmp(p, "abcd", 4), 0);
  // Growing does not carry the old content over: all 64 bytes are zero afterwards, so a caller
  // must save what it still needs.
  EXPECT_EQ(OvBufGrowT(&p, &cap, 64), OV_OK);
  EXPECT_EQ(cap, 64u);
  EXPECT_EQ(std::vector<u8>(p, p + 64), std::vector<u8>(64, 0));
  EXPECT_EQ(OvBufGrowT(&p, &cap, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvBufGrowT(&p, nullptr, 8), OV_E_INVALID_PARAM);
  OvBufFreeT(&p);
  EXPECT_EQ(p, nullptr);
  // The first call set p to null, which makes a repeated free harmless.
  OvBufFreeT(&p);
  OvBufFree(nullptr);

  u8* q = nullptr;
  cap = 0;
  // A null buffer with capacity 0 is a valid start, so growing also serves as the first
  // allocation.
  ASSERT_EQ(OvBufGrowT(&q, &cap, 16), OV_OK);
  EXPECT_EQ(cap, 16u);
  EXPECT_EQ(std::vector<u8>(q, q + 16), std::vector<u8>(16, 0));
  OvBufFreeT(&q);
}

TEST(OvMemSet, FillsAndToleratesNull) {
  // 33 leaves one byte over after blocks of 2 to 32 bytes, so a fill working in larger steps must
  // also handle the tail.
  u8 b[33];
  OvMemSet(b, 0xA5, sizeof b);
  EXPECT_EQ(std::vector<u8>(b, b + 33), std::vector<u8>(33, 0xA5));
  OvMemZero(b, sizeof b);
  EXPECT_EQ(std::vector<u8>(b, b + 33), std::vector<u8>(33, 0));
  OvMemSet(nullptr, 1, 10);
  OvMemZero(nullptr, 10);
  OvMemSet(b, 1, 0);
  EXPECT_EQ(b[0], 0);
}

}  // namespace
