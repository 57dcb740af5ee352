// A PFX import leaves none of its secrets in freed heap: not the password,
// the MAC key, a PBE key or IV, any hash block of their derivations, nor
// the private key's numbers. The secrets come from make_wipe_secrets.py
// (an independent PKCS#12 derivation and Python's pkcs12 loader); every
// block freed during the import, by the library, libcrypto or stdio, is
// searched for them.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crypto/ecc_cases.h"  // curve cache for the whole program
#include "crypto/vectors.h"
#include "support/freed_blocks.h"
#include "support/test_support.h"

OV_RECORD_FREED_BLOCKS()

namespace {

using ovtest::Bytes;

const std::string kDir = std::string(OV_SOURCE_DIR) + "/tests/asn1/data/pfx/";

struct Secret {
  std::string what;
  Bytes value;
};

struct FileSecrets {
  std::string password;
  std::vector<Secret> secrets;
};

std::map<std::string, FileSecrets> LoadSecrets() {
  std::map<std::string, FileSecrets> out;
  for (const ovtest::Record& r : ovtest::ReadVectors("wipe_secrets.txt", "tests/asn1/data/pfx")) {
    FileSecrets& f = out[r.at("file")];
    f.password = r.at("password");
    f.secrets.push_back({r.at("what"), ovtest::Hex(r.at("value"))});
  }
  return out;
}

Bytes Number(const u8* p, size_t n) {
  while (n > 0 && *p == 0) ++p, --n;
  return Bytes(p, p + n);
}

TEST(PfxWipe, AnImportFromAFileLeavesNoSecretInFreedMemory) {
  const auto files = LoadSecrets();
  // OpenSSL's legacy form (3DES key, RC2 certificates), its clear form, its
  // PKCS#5 v1.5 DES form and its default (PBES2, AES), the last also for a
  // P-256 key; Python's 3DES form.
  ASSERT_EQ(files.size(), 6u);
  for (const auto& [file, f] : files) {
    SCOPED_TRACE(file);
    KeyContainer key;
    memset(&key, 0, sizeof key);
    std::vector<u8> cert(16384);
    u32 certLen = static_cast<u32>(cert.size());
    ovtest::FreedBlocks freed;
    const u32 rc =
        OvP12ParsePfxFile((kDir + file).c_str(), f.password.c_str(), &key, cert.data(), &certLen);
    freed.Stop();
    ASSERT_EQ(rc, OV_OK);
    ASSERT_TRUE(freed.Complete());
    EXPECT_GT(freed.Blocks(), 0u);
    for (const Secret& s : f.secrets) {
      EXPECT_FALSE(freed.ContainsSecret(s.value.data(), s.value.size())) << s.what;
      // The recorded numbers are the ones the import delivered.
      if (s.what == "rsa d") {
        EXPECT_EQ(Number(key.rsa.abD, key.u4Length), s.value);
      }
      if (s.what == "ec d") {
        EXPECT_EQ(Bytes(key.ecc.abD, key.ecc.abD + key.u4Length), s.value);
      }
    }
    OvMemZero(&key, sizeof key);
  }
}

}  // namespace
