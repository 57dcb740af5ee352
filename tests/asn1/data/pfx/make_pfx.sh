#!/bin/sh
# Makes the PFX files of the tests with the OpenSSL command line and
# Python's cryptography: throw-away keys (RSA 2048, six named curves, SM2,
# brainpoolP256r1) with self-signed certificates, a CA certificate for the
# chain, the OpenSSL and Python export forms (password "secret" unless the
# form has none), keys under explicit curve parameters, three layouts no
# tool writes (make_layouts.py), files with crafted iteration counts
# (make_itercap.py) and libcrypto's form under the absent password
# (make_absent.py). Run it in this folder; it replaces the files.
set -e
cd "$(dirname "$0")"
PY=/usr/bin/python3

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key
openssl req -x509 -key rsa.key -subj "/C=CN/O=Example/CN=rsa holder" -days 3650 -out rsa.crt
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key
openssl req -x509 -key ca.key -subj "/C=CN/O=Example/CN=example ca" -days 3650 -out ca.crt
for c in p256:P-256 p384:P-384 p521:P-521 k256:secp256k1 k224:secp224k1 bp256:brainpoolP256r1; do
  name=${c%%:*}
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:${c#*:} -out $name.key
  openssl req -x509 -key $name.key -subj "/C=CN/O=Example/CN=$name holder" -days 3650 -out $name.crt
done
openssl genpkey -algorithm SM2 -out sm2.key
openssl req -x509 -new -key sm2.key -sm3 -sigopt distid:1234567812345678 -subj /CN=x -days 3650 \
  -out sm2.crt

exp() {
  out=$1
  shift
  openssl pkcs12 -export "$@" -out "$out"
}
# The OpenSSL forms, all over the RSA key.
K="-inkey rsa.key -in rsa.crt"
# shellcheck disable=SC2086
{
  exp rsa_default.p12 $K -passout pass:secret
  exp rsa_legacy.p12 -legacy $K -passout pass:secret
  exp rsa_3des.p12 -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 $K -passout pass:secret
  exp rsa_pbes1.p12 -legacy -keypbe PBE-SHA1-DES -certpbe PBE-MD5-DES $K -passout pass:secret
  exp rsa_plain.p12 -keypbe NONE -certpbe NONE $K -passout pass:secret
  exp rsa_empty.p12 $K -passout pass:
  exp rsa_nomac.p12 -nomac $K -passout pass:secret
  exp rsa_plain_nomac.p12 -keypbe NONE -certpbe NONE -nomac $K -passout pass:secret
  exp rsa_empty_nomac.p12 -nomac $K -passout pass:
  exp rsa_legacy_empty_nomac.p12 -legacy -nomac $K -passout pass:
  exp rsa_empty_nomac_aes.p12 -nomac -certpbe AES-256-CBC -keypbe AES-256-CBC $K -passout pass:
  exp rsa_chain.p12 -certfile ca.crt $K -passout pass:secret
}
# Keys by name, and under explicit parameters with the named-curve certificate.
for name in p256 p384 p521 k256 k224 sm2; do
  exp $name.p12 -inkey $name.key -in $name.crt -passout pass:secret
done
for name in p256 p384 p521 k256 k224 bp256; do
  openssl pkey -in $name.key -ec_param_enc explicit -out ${name}_explicit.key
  exp ${name}_explicit.p12 -inkey ${name}_explicit.key -in $name.crt -passout pass:secret
  rm ${name}_explicit.key
done

# Python cryptography's forms, with the CA certificate as a chain.
$PY - <<'PY'
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs12

key = serialization.load_pem_private_key(open("rsa.key", "rb").read(), None)
cert = x509.load_pem_x509_certificate(open("rsa.crt", "rb").read())
ca = x509.load_pem_x509_certificate(open("ca.crt", "rb").read())
builder = serialization.PrivateFormat.PKCS12.encryption_builder().kdf_rounds(2048)
forms = {
    "py_best": serialization.BestAvailableEncryption(b"secret"),
    "py_3des": builder.key_cert_algorithm(pkcs12.PBES.PBESv1SHA1And3KeyTripleDESCBC)
               .hmac_hash(hashes.SHA1()).build(b"secret"),
    "py_aes": builder.key_cert_algorithm(pkcs12.PBES.PBESv2SHA256AndAES256CBC)
              .hmac_hash(hashes.SHA256()).build(b"secret"),
    "py_none": serialization.NoEncryption(),
}
for name, enc in forms.items():
    open(name + ".p12", "wb").write(
        pkcs12.serialize_key_and_certificates(b"rsa holder", key, cert, [ca], enc))
PY

$PY make_layouts.py
$PY make_itercap.py
$PY make_absent.py

# Plain PKCS#8 keys and DER certificates for hand-built structures.
for name in rsa p256; do
  openssl pkcs8 -topk8 -nocrypt -in $name.key -outform DER -out $name.p8
  openssl x509 -in $name.crt -outform DER -out $name.der
done
for name in p521 bp256; do
  openssl pkey -in $name.key -ec_param_enc explicit |
    openssl pkcs8 -topk8 -nocrypt -outform DER -out ${name}_explicit.p8
done

# Fuzz seeds: the forms again with 3 iterations, so that a run with the
# iteration cap still passes the MAC.
SEEDS=../../../../fuzz/corpus/pfx_parse_fuzz
rm -rf $SEEDS
mkdir -p $SEEDS
# shellcheck disable=SC2086
{
  exp $SEEDS/default.p12 $K -iter 3 -passout pass:secret
  exp $SEEDS/legacy.p12 -legacy $K -iter 3 -passout pass:secret
  exp $SEEDS/3des.p12 -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 $K -iter 3 -passout pass:secret
  exp $SEEDS/pbes1.p12 -legacy -keypbe PBE-SHA1-DES -certpbe PBE-MD5-DES $K -iter 3 -passout pass:secret
  exp $SEEDS/plain.p12 -keypbe NONE -certpbe NONE $K -iter 3 -passout pass:secret
  exp $SEEDS/empty.p12 $K -iter 3 -passout pass:
  exp $SEEDS/nomac.p12 $K -iter 3 -nomac -passout pass:secret  # -iter sets the MAC count too
  exp $SEEDS/chain.p12 -certfile ca.crt $K -iter 3 -passout pass:secret
  exp $SEEDS/empty_nomac_aes.p12 -nomac -certpbe AES-256-CBC -keypbe AES-256-CBC $K -iter 3 -passout pass:
  exp $SEEDS/sm2.p12 -inkey sm2.key -in sm2.crt -iter 3 -passout pass:secret
  exp $SEEDS/k224.p12 -inkey k224.key -in k224.crt -iter 3 -passout pass:secret
}
openssl pkey -in p521.key -ec_param_enc explicit -out p521_explicit.key
exp $SEEDS/p521_explicit.p12 -inkey p521_explicit.key -in p521.crt -iter 3 -passout pass:secret
rm p521_explicit.key
$PY make_layouts.py $SEEDS 3
# Counts over any cap: refused before anything is derived.
cp mac_count_max.p12 nomac_pbes2_2p24.p12 $SEEDS/
$PY make_absent.py $SEEDS 3

# Every file must be readable by OpenSSL, but for the crafted counts.
for f in *.p12; do
  case $f in mac_count_*|nomac_pbes2_*) continue ;; esac
  pw=pass:secret
  case $f in rsa_empty.p12|py_none.p12|rsa_empty_nomac_aes.p12) pw=pass: ;; esac
  # The command line checks the absent password's MAC but then decrypts under "".
  mac=
  [ "$f" = rsa_absent.p12 ] && { pw=pass:; mac=-nomacver; }
  openssl pkcs12 -info -noout -in "$f" -passin $pw -legacy $mac >/dev/null 2>&1 || { echo "bad $f"; exit 1; }
done
rm ca.key

# The secrets the wipe test looks for in freed memory.
$PY make_wipe_secrets.py
