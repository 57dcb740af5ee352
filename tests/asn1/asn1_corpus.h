// The DER corpus of tests/asn1/data/ (made by make_corpus.sh there) and
// small tree helpers shared by the ASN.1 tests.
#ifndef OV_TESTS_ASN1_CORPUS_H
#define OV_TESTS_ASN1_CORPUS_H

#include <string>
#include <vector>

#include "crypto/vectors.h"
#include "support/test_support.h"

namespace ovtest {

inline std::string Asn1DataPath(const std::string& name) {
  return std::string(OV_SOURCE_DIR) + "/tests/asn1/data/" + name;
}

// The bytes of tests/asn1/data/|name|; empty (with a failure) when unreadable.
inline Bytes ReadAsn1File(const std::string& name) {
  u8* data = nullptr;
  u32 len = 0;
  EXPECT_EQ(OvFileReadAll(Asn1DataPath(name).c_str(), &data, &len), OV_OK) << name;
  Bytes out(data, data + len);
  OvBufFreeT(&data);
  return out;
}

// The encoding of a tree, by size query then an exactly sized buffer.
inline Bytes Encode(const BerNode* node) {
  u32 len = 0;
  EXPECT_EQ(OvBerEncode(node, nullptr, &len), OV_OK);
  Bytes out(len);
  u32 got = len;
  EXPECT_EQ(OvBerEncode(node, out.data(), &got), OV_OK);
  EXPECT_EQ(got, len);
  return out;
}

// Frees the tree when the test leaves.
struct TreeGuard {
  BerNode* node = nullptr;
  ~TreeGuard() { OvBerFree(node); }
};

}  // namespace ovtest

#endif
