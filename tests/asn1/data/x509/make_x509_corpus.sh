#!/bin/sh
# Makes the key and certificate files of the name, key-encoding and
# certificate tests with the OpenSSL command line and Python's cryptography.
# Run it in this folder; it replaces the files. The keys are throw-away test
# keys. rsa1024_shortd.der (a 1024-bit key whose d is shorter than n) takes a
# few hundred key generations; it is made only when missing.
set -e
cd "$(dirname "$0")"
PY=/usr/bin/python3

# RSA: PKCS#1 private and public keys and SubjectPublicKeyInfo.
for n in 1024 2048 4096; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$n -out rsa$n.key
  openssl rsa -in rsa$n.key -traditional -outform DER -out rsa$n.der
  openssl rsa -in rsa$n.key -RSAPublicKey_out -outform DER -out rsa${n}_pub.der
  openssl pkey -in rsa$n.key -pubout -outform DER -out rsa${n}_spki.der
done
# Old sizes, and every size as PKCS#8 PrivateKeyInfo.
for n in 512 3072; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$n -out rsa$n.key
  openssl rsa -in rsa$n.key -traditional -outform DER -out rsa$n.der
done
for n in 512 1024 2048 3072 4096; do
  openssl pkcs8 -topk8 -nocrypt -in rsa$n.key -outform DER -out rsa${n}_p8.der
done
# A three-prime key: RSAPrivateKey version 1 with ten elements.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_primes:3 -out rsa3p.key
openssl rsa -in rsa3p.key -traditional -outform DER -out rsa3p.der
rm -f rsa3p.key
if [ ! -f rsa1024_shortd.der ]; then
  $PY - <<'PYEOF'
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives import serialization
while True:
    k = rsa.generate_private_key(65537, 1024)
    if k.private_numbers().d < (1 << 1016):
        break
open("rsa1024_shortd.der", "wb").write(k.private_bytes(
    serialization.Encoding.DER, serialization.PrivateFormat.TraditionalOpenSSL,
    serialization.NoEncryption()))
PYEOF
fi

# EC: SEC1 private keys and SubjectPublicKeyInfo on the eight curves.
for c in prime192v1 secp224r1 prime256v1 secp384r1 secp521r1 secp192k1 secp224k1 secp256k1; do
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:$c -pkeyopt ec_param_enc:named_curve -out ec_$c.key
  openssl ec -in ec_$c.key -outform DER -out ec_$c.der 2>/dev/null
  openssl pkey -in ec_$c.key -pubout -outform DER -out ec_${c}_spki.der
done

# SM2: the SubjectPublicKeyInfo, the SEC1 key and the bare INTEGER d made
# from its OCTET STRING.
openssl genpkey -algorithm SM2 -out sm2.key
openssl pkey -in sm2.key -pubout -outform DER -out sm2_spki.der
openssl pkey -in sm2.key -pubout -out sm2_pub.pem
openssl ec -in sm2.key -outform DER -out sm2_ec.der 2>/dev/null
$PY - <<'PYEOF'
der = open("sm2_ec.der", "rb").read()
# SEQUENCE { INTEGER 1, OCTET STRING d, ... }: the OCTET STRING follows 02 01 01.
i = der.index(b"\x02\x01\x01\x04") + 3
n = der[i + 1]
d = der[i + 2:i + 2 + n].lstrip(b"\x00") or b"\x00"
if d[0] & 0x80:
    d = b"\x00" + d
open("sm2_d.der", "wb").write(bytes([2, len(d)]) + d)
PYEOF

# Certificates for the parser.
openssl req -x509 -key ec_secp384r1.key -sha384 -subj "/C=CN/O=Example/CN=p384 test" -days 30 \
  -outform DER -out p384.cer
openssl req -x509 -key ec_secp256k1.key -subj "/C=CN/O=Example/CN=k256 test" -days 30 \
  -outform DER -out k256.cer
openssl req -x509 -key ec_secp224k1.key -subj "/C=CN/O=Example/CN=k224 test" -days 30 \
  -outform DER -out k224.cer
openssl req -x509 -key rsa2048.key -subj "/C=CN/O=Example/CN=usage test" -days 30 \
  -addext "keyUsage=critical,digitalSignature,keyAgreement,decipherOnly" -outform DER -out keyusage.cer

# Names: the table's types under UTF-8 with a multi-valued RDN and a CJK CN;
# T61String and BMPString from string_mask = default; an unknown type.
openssl req -x509 -key rsa1024.key -utf8 -multivalue-rdn -days 30 -outform DER -out names_utf8.cer \
  -subj "/C=CN/ST=Beijing/L=Haidian/O=Example+OU=Unit One/CN=中文名称/SN=Surname/serialNumber=SN123/street=Main Street 1/title=Engineer/description=A test/searchGuide=guide/businessCategory=Tests/postalAddress=PO 1/postalCode=100080/postOfficeBox=Box 9/telephoneNumber=12345/GN=Given/initials=GI/dnQualifier=dq/dmdName=dmd/pseudonym=pseudo/role=tester/emailAddress=a@example.com/DC=example/name=Full Name"
openssl req -x509 -key rsa1024.key -config names_default.cnf -utf8 -days 30 -outform DER \
  -out names_default.cer
$PY - <<'PYEOF'
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
key = serialization.load_der_private_key(open("rsa1024.der", "rb").read(), None)
name = x509.Name([
    x509.NameAttribute(NameOID.COUNTRY_NAME, "CN"),
    x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example"),
    x509.NameAttribute(x509.ObjectIdentifier("1.2.3.4"), "unknown type"),
    x509.NameAttribute(NameOID.COMMON_NAME, "python test"),
])
now = datetime.datetime(2025, 1, 1)
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
        .public_key(key.public_key()).serial_number(4660)
        .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=30))
        .sign(key, hashes.SHA256()))
open("names_python.cer", "wb").write(cert.public_bytes(serialization.Encoding.DER))
PYEOF

# Unique IDs: x509, req and ca have no option for them, so the certificate
# is assembled from uniqueid_tbs.cnf and signed by hand.
KEYHEX=$(openssl rsa -in rsa2048.key -RSAPublicKey_out -outform DER | od -An -tx1 -v | tr -d ' \n')
sed "s/@KEY@/$KEYHEX/" uniqueid_tbs.cnf > tbs.tmp.cnf
openssl asn1parse -genconf tbs.tmp.cnf -out tbs.der -noout
openssl dgst -sha256 -sign rsa2048.key -out sig.bin tbs.der
SIGHEX=$(od -An -tx1 -v sig.bin | tr -d ' \n')
sed "s/@SIG@/$SIGHEX/" uniqueid_cert.cnf > cert.tmp.cnf
sed -n '/^\[tbs\]/,$p' tbs.tmp.cnf >> cert.tmp.cnf
openssl asn1parse -genconf cert.tmp.cnf -out uniqueid.cer -noout
rm -f tbs.tmp.cnf cert.tmp.cnf tbs.der sig.bin

# Fuzz seeds of the key reader: the RSA private keys in both forms.
SEEDS=../../../../fuzz/corpus/key_der_fuzz
for n in 512 1024 2048 3072 4096; do
  cp rsa$n.der rsa${n}_p8.der $SEEDS/
done
