// Distinguished names to text and back.
#include "ovcommon/asn1/name.h"

#include <strings.h>

#include <cstring>

#include "ovcommon/asn1/der.h"
#include "ovcommon/asn1/oid.h"
#include "ovcommon/runtime/bytearray.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// Turns distinguished names held as BerNode trees into text such as CN=a,O=b and parses such text
// back into trees. OvDerNameToString walks the RDNs and calls OvDerAttributeToText for each
// attribute, growing one shared buffer when a value needs it. OvDerStringToName works on its own
// copy of the text, cuts it pair by pair with OvDerSplitNamePair and hands each pair to
// OvDerNewRdn. Both directions use the table below, by arc for output and by name for input; the
// e-mail and domain component OIDs lie outside 2.5.4 and are handled apart.
struct AttributeName {
  u8 arc;  // x of 2.5.4.x
  // The name written to text. The other two are accepted on input only, and are null where a row
  // has no further name.
  const char* shortName;
  const char* altName;
  const char* longName;
};

// Output and input need not use the same word: ST=x is read as arc 8 and written back as S=x. SN
// is the surname, arc 4, not the serial number.
constexpr AttributeName kAttributes[] = {
    {3, "CN", "CN", "commonName"},
    {4, "SN", "SN", "surname"},
    {5, "SERIALNUMBER", "serialNumber", "serialNumber"},
    {6, "C", "C", "countryName"},
    {7, "L", "L", "localityName"},
    {8, "S", "ST", "stateOrProvinceName"},
    {9, "STREET", "street", "streetAddress"},
    {10, "O", "O", "organizationName"},
    {11, "OU", "OU", "organizationalUnitName"},
    {12, "T", "title", "title"},
    {13, "Description", "description", "description"},
    {14, "searchGuide", nullptr, nullptr},
    {15, "businessCategory", nullptr, nullptr},
    {16, "postalAddress", nullptr, nullptr},
    {17, "PostalCode", "postalCode", "postalCode"},
    {18, "POBox", "postOfficeBox", "postOfficeBox"},
    {20, "Phone", "telephoneNumber", "telephoneNumber"},
    {42, "G", "GN", "givenName"},
    {43, "I", "initials", "initials"},
    {46, "dnQualifier", nullptr, nullptr},
    {54, "dmdName", nullptr, nullptr},
    {65, "pseudonym", nullptr, nullptr},
    {72, "role", nullptr, nullptr},
};

constexpr char kEmailOid[] = "1.2.840.113549.1.9.1";
constexpr char kDomainComponentOid[] = "0.9.2342.19200300.100.1.25";
constexpr u32 kAttributeBufferCch = 1024;
constexpr u32 kDottedCap = 1021;  // 1020 characters and the NUL

const AttributeName* FindByArc(u8 arc) {
  for (const auto& a : kAttributes) {
    if (a.arc == arc) return &a;
  }
  return nullptr;
}

bool Same(const char* table, const char* name) { return table != nullptr && std::strcmp(table, name) == 0; }

// True when the string's content holds a character of value 0, in the
// unit width of its type. Tags that are no string are left to the
// converter, which refuses them.
bool HoldsNulCharacter(const BerNode* value) {
  if (value->content == nullptr) return false;
  u32 unit = 1;
  if (value->tag == 30) unit = 2;       // BMPString
  else if (value->tag == 28) unit = 4;  // UniversalString
  // Whole units are compared because a 00 octet is normal in wide strings: the letter A in a
  // BMPString is 00 41, while 00 00 is the NUL. An incomplete unit at the end is ignored.
  for (u32 i = 0; i + unit <= value->contentLen; i += unit) {
    bool zero = true;
    for (u32 k = 0; k < unit; ++k) zero = zero && value->content[i + k] == 0;
    if (zero) return true;
  }
  return false;
}

}  // namespace

