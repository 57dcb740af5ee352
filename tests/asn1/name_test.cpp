// Distinguished names: text to Name and back (the attribute table, E, DC
// and OID. names, the pair splitter's rules), string types, the NUL-value
// refusal, size negotiation, and the subjects of OpenSSL- and Python-made
// certificates against openssl x509 -subject.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/asn1_corpus.h"

namespace {

using ovtest::Bytes;
using ovtest::Encode;
using ovtest::Hex;
using ovtest::ToHex;
using ovtest::TreeGuard;

// The text of a Name tree, through a size query first.
std::string NameText(const BerNode* name, u32* rc = nullptr) {
  // The size query counts the closing NUL. On failure the text is empty, so a caller that needs to
  // tell a refusal from an empty result has to pass rc.
  u32 len = 0;
  u32 r = OvDerNameToString(name, nullptr, &len);
  if (rc != nullptr) *rc = r;
  if (r != OV_OK) return "";
  // The fill is a character other than NUL, so the check of the last octet proves that the
  // terminator was written.
  std::string out(len, '\x7f');
  r = OvDerNameToString(name, out.data(), &len);
  if (rc != nullptr) *rc = r;
  EXPECT_EQ(len, out.size());
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

// The code handed back is that of the second step, Name to text. The first step must succeed even
// when no pair of the text is usable, because it then builds a Name without RDNs.
std::string RoundTrip(const std::string& text, u32* rc = nullptr) {
  TreeGuard t;
  EXPECT_EQ(OvDerStringToName(text.data(), static_cast<u32>(text.size()), &t.node), OV_OK);
  return NameText(t.node, rc);
}

u32 RdnCount(const BerNode* name) {
  u32 n = 0;
  for (const BerNode* c = name->firstChild; c != nullptr; c = c->next) ++n;
  return n;
}

TEST(OvDerStringToName, TextRoundTripsByThePairRules) {
  struct Case {
    const char* text;
    const char* back;  // "" when the Name has no RDN
  };
  // A pair whose name is unknown is dropped without an error and the rest stays. Known names come
  // back in the library's own spelling, whatever alias was read, and only the first '=' separates
  // name from value.
  const Case cases[] = {
      {"CN=abc,O=xyz,C=CN", "CN=abc,O=xyz,C=CN"},
      {"ST=Beijing", "S=Beijing"},
      {"stateOrProvinceName=Beijing", "S=Beijing"},
      {"countryName=CN", "C=CN"},
      {"CN=a, O=b", "CN=a"},           // " O" is no name
      {"c=CN,CN=x", "CN=x"},           // table names are case-sensitive
      {"e=a@b.c,dc=example", "E=a@b.c,DC=example"},
      {"emailAddress=a@b.c", ""},      // not a name of the table
      {"OID.2.5.4.41=Full", "OID.2.5.4.41=Full"},
      {"oid.1.2.3.4=x", "OID.1.2.3.4=x"},
      {"OID.2.5.4.3=x", "CN=x"},
      {"OID.=x,OID=y,CN=z", "CN=z"},
      {"CN=a=b", "CN=a=b"},
      {"CN=", "CN="},
      {"title=T1,GN=g,postOfficeBox=9,telephoneNumber=1", "T=T1,G=g,POBox=9,Phone=1"},
      {"serialNumber=7,SERIALNUMBER=8,street=s,STREET=t", "SERIALNUMBER=7,SERIALNUMBER=8,STREET=s,STREET=t"},
      {"role=r,pseudonym=p,dmdName=d,dnQualifier=q", "role=r,pseudonym=p,dmdName=d,dnQualifier=q"},
  };
  for (const Case& c : cases) {
    u32 rc = 0;
    EXPECT_EQ(RoundTrip(c.text, &rc), c.back) << c.text;
    // A text with no usable pair still makes a Name, but an empty Name has no text, so the failure
    // appears on the way back.
    EXPECT_EQ(rc, std::string(c.back).empty() ? OV_E_FAILED : OV_OK) << c.text;
  }
}

TEST(OvDerStringToName, ValueTypesAndLength) {
  TreeGuard t;
  const std::string text = "CN=abc,O=xyz,C=CN";
  ASSERT_EQ(OvDerStringToName(text.data(), static_cast<u32>(text.size()), &t.node), OV_OK);
  // The country value has tag 13, PrintableString, and the other two have 0c, UTF8String.
  EXPECT_EQ(ToHex(Encode(t.node)),
            "3029310c300a06035504030c03616263310c300a060355040a0c0378797a310b300906035504061302434e");
  u32 len = 0;
  EXPECT_EQ(OvDerNameToString(t.node, nullptr, &len), OV_OK);
  // 17 characters and the closing NUL.
  EXPECT_EQ(len, 18u);

  // Only the exact name C makes a PrintableString.
  TreeGuard u;
  ASSERT_EQ(OvDerStringToName("countryName=CN", 14, &u.node), OV_OK);
  EXPECT_EQ(ToHex(Encode(u.node)), "300d310b300906035504060c02434e");

  // An empty text or one without '=' gives a Name of no RDN.
  for (const char* empty : {"", "abc", ",,,"}) {
    TreeGuard e;
    ASSERT_EQ(OvDerStringToName(empty, static_cast<u32>(strlen(empty)), &e.node), OV_OK);
    EXPECT_EQ(ToHex(Encode(e.node)), "3000");
  }
  // len counts: the text's rest is not read.
  TreeGuard cut;
  ASSERT_EQ(OvDerStringToName("CN=abcdef", 6, &cut.node), OV_OK);
  EXPECT_EQ(NameText(cut.node), "CN=abc");
}

TEST(OvDerStringToName, LengthThatWouldWrapIsRefused) {
  // A junk pointer, never followed, shows that the function clears the output even when it refuses
  // the input.
  BerNode* out = reinterpret_cast<BerNode*>(0x1);
  // One more octet for a terminator would wrap this length to 0 in 32 bits.
  EXPECT_EQ(OvDerStringToName("CN=a", 0xFFFFFFFFu, &out), OV_E_LENGTH);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OvDerStringToName(nullptr, 4, &out), OV_E_INVALID_PARAM);
}

TEST(OvDerNameToString, MultiValuedRdnAndStringTypes) {
  // One RDN with CN and OU: the pairs are joined by a comma, and reading
  // the text back gives two RDNs.
  TreeGuard t;
  const Bytes multi = Hex("301b3119300a06035504030c03616263300b060355040b0c04756e6974");
  ASSERT_EQ(OvBerDecode(multi.data(), static_cast<u32>(multi.size()), &t.node), OV_OK);
  const std::string text = NameText(t.node);
  EXPECT_EQ(text, "CN=abc,OU=unit");
  TreeGuard back;
  ASSERT_EQ(OvDerStringToName(text.data(), static_cast<u32>(text.size()), &back.node), OV_OK);
  EXPECT_EQ(RdnCount(back.node), 2u);

  struct Case {
    const char* der;
    const char* text;
  };
  // Values come out as UTF-8 whatever their string type. The octet E9 in a T61String and the unit
  // 00E9 in a BMPString both become C3 A9, and 4E2D becomes the three octets E4 B8 AD.
  const Case cases[] = {
      {"300f310d300b06035504031e0400410 0e9", "CN=A\xC3\xA9"},          // BMPString
      {"3013311130 0f06035504031c08000000410000 00e9", "CN=A\xC3\xA9"},   // UniversalString
      {"300e310c300a06035504031403e96162", "CN=\xC3\xA9" "ab"},          // T61String as Latin-1
      {"300d310b300906035504031e024e2d", "CN=\xE4\xB8\xAD"},         // BMP CJK
  };
  for (const Case& c : cases) {
    TreeGuard n;
    const Bytes der = Hex(c.der);
    ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &n.node), OV_OK) << c.der;
    EXPECT_EQ(NameText(n.node), c.text) << c.der;
  }
}

