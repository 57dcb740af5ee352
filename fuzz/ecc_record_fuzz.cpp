// Curve-parameter records from outside (the PKCS#12 reader fills them from
// a file): import any record; what imports must either export cleanly, or
// fail to export without writing, and an export must import again as the
// same curve.
#include <cstdlib>
#include <cstring>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = TinyEccCurveCacheInit() == OV_OK;
  if (!ready) abort();
  CurveParamRecord rec;
  std::memset(&rec, 0, sizeof(rec));
  std::memcpy(&rec, data, size < sizeof(rec) ? size : sizeof(rec));
  EccKey* key = nullptr;
  if (OvEccImportCurve(&rec, &key) != OV_OK) {
    if (key != nullptr) abort();
    return 0;
  }
  CurveParamRecord out, untouched;
  std::memset(&out, 0xA5, sizeof(out));
  std::memcpy(&untouched, &out, sizeof(out));
  u32 id = 0xA5A5A5A5;
  const u32 rc = OvEccExportCurve(key, &id, &out);
  if (rc == OV_E_FAILED || rc == OV_E_LENGTH) {
    if (id != 0xA5A5A5A5 || std::memcmp(&out, &untouched, sizeof(out)) != 0) abort();
  } else if (rc != OV_OK || id != key->curveId) {
    abort();
  } else {
    EccKey* again = nullptr;
    if (OvEccImportCurve(&out, &again) != OV_OK || again->curveId != id) abort();
    OvEccFree(&again);
  }
  OvEccFree(&key);
  return 0;
}
