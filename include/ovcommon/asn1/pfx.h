// PFX import (PKCS#12, RFC 7292): the integrity MAC, PKCS#8
// PrivateKeyInfo to a key container, the SafeBag walk, and the import of
// one private key (RSA, SM2, or EC by named or explicit curve) with its
// certificate from a password-protected PFX.
#ifndef OVCOMMON_ASN1_PFX_H
#define OVCOMMON_ASN1_PFX_H

#include "ovcommon/asn1/ber.h"
#include "ovcommon/crypto/keycontainer.h"

// Found flags of a walk.
enum : u32 {
  OV_P12_FOUND_KEY = 1,   // a private key is in the container
  OV_P12_FOUND_CERT = 2,  // the certificate whose localKeyId is the key's
  OV_P12_FOUND_ALL = 3,
  OV_P12_MAX_CONTENT_INFOS = 8,  // ContentInfos of an AuthenticatedSafe that are read
  OV_P12_MAX_BAGS = 10000,       // SafeBags one walk reads; one more is refused (0xE0600004)
};

// The running state of a walk over SafeBags. Start it zeroed and release
// it with OvP12WalkFree. A key is paired with the certificate whose
// localKeyId value equals the key's; certificates with a localKeyId wait
// in the candidate list until their key comes.
struct P12Walk {
  u32 found;          // OV_P12_FOUND_* bits
  u8* cert;           // the key's certificate once paired (allocated)
  u32 certLen;
  u8* keyId;          // localKeyId value of the stored key (allocated)
  u32 keyIdLen;
  u8* candidates;     // (u32 idLen, id, u32 certLen, cert) records (allocated)
  u32 candidatesLen;
  u32 candidatesCap;  // bytes allocated for the records
  u32 bags;           // SafeBags read so far
};
void OvP12WalkFree(P12Walk* walk);

// 0 when macData's MAC over authSafe's data content matches under the
// password (pwLen bytes; NULL is the absent password); else 0xE0600003 or
// a callee's code.
u32 OvP12VerifyMac(const BerNode* authSafe, const BerNode* macData, const char* password,
                   u32 pwLen);
// A PKCS#8 PrivateKeyInfo node to a key container: RSA, SM2, or EC by a
// curve OID or explicit prime-field parameters of one of the named curves
// (other curves 0xE0600013). The container is not cleared first.
u32 OvP12PrivateKeyInfoToKey(const BerNode* privateKeyInfo, KeyContainer* key);
// Handles the first SafeBag of a SafeContents node: keys and x509
// certificates that carry a localKeyId, nested SafeContents; CRL and
// secret bags are ignored, an unknown bag type is 0xE0600013. A key bag
// clears the container before it is converted. Every bag handled counts
// towards OV_P12_MAX_BAGS, nested ones too.
u32 OvP12ParseSafeBag(const BerNode* safeContents, const char* password, KeyContainer* key,
                      P12Walk* walk);
// OvP12ParseSafeBag on node and each following sibling, until the first
// failure or until the key and its certificate are found.
u32 OvP12ParseSafeContents(const BerNode* node, const char* password, KeyContainer* key,
                           P12Walk* walk);

// Imports a PFX: the private key into key, the key's certificate (DER)
// size-negotiated into certOut/*certLen. password (NUL-terminated, may be
// empty), key and certLen required (0xE0600007); der NULL or len 0:
// 0xE0600003. With an empty password a MAC made under the absent or the
// empty password is accepted. A wrong MAC, or no key with its certificate:
// 0xE0600003. On any failure the container is zeroed.
u32 OvP12ParsePfx(const u8* der, u32 len, const char* password, KeyContainer* key, u8* certOut,
                  u32* certLen);
// The same for a file (read whole; an empty file is 0xE0600003).
u32 OvP12ParsePfxFile(const char* path, const char* password, KeyContainer* key, u8* certOut,
                      u32* certLen);

#endif
