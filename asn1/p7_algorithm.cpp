// The reverse map: (key type, digest id) to the OID text of a signature or
// digest algorithm.
#include "ovcommon/asn1/oid.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// Turns a key type and a digest id into dotted OID text, written into the caller's buffer.
// OvP7AlgorithmOid picks a table by key type and Pick scans it for the digest id, where id 0
// selects the OID that names no digest. A key type that matches no family falls through to the
// digest's own OID, cut out of its DigestInfo prefix.
struct SignatureRow {
  u32 hashId;
  const char* oid;
};

constexpr SignatureRow kRsa[] = {
    {0, "1.2.840.113549.1.1.1"},
    {OV_HASH_MD5, "1.2.840.113549.1.1.4"},
    {OV_HASH_SHA1, "1.2.840.113549.1.1.5"},
    {OV_HASH_SHA256, "1.2.840.113549.1.1.11"},
    {OV_HASH_SHA384, "1.2.840.113549.1.1.12"},
    {OV_HASH_SHA512, "1.2.840.113549.1.1.13"},
    {OV_HASH_SM3, "1.2.156.10197.1.504"},
};

constexpr SignatureRow kSm2[] = {
    {0, "1.2.156.10197.1.301"},
    {OV_HASH_SM3, "1.2.156.10197.1.501"},
};

constexpr SignatureRow kEcdsa[] = {
    {0, "1.2.840.10045.4.3"},
    {OV_HASH_SHA1, "1.2.840.10045.4.1"},
    {OV_HASH_SHA256, "1.2.840.10045.4.3.2"},
    {OV_HASH_SHA384, "1.2.840.10045.4.3.3"},
    {OV_HASH_SHA512, "1.2.840.10045.4.3.4"},
};

constexpr const char* kPseudo[] = {
    "1.3.840.113549.1.1.5", "1.4.840.113549.1.1.5", "1.5.840.113549.1.1.5", "1.6.840.113549.1.1.5"};

template <size_t N>
u32 Pick(const SignatureRow (&rows)[N], u32 hashId, char* out, u32 cap) {
  // Digest ids are unique within a table, so the first hit is the answer; on a miss out stays
  // unwritten.
  for (const SignatureRow& r : rows) {
    if (r.hashId == hashId) {
      OvStrCopy(out, cap, r.oid);
      return OV_OK;
    }
  }
  OV_LOG_RESULT(OV_E_INVALID_PARAM);
  return OV_E_INVALID_PARAM;
}

}  // namespace

u32 OvP7AlgorithmOid(u32 keyType, u32 hashId, char* out, u32 cap) {
  if (out == nullptr || cap == 0) return OV_E_INVALID_PARAM;
  if (keyType == 1) return Pick(kRsa, hashId, out, cap);
  if (keyType == 2) return Pick(kSm2, hashId, out, cap);
  if ((keyType & 0x100) != 0) return Pick(kEcdsa, hashId, out, cap);
  if (keyType >= OV_OID_KEY_PSEUDO_FIRST && keyType <= OV_OID_KEY_PSEUDO_LAST) {
    OvStrCopy(out, cap, kPseudo[keyType - OV_OID_KEY_PSEUDO_FIRST]);
    return OV_OK;
  }
  // A plain digest: the OID inside its DigestInfo prefix,
  // SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING header }.
  u8 prefix[32];
  const u32 n = OvHashGetDigestInfo(hashId, prefix);
  if (n == 0) {
    OV_LOG_RESULT(OV_E_UNKNOWN);
    return OV_E_UNKNOWN;
  }
  // Offset 4 skips two SEQUENCE headers of two bytes each, tag and length, and lands on the OID's
  // tag 06.
  const u32 rc = OvDerOidTlvToText(prefix + 4, out, cap);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}
