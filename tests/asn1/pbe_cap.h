// Sets the process-wide iteration cap for one scope and puts the old one back.
#ifndef OV_TESTS_ASN1_PBE_CAP_H
#define OV_TESTS_ASN1_PBE_CAP_H

#include "ovcommon/asn1/pkcs5.h"

namespace ovtest {

struct ScopedIterationCap {
  explicit ScopedIterationCap(u32 cap) : previous(OvPbeSetIterationCap(cap)) {}
  ~ScopedIterationCap() { OvPbeSetIterationCap(previous); }
  ScopedIterationCap(const ScopedIterationCap&) = delete;
  ScopedIterationCap& operator=(const ScopedIterationCap&) = delete;
  u32 previous;
};

}  // namespace ovtest

#endif
