// Small DER writers for tests that build structures byte by byte.
#ifndef OV_TESTS_ASN1_DER_BUILD_H
#define OV_TESTS_ASN1_DER_BUILD_H

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "crypto/vectors.h"

namespace ovtest {

// One element: tag, minimal length, content.
inline Bytes Tlv(u8 tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<u8>(n));
  } else {
    Bytes len;
    // The octets are taken from the low end and put in front, so they come out big-endian without
    // a leading zero: 300 gives 01 2c behind the count octet 82.
    for (size_t v = n; v != 0; v >>= 8) len.insert(len.begin(), static_cast<u8>(v));
    out.push_back(static_cast<u8>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Seq(std::initializer_list<Bytes> parts) { return Tlv(0x30, Cat(parts)); }
inline Bytes Octets(const Bytes& b) { return Tlv(0x04, b); }
inline Bytes Octets(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }
inline Bytes Null() { return {0x05, 0x00}; }

// A minimal INTEGER of a non-negative value.
inline Bytes Int(u64 v) {
  Bytes c;
  // The loop body runs at least once, so zero still gets one content octet and c[0] below exists.
  do {
    c.insert(c.begin(), static_cast<u8>(v));
    v >>= 8;
  } while (v != 0);
  // INTEGER is signed, so a set high bit would read as negative: 128 becomes 02 02 00 80.
  if (c[0] & 0x80) c.insert(c.begin(), 0);
  return Tlv(0x02, c);
}

// The OID element of dotted text.
inline Bytes Oid(const std::string& dotted) {
  std::vector<unsigned long> arcs;
  for (size_t i = 0; i < dotted.size();) {
    size_t j = dotted.find('.', i);
    if (j == std::string::npos) j = dotted.size();
    arcs.push_back(std::stoul(dotted.substr(i, j - i)));
    i = j + 1;
  }
  // The first two arcs share one octet, 1.2 giving 2a, so the text needs at least two arcs.
  Bytes c{static_cast<u8>(arcs[0] * 40 + arcs[1])};
  for (size_t k = 2; k < arcs.size(); ++k) {
    Bytes g;
    unsigned long v = arcs[k];
    g.insert(g.begin(), static_cast<u8>(v & 0x7F));
    // Groups of seven bits, highest first, with 0x80 on each but the last: 113549 becomes 86 f7
    // 0d.
    for (v >>= 7; v != 0; v >>= 7) g.insert(g.begin(), static_cast<u8>(0x80 | (v & 0x7F)));
    c.insert(c.end(), g.begin(), g.end());
  }
  return Tlv(0x06, c);
}

}  // namespace ovtest

#endif
