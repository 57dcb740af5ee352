// Wrapped private keys: both built forms opened again by the OpenSSL command
// line with the recipient's key, the readers on files OpenSSL's output was
// assembled into (data/envelope/make_envelope.sh), and the refusals.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "asn1/der_build.h"
#include "asn1/key_files.h"
#include "runtime/tempdir.h"

namespace {

using namespace ovtest;

// An allocated output taken into a vector.
struct Out {
  // Owned by this struct and released by the destructor, which also runs with p still null after a
  // refused call. A member-wise copy would share p and release it twice, so these are filled
  // through a pointer and read through bytes().
  u8* p = nullptr;
  u32 len = 0;
  ~Out() { OvBufFreeT(&p); }
  Bytes bytes() const { return Bytes(p, p + len); }
};

// Result of one Parse call. The Out members own what the reader allocates, so a Parsed must
// outlive every use of encKey.p and encPriv.p.
struct Parsed {
  u32 rc = 0, keyType = 0, symId = 0;
  Out encKey, encPriv;
};

void Parse(const Bytes& der, Parsed* r) {
  r->rc = OvP7ParseEnvelopedKey(der.data(), static_cast<u32>(der.size()), &r->keyType, &r->symId,
                                &r->encKey.p, &r->encKey.len, &r->encPriv.p, &r->encPriv.len);
}

struct Envelope {
  u32 rc = 0, symId = 0;
  Out cipher, pub, encPriv;
};

void ParseEnvelope(const Bytes& der, Envelope* r) {
  r->rc = OvP7ParseSm2EnvelopedKey(der.data(), static_cast<u32>(der.size()), &r->symId, &r->cipher.p,
                                   &r->cipher.len, &r->pub.p, &r->pub.len, &r->encPriv.p, &r->encPriv.len);
}

// Uses EXPECT_EQ because the ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed build the caller goes on with whatever out holds, so the later
// Parse check stops the test.
Bytes Build(const KeyContainer& recipient, u32 symId, const KeyContainer& key) {
  Out out;
  EXPECT_EQ(OvP7BuildEnvelopedKey(&recipient, symId, &key, &out.p, &out.len), OV_OK);
  return out.bytes();
}

// Built from a range, not a C string, so zero bytes inside keys and ciphertext survive the trip to
// a file.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes FileBytes(const std::string& path) {
  const std::string s = ReadFile(path);
  return Bytes(s.begin(), s.end());
}

// Runs an openssl command; its exit status must be 0.
std::string Openssl(const std::string& args) {
  // Starts at -1, so a status that was not filled in cannot pass for success. Standard error is
  // merged into the output, so a caller can search the text whichever stream openssl wrote it to.
  int status = -1;
  const std::string out = RunCommand("openssl " + args + " 2>&1", &status);
  EXPECT_EQ(status, 0) << args << "\n" << out;
  return out;
}

// The minimal INTEGER of an unsigned big-endian number.
Bytes BigInt(Bytes v) {
  while (v.size() > 1 && v[0] == 0) v.erase(v.begin());
  // DER INTEGERs are signed: 80 alone would read as negative, so 00 80 is written. An input of 00
  // 00 80 is first stripped to 80 and then gets one 00 back. v must not be empty, since v[0] is
  // read here.
  if (v[0] & 0x80) v.insert(v.begin(), 0);
  return Tlv(0x02, v);
}

// C1 || C2 || C3 (c3Last) or C1 || C3 || C2 as OpenSSL's SM2 ciphertext
// SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2 }.
Bytes OpensslSm2Cipher(const Bytes& raw, bool c3Last) {
  // raw must hold at least 96 bytes: X, Y and C3 at 32 each, with C2 taking the rest. With c3Last,
  // 112 bytes give C2 at offsets 64 to 79 and C3 at 80 to 111; without it, C3 is at 64 to 95 and
  // C2 at 96 to 111.
  const Bytes x(raw.begin(), raw.begin() + 32), y(raw.begin() + 32, raw.begin() + 64);
  const auto c3At = c3Last ? raw.end() - 32 : raw.begin() + 64;
  const Bytes c3(c3At, c3At + 32);
  const Bytes c2 = c3Last ? Bytes(raw.begin() + 64, raw.end() - 32) : Bytes(raw.begin() + 96, raw.end());
  return Seq({BigInt(x), BigInt(y), Octets(c3), Octets(c2)});
}

