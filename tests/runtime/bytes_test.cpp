#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

TEST(OvBytes, XorReverseInvert) {
  Bytes a = {0x0F, 0xF0, 0xAA};
  const Bytes b = {0xFF, 0xFF, 0x0F};
  OvMemXor(b.data(), a.data(), 3);
  EXPECT_EQ(a, (Bytes{0xF0, 0x0F, 0xA5}));
  OvMemInvert(a.data(), 3);
  EXPECT_EQ(a, (Bytes{0x0F, 0xF0, 0x5A}));
  OvMemReverse(a.data(), 3);
  EXPECT_EQ(a, (Bytes{0x5A, 0xF0, 0x0F}));
  Bytes c(3);
  OvMemReverseCopy(a.data(), c.data(), 3);
  EXPECT_EQ(c, (Bytes{0x0F, 0xF0, 0x5A}));
  // NULL buffers and zero counts do nothing.
  OvMemXor(nullptr, a.data(), 3);
  OvMemXor(b.data(), nullptr, 3);
  OvMemReverse(nullptr, 3);
  OvMemReverseCopy(a.data(), nullptr, 3);
  OvMemInvert(nullptr, 3);
  OvMemInvert(a.data(), 0);
  EXPECT_EQ(a, (Bytes{0x5A, 0xF0, 0x0F}));
}

TEST(OvBytes, ReverseUnits) {
  Bytes a = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(OvMemReverseUnits(a.data(), 4, 8), a.data());
  EXPECT_EQ(a, (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
  EXPECT_EQ(OvMemReverseUnits(a.data(), 2, 8), a.data());
  EXPECT_EQ(a, (Bytes{3, 4, 1, 2, 7, 8, 5, 6}));
  EXPECT_EQ(OvMemReverseUnits(a.data(), 1, 8), a.data());
  const Bytes before = a;
  EXPECT_EQ(OvMemReverseUnits(a.data(), 4, 6), nullptr);
  EXPECT_EQ(OvMemReverseUnits(a.data(), 0, 8), nullptr);
  EXPECT_EQ(OvMemReverseUnits(a.data(), 4, 0), nullptr);
  EXPECT_EQ(OvMemReverseUnits(nullptr, 4, 8), nullptr);
  EXPECT_EQ(a, before);
}

TEST(OvBytes, IsFilled) {
  const Bytes z(5, 0), m = {7, 7, 6};
  EXPECT_EQ(OvMemIsFilled(z.data(), 0, 5), 0u);
  EXPECT_EQ(OvMemIsFilled(m.data(), 7, 2), 0u);
  EXPECT_EQ(OvMemIsFilled(m.data(), 7, 3), 0xFFFFFFFFu);
  EXPECT_EQ(OvMemIsFilled(m.data(), 1, 0), 0u);
  EXPECT_EQ(OvMemIsFilled(nullptr, 0, 0), 0xFFFFFFFFu);
}

TEST(OvBytes, FlattenPath) {
  char out[32];
  memset(out, 'x', sizeof(out));
  OvFlattenPath("/opt/apps\\x.dat", out);
  EXPECT_STREQ(out, "AoptAappsAx.dat");
  OvFlattenPath("", out);
  EXPECT_STREQ(out, "");
  OvFlattenPath(nullptr, out);
  OvFlattenPath("a", nullptr);
}

}  // namespace
