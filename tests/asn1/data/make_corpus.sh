#!/bin/sh
# Makes the DER corpus of the ASN.1 tests with the OpenSSL command line:
# three self-signed certificates (RSA, P-256, SM2), two PFX files (default
# and legacy algorithms), a certificate bag and three PKCS#8 keys. Run it
# in this folder; it replaces the files. The keys are throw-away test keys.
set -e
cd "$(dirname "$0")"
LEGACY="-provider legacy -provider default"

openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key \
  -subj "/C=CN/ST=Beijing/O=Example/CN=rsa test" -days 30 -outform DER -out rsa.cer
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout p256.key \
  -subj "/C=CN/O=Example/CN=p256 test" -days 30 -outform DER -out p256.cer
openssl genpkey -algorithm SM2 -out sm2.key
openssl req -x509 -key sm2.key -sm3 -sigopt distid:1234567812345678 \
  -subj "/C=CN/O=Example/CN=sm2 test" -days 30 -outform DER -out sm2.cer
for x in rsa p256; do openssl x509 -inform DER -in $x.cer -out $x.pem; done

openssl pkcs12 -export -inkey rsa.key -in rsa.pem -passout pass:test -out default.p12
# shellcheck disable=SC2086
openssl pkcs12 -export -legacy $LEGACY -inkey rsa.key -in rsa.pem -passout pass:test -out legacy.p12
openssl crl2pkcs7 -nocrl -certfile rsa.pem -certfile p256.pem -outform DER -out certs.p7b
openssl pkcs8 -topk8 -v1 PBE-SHA1-3DES -in rsa.key -passout pass:test -outform DER -out v1.p8
openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -in p256.key -passout pass:test \
  -outform DER -out v2.p8
openssl pkcs8 -topk8 -nocrypt -in sm2.key -outform DER -out sm2.p8

# The node count of each file is the number of lines asn1parse prints.
for f in rsa.cer p256.cer sm2.cer default.p12 legacy.p12 certs.p7b v1.p8 v2.p8 sm2.p8; do
  echo "$f $(openssl asn1parse -inform DER -in $f | wc -l)"
done > nodes.txt
rm -f rsa.pem p256.pem
