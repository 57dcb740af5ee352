// OvAlgFreeBuffer wipes the whole block before it goes back. This program
// puts its own free in front of the C library's (or the sanitizer's) to see
// the block at that moment; every other call passes straight through.
#include <dlfcn.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypto/ecc_cases.h"
#include "ovcommon.h"

namespace {

void* g_watched = nullptr;
size_t g_watchedSize = 0;
bool g_seen = false;
bool g_wasZero = false;

using FreeFn = void (*)(void*);
FreeFn g_next = nullptr;

}  // namespace

// Under AddressSanitizer the blocks are its own: they go back through its
// free, linked in or in its shared runtime; elsewhere through the next free.
extern "C" void __interceptor_free(void*) __attribute__((weak));

extern "C" void free(void* p) {
  if (p != nullptr && p == g_watched) {
    const u8* b = static_cast<const u8*>(p);
    g_wasZero = std::all_of(b, b + g_watchedSize, [](u8 c) { return c == 0; });
    g_seen = true;
    g_watched = nullptr;
  }
  if (__interceptor_free != nullptr) return __interceptor_free(p);
  if (g_next == nullptr) {
    static bool resolving = false;
    if (resolving) return;  // a block freed inside dlsym is left alone
    resolving = true;
    g_next = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    resolving = false;
  }
  g_next(p);
}

namespace {

void Watch(void* p) {
  g_watched = p;
  g_watchedSize = malloc_usable_size(p);
  g_seen = false;
  g_wasZero = false;
}

TEST(AlgFreeBuffer, WipesTheWholeBlock) {
  void* p = nullptr;
  ASSERT_EQ(OvBufAlloc(&p, nullptr, 72), OV_OK);
  Watch(p);
  std::memset(p, 0xA5, g_watchedSize);
  EXPECT_EQ(OvAlgFreeBuffer(&p), OV_OK);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(g_seen);
  EXPECT_TRUE(g_wasZero);
  EXPECT_EQ(OvAlgFreeBuffer(&p), OV_OK);
  EXPECT_EQ(OvAlgFreeBuffer(nullptr), OV_OK);
}

// The exchange context holds t_A, which gives that exchange's key.
TEST(AlgFreeBuffer, WipesAnExchangeContext) {
  KeyContainer keyA, ephA;
  std::memset(&keyA, 0, sizeof keyA);
  std::memset(&ephA, 0, sizeof ephA);
  keyA.u4Type = OV_KEY_SM2;
  keyA.u4Length = 32;
  ASSERT_EQ(OvPkeyGenerate(&keyA), OV_OK);
  Sm2ExchangeContext* ctx = nullptr;
  ASSERT_EQ(OvSm2ExchangeBegin(nullptr, &keyA, &ephA, &ctx), OV_OK);
  EXPECT_FALSE(std::all_of(ctx->t, ctx->t + 32, [](u8 c) { return c == 0; }));
  void* p = ctx;
  Watch(p);
  EXPECT_EQ(OvAlgFreeBuffer(&p), OV_OK);
  EXPECT_TRUE(g_seen);
  EXPECT_TRUE(g_wasZero);
}

}  // namespace