// Decrypts OpenSSL's form of an SM2 ciphertext with x509/sm2.key.
Bytes Sm2Decrypt(const TempDir& dir, const Bytes& cipher) {
  // The file names are fixed, so a second call with the same directory overwrites the first one's
  // files.
  WriteFile(dir / "sm2.der", Str(cipher));
  Openssl("pkeyutl -decrypt -inkey '" + Asn1DataPath("x509/sm2.key") + "' -in '" + (dir / "sm2.der") +
          "' -out '" + (dir / "sm2.out") + "'");
  return FileBytes(dir / "sm2.out");
}

// The bare 64 bytes X || Y, without the leading 04 of an uncompressed point.
Bytes Sm2PublicXY(const KeyContainer& k) {
  Bytes xy(k.sm2.abX, k.sm2.abX + 32);
  xy.insert(xy.end(), k.sm2.abY, k.sm2.abY + 32);
  return xy;
}

// ---- RSA recipient ----

TEST(OvP7BuildEnvelopedKey, RsaFormOpensWithOpenssl) {
  const KeyContainer recipient = RsaKeyFile("rsa2048.der");
  struct Case {
    const char* name;
    KeyContainer key;
    Bytes clearDer;  // what the wrapped key's DER must be, made by OpenSSL
  };
  const Case cases[] = {
      {"rsa1024", RsaKeyFile("rsa1024.der"), ReadAsn1File("x509/rsa1024.der")},
      {"sm2", Sm2KeyFile(), ReadAsn1File("x509/sm2_d.der")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes der = Build(recipient, OV_SYMM_3DES_3KEY, c.key);
    Parsed p;
    Parse(der, &p);
    ASSERT_EQ(p.rc, OV_OK);
    EXPECT_EQ(p.keyType, OV_KEY_RSA);
    EXPECT_EQ(p.symId, OV_SYMM_3DES_3KEY);
    // The 2048-bit modulus gives a 256-byte key block.
    ASSERT_EQ(p.encKey.len, 256u);
    // The two encrypted parts change from run to run, so they are taken from the parsed output.
    // Rebuilding the SEQUENCE around them still pins the version, both OIDs, the tags, the order
    // and the absence of trailing bytes.
    EXPECT_EQ(der, Seq({Int(1), Oid("1.2.840.113549.1.1.1"), Oid("1.3.6.1.4.1.4929.1.7"),
                        Octets(p.encKey.bytes()), Octets(p.encPriv.bytes())}));

    WriteFile(dir / "enckey.bin", Str(p.encKey.bytes()));
    WriteFile(dir / "encpriv.bin", Str(p.encPriv.bytes()));
    // For an RSA key, pkeyutl removes PKCS #1 v1.5 padding by default, so key.bin holds just the
    // symmetric key.
    Openssl("pkeyutl -decrypt -inkey '" + Asn1DataPath("x509/rsa2048.key") + "' -in '" + (dir / "enckey.bin") +
            "' -out '" + (dir / "key.bin") + "'");
    const Bytes symKey = FileBytes(dir / "key.bin");
    ASSERT_EQ(symKey.size(), 24u);
    // des-ede3 without a mode suffix is ECB, hence no -iv. The enc command also strips the block
    // padding, which lets the result be compared directly with the clear DER.
    Openssl("enc -d -des-ede3 -K " + ToHex(symKey) + " -in '" + (dir / "encpriv.bin") + "' -out '" +
            (dir / "priv.der") + "'");
    EXPECT_EQ(FileBytes(dir / "priv.der"), c.clearDer);
    if (c.key.u4Type == OV_KEY_RSA) {
      EXPECT_NE(Openssl("rsa -inform DER -in '" + (dir / "priv.der") + "' -check -noout").find("RSA key ok"),
                std::string::npos);
    }
  }
  // The key block follows the recipient's modulus; each call draws a new key.
  const Bytes a = Build(RsaKeyFile("rsa1024.der"), OV_SYMM_3DES_3KEY, cases[1].key);
  const Bytes b = Build(RsaKeyFile("rsa1024.der"), OV_SYMM_3DES_3KEY, cases[1].key);
  Parsed pa, pb;
  Parse(a, &pa);
  Parse(b, &pb);
  // 1024 bits give 128 bytes, where the 2048-bit recipient above gave 256.
  EXPECT_EQ(pa.encKey.len, 128u);
  // The encrypted private keys are compared, not the key blocks: random padding would make the
  // blocks differ even for a repeated symmetric key, while ECB of the same DER differs only if the
  // key does.
  EXPECT_NE(pa.encPriv.bytes(), pb.encPriv.bytes());
}

TEST(OvP7BuildEnvelopedKey, RefusesWhatItCannotWrap) {
  const KeyContainer rsa = RsaKeyFile("rsa2048.der");
  const KeyContainer sm2 = Sm2KeyFile();
  const KeyContainer p256 = EcKeyFile("ec_prime256v1.der", OV_CURVE_P256);
  KeyContainer noModulus = rsa;
  // Only the length field changes in these two copies; the rest of the container stays a usable
  // RSA key, so the refusal can only come from the length.
  noModulus.u4Length = 0;
  KeyContainer hugeModulus = rsa;
  hugeModulus.u4Length = 100000;
  struct Case {
    const char* name;
    const KeyContainer* recipient;
    u32 symId;
    const KeyContainer* key;
    u32 rc;
  };
  const Case cases[] = {
      {"symId without an OID", &rsa, OV_SYMM_AES128, &rsa, OV_E_INVALID_PARAM},
      {"two-key triple DES", &rsa, OV_SYMM_3DES_2KEY, &rsa, OV_E_INVALID_PARAM},
      {"EC recipient", &p256, OV_SYMM_3DES_3KEY, &rsa, OV_E_INVALID_PARAM},
      {"RSA key for an SM2 recipient", &sm2, 0, &rsa, OV_E_INVALID_PARAM},
      {"EC key has no private-key DER", &rsa, OV_SYMM_3DES_3KEY, &p256, OV_E_INVALID_PARAM},
      {"recipient without modulus", &noModulus, OV_SYMM_3DES_3KEY, &rsa, OV_E_INVALID_PARAM},
      {"recipient past 512 bytes", &hugeModulus, OV_SYMM_3DES_3KEY, &rsa, OV_E_INVALID_PARAM},
      {"no recipient", nullptr, OV_SYMM_3DES_3KEY, &rsa, OV_E_INVALID_PARAM},
      {"no key", &rsa, OV_SYMM_3DES_3KEY, nullptr, OV_E_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Out out;
    // A non-null start value is what gives the nullptr check below its meaning. It is also a
    // pointer that must not reach the destructor, which would try to release address 1.
    out.p = reinterpret_cast<u8*>(1);  // cleared before anything else
    const u32 rc = OvP7BuildEnvelopedKey(c.recipient, c.symId, c.key, &out.p, &out.len);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(out.p, nullptr);
  }
  Out out;
  EXPECT_EQ(OvP7BuildEnvelopedKey(&rsa, OV_SYMM_3DES_3KEY, &rsa, &out.p, nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7BuildEnvelopedKey(&rsa, OV_SYMM_3DES_3KEY, &rsa, nullptr, &out.len), OV_E_INVALID_PARAM);
}

// Without random bytes no key is wrapped under an unset symmetric key.
TEST(OvP7BuildEnvelopedKey, DeadGeneratorIsReported) {
  const KeyContainer rsa = RsaKeyFile("rsa2048.der");
  // The pool is torn down in a child because that state belongs to the process, and later tests in
  // the parent still need random bytes.
  const pid_t pid = fork();
  if (pid == 0) {
    RandPoolCleanup();
    u8* out = nullptr;
    u32 len = 0;
    const u32 rc = OvP7BuildEnvelopedKey(&rsa, OV_SYMM_3DES_3KEY, &rsa, &out, &len);
    // The child reports through its exit status, since a gtest failure recorded there would not
    // reach the parent. _exit also skips the exit handlers and buffered output inherited from the
    // parent.
    _exit(rc == OV_E_RANDOM && out == nullptr ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // WIFEXITED is tested first, so a child killed by a signal counts as a failure too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// ---- SM2 recipient ----

TEST(OvP7BuildEnvelopedKey, Sm2FormOpensWithOpenssl) {
  const KeyContainer recipient = Sm2KeyFile();
  KeyContainer key{};
  // Type and length are set before the call, telling the generator which kind of key to make; the
  // rest starts zeroed.
  key.u4Type = OV_KEY_SM2;
  key.u4Length = 32;
  ASSERT_EQ(OvPkeyGenerate(&key), OV_OK);
  const Bytes der = Build(recipient, 0, key);
  // The content is 192 bytes: 64 for X || Y of C1, 32 for C3, and 96 for C2, which is as long as
  // the plaintext X || Y || d. 192 is past 127, so the length takes the long form 81 C0 and the
  // header is 3 bytes.
  ASSERT_EQ(der.size(), 3u + 192u);
  EXPECT_EQ(Bytes(der.begin(), der.begin() + 3), Bytes({0x04, 0x81, 0xC0}));
  Parsed p;
  Parse(der, &p);
  ASSERT_EQ(p.rc, OV_OK);
  EXPECT_EQ(p.keyType, OV_KEY_SM2);
  EXPECT_EQ(p.symId, 0u);
  // This form has no separate symmetric key: the private key is encrypted directly to the
  // recipient, so both the symmetric id and the key block stay empty.
  EXPECT_EQ(p.encKey.p, nullptr);
  EXPECT_EQ(p.encKey.len, 0u);
  EXPECT_EQ(p.encPriv.bytes(), Bytes(der.begin() + 3, der.end()));

  Bytes xyd = Sm2PublicXY(key);
  xyd.insert(xyd.end(), key.sm2.abD, key.sm2.abD + 32);
  TempDir dir;
  // The built form puts C3 before C2, hence false.
  EXPECT_EQ(Sm2Decrypt(dir, OpensslSm2Cipher(p.encPriv.bytes(), false)), xyd);
}

// ---- the reader of both forms ----

TEST(OvP7ParseEnvelopedKey, FormsAssembledFromOpensslOutput) {
  // rsa1024.der under a key that rsa2048.key opens, assembled by the script.
  Parsed rsa;
  Parse(ReadAsn1File("envelope/rsa_form.der"), &rsa);
  ASSERT_EQ(rsa.rc, OV_OK);
  EXPECT_EQ(rsa.keyType, OV_KEY_RSA);
  EXPECT_EQ(rsa.symId, OV_SYMM_3DES_3KEY);
  KeyContainer recipient = RsaKeyFile("rsa2048.der");
  u8 block[256];
  u32 blockLen = sizeof block;
  ASSERT_EQ(rsa.encKey.len, 256u);
  ASSERT_EQ(OvPkeyDecrypt(&recipient, rsa.encKey.p, rsa.encKey.len, block, &blockLen), OV_OK);
  u32 keyLen = blockLen;
  // The RSA step leaves the padded block, 256 bytes here, and the padding is then removed in
  // place: block is both input and output, and keyLen drops from the block length to 24.
  ASSERT_EQ(OvPaddingRemove(block, blockLen, OV_PAD_PKCS1_T2, blockLen, block, &keyLen), OV_OK);
  ASSERT_EQ(keyLen, 24u);
  Bytes plain(rsa.encPriv.len);
  u32 plainLen = rsa.encPriv.len;
  ASSERT_EQ(OvSymmEcbDecrypt(OV_SYMM_3DES_3KEY, block, rsa.encPriv.p, rsa.encPriv.len, plain.data(), &plainLen),
            OV_OK);
  // Here 8 is the triple-DES block size. The plaintext is shorter than the ciphertext by the
  // padding, so the vector is cut to plainLen before it is compared.
  ASSERT_EQ(OvPaddingRemove(plain.data(), plainLen, OV_PAD_PKCS5, 8, plain.data(), &plainLen), OV_OK);
  plain.resize(plainLen);
  EXPECT_EQ(plain, ReadAsn1File("x509/rsa1024.der"));

  // sm2.key's X||Y||d to itself.
  Parsed sm2;
  Parse(ReadAsn1File("envelope/sm2_form.der"), &sm2);
  ASSERT_EQ(sm2.rc, OV_OK);
  EXPECT_EQ(sm2.keyType, OV_KEY_SM2);
  EXPECT_EQ(sm2.symId, 0u);
  EXPECT_EQ(sm2.encKey.p, nullptr);
  const KeyContainer self = Sm2KeyFile();
  // Three 32-byte values: X, Y and d.
  u8 xyd[96];
  u32 xydLen = sizeof xyd;
  ASSERT_EQ(OvSm2Decrypt(self.sm2.abD, sm2.encPriv.p, sm2.encPriv.len, xyd, &xydLen), OV_OK);
  Bytes want = Sm2PublicXY(self);
  want.insert(want.end(), self.sm2.abD, self.sm2.abD + 32);
  EXPECT_EQ(Bytes(xyd, xyd + xydLen), want);
}

TEST(OvP7ParseEnvelopedKey, LayoutsAndRefusals) {
  const Bytes one = Int(1), rsaOid = Oid("1.2.840.113549.1.1.1"), sym = Oid("1.3.6.1.4.1.4929.1.7");
  // Filler, not real ciphertext: the reader only splits the structure. Different lengths and bytes
  // make swapped outputs show up.
  const Bytes k = Octets(Bytes(128, 0xA5)), priv = Octets(Bytes(40, 0x5A));
  struct Case {
    const char* name;
    Bytes der;
    u32 rc, keyType;
  };
  // A structure that ends too early, or whose last two elements are not primitive OCTET STRINGs,
  // gives OV_E_INVALID_PARAM; an unrecognised OID, or a DER read that fails, gives OV_E_FAILED.
  // The truncated case declares 5 content bytes and has 2. The keyType of a refused case is not
  // compared.
  const Case cases[] = {
      {"generic EC key OID", Seq({one, Oid("1.2.840.10045.2.1"), sym, k, priv}), OV_OK, OV_KEY_SM2},
      {"SM2 curve OID", Seq({one, Oid("1.2.156.10197.1.301"), sym, k, priv}), OV_OK, OV_KEY_SM2},
      {"INTEGER not checked", Seq({Null(), rsaOid, sym, k, priv}), OV_OK, OV_KEY_RSA},
      {"empty SEQUENCE", Seq({}), OV_E_INVALID_PARAM, 0},
      {"no key OID", Seq({one}), OV_E_INVALID_PARAM, 0},
      {"no symmetric OID", Seq({one, rsaOid}), OV_E_INVALID_PARAM, 0},
      {"unknown key OID", Seq({one, Oid("1.2.3.4"), sym, k, priv}), OV_E_FAILED, 0},
      {"key OID not an OID", Seq({one, Null(), sym, k, priv}), OV_E_FAILED, 0},
      {"SM4 OID", Seq({one, rsaOid, Oid("1.2.156.10197.1.104"), k, priv}), OV_E_FAILED, 0},
      {"no encrypted private key", Seq({one, rsaOid, sym, k}), OV_E_INVALID_PARAM, 0},
      {"not OCTET STRINGs", Seq({one, rsaOid, sym, k, Int(5)}), OV_E_INVALID_PARAM, 0},
      {"constructed OCTET STRING", Seq({one, rsaOid, sym, Tlv(0x24, k), priv}), OV_E_INVALID_PARAM, 0},
      {"truncated", Bytes{0x30, 0x05, 0x02, 0x01}, OV_E_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p;
    Parse(c.der, &p);
    EXPECT_EQ(p.rc, c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(p.keyType, c.keyType);
      // The literal pins the numeric value of the id that the other tests name OV_SYMM_3DES_3KEY,
      // for the same OID.
      EXPECT_EQ(p.symId, 4u);
      EXPECT_EQ(p.encKey.bytes(), Bytes(128, 0xA5));
      EXPECT_EQ(p.encPriv.bytes(), Bytes(40, 0x5A));
    } else {
      // A refusal must hand back no buffer, even where the first OCTET STRING was well formed.
      EXPECT_EQ(p.encKey.p, nullptr);
      EXPECT_EQ(p.encPriv.p, nullptr);
    }
  }
  Parsed p;
  const Bytes der = Seq({one, rsaOid, sym, k, priv});
  // One q and one n stand in for several outputs, which works only because each of these calls is
  // refused before allocating.
  u32 a = 0, b = 0, n = 0;
  u8* q = nullptr;
  EXPECT_EQ(OvP7ParseEnvelopedKey(nullptr, 5, &a, &b, &q, &n, &q, &n), OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7ParseEnvelopedKey(der.data(), static_cast<u32>(der.size()), &a, &b, &q, &n, nullptr, &n),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7ParseEnvelopedKey(der.data(), static_cast<u32>(der.size()), nullptr, &b, &q, &n, &q, &n),
            OV_E_INVALID_PARAM);
}

// ---- the SM2 envelope ----

// The six elements of the fixture, as content bytes.
struct Pieces {
  // Contents without tag and length. pub keeps the BIT STRING's leading unused-bits byte, so the
  // point's 04 is pub[1], not pub[0].
  Bytes oid, x, y, c3c2, pub, encPriv;
  explicit Pieces(const Bytes& der) {
    size_t i = 0;
    // The order here must match the order of the elements in the file, as the loop assigns by
    // position. Each step reads the length at i + 1 and moves on by 2 + n.
    Bytes* parts[] = {&oid, &x, &y, &c3c2, &pub, &encPriv};
    for (Bytes* part : parts) {
      EXPECT_LT(der[i + 1], 0x80);  // all short forms
      const size_t n = der[i + 1];
      *part = Bytes(der.begin() + static_cast<long>(i + 2), der.begin() + static_cast<long>(i + 2 + n));
      i += 2 + n;
    }
  }
  // The elements follow one another with no outer SEQUENCE. Tags are rewritten from constants and
  // lengths from the current contents, so an edited piece still gives well-formed DER.
  Bytes Der() const {
    return Cat({Tlv(0x06, oid), Tlv(0x02, x), Tlv(0x02, y), Tlv(0x04, c3c2), Tlv(0x03, pub), Tlv(0x04, encPriv)});
  }
};

// v must be at most 32 bytes, since the subtraction is unsigned and would wrap. A 31-byte
// coordinate gains one leading zero.
Bytes Pad32(const Bytes& v) {
  Bytes out(32 - v.size(), 0);
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

TEST(OvP7ParseSm2EnvelopedKey, OpensslCiphertextWithShortCoordinate) {
  const Bytes der = ReadAsn1File("envelope/sm2_envelope.der");
  const Pieces e(der);
  // With two full coordinates the test would still pass but no longer exercise the left-padding,
  // so a regenerated fixture has to keep one short.
  ASSERT_TRUE(e.x.size() == 31 || e.y.size() == 31) << "the fixture lost its short coordinate";
  Envelope r;
  ParseEnvelope(der, &r);
  ASSERT_EQ(r.rc, OV_OK);
  EXPECT_EQ(r.symId, OV_SYMM_3DES_3KEY);
  EXPECT_EQ(r.pub.bytes(), Sm2PublicXY(Sm2KeyFile()));
  EXPECT_EQ(r.encPriv.bytes(), e.encPriv);
  // X || Y || C2 || C3 with the short coordinate left-padded.
  Bytes want = Cat({Pad32(e.x), Pad32(e.y), Bytes(e.c3c2.begin() + 32, e.c3c2.end()),
                    Bytes(e.c3c2.begin(), e.c3c2.begin() + 32)});
  EXPECT_EQ(r.cipher.bytes(), want);
  TempDir dir;
  // The reader moved C3 from the front to the end, hence true, the opposite of the built SM2 form.
  EXPECT_EQ(Sm2Decrypt(dir, OpensslSm2Cipher(r.cipher.bytes(), true)), ReadAsn1File("envelope/key16.bin"));
}

TEST(OvP7ParseSm2EnvelopedKey, ElementLengths) {
  const Pieces base(ReadAsn1File("envelope/sm2_envelope.der"));
  // The accepted variants below differ only in how they encode the same values, so each must yield
  // this same ciphertext.
  Envelope ref;
  ParseEnvelope(base.Der(), &ref);
  ASSERT_EQ(ref.rc, OV_OK);
  const Bytes refCipher = ref.cipher.bytes();
  const Bytes fullX = Pad32(base.x);
  // Edits a fresh copy of base each time, so changes do not carry over from one case to the next.
  auto with = [&](auto edit) {
    Pieces p = base;
    edit(p);
    return p.Der();
  };
  auto prefixed = [](u8 first, const Bytes& v) { return Cat({Bytes{first}, v}); };
  struct Case {
    const char* name;
    Bytes der;
    u32 rc;
  };
  // One extra leading byte is accepted only if it is 00, as in an INTEGER's sign byte or a BIT
  // STRING's unused-bits byte. C3 || C2 of 33 bytes loses its first byte and, like 32, leaves no
  // C2. The SM4 case strips the tag and length from Oid's result because Der() adds its own.
  const Case cases[] = {
      {"X as 32 bytes", with([&](Pieces& p) { p.x = fullX; }), OV_OK},
      {"X with its sign byte", with([&](Pieces& p) { p.x = prefixed(0, fullX); }), OV_OK},
      {"C3 || C2 as a BIT STRING", with([&](Pieces& p) { p.c3c2 = prefixed(0, p.c3c2); }), OV_OK},
      {"encrypted key of 33 bytes", with([&](Pieces& p) { p.encPriv = prefixed(0, p.encPriv); }), OV_OK},
      {"X of 33 bytes not 00", with([&](Pieces& p) { p.x = prefixed(1, fullX); }), OV_E_FAILED},
      {"Y of 34 bytes", with([&](Pieces& p) { p.y = prefixed(0, prefixed(0, Pad32(p.y))); }), OV_E_FAILED},
      {"empty X", with([&](Pieces& p) { p.x.clear(); }), OV_E_FAILED},
      {"C3 || C2 of 31 bytes", with([&](Pieces& p) { p.c3c2.resize(31); }), OV_E_FAILED},
      {"C3 || C2 of 32 bytes", with([&](Pieces& p) { p.c3c2.resize(32); }), OV_E_FAILED},
      {"C3 || C2 of 33 bytes", with([&](Pieces& p) { p.c3c2.resize(33); }), OV_E_FAILED},
      {"public key without 04", with([&](Pieces& p) { p.pub[1] = 0x02; }), OV_E_FAILED},
      {"public key of 65 bytes", with([&](Pieces& p) { p.pub.pop_back(); }), OV_E_FAILED},
      {"encrypted key of 31 bytes", with([&](Pieces& p) { p.encPriv.pop_back(); }), OV_E_FAILED},
      {"encrypted key of 33 not 00", with([&](Pieces& p) { p.encPriv = prefixed(1, p.encPriv); }), OV_E_FAILED},
      {"SM4 OID", with([&](Pieces& p) { p.oid = Oid("1.2.156.10197.1.104"); p.oid.erase(p.oid.begin(), p.oid.begin() + 2); }),
       OV_E_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Envelope r;
    ParseEnvelope(c.der, &r);
    EXPECT_EQ(r.rc, c.rc);
    if (c.rc == OV_OK) {
      EXPECT_EQ(r.cipher.bytes(), refCipher);
      EXPECT_EQ(r.encPriv.len, 32u);
    } else {
      EXPECT_EQ(r.cipher.p, nullptr);
      EXPECT_EQ(r.pub.p, nullptr);
      EXPECT_EQ(r.encPriv.p, nullptr);
    }
  }
  // Only the first element's tag is checked; a missing element is a read
  // failure.
  const Bytes good = base.Der();
  Envelope notOid, cut;
  // Skips the old OID element, 2 header bytes plus its content, and puts the same content back
  // under an INTEGER tag.
  ParseEnvelope(Cat({Tlv(0x02, base.oid), Bytes(good.begin() + 2 + static_cast<long>(base.oid.size()), good.end())}),
                &notOid);
  EXPECT_EQ(notOid.rc, OV_E_FAILED);
  // The last element is 2 header bytes and 32 of content, so cutting 34 removes it whole and the
  // data ends cleanly after the public key.
  ParseEnvelope(Bytes(good.begin(), good.end() - 34), &cut);
  EXPECT_EQ(cut.rc, OV_E_FAILED);
  EXPECT_EQ(cut.cipher.p, nullptr);
  u32 a = 0, n = 0;
  u8* q = nullptr;
  EXPECT_EQ(OvP7ParseSm2EnvelopedKey(good.data(), static_cast<u32>(good.size()), &a, &q, &n, nullptr, &n, &q, &n),
            OV_E_INVALID_PARAM);
  EXPECT_EQ(OvP7ParseSm2EnvelopedKey(nullptr, 0, &a, &q, &n, &q, &n, &q, &n), OV_E_INVALID_PARAM);

  // The shortest C2 an even element carries, odd lengths losing their
  // first byte, and the 512-byte bound on X || Y || C3 || C2.
  const struct {
    size_t n;
    u32 rc, kept;
  } sizes[] = {{34, OV_OK, 34}, {35, OV_OK, 34}, {448, OV_OK, 448}, {449, OV_OK, 448}, {450, OV_E_LENGTH, 0}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.n);
    Pieces p = base;
    p.c3c2.assign(c.n, 0x11);
    // The index is 0 for an even length and 1 for an odd one, where byte 0 is dropped. The refused
    // case has kept 0 and is skipped, as the index would be one past the end.
    if (c.kept != 0) p.c3c2[c.n - c.kept] = 0x33;  // the first byte of C3
    Envelope r;
    ParseEnvelope(p.Der(), &r);
    EXPECT_EQ(r.rc, c.rc);
    if (c.rc != OV_OK) continue;
    ASSERT_EQ(r.cipher.len, 64 + c.kept);
    // C3 now fills the last 32 bytes. With 34 kept, C2 is 2 bytes at 64 and 65, and the marker
    // must be at 66.
    EXPECT_EQ(r.cipher.p[64 + c.kept - 32], 0x33);
  }
}

}  // namespace
