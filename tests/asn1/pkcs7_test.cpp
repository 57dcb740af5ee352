// PKCS#7: content types and data, password decryption of OpenSSL's PKCS#8
// and PFX files under every scheme and the iteration cap, signedData read
// from Python's cryptography (signatures and certificate bundles) and
// OpenSSL's crl2pkcs7, and our RSA, ECDSA and SM2 signedData checked by
// OpenSSL's cms -verify and read back.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/der_build.h"
#include "asn1/pbe_cap.h"
#include "crypto/ecc_cases.h"
#include "crypto/vectors.h"
#include "support/test_support.h"

namespace {

using namespace ovtest;

const std::string kData = std::string(OV_SOURCE_DIR) + "/tests/asn1/data/pkcs/";

// A file that cannot be opened fails the test with its path but still returns an empty vector, so
// the caller goes on with no bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
Bytes Data(const std::string& name) { return ReadFile(kData + name); }

void WriteFile(const std::string& path, const Bytes& b) {
  // The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
  // file, so a command started right afterwards reads it whole.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

// Owns the decoded nodes until the end of its scope; a copy would free them twice. Tests build it
// from temporaries, so the input bytes are already gone while the nodes are being read. If
// decoding fails the test is marked as failed but continues, and node may then be unusable.
struct Tree {
  BerNode* node = nullptr;
  explicit Tree(const Bytes& der) {
    EXPECT_EQ(OvBerDecode(der.data(), static_cast<u32>(der.size()), &node), OV_OK);
  }
  ~Tree() { OvBerFree(node); }
};

// An allocated output taken into a vector.
struct Out {
  u8* p = nullptr;
  u32 len = 0;
  // The destructor also runs after refused calls, when p is still null. Tests read p after the
  // call, so the buffer has to live as long as this object; bytes() makes an independent copy.
  ~Out() { OvBufFreeT(&p); }
  Bytes bytes() const { return Bytes(p, p + len); }
};

bool Contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A scratch folder removed when the test ends.
struct Scratch {
  std::string dir;
  Scratch() {
    // mkdtemp writes the chosen name over the six X's, so the template has to be a writable array
    // and not a string literal.
    char t[] = "/tmp/ovp7.XXXXXX";
    dir = mkdtemp(t);
  }
  ~Scratch() { RunCommand("rm -rf " + dir); }
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
};

// ---- content types and data ----

TEST(OvP7ContentType, MapsTheSixTypesAndRefusesOthers) {
  // The last arc of the OID equals the type's number, so the loop variable serves as both the
  // input and the expected answer.
  for (u32 type = 1; type <= 6; ++type) {
    const Bytes der = Seq({Oid("1.2.840.113549.1.7." + std::to_string(type)), Tlv(0xA0, Null())});
    u32 got = 0;
    EXPECT_EQ(OvP7GetContentType(der.data(), static_cast<u32>(der.size()), &got), OV_OK);
    EXPECT_EQ(got, type);
  }
  u32 got = 0;
  const Bytes unknown = Seq({Oid("1.2.840.113549.1.7.7"), Tlv(0xA0, Null())});
  EXPECT_EQ(OvP7GetContentType(unknown.data(), static_cast<u32>(unknown.size()), &got), OV_E_FAILED);
  const Bytes noWrap = Seq({Oid("1.2.840.113549.1.7.1")});
  // Without the [0] wrapper the OID is known but the shape is wrong, which gets another code than
  // the unknown type above.
  EXPECT_EQ(OvP7GetContentType(noWrap.data(), static_cast<u32>(noWrap.size()), &got), OV_E_INVALID_PARAM);
  const Bytes gm = Seq({Oid("1.2.156.10197.6.1.4.2.2"), Tlv(0xA0, Null())});
  // The national data OID is not mapped by this function, although OvP7ParseSignedData reads the
  // national signedData OID further down.
  EXPECT_EQ(OvP7GetContentType(gm.data(), static_cast<u32>(gm.size()), &got), OV_E_FAILED);
  // The input has an unknown type, which would give OV_E_FAILED. The other code shows that the
  // null output is noticed first.
  EXPECT_EQ(OvP7GetContentType(unknown.data(), static_cast<u32>(unknown.size()), nullptr), OV_E_INVALID_PARAM);
  // The header announces five content bytes and one follows, so the decoder runs out of input.
  const Bytes garbage = {0x30, 0x05, 0x01};
  EXPECT_EQ(OvP7GetContentType(garbage.data(), 3, &got), OV_E_FAILED);
  // An OBJECT IDENTIFIER with no content bytes, a node that decodes but names nothing.
  Tree empty(Bytes{0x06, 0x00});
  EXPECT_EQ(OvP7ContentTypeOfOid(empty.node, &got), OV_E_INVALID_PARAM);
}

TEST(OvP7Data, BuildsAndReadsAgreeingWithOpenSsl) {
  // A zero byte in the middle shows that the length decides and nothing stops at a NUL.
  const Bytes content = {'p', 'k', 'c', 's', '7', 0, 1, 2};
  Out built;
  ASSERT_EQ(OvP7BuildData(content.data(), static_cast<u32>(content.size()), &built.p, &built.len), OV_OK);
  // The whole encoding is compared, so a changed tag, wrapper or length form fails here even if
  // our own reader would still accept it.
  EXPECT_EQ(built.bytes(), Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Octets(content))}));
  Out read;
  ASSERT_EQ(OvP7GetDataContentFromDer(built.p, built.len, &read.p, &read.len), OV_OK);
  EXPECT_EQ(read.bytes(), content);
  // The authenticated safe of OpenSSL's PFX is a data ContentInfo.
  Tree pfx(Data("default.p12"));
  Out safe;
  // A PFX starts with its version, so the ContentInfo is the second child. What it holds is itself
  // DER, hence the SEQUENCE tag 0x30 expected as first byte.
  ASSERT_EQ(OvP7GetDataContent(pfx.node->firstChild->next, &safe.p, &safe.len), OV_OK);
  EXPECT_EQ(safe.bytes()[0], 0x30);

  EXPECT_EQ(OvP7BuildData(content.data(), 0, &built.p, &built.len), OV_E_INVALID_PARAM);
  Out none;
  // The shape is right but the type is signedData, which gives OV_E_FAILED. The next input has the
  // right type around a NULL and gives OV_E_INVALID_PARAM. After both, the output pointer must
  // still be null.
  const Bytes signedType = Seq({Oid("1.2.840.113549.1.7.2"), Tlv(0xA0, Octets(content))});
  EXPECT_EQ(OvP7GetDataContentFromDer(signedType.data(), static_cast<u32>(signedType.size()), &none.p,
                                      &none.len),
            OV_E_FAILED);
  const Bytes notOctets = Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Null())});
  EXPECT_EQ(OvP7GetDataContentFromDer(notOctets.data(), static_cast<u32>(notOctets.size()), &none.p,
                                      &none.len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(none.p, nullptr);
}

// ---- password decryption ----

u32 DecryptP8(const std::string& name, const char* pw, Out* out) {
  // An encrypted PKCS#8 file is a SEQUENCE of the AlgorithmIdentifier and the ciphertext. The call
  // gets the first child and reaches the ciphertext as its next sibling. The tree has to outlive
  // the call, which it does as a local.
  Tree t(Data(name));
  return OvP7DecryptWithPassword(t.node->firstChild, pw, &out->p, &out->len);
}

TEST(OvP7DecryptWithPassword, EveryOpenSslPkcs8SchemeGivesThePlainKey) {
  // All the files below hold this one key under different schemes, so an equal result also shows
  // that the padding was removed.
  const Bytes plain = Data("key.p8");
  for (const char* name :
       {"v1_sha1_3des.p8", "v1_sha1_2des.p8", "v2_aes256_sha256.p8", "v2_aes256_sha1.p8",
        "v2_des3_sha1.p8", "v2_aes128_ecb.p8", "v1_sha1_rc2_40.p8", "v1_sha1_rc2_128.p8",
        "v1_sha1_rc4_128.p8", "v1_md5_des.p8", "v1_sha1_des.p8", "v1_md5_rc2_64.p8",
        "v1_sha1_rc2_64.p8"}) {
    SCOPED_TRACE(name);
    Out out;
    ASSERT_EQ(DecryptP8(name, "test", &out), OV_OK);
    EXPECT_EQ(out.bytes(), plain);
  }
}

TEST(OvP7DecryptWithPassword, RefusedSchemesAndWrongPasswords) {
  Out out;
  // 40-bit RC4 stays refused by the cipher dispatcher; SM4 has no row.
  EXPECT_EQ(DecryptP8("v1_sha1_rc4_40.p8", "test", &out), OV_E_INVALID_PARAM);
  EXPECT_EQ(DecryptP8("v2_sm4.p8", "test", &out), OV_E_FAILED);
  EXPECT_EQ(out.p, nullptr);
  // A wrong password ends at the padding check (these files were checked
  // to fail with these passwords).
  for (const char* name : {"v1_sha1_3des.p8", "v2_aes256_sha256.p8", "v1_md5_des.p8"}) {
    SCOPED_TRACE(name);
    // A wrong key can yield valid padding by chance, about once in 256 tries for a block cipher.
    // If these files are made anew, the wrong passwords have to be tried on them again.
    EXPECT_EQ(DecryptP8(name, "tesu", &out), OV_E_FAILED);
    EXPECT_EQ(out.p, nullptr);
  }
  Tree t(Data("v1_sha1_3des.p8"));
  // The absent password is a password too, here the wrong one.
  EXPECT_EQ(OvP7DecryptWithPassword(t.node->firstChild, nullptr, &out.p, &out.len), OV_E_FAILED);
  EXPECT_EQ(out.p, nullptr);
  EXPECT_EQ(OvP7DecryptWithPassword(nullptr, "test", &out.p, &out.len), OV_E_INVALID_PARAM);
  // No ciphertext after the AlgorithmIdentifier.
  Tree alone(Seq({Seq({Oid("1.2.840.113549.1.12.1.3"), Seq({Octets(Bytes(8, 1)), Int(1)})})}));
  // The AlgorithmIdentifier is complete and has no next sibling, so there is nothing to decrypt.
  EXPECT_EQ(OvP7DecryptWithPassword(alone.node->firstChild, "test", &out.p, &out.len), OV_E_FAILED);
}

// OpenSSL wrote these at 2048 iterations: the cap's refusal comes through
// every scheme as it is, not as the PBES2 fallback's "not PBES2".
TEST(OvP7DecryptWithPassword, CountsOverTheCapAreRefusedInEveryScheme) {
  const Bytes plain = Data("key.p8");
  for (const char* name : {"v1_sha1_3des.p8", "v1_sha1_rc4_128.p8", "v1_md5_des.p8",
                           "v2_aes256_sha256.p8", "v2_aes128_ecb.p8"}) {
    SCOPED_TRACE(name);
    // Set to one below the files' count of 2048. The object is declared inside the loop, so each
    // scheme starts again from 2047 although the previous pass raised the cap.
    ScopedIterationCap cap(2047);
    Out refused;
    EXPECT_EQ(DecryptP8(name, "test", &refused), OV_E_LENGTH);
    EXPECT_EQ(refused.p, nullptr);
    // The cap is inclusive: a count equal to it is accepted, so 2048 passes here where 2047
    // refused it.
    OvPbeSetIterationCap(2048);
    Out out;
    ASSERT_EQ(DecryptP8(name, "test", &out), OV_OK);
    EXPECT_EQ(out.bytes(), plain);
  }
}

// The encryptedData ContentInfo inside a PFX: AuthenticatedSafe's element
// whose type is encryptedData.
const BerNode* EncryptedSafe(const BerNode* pfx, Out* safeBytes, Tree** safeTree) {
  EXPECT_EQ(OvP7GetDataContent(pfx->firstChild->next, &safeBytes->p, &safeBytes->len), OV_OK);
  *safeTree = new Tree(safeBytes->bytes());
  // The node returned lies inside *safeTree. The caller has to keep that tree until it is done
  // with the node, and then delete it.
  for (const BerNode* c = (*safeTree)->node->firstChild; c != nullptr; c = c->next) {
    u32 type = 0;
    // The first child of a ContentInfo is its type OID. Elements whose type is unknown or is not
    // encryptedData are passed over.
    if (OvP7ContentTypeOfOid(c->firstChild, &type) == OV_OK && type == OV_P7_ENCRYPTED_DATA) return c;
  }
  return nullptr;
}

TEST(OvP7DecryptEncryptedData, PfxCertificateBagsOfOpenSsl) {
  const Bytes cert = Data("rsa.der");
  for (const char* name : {"default.p12", "legacy.p12", "3des.p12"}) {
    SCOPED_TRACE(name);
    Tree pfx(Data(name));
    Out safe;
    Tree* safeTree = nullptr;
    const BerNode* ed = EncryptedSafe(pfx.node, &safe, &safeTree);
    // This stops the test before a null node is decrypted and before its header length is read
    // below.
    ASSERT_NE(ed, nullptr);
    Out plain;
    EXPECT_EQ(OvP7DecryptEncryptedDataNode(ed, "test", &plain.p, &plain.len), OV_OK);
    // The plaintext is a DER structure with the certificate's own bytes embedded in it, so finding
    // them as a run is enough and the bags need no parsing here.
    EXPECT_TRUE(Contains(plain.bytes(), cert));
    // The same through the DER form.
    Bytes der(ed->headerLen + ed->contentLen);
    // Header and content together are the full size of the element. len goes in as the capacity
    // and comes out as the bytes written, and it is len, not der.size(), that the calls below use.
    u32 len = static_cast<u32>(der.size());
    ASSERT_EQ(OvBerEncode(ed, der.data(), &len), OV_OK);
    Out again;
    EXPECT_EQ(OvP7DecryptEncryptedData(der.data(), len, "test", &again.p, &again.len), OV_OK);
    EXPECT_EQ(again.bytes(), plain.bytes());
    Out none;
    // An empty password is a bad argument here, whereas a wrong one given to
    // OvP7DecryptWithPassword ends in OV_E_FAILED.
    EXPECT_EQ(OvP7DecryptEncryptedData(der.data(), len, "", &none.p, &none.len), OV_E_INVALID_PARAM);
    // ed points into this tree, so it can be freed only after the last use of ed.
    delete safeTree;
  }
}

TEST(OvP7DecryptEncryptedData, RawKeyCmsAndWrongShapes) {
  // CMS encryptedData under a raw key names a cipher, not a password scheme.
  const Bytes cms = Data("raw_key.cms");
  Out out;
  // The code is the one that the PBES2 reader gives for an OID other than PBES2, so a caller sees
  // an unsupported algorithm and not a damaged message.
  EXPECT_EQ(OvP7DecryptEncryptedData(cms.data(), static_cast<u32>(cms.size()), "test", &out.p, &out.len),
            OV_E_NOT_SUPPORTED);
  const Bytes data = Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Seq({Int(0)}))});
  EXPECT_EQ(OvP7DecryptEncryptedData(data.data(), static_cast<u32>(data.size()), "test", &out.p, &out.len),
            OV_E_FAILED);
  // The type is encryptedData but the [0] wraps an INTEGER. The input after it is well formed
  // further in and names signedData as the inner type, which gives OV_E_FAILED instead.
  const Bytes notSeq = Seq({Oid("1.2.840.113549.1.7.6"), Tlv(0xA0, Int(0))});
  EXPECT_EQ(OvP7DecryptEncryptedData(notSeq.data(), static_cast<u32>(notSeq.size()), "test", &out.p, &out.len),
            OV_E_INVALID_PARAM);
  const Bytes otherInner =
      Seq({Oid("1.2.840.113549.1.7.6"), Tlv(0xA0, Seq({Int(0), Seq({Oid("1.2.840.113549.1.7.2")})}))});
  EXPECT_EQ(OvP7DecryptEncryptedData(otherInner.data(), static_cast<u32>(otherInner.size()), "test", &out.p,
                                     &out.len),
            OV_E_FAILED);
  // One Out serves all four refused calls, so this also shows that none of them left a buffer
  // behind.
  EXPECT_EQ(out.p, nullptr);
}

