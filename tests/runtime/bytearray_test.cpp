#include <cstring>
#include <vector>

#include "support/test_support.h"

namespace {

struct ArrayFixture : ::testing::Test {
  ByteArray* a = nullptr;
  void SetUp() override { ASSERT_EQ(OvArrayCreate(&a), OV_OK); }
  void TearDown() override { OvArrayDestroy(&a); }
  std::vector<u8> Data() const { return {a->data, a->data + a->length}; }
  // The two bytes behind the data are zero after every change.
  void ExpectTerminated() const {
    ASSERT_NE(a->data, nullptr);
    EXPECT_EQ(a->data[a->length], 0);
    EXPECT_EQ(a->data[a->length + 1], 0);
  }
};

TEST_F(ArrayFixture, FreshArrayAndFirstAppends) {
  EXPECT_EQ(OvArrayGetData(a), nullptr);
  EXPECT_EQ(OvArrayGetLength(a), 0u);
  EXPECT_EQ(OvArrayGetCount(a), 0u);
  ASSERT_EQ(OvArrayAppend(a, "abc", 3), OV_OK);
  EXPECT_EQ(a->capacity, 30u);
  EXPECT_EQ(a->length, 3u);
  EXPECT_EQ(OvArrayGetCount(a), 1u);
  ExpectTerminated();
  EXPECT_STREQ(reinterpret_cast<char*>(OvArrayGetData(a)), "abc");
  ASSERT_EQ(OvArrayAppend(a, "de", 2), OV_OK);  // fits: no growth
  EXPECT_EQ(a->capacity, 30u);
  EXPECT_STREQ(reinterpret_cast<char*>(a->data), "abcde");
  EXPECT_EQ(a->count, 2u);
}

TEST_F(ArrayFixture, ZeroByteAppendStillCounts) {
  ASSERT_EQ(OvArrayAppend(a, nullptr, 0), OV_OK);
  EXPECT_NE(a->data, nullptr);
  EXPECT_EQ(a->capacity, 0u);
  EXPECT_EQ(a->count, 1u);
  ExpectTerminated();
}

TEST_F(ArrayFixture, GrowthSteps) {
  std::vector<u8> big(5000, 7);
  ASSERT_EQ(OvArrayAppend(a, big.data(), 5000), OV_OK);
  EXPECT_EQ(a->capacity, 5000u);
  EXPECT_EQ(a->growStep, 4096u);
  ASSERT_EQ(OvArrayAppend(a, "x", 1), OV_OK);
  EXPECT_EQ(a->capacity, 5000u + 4096u);
  ExpectTerminated();
  EXPECT_EQ(Data().size(), 5001u);
  EXPECT_EQ(Data()[4999], 7);
  EXPECT_EQ(Data()[5000], 'x');

  ByteArray* b = nullptr;
  ASSERT_EQ(OvArrayCreate(&b), OV_OK);
  ASSERT_EQ(OvArrayAppend(b, big.data(), 100), OV_OK);  // step 1000
  EXPECT_EQ(b->capacity, 1000u);
  ASSERT_EQ(OvArrayAppend(b, big.data(), 899), OV_OK);  // 10n >= 4096: step 4096
  EXPECT_EQ(b->capacity, 1000u + 4096u);
  EXPECT_EQ(b->growStep, 4096u);
  ASSERT_EQ(OvArrayAppend(b, big.data(), 4095), OV_OK);  // exactly fills, with its two zeros
  EXPECT_EQ(b->capacity, 5096u);
  ASSERT_EQ(OvArrayAppend(b, "y", 1), OV_OK);  // a small append now grows by 4096
  EXPECT_EQ(b->capacity, 5096u + 4096u);
  EXPECT_EQ(OvArrayGetLength(b), 100u + 899u + 4095u + 1u);
  EXPECT_EQ(OvArrayGetCount(b), 4u);
  OvArrayDestroy(&b);
}

TEST_F(ArrayFixture, SizesThatPass32BitsAreRefused) {
  ASSERT_EQ(OvArrayAppend(a, "abc", 3), OV_OK);
  const u8 small[4] = {};
  // n + 2 and capacity + growth + 2 would wrap: refused, array unchanged.
  EXPECT_EQ(OvArrayAppend(a, small, UINT32_MAX), OV_E_LENGTH);
  EXPECT_EQ(OvArrayAppend(a, small, UINT32_MAX - 1), OV_E_LENGTH);
  EXPECT_EQ(OvArrayAppend(a, small, UINT32_MAX - 30), OV_E_LENGTH);
  EXPECT_EQ(a->length, 3u);
  EXPECT_EQ(a->count, 1u);
  EXPECT_EQ(a->capacity, 30u);
  EXPECT_EQ(a->growStep, 30u);
  ExpectTerminated();
}

TEST_F(ArrayFixture, DeleteRemoveAndPop) {
  const u8 digits[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(OvArrayAppend(a, digits, 10), OV_OK);
  ASSERT_EQ(OvArrayAppend(a, nullptr, 0), OV_OK);
  u8 out[4] = {};
  ASSERT_EQ(OvArrayPopFront(a, out, 4), OV_OK);
  EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0, 1, 2, 3}));
  EXPECT_EQ(Data(), (std::vector<u8>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(a->count, 1u);
  ExpectTerminated();

  EXPECT_EQ(OvArrayRemoveAt(a, a->data + 1, 2), OV_OK);
  EXPECT_EQ(Data(), (std::vector<u8>{4, 7, 8, 9}));
  EXPECT_EQ(a->count, 0u);
  ExpectTerminated();
  EXPECT_EQ(a->data[5], 0);  // the freed tail is cleared
  EXPECT_EQ(OvArrayRemoveAt(a, a->data, 1), OV_E_UNKNOWN);  // no appends left
  EXPECT_EQ(OvArrayPopFront(a, out, 1), OV_E_UNKNOWN);

  ASSERT_EQ(OvArrayAppend(a, "z", 1), OV_OK);
  EXPECT_EQ(OvArrayDelete(a, a->length, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayDelete(a, 1, a->length), OV_E_INVALID_PARAM);
  const u32 cap = a->capacity;
  EXPECT_EQ(OvArrayDelete(a, 0, a->length), OV_OK);
  EXPECT_EQ(a->length, 0u);
  EXPECT_EQ(a->capacity, cap);
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(OvArrayDelete(a, 0, 0), OV_E_INVALID_PARAM);  // offset at the length
  ExpectTerminated();
}

TEST_F(ArrayFixture, RemovalsThatRunPastTheDataAreRefused) {
  ASSERT_EQ(OvArrayAppend(a, "abcdef", 6), OV_OK);
  u8 out[16] = {};
  EXPECT_EQ(OvArrayRemoveAt(a, a->data + 4, 3), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayRemoveAt(a, a->data + 6, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayRemoveAt(a, a->data - 1, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayRemoveAt(a, nullptr, 1), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayPopFront(a, out, 7), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvArrayPopFront(a, nullptr, 2), OV_E_INVALID_PARAM);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a->data)), "abcdef");
  EXPECT_EQ(a->count, 1u);
  EXPECT_EQ(OvArrayRemoveAt(a, a->data + 4, 2), OV_OK);  // exactly to the end
  EXPECT_STREQ(reinterpret_cast<char*>(a->data), "abcd");
}

TEST(ByteArray, NullArraysAndLifecycle) {
  const struct {
    u32 got, expected;
  } cases[] = {
      {OvArrayCreate(nullptr), OV_E_INVALID_PARAM},
      {OvArrayEnsure(nullptr), OV_E_INVALID_PARAM},
      {OvArrayAppend(nullptr, "a", 1), OV_E_INVALID_PARAM},
      {OvArrayClear(nullptr), OV_E_INVALID_PARAM},
      {OvArrayDelete(nullptr, 0, 1), OV_E_INVALID_PARAM},
      {OvArrayRemoveAt(nullptr, "a", 1), OV_E_BAD_TAG},
      {OvArrayPopFront(nullptr, nullptr, 1), OV_E_BAD_TAG},
      {OvArrayFree(nullptr), OV_OK},
      {OvArrayDestroy(nullptr), OV_OK},
      {OvArrayGetLength(nullptr), 0},
      {OvArrayGetCount(nullptr), 0},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
  }
  EXPECT_EQ(OvArrayGetData(nullptr), nullptr);

  ByteArray* a = nullptr;
  ASSERT_EQ(OvArrayEnsure(&a), OV_OK);
  ByteArray* same = a;
  ASSERT_EQ(OvArrayEnsure(&a), OV_OK);
  EXPECT_EQ(a, same);
  EXPECT_EQ(OvArrayAppend(a, nullptr, 3), OV_E_INVALID_PARAM);
  ASSERT_EQ(OvArrayAppend(a, "hello", 5), OV_OK);
  const u32 cap = a->capacity;
  EXPECT_EQ(OvArrayClear(a), OV_OK);
  EXPECT_EQ(a->length, 0u);
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(a->capacity, cap);
  EXPECT_EQ(a->data[0], 0);
  EXPECT_EQ(OvArrayDestroy(&a), OV_OK);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(OvArrayDestroy(&a), OV_OK);
}

}  // namespace
