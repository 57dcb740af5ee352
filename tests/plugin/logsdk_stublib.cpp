// Stands in for the logging SDK library. OV_TEST_SDK_INIT sets what its
// initialisation returns; OV_TEST_SDK_NO_INIT leaves that entry out.
#include <cstdlib>

namespace {
int g_releases = 0;
int g_context = 0;

unsigned Init(void** context, unsigned) {
  *context = &g_context;
  const char* v = getenv("OV_TEST_SDK_INIT");
  return v != nullptr ? static_cast<unsigned>(strtoul(v, nullptr, 0)) : 0;
}

unsigned Release(void* context) {
  if (context == &g_context) ++g_releases;
  return 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned GetLogFunctionList(void** list) {
  list[1] = getenv("OV_TEST_SDK_NO_INIT") != nullptr ? nullptr : reinterpret_cast<void*>(Init);
  list[2] = reinterpret_cast<void*>(Release);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int StubReleaseCount() { return g_releases; }