TEST(OvDerNameToString, StructureFaultsAreRefused) {
  const char* bad[] = {
      "3000",                                  // no RDN
      "3109300706035504031300",                // root not a SEQUENCE
      "30023100",                              // RDN with no attribute
      "300b3009300706035504031300",            // RDN not a SET
      "3009310730050603550403",                // attribute of one child
      "300f310d300b0603550403130161130162",    // attribute of three children
      "300e310c300a04035504030c03616263",      // type not an OID
      "300e310c300a06035504030403616263",      // value not a string
  };
  for (const char* hex : bad) {
    TreeGuard t;
    const Bytes der = Hex(hex);
    // Each input is well-formed BER and must decode. The refusal below therefore comes from the
    // check of the Name's shape and not from the decoder.
    ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &t.node), OV_OK) << hex;
    u32 len = 0;
    EXPECT_EQ(OvDerNameToString(t.node, nullptr, &len), OV_E_FAILED) << hex;
  }
  u32 len = 0;
  EXPECT_EQ(OvDerNameToString(nullptr, nullptr, &len), OV_E_INVALID_PARAM);
}

TEST(OvDerNameToString, ValuesHoldingANulCharacterAreRefused) {
  // Each value's text would stop at the NUL for a C-string reader.
  const char* withNul[] = {
      "300e310c300a06035504030c03610062",            // UTF8String a 00 b
      "300e310c300a06035504031303610062",            // PrintableString
      "300e310c300a06035504031603610062",            // IA5String
      "300e310c300a06035504031403610062",            // T61String
      "300f310d300b06035504031e0400610000",          // BMPString 00 61 00 00
      "3013311130 0f06035504031c080000006100000000", // UniversalString
      "300c310a3008060355040313 0100",               // the NUL alone
  };
  for (const char* hex : withNul) {
    const Bytes der = Hex(hex);
    TreeGuard t;
    ASSERT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &t.node), OV_OK) << hex;
    char out[64] = {};
    u32 len = sizeof(out);
    EXPECT_EQ(OvDerNameToString(t.node, out, &len), OV_E_FAILED) << hex;
    // The refusal leaves the caller's length as it was, unlike a buffer that is too small, where
    // the needed size is stored.
    EXPECT_EQ(len, sizeof(out));
    EXPECT_EQ(OvP7NameDerToText(der.data(), static_cast<u32>(der.size()), nullptr, &len), OV_E_FAILED) << hex;
  }
  // Zero octets that are no NUL character pass.
  const char* without[] = {
      "300f310d300b06035504031e0400610062",      // BMPString a b: 00 61 00 62
      "300f310d300b06035504031e0401000200",      // BMPString U+0100 U+0200
  };
  for (const char* hex : without) {
    // U+0100 is 01 00, so a zero octet may be half of a character. The check has to go by whole
    // characters, two octets at a time for a BMPString.
    const Bytes der = Hex(hex);
    u32 len = 0;
    EXPECT_EQ(OvP7NameDerToText(der.data(), static_cast<u32>(der.size()), nullptr, &len), OV_OK) << hex;
  }
}

