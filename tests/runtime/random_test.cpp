#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(OvRandom, NonZeroBytes) {
  std::vector<u8> buf(8192, 0);
  OvRandomNonZeroBytes(buf.data(), static_cast<u32>(buf.size()));
  for (u8 b : buf) ASSERT_NE(b, 0);
  // Not one value repeated: every value 1 to 255 turns up.
  std::set<u8> seen(buf.begin(), buf.end());
  EXPECT_EQ(seen.size(), 255u);
  OvRandomNonZeroBytes(nullptr, 4);
}

TEST(OvRandom, BytesDiffer) {
  u8 a[32] = {}, b[32] = {};
  OvRandomBytes(a, sizeof(a));
  OvRandomBytes(b, sizeof(b));
  EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
  OvRandomBytes(nullptr, 4);
}

TEST(OvRandom, Permutation) {
  u8 buf[256];
  memset(buf, 0xEE, sizeof(buf));
  OvRandomPermutation(buf, 256);  // low byte 0: nothing
  EXPECT_EQ(buf[0], 0xEE);
  std::set<std::string> orders;
  for (int i = 0; i < 3000; i++) {
    OvRandomPermutation(buf, 0x105);  // low byte 5
    EXPECT_EQ(buf[5], 0xEE);
    std::string s(reinterpret_cast<char*>(buf), 5);
    std::string sorted = s;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, std::string("\1\2\3\4\5"));
    orders.insert(s);
  }
  // All 120 orders turn up (missing one has a chance below 1e-9).
  EXPECT_EQ(orders.size(), 120u);
  OvRandomPermutation(buf, 255);
  std::set<u8> all(buf, buf + 255);
  EXPECT_EQ(all.size(), 255u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 255);
}

TEST(OvRandom, GuidString) {
  char buf[64];
  memset(buf, 'x', sizeof(buf));
  OvCreateGuidString(buf, 36);
  EXPECT_EQ(OvMemIsFilled(buf, 0, 36), 0u);
  EXPECT_EQ(buf[36], 'x');
  OvCreateGuidString(buf, 37);
  ASSERT_EQ(strlen(buf), 36u);
  for (int i = 0; i < 36; i++) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(buf[i], '-') << buf;
    } else {
      EXPECT_TRUE(strchr("0123456789ABCDEF", buf[i]) != nullptr) << buf;
    }
  }
  EXPECT_EQ(buf[37], 'x');
  char other[37];
  OvCreateGuidString(other, sizeof(other));
  EXPECT_STRNE(buf, other);
  OvCreateGuidString(nullptr, 40);
}

}  // namespace
