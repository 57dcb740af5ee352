// The signature conversions over arbitrary bytes (signatures come inside
// certificates and PKCS#7 files): DER to raw, plain, padded to a width from
// the first byte and for SM2, into exactly sized outputs; raw to DER and
// back gives the two halves again (up to 256 octets each), without their leading zeros and
// left-padded to the longer's length.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ovcommon.h"

namespace {

// Calls f(out, &len) with a size query first, then an exactly sized buffer.
template <typename F>
bool Exact(F&& f, std::vector<u8>* out) {
  u32 need = 0;
  if (f(nullptr, &need) != OV_OK) return false;
  out->assign(need, 0);
  u32 got = need;
  if (f(out->data(), &got) != OV_OK || got != need) abort();
  return true;
}

void Strip(const u8* p, u32 n, std::vector<u8>* out) {
  while (n > 0 && *p == 0) ++p, --n;
  out->assign(p, p + n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::vector<u8> in(data, data + size);
  const u32 n = static_cast<u32>(size);
  std::vector<u8> out;

  if (Exact([&](u8* o, u32* l) { return OvDerSignatureToRaw(in.data(), n, o, l); }, &out) && out.size() % 2 != 0) {
    abort();
  }
  const u32 coordLen = in[0];
  if (Exact([&](u8* o, u32* l) { return OvDerSignatureToRawPadded(in.data() + 1, n - 1, coordLen, o, l); }, &out) &&
      out.size() != 2 * coordLen) {
    abort();
  }
  if (Exact([&](u8* o, u32* l) { return OvDerSm2SignatureToRaw(in.data(), n, o, l); }, &out) && out.size() != 64) {
    abort();
  }

  std::vector<u8> der;
  if (!Exact([&](u8* o, u32* l) { return OvDerRawToSignature(in.data(), n, o, l); }, &der)) return 0;
  std::vector<u8> r, s;
  Strip(in.data(), n / 2, &r);
  Strip(in.data() + n / 2, n / 2, &s);
  const size_t h = r.size() > s.size() ? r.size() : s.size();
  std::vector<u8> raw;
  const bool back =
      Exact([&](u8* o, u32* l) { return OvDerSignatureToRaw(der.data(), static_cast<u32>(der.size()), o, l); }, &raw);
  // Numbers of more than 256 octets are written but not read back.
  if (back != (h <= OV_DER_MAX_SIGNATURE_HALF)) abort();
  if (!back) return 0;
  std::vector<u8> want(2 * h, 0);
  if (!r.empty()) memcpy(want.data() + h - r.size(), r.data(), r.size());
  if (!s.empty()) memcpy(want.data() + 2 * h - s.size(), s.data(), s.size());
  if (raw != want) abort();
  return 0;
}
