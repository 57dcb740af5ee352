#!/bin/sh
# Makes the seeds of fuzz/corpus/p7_encrypted_data_fuzz/ with the OpenSSL
# command line: the key of rsa.key as PKCS#8 under several password schemes
# and the encryptedData ContentInfo of three PFX forms, all under the
# password "test" with 3 iterations, so that they still decrypt under the
# fuzz target's iteration cap. raw_key_cms (a copy of raw_key.cms) stays.
# Run it in this folder; it replaces the files.
set -e
cd "$(dirname "$0")"
LEGACY="-provider legacy -provider default"
SEEDS=../../../../fuzz/corpus/p7_encrypted_data_fuzz

p8() {
  # shellcheck disable=SC2086
  openssl pkcs8 -topk8 -in rsa.key -outform DER -passout pass:test -iter 3 $2 -out "$SEEDS/$1"
}
p8 v1_sha1_3des "-v1 PBE-SHA1-3DES"
p8 v1_sha1_rc4_128 "-v1 PBE-SHA1-RC4-128 $LEGACY"
p8 v1_md5_des "-v1 PBE-MD5-DES $LEGACY"
p8 v2_aes256_sha256 "-v2 aes-256-cbc -v2prf hmacWithSHA256"
p8 v2_aes256_sha1 "-v2 aes-256-cbc -v2prf hmacWithSHA1"
p8 v2_aes128_ecb "-v2 aes-128-ecb"
p8 v2_sm4 "-v2 sm4-cbc"

certs() {
  # shellcheck disable=SC2086
  openssl pkcs12 -export -inkey rsa.key -in rsa.crt -passout pass:test -iter 3 $2 -out seed.p12
  # The AuthenticatedSafe's encryptedData element.
  /usr/bin/python3 - "$SEEDS/$1" <<'PY'
import sys

def elements(der):
    out, i = [], 0
    while i < len(der):
        n, j = der[i + 1], i + 2
        if n & 0x80:
            n, j = int.from_bytes(der[j:j + (n & 0x7F)], "big"), j + (n & 0x7F)
        out.append((der[i:j + n], der[j:j + n]))
        i = j + n
    return out

pfx = open("seed.p12", "rb").read()
auth = elements(elements(pfx)[0][1])[1][1]               # ContentInfo { data, [0] }
safe = elements(elements(elements(auth)[1][1])[0][1])[0][1]  # [0] { OCTET STRING }
for whole, body in elements(safe):
    if elements(body)[0][0] == bytes.fromhex("06092a864886f70d010706"):
        open(sys.argv[1], "wb").write(whole)
        break
else:
    sys.exit("no encryptedData")
PY
  rm seed.p12
}
certs default_certs ""
certs legacy_certs "-legacy $LEGACY"
certs 3des_certs "-keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES"