// ---- signedData ----

struct Parsed {
  u32 rc = 0, certCount = 0, keyType = 0, hashId = 0;
  Bytes content, certs, sig;
};

Parsed Parse(const Bytes& der) {
  Parsed r;
  r.content.resize(4096);
  // The call takes no length for the certificate buffer, so it has to offer the full
  // OV_P7_CERTS_CAPACITY. This vector is not trimmed afterwards; the tests compare just the
  // leading bytes, whose length they know from the certificates.
  r.certs.resize(OV_P7_CERTS_CAPACITY);
  r.sig.resize(1024);
  // Both lengths go in as capacities and come out as sizes. After a failure the vectors are
  // emptied, so their size does not repeat the capacity.
  u32 contentLen = 4096, sigLen = 1024;
  r.rc = OvP7ParseSignedData(der.data(), static_cast<u32>(der.size()), r.content.data(), &contentLen,
                             r.certs.data(), &r.certCount, &r.keyType, &r.hashId, r.sig.data(), &sigLen);
  r.content.resize(r.rc == OV_OK ? contentLen : 0);
  r.sig.resize(r.rc == OV_OK ? sigLen : 0);
  return r;
}

// Python's cryptography signs |data| with one signer; prints the DER.
constexpr const char* kPySign = R"PY(
import sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs7
d = DIR
for line in CASES.split("\n"):
    if not line: continue
    name, hname, opts = line.split()
    key = serialization.load_pem_private_key(open(d + name + ".key", "rb").read(), None)
    cert = x509.load_pem_x509_certificate(open(d + name + ".crt", "rb").read())
    options = [getattr(pkcs7.PKCS7Options, o) for o in opts.split(",") if o != "-"]
    b = pkcs7.PKCS7SignatureBuilder().set_data(b"signed by python").add_signer(cert, key, getattr(hashes, hname)())
    print(b.sign(serialization.Encoding.DER, options).hex())
)PY";