TEST(OvDerAttributeToText, SizeNegotiationAndLongValues) {
  TreeGuard t;
  // Two values of 3000 characters must come through whole, without being cut at some inner buffer
  // size.
  const std::string value(3000, 'v');
  const std::string text = "CN=" + value + ",O=" + value;
  ASSERT_EQ(OvDerStringToName(text.data(), static_cast<u32>(text.size()), &t.node), OV_OK);
  EXPECT_EQ(NameText(t.node), text);

  // From the Name to its first RDN and on to that RDN's first attribute, whose two children are
  // the type and the value.
  const BerNode* attr = t.node->firstChild->firstChild;
  u32 len = 0;
  ASSERT_EQ(OvDerAttributeToText(attr->firstChild, attr->firstChild->next, nullptr, &len), OV_OK);
  // "CN=", the value and the closing NUL.
  EXPECT_EQ(len, 3u + 3000 + 1);
  std::string out(len, 'x');
  u32 small = len - 1;
  EXPECT_EQ(OvDerAttributeToText(attr->firstChild, attr->firstChild->next, out.data(), &small),
            OV_E_BUFFER_TOO_SMALL);
  // The needed length replaces the short one, so the caller can allocate and call again. The
  // buffer must not hold a partial text.
  EXPECT_EQ(small, len);
  EXPECT_EQ(out, std::string(len, 'x'));
  EXPECT_EQ(OvDerAttributeToText(attr->firstChild, attr->firstChild->next, nullptr, nullptr), OV_E_INVALID_PARAM);

  u32 nameLen = 5;
  char tiny[5] = {'x', 'x', 'x', 'x', 'x'};
  // The same holds for a whole Name: even the first characters, which would have fitted, are not
  // written.
  EXPECT_EQ(OvDerNameToString(t.node, tiny, &nameLen), OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(nameLen, text.size() + 1);
  EXPECT_EQ(std::string(tiny, 5), "xxxxx");
}

TEST(OvDerSplitNamePair, CutsInPlace) {
  // This has to be a writable array, because the splitter puts its terminators into the text. The
  // name and value it returns point into this array and live only as long as it does.
  char text[] = "a,b=c,d=e=f";
  char* cursor = text;
  char* name = nullptr;
  char* value = nullptr;
  u32 valueLen = 0;
  ASSERT_EQ(OvDerSplitNamePair(&cursor, &name, &value, &valueLen), OV_OK);
  EXPECT_STREQ(name, "a,b");  // a ',' before the '=' belongs to the name
  EXPECT_STREQ(value, "c");
  EXPECT_EQ(valueLen, 1u);
  ASSERT_EQ(OvDerSplitNamePair(&cursor, &name, &value, &valueLen), OV_OK);
  EXPECT_STREQ(name, "d");
  EXPECT_STREQ(value, "e=f");
  EXPECT_EQ(valueLen, 3u);
  // After the last pair the cursor is null, and a further call with it fails. A loop can therefore
  // run until the first failure.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(OvDerSplitNamePair(&cursor, &name, &value, &valueLen), OV_E_FAILED);

  char noPair[] = "abc";
  cursor = noPair;
  // Without any '=' the rest of the text is used up as well, so a loop over pairs cannot hang on
  // it.
  EXPECT_EQ(OvDerSplitNamePair(&cursor, &name, &value, &valueLen), OV_E_FAILED);
  EXPECT_EQ(cursor, nullptr);
}

TEST(OvDerNewRdn, NamesAndRefusals) {
  TreeGuard t;
  // The length of the value comes before the value itself. C gives a PrintableString here too.
  ASSERT_EQ(OvDerNewRdn("C", 2, "CN", &t.node), OV_OK);
  EXPECT_EQ(ToHex(Encode(t.node)), "310b300906035504061302434e");
  BerNode* out = reinterpret_cast<BerNode*>(0x1);
  // Names must match in case. The OID form needs the dot and at least something after it.
  EXPECT_EQ(OvDerNewRdn("Cn", 1, "x", &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OvDerNewRdn("OID", 1, "x", &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvDerNewRdn("OID.", 1, "x", &out), OV_E_INVALID_PARAM);
}

// The subject as OpenSSL prints it with -nameopt sep_comma_plus,utf8, in
// the library's names ('+' read as ',').
std::string OpenSslSubject(const std::string& path) {
  std::string line = ovtest::RunCommand("openssl x509 -inform DER -in '" + path +
                                        "' -noout -subject -nameopt sep_comma_plus,utf8");
  const std::string prefix = "subject=";
  // A search from the end that may only match at position 0 is a test for the prefix.
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  line = line.substr(prefix.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const std::map<std::string, std::string> names = {
      {"ST", "S"},
      {"title", "T"},
      {"serialNumber", "SERIALNUMBER"},
      {"street", "STREET"},
      {"description", "Description"},
      {"postalCode", "PostalCode"},
      {"postOfficeBox", "POBox"},
      {"telephoneNumber", "Phone"},
      {"GN", "G"},
      {"initials", "I"},
      {"emailAddress", "E"},
      {"name", "OID.2.5.4.41"},
  };
  std::string out;
  std::string pair;
  std::stringstream in(line);
  // This also changes a '+' inside a value, and the split below cuts at every ','. The subjects
  // compared here must therefore hold neither in their values; a piece without '=' would make
  // substr throw.
  for (char& ch : line) {
    if (ch == '+') ch = ',';
  }
  // The stream was built from the line before its '+' signs were replaced, so it needs the new
  // text.
  in.str(line);
  while (std::getline(in, pair, ',')) {
    const size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    const auto it = names.find(key);
    if (it != names.end()) {
      key = it->second;
    } else if (!key.empty() && key[0] >= '0' && key[0] <= '9') {
      // OpenSSL prints a type it has no name for as bare digits and dots; the library puts OID. in
      // front.
      key = "OID." + key;
    }
    out += (out.empty() ? "" : ",") + key + pair.substr(eq);
  }
  return out;
}

TEST(OvP7NameDerToText, SubjectsMatchOpenSsl) {
  // These subjects differ in string types and attribute names, and each is compared with what
  // openssl prints for the same file.
  const char* files[] = {"x509/names_utf8.cer", "x509/names_default.cer", "x509/names_python.cer", "rsa.cer",
                         "sm2.cer"};
  for (const char* f : files) {
    const Bytes cert = ovtest::ReadAsn1File(f);
    CertificateInfo info{};
    ASSERT_EQ(OvP7ParseCertificate(cert.data(), static_cast<u32>(cert.size()), nullptr, 0, &info), OV_OK) << f;
    u32 len = 0;
    ASSERT_EQ(OvP7NameDerToText(info.subject, info.subjectLen, nullptr, &len), OV_OK) << f;
    std::string text(len, '\0');
    ASSERT_EQ(OvP7NameDerToText(info.subject, info.subjectLen, text.data(), &len), OV_OK) << f;
    text.pop_back();
    EXPECT_EQ(text, OpenSslSubject(ovtest::Asn1DataPath(f))) << f;
  }
}

// An attribute type whose arc wraps at 32 bits onto emailAddress
// (1.2.840.4295080845.1.9.1, from openssl asn1parse -genstr) is refused
// rather than printed as E=.
TEST(OvP7NameDerToText, AttributeTypeArcsPast32BitsAreRefused) {
  // The literals are split at the nesting: Name, RDN, attribute, type and value. This is the valid
  // emailAddress type, which shows that the refused input below differs only in its one arc and
  // the lengths around it.
  const Bytes email = Hex("3016" "3114" "3012" "06092a864886f70d010901" "1605612e622e63");
  u32 len = 0;
  ASSERT_EQ(OvP7NameDerToText(email.data(), static_cast<u32>(email.size()), nullptr, &len), OV_OK);
  std::string text(len, '\0');
  ASSERT_EQ(OvP7NameDerToText(email.data(), static_cast<u32>(email.size()), text.data(), &len), OV_OK);
  EXPECT_STREQ(text.c_str(), "E=a.b.c");

  // The octets 90 80 86 f7 0d encode 4295080845, which is 2^32 + 113549. Kept in 32 bits only
  // 113549 would remain, the arc that emailAddress has.
  const Bytes wrapped = Hex("3018" "3116" "3014" "060b2a8648908086f70d010901" "1605612e622e63");
  len = 0;
  EXPECT_EQ(OvP7NameDerToText(wrapped.data(), static_cast<u32>(wrapped.size()), nullptr, &len), OV_E_FAILED);
  TreeGuard t;
  ASSERT_EQ(OvBerDecode(wrapped.data(), static_cast<u32>(wrapped.size()), &t.node), OV_OK);
  const BerNode* attr = t.node->firstChild->firstChild;
  // The check must also hold for a single attribute taken from a decoded tree.
  EXPECT_EQ(OvDerAttributeToText(attr->firstChild, attr->firstChild->next, nullptr, &len), OV_E_FAILED);
}

TEST(OvP7NameTextToDer, SizeQueryAndRoundTrip) {
  // The text is NUL-terminated, as no length is passed, and the last value is UTF-8 with two
  // three-octet characters.
  const char* text = "C=CN,O=Example,CN=\xE4\xB8\xAD\xE6\x96\x87";
  u32 len = 0;
  ASSERT_EQ(OvP7NameTextToDer(text, nullptr, &len), OV_OK);
  Bytes der(len);
  u32 small = len - 1;
  EXPECT_EQ(OvP7NameTextToDer(text, der.data(), &small), OV_E_BUFFER_TOO_SMALL);
  // A buffer one octet short is refused and the needed length is stored again, equal to that of
  // the size query.
  EXPECT_EQ(small, len);
  ASSERT_EQ(OvP7NameTextToDer(text, der.data(), &len), OV_OK);
  EXPECT_EQ(len, der.size());
  char back[128];
  u32 backLen = sizeof(back);
  ASSERT_EQ(OvP7NameDerToText(der.data(), len, back, &backLen), OV_OK);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(OvP7NameTextToDer(nullptr, nullptr, &len), OV_E_INVALID_PARAM);
  // An empty DER input is a wrong argument here and not a malformed Name.
  EXPECT_EQ(OvP7NameDerToText(der.data(), 0, back, &backLen), OV_E_INVALID_PARAM);
}

}  // namespace
