// A process whose libcrypto allocations can be made to fail, to start the
// library while the curve cache cannot be built. Exit status 0 when every
// check held; the failing check's number otherwise.
#include <openssl/crypto.h>

#include <cstdlib>

#include "ovcommon.h"

namespace {

bool g_fail = false;

void* Alloc(size_t n, const char*, int) { return g_fail ? nullptr : malloc(n); }
void* Realloc(void* p, size_t n, const char*, int) { return g_fail ? nullptr : realloc(p, n); }
void Free(void* p, const char*, int) { free(p); }

}  // namespace

int main() {
  if (CRYPTO_set_mem_functions(Alloc, Realloc, Free) != 1) return 10;
  OPENSSL_init_crypto(0, nullptr);
  g_fail = true;
  const u32 failed = OvCommonInit();
  g_fail = false;
  if (failed != OV_E_NO_MEMORY) return 1;
  if (g_pOvLogger != nullptr) return 2;            // nothing else was started
  if (OvCommonUninit() != 0xFFFFFFFF) return 3;    // the count stayed 0
  if (OvCommonInit() != OV_OK) return 4;           // the next start builds everything
  if (g_pOvLogger == nullptr) return 5;
  EC_KEY* key = TinyEccNewKeyForCurve(OV_CURVE_SECP224K1);
  if (key == nullptr) return 6;
  EC_KEY_free(key);
  if (OvCommonUninit() != OV_OK) return 7;
  if (OvCommonUninit() != 0xFFFFFFFF) return 8;
  return 0;
}