// Verifies |sig| over the data with the certificate's key; prints ok.
constexpr const char* kPyVerify = R"PY(
from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
for line in CASES.split("\n"):
    if not line: continue
    name, hname, sig = line.split()
    pub = x509.load_pem_x509_certificate(open(DIR + name + ".crt", "rb").read()).public_key()
    h = getattr(hashes, hname)()
    data = b"signed by python"
    try:
        if isinstance(pub, rsa.RSAPublicKey):
            pub.verify(bytes.fromhex(sig), data, padding.PKCS1v15(), h)
        else:
            pub.verify(bytes.fromhex(sig), data, ec.ECDSA(h))
        print("ok")
    except Exception as e:
        print("bad", e)
)PY";

TEST(OvP7ParseSignedData, PythonCryptographySignatures) {
  struct Case {
    const char *key, *hash;
    u32 keyType, hashId;
  };
  // Both curves are expected as key type 3: reading a signer tells that the key is elliptic, not
  // which curve it is on.
  const Case cases[] = {{"rsa", "SHA1", 1, OV_HASH_SHA1},     {"rsa", "SHA256", 1, OV_HASH_SHA256},
                        {"rsa", "SHA512", 1, OV_HASH_SHA512}, {"p256", "SHA256", 3, OV_HASH_SHA256},
                        {"p384", "SHA384", 3, OV_HASH_SHA384}};
  std::string signCases;
  // Three lines per case: content inside, content left out, and no option at all. The script drops
  // the "-" and signs with its defaults, which add signed attributes.
  for (const Case& c : cases) {
    signCases += std::string(c.key) + " " + c.hash + " NoAttributes\n";
    signCases += std::string(c.key) + " " + c.hash + " NoAttributes,DetachedSignature\n";
    signCases += std::string(c.key) + " " + c.hash + " -\n";
  }
  int status = -1;
  std::istringstream out(RunPython("DIR = '" + kData + "'\nCASES = '''" + signCases + "'''\n" + kPySign, &status));
  ASSERT_EQ(status, 0);
  std::string verifyCases;
  std::vector<std::string> ok;
  const std::string text = "signed by python";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.hash);
    std::string attached, detached, attributes;
    // The script answers in the order of its input, so the three lines have to be read in the
    // order in which they were queued above.
    ASSERT_TRUE(std::getline(out, attached) && std::getline(out, detached) && std::getline(out, attributes));
    const Bytes cert = Data(std::string(c.key) + ".der");
    const Parsed a = Parse(Hex(attached));
    ASSERT_EQ(a.rc, OV_OK);
    EXPECT_EQ(std::string(a.content.begin(), a.content.end()), text);
    EXPECT_EQ(a.certCount, 1u);
    // The output buffer stays at full capacity, so the comparison covers just the length of the
    // one certificate expected.
    EXPECT_EQ(Bytes(a.certs.begin(), a.certs.begin() + cert.size()), cert);
    EXPECT_EQ(a.keyType, c.keyType);
    EXPECT_EQ(a.hashId, c.hashId);
    // Without attributes the signature is made over the content itself. Python can therefore check
    // what the parser returned against the same text, with no structure around it.
    verifyCases += std::string(c.key) + " " + c.hash + " " + ToHex(a.sig) + "\n";
    ok.push_back("ok");
    const Parsed d = Parse(Hex(detached));
    ASSERT_EQ(d.rc, OV_OK);
    // A detached signature parses successfully with empty content, and the signer's fields are
    // still filled in.
    EXPECT_TRUE(d.content.empty());
    EXPECT_EQ(d.keyType, c.keyType);
    verifyCases += std::string(c.key) + " " + c.hash + " " + ToHex(d.sig) + "\n";
    ok.push_back("ok");
    // Signed attributes are refused.
    EXPECT_EQ(Parse(Hex(attributes)).rc, OV_E_INVALID_PARAM);
  }
  // Ten signatures were queued, two for each case, and each of them must be answered with "ok"; a
  // failed check prints "bad" with its reason.
  ExpectOracleAgrees(verifyCases, ok, ("DIR = '" + kData + "'\n" + kPyVerify).c_str());
}

