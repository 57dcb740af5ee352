// Digest contexts that hashed a secret leave nothing of it in freed memory.
#include <cstdlib>
#include <cstring>

#include "support/freed_blocks.h"
#include "support/test_support.h"

OV_RECORD_FREED_BLOCKS()

namespace {

using Bytes = std::vector<u8>;

// Fewer bytes than a block: they wait in the context's block buffer.
const Bytes kSecret = {0x5e, 0xc7, 0x3f, 0x11, 0xa9, 0x42, 0xd0, 0x6b, 0x87, 0x1c,
                       0xe5, 0x39, 0x70, 0xbb, 0x24, 0x9d, 0x03, 0xf8, 0x66, 0xca};

TEST(FreedBlocks, SeesAPlainFree) {
  ovtest::FreedBlocks freed;
  // Through pointers the compiler cannot see into, so it keeps the store.
  void* (*volatile alloc)(size_t) = malloc;
  void (*volatile release)(void*) = free;
  void* p = alloc(kSecret.size());
  memcpy(p, kSecret.data(), kSecret.size());
  release(p);
  freed.Stop();
  EXPECT_TRUE(freed.Contains(kSecret));
  EXPECT_TRUE(freed.Complete());
}

TEST(DigestWipe, FreedContextHoldsNoInput) {
  for (u32 id : {OV_HASH_MD5, OV_HASH_SHA1, OV_HASH_SHA256, OV_HASH_SHA512, OV_HASH_SM3,
                 OV_HASH_SHA3_256, OV_HASH_RIPEMD160}) {
    SCOPED_TRACE(id);
    ovtest::FreedBlocks freed;
    DigestContext* ctx = nullptr;
    ASSERT_EQ(OvHashCreate(&ctx, nullptr, id), OV_OK);
    ASSERT_EQ(OvHashUpdate(ctx, kSecret.data(), static_cast<u32>(kSecret.size())), OV_OK);
    ASSERT_EQ(OvHashFree(ctx), OV_OK);
    freed.Stop();
    EXPECT_GT(freed.Blocks(), 0u);
    EXPECT_FALSE(freed.Contains(kSecret));
  }
}

TEST(DigestWipe, FreedDualContextHoldsNoInput) {
  ovtest::FreedBlocks freed;
  DualHashContext* ctx = nullptr;
  ASSERT_EQ(OvDualHashCreate(&ctx, nullptr, nullptr), OV_OK);
  ASSERT_EQ(OvDualHashUpdate(ctx, kSecret.data(), static_cast<u32>(kSecret.size())), OV_OK);
  ASSERT_EQ(OvDualHashFree(ctx), OV_OK);
  freed.Stop();
  EXPECT_GE(freed.Blocks(), 3u);
  EXPECT_FALSE(freed.Contains(kSecret));
}

}  // namespace