// Call with a null out to learn the size, which includes the final NUL; a short buffer gets the
// same size back with OV_E_BUFFER_TOO_SMALL.
u32 OvDerAttributeToText(const BerNode* type, const BerNode* value, char* out, u32* outLen) {
  if (outLen == nullptr || type == nullptr || value == nullptr) {
    OV_LOG_FAILED("OvDerAttributeToText", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  if (type->tag != 6) return OV_E_FAILED;

  // The eight spare octets cover OID. and the equals sign around the longest dotted text: 4 + 1020
  // + 1 and the NUL make 1026 of 1029.
  char prefix[kDottedCap + 8];
  const AttributeName* row = nullptr;
  // 2.5.4.x encodes as 55 04 x, since 2 * 40 + 5 is 0x55; 55 04 03 finds CN. Other lengths and
  // unlisted arcs take the dotted route below.
  if (type->contentLen == 3 && type->content != nullptr && type->content[0] == 0x55 && type->content[1] == 0x04) {
    row = FindByArc(type->content[2]);
  }
  if (row != nullptr) {
    OvStrPrintf(prefix, sizeof(prefix), "%s=", row->shortName);
  } else {
    char dotted[kDottedCap];
    const u32 rc = OvDerNodeOidToText(type, dotted, sizeof(dotted));
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
    if (std::strcmp(dotted, kEmailOid) == 0) {
      OvStrCopy(prefix, sizeof(prefix), "E=");
    } else if (std::strcmp(dotted, kDomainComponentOid) == 0) {
      OvStrCopy(prefix, sizeof(prefix), "DC=");
    } else {
      OvStrPrintf(prefix, sizeof(prefix), "OID.%s=", dotted);
    }
  }

  // A value cut at an inner NUL would read as a different name.
  if (HoldsNulCharacter(value)) {
    OV_LOG_FAILED("OvDerAttributeToText", "a NUL character in the value");
    return OV_E_FAILED;
  }
  u32 valueSize = 0;
  u32 rc = OvBerStringToText(value, OV_BER_TEXT_UTF8, nullptr, &valueSize);
  if (rc != OV_OK) return rc;
  const u64 prefixLen = std::strlen(prefix);
  // valueSize counts the NUL: CN= and Bob need 3 + 4 = 7. The sum is 64 bits wide, so it cannot
  // wrap before the range check.
  const u64 needed = prefixLen + valueSize;
  if (needed > 0xFFFFFFFFu) return OV_E_LENGTH;
  if (out == nullptr) {
    *outLen = static_cast<u32>(needed);
    return OV_OK;
  }
  if (*outLen < needed) {
    *outLen = static_cast<u32>(needed);
    return OV_E_BUFFER_TOO_SMALL;
  }
  u32 room = valueSize;
  rc = OvBerStringToText(value, OV_BER_TEXT_UTF8, reinterpret_cast<u8*>(out) + prefixLen, &room);
  if (rc != OV_OK) return rc;
  std::memcpy(out, prefix, prefixLen);
  *outLen = static_cast<u32>(needed);
  return OV_OK;
}

u32 OvDerNameToString(const BerNode* name, char* out, u32* outLen) {
  if (name == nullptr || outLen == nullptr) {
    OV_LOG_FAILED("OvDerNameToString", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  if (name->tag != 0x30 || name->firstChild == nullptr) return OV_E_FAILED;

  BerNode** rdns = nullptr;
  u32 rdnCount = 0;
  u32 rc = OvBerGetChildArray(name, &rdns, &rdnCount);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  ByteArray* text = nullptr;
  rc = OvArrayCreate(&text);
  if (rc != OV_OK) {
    OvBufFreeT(&rdns);
    return rc;
  }
  char local[kAttributeBufferCch];
  char* heap = nullptr;
  u32 heapCap = 0;
  bool first = true;
  for (u32 i = 0; i < rdnCount && rc == OV_OK; ++i) {
    const BerNode* rdn = rdns[i];
    if (rdn->tag != 0x31 || rdn->firstChild == nullptr) {
      rc = OV_E_FAILED;
      break;
    }
    for (const BerNode* attr = rdn->firstChild; attr != nullptr && rc == OV_OK; attr = attr->next) {
      const BerNode* type = attr->firstChild;
      if (attr->tag != 0x30 || type == nullptr || type->next == nullptr || type->next->next != nullptr) {
        rc = OV_E_FAILED;
        break;
      }
      // Once grown, the heap buffer serves the later attributes too, so it is freed only at the
      // end.
      char* buf = heap != nullptr ? heap : local;
      u32 len = heap != nullptr ? heapCap : kAttributeBufferCch;
      rc = OvDerAttributeToText(type, type->next, buf, &len);
      if (rc == OV_E_BUFFER_TOO_SMALL) {
        rc = OvBufGrowT(&heap, &heapCap, len);
        if (rc != OV_OK) break;
        buf = heap;
        len = heapCap;
        rc = OvDerAttributeToText(type, type->next, buf, &len);
      }
      if (rc != OV_OK) {
        OV_LOG_RESULT(rc);
        break;
      }
      if (len > 1) {
        // A comma parts the attributes of one RDN as well as the RDNs, so the text does not show
        // which ones shared a SET.
        if (!first) rc = OvArrayAppend(text, ",", 1);
        if (rc == OV_OK) rc = OvArrayAppend(text, buf, len - 1);
        first = false;
      }
    }
  }
  // The pieces were added without their NULs, so one is added here and counted in the length given
  // to OvCopyOut.
  if (rc == OV_OK) rc = OvArrayAppend(text, "", 1);
  if (rc == OV_OK) rc = OvCopyOut(OvArrayGetData(text), OvArrayGetLength(text), out, outLen);
  // Errors in the loops use break rather than return so that they reach this release of all three
  // buffers.
  OvArrayDestroy(&text);
  OvBufFreeT(&heap);
  OvBufFreeT(&rdns);
  return rc;
}

// Cuts the text in place by writing NULs over the separators. CN=a,O=b gives name CN, value a and
// length 1, and leaves the cursor at O=b. Text without an equals sign sets the cursor to null, so
// a caller's loop ends.
u32 OvDerSplitNamePair(char** cursor, char** name, char** value, u32* valueLen) {
  if (cursor == nullptr || *cursor == nullptr || **cursor == 0) return OV_E_FAILED;
  if (name == nullptr || value == nullptr || valueLen == nullptr) return OV_E_INVALID_PARAM;
  char* rest = *cursor;
  char* eq = std::strchr(rest, '=');
  if (eq == nullptr) {
    *cursor = nullptr;
    return OV_E_FAILED;
  }
  *eq = 0;
  *name = rest;
  *value = eq + 1;
  // The search starts after the first equals sign, so a=b=c gives the value b=c.
  char* comma = std::strchr(eq + 1, ',');
  if (comma != nullptr) {
    *comma = 0;
    *valueLen = static_cast<u32>(comma - (eq + 1));
    *cursor = comma + 1;
  } else {
    *valueLen = static_cast<u32>(std::strlen(eq + 1));
    *cursor = nullptr;
  }
  return OV_OK;
}

u32 OvDerNewRdn(const char* name, u32 valueLen, const char* value, BerNode** out) {
  if (out == nullptr || name == nullptr || (value == nullptr && valueLen > 0)) {
    OV_LOG_FAILED("OvDerNewRdn", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  *out = nullptr;
  char oidText[64];
  oidText[0] = 0;
  for (const auto& a : kAttributes) {
    if (Same(a.altName, name) || Same(a.shortName, name) || Same(a.longName, name)) {
      OvStrPrintf(oidText, sizeof(oidText), "2.5.4.%u", static_cast<unsigned>(a.arc));
      break;
    }
  }
  if (oidText[0] == 0) {
    // These special forms ignore case, unlike the table names.
    if (strcasecmp(name, "E") == 0) {
      OvStrCopy(oidText, sizeof(oidText), kEmailOid);
    } else if (strcasecmp(name, "DC") == 0) {
      OvStrCopy(oidText, sizeof(oidText), kDomainComponentOid);
    } else if (std::strlen(name) > 4 && strncasecmp(name, "OID.", 4) == 0) {
      // A text that does not fit is cleared, so it ends as an unknown attribute name rather than
      // as a shortened OID.
      if (!OvStrCopy(oidText, sizeof(oidText), name + 4)) oidText[0] = 0;
    }
  }
  if (oidText[0] == 0) {
    OV_LOG_FAILED("OvDerNewRdn", "an unknown attribute name");
    return OV_E_INVALID_PARAM;
  }

  BerNode* type = nullptr;
  u32 rc = OvDerNewOid(oidText, &type);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  BerNode* val = nullptr;
  if (std::strcmp(name, "C") == 0) {
    rc = OvDerNewPrintableString(value != nullptr ? value : "", &val);
  } else {
    rc = OvDerNewUtf8String(value, valueLen, &val);
  }
  // The SEQUENCE comes back in type, which the next step wraps into the SET; on failure the
  // cleanup frees what the two pointers still hold.
  if (rc == OV_OK) rc = OvDerWrapPair(0x30, &val, &type);
  if (rc == OV_OK) rc = OvDerWrap(0x31, &type);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    OvDerFree(&val);
    OvDerFree(&type);
    return rc;
  }
  *out = type;
  return OV_OK;
}

u32 OvDerStringToName(const char* text, u32 len, BerNode** out) {
  if (out == nullptr || (text == nullptr && len > 0)) {
    OV_LOG_FAILED("OvDerStringToName", "a NULL argument");
    return OV_E_INVALID_PARAM;
  }
  *out = nullptr;
  // The copy takes len + 1 bytes, which must not wrap to an empty buffer.
  if (len == 0xFFFFFFFFu) {
    OV_LOG_FAILED("OvDerStringToName", "a text too long");
    return OV_E_LENGTH;
  }
  char* copy = nullptr;
  u32 rc = OvBufAllocT(&copy, nullptr, len + 1);
  if (rc != OV_OK) return OV_E_NO_MEMORY;
  if (len > 0) std::memcpy(copy, text, len);

  BerNode* seq = nullptr;
  rc = OvDerNewSequence(&seq);
  char* cursor = copy;
  char* name = nullptr;
  char* value = nullptr;
  u32 valueLen = 0;
  // Ends when the text is used up or holds no further equals sign; an empty text thus gives an
  // empty SEQUENCE.
  while (rc == OV_OK && OvDerSplitNamePair(&cursor, &name, &value, &valueLen) == OV_OK) {
    BerNode* rdn = nullptr;
    // A pair that yields no RDN is left out and the walk goes on: CN=a,XX=b,O=c gives two RDNs.
    if (OvDerNewRdn(name, valueLen, value, &rdn) != OV_OK) continue;
    rc = OvBerAppendChild(seq, rdn);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      OvBerFree(rdn);
    }
  }
  OvMemZero(copy, static_cast<u64>(len) + 1);
  OvBufFreeT(&copy);
  if (rc != OV_OK) {
    OvDerFree(&seq);
    return rc;
  }
  *out = seq;
  return OV_OK;
}