TEST(OvP7ParseSignedData, Crl2Pkcs7CertificateBags) {
  const Bytes rsa = Data("rsa.der"), p256 = Data("p256.der");
  Parsed two = Parse(Data("crl_two.p7b"));
  ASSERT_EQ(two.rc, OV_OK);
  EXPECT_EQ(two.certCount, 2u);
  Bytes both = rsa;
  // The certificates are written back to back with no separator, in the order of the file. A
  // reader finds the borders from the DER lengths and the number from certCount.
  both.insert(both.end(), p256.begin(), p256.end());
  EXPECT_EQ(Bytes(two.certs.begin(), two.certs.begin() + both.size()), both);
  EXPECT_TRUE(two.content.empty());
  // With no signer there is nothing to report, so key type and digest are 0 and the signature has
  // length 0.
  EXPECT_EQ(two.keyType, 0u);
  EXPECT_EQ(two.hashId, 0u);
  EXPECT_TRUE(two.sig.empty());
  Parsed one = Parse(Data("nocrl_one.p7b"));
  ASSERT_EQ(one.rc, OV_OK);
  EXPECT_EQ(one.certCount, 1u);
  EXPECT_EQ(Bytes(one.certs.begin(), one.certs.begin() + rsa.size()), rsa);
}

TEST(OvP7ParseSignedData, BundleWithEmptyContentListsTheCertificatesPythonLists) {
  // Python's bundle writer, like published root-store bundles, carries
  // [0] { OCTET STRING of 0 octets } and no signer.
  const Bytes bundle = Data("py_bundle_two.p7b");
  int status = -1;
  std::istringstream listed(RunPython(
      "from cryptography.hazmat.primitives.serialization import pkcs7, Encoding\n"
      "for c in pkcs7.load_der_pkcs7_certificates(open('" + kData + "py_bundle_two.p7b', 'rb').read()):\n"
      "    print(c.public_bytes(Encoding.DER).hex())\n",
      &status));
  ASSERT_EQ(status, 0);
  Bytes want;
  u32 wantCount = 0;
  // The loop header does the counting, so wantCount is the number of lines Python printed. The
  // assertion below keeps an empty listing from passing as agreement.
  for (std::string line; std::getline(listed, line); ++wantCount) {
    const Bytes cert = Hex(Trim(line));
    want.insert(want.end(), cert.begin(), cert.end());
  }
  ASSERT_EQ(wantCount, 2u);
  Parsed p = Parse(bundle);
  ASSERT_EQ(p.rc, OV_OK);
  EXPECT_EQ(p.certCount, wantCount);
  EXPECT_EQ(Bytes(p.certs.begin(), p.certs.begin() + want.size()), want);
  EXPECT_TRUE(p.content.empty());
  EXPECT_EQ(p.keyType, 0u);
  EXPECT_EQ(p.hashId, 0u);
  EXPECT_TRUE(p.sig.empty());
  // contentLen is 0 also where the caller gives no content buffer.
  u32 contentLen = 99;
  EXPECT_EQ(OvP7ParseSignedData(bundle.data(), static_cast<u32>(bundle.size()), nullptr, &contentLen, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr),
            OV_OK);
  EXPECT_EQ(contentLen, 0u);
}

