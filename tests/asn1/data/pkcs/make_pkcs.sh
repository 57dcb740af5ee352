#!/bin/sh
# Makes the password-based and PKCS#7 files of the tests with the OpenSSL
# command line and Python's cryptography: throw-away keys and self-signed
# certificates (RSA, P-256, P-384, SM2), the private key as PKCS#8 under
# every password scheme (password "test"), three PFX files, a CMS
# encryptedData under a raw key and three certificate-only signedData files
# (two of crl2pkcs7, one of Python's certificate bundle writer, which
# carries an empty content as published bundles do). Run it in this folder;
# it replaces the files and the bundle's fuzz seed.
set -e
cd "$(dirname "$0")"
LEGACY="-provider legacy -provider default"

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key
openssl req -x509 -key rsa.key -subj "/C=CN/O=Example/CN=rsa signer" -days 3650 -out rsa.crt
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.key
openssl req -x509 -key p256.key -subj "/C=CN/O=Example/CN=p256 signer" -days 3650 -out p256.crt
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.key
openssl req -x509 -key p384.key -subj "/C=CN/O=Example/CN=p384 signer" -days 3650 -out p384.crt
openssl genpkey -algorithm SM2 -out sm2.key
openssl pkey -in sm2.key -pubout -out sm2.pub
openssl req -x509 -key sm2.key -sm3 -sigopt distid:1234567812345678 \
  -subj "/C=CN/O=Example/CN=sm2 signer" -days 3650 -out sm2.crt
for x in rsa p256 p384 sm2; do openssl x509 -in $x.crt -outform DER -out $x.der; done

openssl pkcs8 -topk8 -nocrypt -in rsa.key -outform DER -out key.p8
p8() {
  # shellcheck disable=SC2086
  openssl pkcs8 -topk8 -in rsa.key -outform DER -passout pass:test $2 -out "$1.p8"
}
p8 v1_sha1_3des "-v1 PBE-SHA1-3DES"
p8 v1_sha1_2des "-v1 PBE-SHA1-2DES"
p8 v2_aes256_sha256 "-v2 aes-256-cbc -v2prf hmacWithSHA256"
p8 v2_aes256_sha1 "-v2 aes-256-cbc -v2prf hmacWithSHA1"
p8 v2_des3_sha1 "-v2 des3 -v2prf hmacWithSHA1"
p8 v2_aes128_ecb "-v2 aes-128-ecb"
p8 v2_sm4 "-v2 sm4-cbc"
p8 v1_sha1_rc2_40 "-v1 PBE-SHA1-RC2-40 $LEGACY"
p8 v1_sha1_rc2_128 "-v1 PBE-SHA1-RC2-128 $LEGACY"
p8 v1_sha1_rc4_128 "-v1 PBE-SHA1-RC4-128 $LEGACY"
p8 v1_sha1_rc4_40 "-v1 PBE-SHA1-RC4-40 $LEGACY"
p8 v1_md5_des "-v1 PBE-MD5-DES $LEGACY"
p8 v1_sha1_des "-v1 PBE-SHA1-DES $LEGACY"
p8 v1_md5_rc2_64 "-v1 PBE-MD5-RC2-64 $LEGACY"
p8 v1_sha1_rc2_64 "-v1 PBE-SHA1-RC2-64 $LEGACY"

openssl pkcs12 -export -inkey rsa.key -in rsa.crt -passout pass:test -out default.p12
# shellcheck disable=SC2086
openssl pkcs12 -export -legacy $LEGACY -inkey rsa.key -in rsa.crt -passout pass:test -out legacy.p12
openssl pkcs12 -export -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -inkey rsa.key -in rsa.crt \
  -passout pass:test -out 3des.p12

printf 'encrypted under a raw key\n' > plain.txt
openssl cms -EncryptedData_encrypt -aes-128-cbc -secretkey 000102030405060708090a0b0c0d0e0f \
  -in plain.txt -outform DER -out raw_key.cms
rm plain.txt

/usr/bin/python3 - <<'PY'
import datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
key = serialization.load_pem_private_key(open("rsa.key", "rb").read(), None)
cert = x509.load_pem_x509_certificate(open("rsa.crt", "rb").read())
now = datetime.datetime(2026, 1, 1)
revoked = x509.RevokedCertificateBuilder().serial_number(1234).revocation_date(now).build()
crl = (x509.CertificateRevocationListBuilder().issuer_name(cert.subject).last_update(now)
       .next_update(now + datetime.timedelta(days=3650)).add_revoked_certificate(revoked)
       .sign(key, hashes.SHA256()))
open("crl.pem", "wb").write(crl.public_bytes(serialization.Encoding.PEM))
PY
openssl crl2pkcs7 -in crl.pem -certfile rsa.crt -certfile p256.crt -outform DER -out crl_two.p7b
openssl crl2pkcs7 -nocrl -certfile rsa.crt -outform DER -out nocrl_one.p7b
rm crl.pem

sh make_seeds.sh
/usr/bin/python3 - <<'PY'
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.serialization import pkcs7
certs = [x509.load_pem_x509_certificate(open(n + ".crt", "rb").read()) for n in ("rsa", "p384")]
open("py_bundle_two.p7b", "wb").write(pkcs7.serialize_certificates(certs, serialization.Encoding.DER))
PY
cp py_bundle_two.p7b ../../../../fuzz/corpus/p7_signed_data_fuzz/py_bundle_two
# A seed with an ECDSA signer OID that names its digest, as OpenSSL writes it.
printf 'signed by cms' > plain.txt
openssl cms -sign -binary -noattr -md sha384 -signer p384.crt -inkey p384.key -in plain.txt \
  -nodetach -outform DER -out ../../../../fuzz/corpus/p7_signed_data_fuzz/p384_cms_sha384
rm plain.txt