TEST(OvP7ParseSignedData, StructureOutputsAndLimits) {
  const Bytes cert = Data("rsa.der");
  const Bytes sdOid = Oid("1.2.840.113549.1.7.2"), dataOid = Oid("1.2.840.113549.1.7.1");
  // Builds a signedData from ready encodings of the inner content, the certificates and the
  // signerInfos. The digestAlgorithms SET is left empty even when a signer is given, so these
  // cases also expect the parser not to rely on it.
  auto signedData = [&](const Bytes& encap, const Bytes& certs, const Bytes& infos) {
    return Seq({sdOid, Tlv(0xA0, Seq({Int(1), Tlv(0x31, {}), encap, certs, infos}))});
  };
  const Bytes empty = Tlv(0x31, {});
  // Content without a signer is refused, even one octet; without content,
  // or with an empty one, it is a bag.
  EXPECT_EQ(Parse(signedData(Seq({dataOid, Tlv(0xA0, Octets(std::string("x")))}), Tlv(0xA0, cert), empty)).rc,
            OV_E_INVALID_PARAM);
  // One octet of value zero is still content: what counts is the length, not the value.
  EXPECT_EQ(Parse(signedData(Seq({dataOid, Tlv(0xA0, Octets(Bytes{0}))}), Tlv(0xA0, cert), empty)).rc,
            OV_E_INVALID_PARAM);
  EXPECT_EQ(Parse(signedData(Seq({dataOid}), Tlv(0xA0, cert), empty)).rc, OV_OK);
  EXPECT_EQ(Parse(signedData(Seq({dataOid, Tlv(0xA0, Octets(Bytes{}))}), Tlv(0xA0, cert), empty)).rc, OV_OK);
  // An empty [0] or one that holds no OCTET STRING stays refused.
  EXPECT_EQ(Parse(signedData(Seq({dataOid, Tlv(0xA0, {})}), Tlv(0xA0, cert), empty)).rc, OV_E_INVALID_PARAM);
  EXPECT_EQ(Parse(signedData(Seq({dataOid, Tlv(0xA0, Null())}), Tlv(0xA0, cert), empty)).rc, OV_E_INVALID_PARAM);
  // The national OIDs are read too; another inner type is refused.
  const Bytes gm = Seq({Oid("1.2.156.10197.6.1.4.2.2"),
                        Tlv(0xA0, Seq({Int(1), empty, Seq({Oid("1.2.156.10197.6.1.4.2.1")}), empty}))});
  // This input has neither certificates nor crls between the inner content and the signerInfos, so
  // both are optional.
  EXPECT_EQ(Parse(gm).rc, OV_OK);
  EXPECT_EQ(Parse(signedData(Seq({Oid("1.2.840.113549.1.7.6")}), Tlv(0xA0, cert), empty)).rc, OV_E_INVALID_PARAM);
  // A certificate that is no SEQUENCE; certificates past 32768 bytes.
  EXPECT_EQ(Parse(signedData(Seq({dataOid}), Tlv(0xA0, Int(5)), empty)).rc, OV_E_INVALID_PARAM);
  Bytes many;
  while (many.size() <= OV_P7_CERTS_CAPACITY) many.insert(many.end(), cert.begin(), cert.end());
  // The loop stops at the first size past the capacity. The bundle is then refused as a whole and
  // not cut after the last certificate that fits.
  EXPECT_EQ(Parse(signedData(Seq({dataOid}), Tlv(0xA0, many), empty)).rc, OV_E_BUFFER_TOO_SMALL);
  // crls [1] are skipped; no signerInfos SET is refused.
  EXPECT_EQ(Parse(signedData(Seq({dataOid}), Tlv(0xA1, Null()), empty)).rc, OV_OK);
  // The single SET is the digestAlgorithms; the message ends where the signerInfos should follow.
  EXPECT_EQ(Parse(Seq({sdOid, Tlv(0xA0, Seq({Int(1), empty, Seq({dataOid})}))})).rc, OV_E_INVALID_PARAM);
  EXPECT_EQ(Parse(Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Null())})).rc, OV_E_INVALID_PARAM);

  // Content copied out size-negotiated; NULL outputs are allowed.
  const Bytes bag = signedData(Seq({dataOid, Tlv(0xA0, Octets(std::string("twelve bytes")))}),
                               Tlv(0xA0, cert),
                               Tlv(0x31, Seq({Int(1), Seq({Null()}), Seq({Oid("2.16.840.1.101.3.4.2.1"), Null()}),
                                              Seq({Oid("1.2.840.113549.1.1.1"), Null()}), Octets(Bytes(600, 1))})));
  u32 contentLen = 0;
  // The call fails on the signature even though no signature buffer is given, yet contentLen has
  // already been set. A caller may find outputs filled after an error.
  EXPECT_EQ(OvP7ParseSignedData(bag.data(), static_cast<u32>(bag.size()), nullptr, &contentLen, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr),
            OV_E_LENGTH);  // the 600-byte RSA signature is too long
  EXPECT_EQ(contentLen, 12u);
  u8 small[4];
  contentLen = sizeof small;
  // The 4-byte buffer is reported although the signature is too long as well, so the content is
  // handled before the signer. The needed size of 12 comes back in contentLen.
  EXPECT_EQ(OvP7ParseSignedData(bag.data(), static_cast<u32>(bag.size()), small, &contentLen, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
            OV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(contentLen, 12u);
  EXPECT_EQ(OvP7ParseSignedData(nullptr, 10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
            OV_E_INVALID_PARAM);
}

// Runs |command| in |dir|; true when it exits 0.
bool RunIn(const Scratch& s, const std::string& command) {
  // Starting at -1 makes a status that was never written count as failure.
  int status = -1;
  // Commands name their files relative to the scratch folder, and && keeps them from running
  // elsewhere if cd fails. Their output is discarded, so a failing test shows only that the
  // command failed.
  RunCommand("cd " + s.dir + " && " + command + " >/dev/null 2>&1", &status);
  return status == 0;
}

Bytes Build(u32 keyType, u32 hashId, const Bytes& content, const Bytes& cert, const Bytes& sig) {
  Out out;
  // Empty content and an empty signature are passed as null with length 0, the form for a bag
  // without a signer. The result is copied before out frees the buffer on return.
  EXPECT_EQ(OvP7BuildSignedData(keyType, hashId, content.empty() ? nullptr : content.data(),
                                static_cast<u32>(content.size()), cert.data(), static_cast<u32>(cert.size()),
                                sig.empty() ? nullptr : sig.data(), static_cast<u32>(sig.size()), &out.p,
                                &out.len),
            OV_OK);
  return out.bytes();
}

TEST(OvP7BuildSignedData, RsaAndEcdsaVerifyWithOpenSslCmsAndReadBack) {
  Scratch s;
  const Bytes content = {'b', 'u', 'i', 'l', 't', ' ', 'h', 'e', 'r', 'e', '\n'};
  WriteFile(s / "content.bin", content);
  struct Case {
    const char *key, *dgst;
    u32 keyType, hashId;
    const char* sigOid;  // digestEncryptionAlgorithm as RFC 5754 names it
    u32 readType;
  };
  // An EC key is given to the builder by its curve but is read back as OV_OID_KEY_EC, so the
  // written and the read type are separate columns. For ECDSA the expected OID depends on the
  // digest, for RSA it is rsaEncryption.
  const Case cases[] = {
      {"rsa", "sha256", 1, OV_HASH_SHA256, "1.2.840.113549.1.1.1", 1},
      {"p256", "sha256", OV_CURVE_P256, OV_HASH_SHA256, "1.2.840.10045.4.3.2", OV_OID_KEY_EC},
      {"p256", "sha1", OV_CURVE_P256, OV_HASH_SHA1, "1.2.840.10045.4.1", OV_OID_KEY_EC},
      {"p384", "sha384", OV_CURVE_P384, OV_HASH_SHA384, "1.2.840.10045.4.3.3", OV_OID_KEY_EC},
      {"p384", "sha512", OV_CURVE_P384, OV_HASH_SHA512, "1.2.840.10045.4.3.4", OV_OID_KEY_EC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.dgst);
    // OpenSSL makes the signature and the builder just places it, so hashId has to name the digest
    // used here for the check below to succeed.
    ASSERT_TRUE(RunIn(s, std::string("openssl dgst -") + c.dgst + " -sign " + kData + c.key +
                             ".key -out sig.bin content.bin"));
    const Bytes sig = ReadFile(s / "sig.bin");
    const Bytes sd = Build(c.keyType, c.hashId, content, Data(std::string(c.key) + ".der"), sig);
    EXPECT_TRUE(Contains(sd, Seq({Oid(c.sigOid), Null()})));
    WriteFile(s / "sd.der", sd);
    // -noverify skips the checks of the signer's certificate but not of the signature. -binary
    // keeps the content from being converted as text, which would change the line feed at its end.
    EXPECT_TRUE(RunIn(s, "openssl cms -verify -binary -noverify -inform DER -in sd.der -out verified.bin"));
    EXPECT_EQ(ReadFile(s / "verified.bin"), content);
    // The signature goes in as given, for ECDSA too.
    EXPECT_TRUE(Contains(sd, Octets(sig)));
    const Parsed p = Parse(sd);
    ASSERT_EQ(p.rc, OV_OK);
    EXPECT_EQ(p.content, content);
    EXPECT_EQ(p.sig, sig);
    EXPECT_EQ(p.hashId, c.hashId);
    EXPECT_EQ(p.keyType, c.readType);
  }
}

TEST(OvP7ParseSignedData, BareEcdsaSha2ArcTakesTheDigestAlgorithm) {
  // The signer OID 1.2.840.10045.4.3 without a digest arc: the form
  // earlier builds wrote for every curve key.
  const Bytes cert = Data("p384.der"), sig = Seq({Int(5), Int(7)});
  auto signedData = [&](const char* digestOid, const char* sigOid) {
    const Bytes info = Seq({Int(1), Seq({Null()}), Seq({Oid(digestOid), Null()}), Seq({Oid(sigOid), Null()}),
                            Octets(sig)});
    return Seq({Oid("1.2.840.113549.1.7.2"),
                Tlv(0xA0, Seq({Int(1), Tlv(0x31, Seq({Oid(digestOid), Null()})),
                               Seq({Oid("1.2.840.113549.1.7.1"), Tlv(0xA0, Octets(std::string("old")))}),
                               Tlv(0xA0, cert), Tlv(0x31, info)}))});
  };
  // The signer OID is the same in both cases and names no digest, so the two expected hash ids can
  // come only from the digestAlgorithm.
  for (const auto& [digestOid, hashId] : {std::pair{"2.16.840.1.101.3.4.2.2", OV_HASH_SHA384},
                                          std::pair{"1.3.14.3.2.26", OV_HASH_SHA1}}) {
    SCOPED_TRACE(digestOid);
    const Parsed p = Parse(signedData(digestOid, "1.2.840.10045.4.3"));
    ASSERT_EQ(p.rc, OV_OK);
    EXPECT_EQ(p.keyType, static_cast<u32>(OV_OID_KEY_EC));
    EXPECT_EQ(p.hashId, hashId);
    EXPECT_EQ(p.sig, sig);
    EXPECT_EQ(std::string(p.content.begin(), p.content.end()), "old");
  }
  // Its neighbours stay unknown.
  EXPECT_EQ(Parse(signedData("2.16.840.1.101.3.4.2.2", "1.2.840.10045.4.3.9")).rc, OV_E_FAILED);
  // The parent arc is refused as well, so the match is on this exact OID and not on a prefix of
  // it.
  EXPECT_EQ(Parse(signedData("2.16.840.1.101.3.4.2.2", "1.2.840.10045.4")).rc, OV_E_FAILED);

  // A curve key under a digest no ECDSA OID names still writes the bare arc.
  const Bytes built = Build(OV_CURVE_P256, OV_HASH_SM3, {'x'}, Data("p256.der"), sig);
  // ECDSA with SM3 has no OID of its own in this arc. The digest is still recovered on reading,
  // because the signerInfo names it separately.
  EXPECT_TRUE(Contains(built, Seq({Oid("1.2.840.10045.4.3"), Null()})));
  const Parsed p = Parse(built);
  ASSERT_EQ(p.rc, OV_OK);
  EXPECT_EQ(p.keyType, static_cast<u32>(OV_OID_KEY_EC));
  EXPECT_EQ(p.hashId, OV_HASH_SM3);
}

TEST(OvP7BuildSignedData, Sm2SignaturesTravelAsDerAndComeBackRaw) {
  Scratch s;
  const Bytes content = {'s', 'm', '2', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
  WriteFile(s / "content.bin", content);
  // The signer's identifier is hashed into an SM2 signature, so the verification at the end has to
  // pass the same distid.
  ASSERT_TRUE(RunIn(s, "openssl dgst -sm3 -sign " + kData +
                         "sm2.key -sigopt distid:1234567812345678 -out sig.der content.bin"));
  const Bytes der = ReadFile(s / "sig.der");
  // r || s, each 32 bytes, by Python's decoder; and its DER by the encoder.
  int status = -1;
  const std::string rs = Trim(RunPython(
      "from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature as d, encode_dss_signature as e\n"
      "r, s = d(bytes.fromhex('" + ToHex(der) + "'))\n"
      "print((r.to_bytes(32, 'big') + s.to_bytes(32, 'big')).hex(), e(r, s).hex())\n",
      &status));
  ASSERT_EQ(status, 0);
  // The script prints 128 hex digits of r || s, a blank and the DER, so the DER starts at index
  // 129. to_bytes pads to 32 bytes, which keeps the split fixed when r or s has leading zeros.
  const Bytes raw = Hex(rs.substr(0, 128)), pyDer = Hex(rs.substr(129));
  const Bytes sd = Build(2, OV_HASH_SM3, content, Data("sm2.der"), raw);
  // For key type 2 the builder takes raw r || s and writes DER, unlike ECDSA, where the bytes go
  // in unchanged. The parser undoes it, so the caller sees the raw form on both sides.
  EXPECT_TRUE(Contains(sd, Octets(pyDer)));
  const Parsed p = Parse(sd);
  ASSERT_EQ(p.rc, OV_OK);
  EXPECT_EQ(p.keyType, 2u);
  EXPECT_EQ(p.hashId, OV_HASH_SM3);
  ASSERT_EQ(p.sig, raw);
  // The raw signature's DER verifies with OpenSSL.
  u8 back[96];
  u32 backLen = sizeof back;
  ASSERT_EQ(OvDerRawToSignature(p.sig.data(), 64, back, &backLen), OV_OK);
  WriteFile(s / "back.der", Bytes(back, back + backLen));
  EXPECT_TRUE(RunIn(s, "openssl dgst -sm3 -verify " + kData +
                         "sm2.pub -sigopt distid:1234567812345678 -signature back.der content.bin"));
}

TEST(OvP7BuildSignedData, WithoutSignerOrContentAndRefusals) {
  const Bytes cert = Data("rsa.der");
  // No signer: empty digestAlgorithms and signerInfos, the certificate kept.
  const Bytes bag = Build(1, OV_HASH_SHA256, {}, cert, {});
  const Bytes empty = {0x31, 0x00};
  // The digest and key type passed to Build leave no trace here, because without a signature there
  // is no signerInfo to name them.
  EXPECT_EQ(bag, Seq({Oid("1.2.840.113549.1.7.2"),
                      Tlv(0xA0, Seq({Int(1), empty, Seq({Oid("1.2.840.113549.1.7.1")}), Tlv(0xA0, cert), empty}))}));
  const Parsed p = Parse(bag);
  ASSERT_EQ(p.rc, OV_OK);
  EXPECT_TRUE(p.content.empty());
  EXPECT_EQ(p.certCount, 1u);

  Out out;
  // The certificate must fill certLen exactly.
  Bytes longer = cert;
  // One byte after the certificate is enough for a refusal, and so is a stated length one byte
  // short, as the second call shows.
  longer.push_back(0);
  EXPECT_EQ(OvP7BuildSignedData(1, OV_HASH_SHA256, nullptr, 0, longer.data(), static_cast<u32>(longer.size()),
                                nullptr, 0, &out.p, &out.len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7BuildSignedData(1, OV_HASH_SHA256, nullptr, 0, cert.data(), static_cast<u32>(cert.size()) - 1,
                                nullptr, 0, &out.p, &out.len),
            OV_E_INVALID_PARAM);
  // One DER SEQUENCE that is no certificate: the X.509 parser's refusal.
  const Bytes notCert = Seq({Int(1)});
  CertificateInfo info{};
  // The expected code is taken from the parser itself, so this test follows the parser if its
  // choice of code changes and checks just that the builder passes it on.
  const u32 parserRc = OvP7ParseCertificate(notCert.data(), static_cast<u32>(notCert.size()), nullptr, 0, &info);
  EXPECT_NE(parserRc, OV_OK);
  EXPECT_EQ(OvP7BuildSignedData(1, OV_HASH_SHA256, nullptr, 0, notCert.data(), static_cast<u32>(notCert.size()),
                                nullptr, 0, &out.p, &out.len),
            parserRc);
  // An OCTET STRING fails the builder's own check of the outer tag, before the answer could be the
  // parser's.
  const Bytes notSeq = Octets(Bytes(8));
  EXPECT_EQ(OvP7BuildSignedData(1, OV_HASH_SHA256, nullptr, 0, notSeq.data(), static_cast<u32>(notSeq.size()),
                                nullptr, 0, &out.p, &out.len),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7BuildSignedData(1, OV_HASH_SHA256, nullptr, 0, nullptr, 10, nullptr, 0, &out.p, &out.len),
            OV_E_INVALID_PARAM);
  // An SM2 signature that is not an even r||s.
  const Bytes odd(63, 1);
  // Key type 2 needs two halves of equal size and 63 bytes cannot be split that way. The
  // certificate itself is accepted in the first part of this test, under key type 1.
  EXPECT_EQ(OvP7BuildSignedData(2, OV_HASH_SM3, nullptr, 0, cert.data(), static_cast<u32>(cert.size()),
                                odd.data(), 63, &out.p, &out.len),
            OV_E_FAILED);
  // The same Out went through all the refusals above, so none of them may have left an allocation
  // in it.
  EXPECT_EQ(out.p, nullptr);
}

}  // namespace
