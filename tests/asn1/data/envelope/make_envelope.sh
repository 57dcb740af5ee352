#!/bin/sh
# Makes the wrapped-key files of the tests with the OpenSSL command line,
# to the keys of ../x509/ (made by make_x509_corpus.sh there):
#   key16.bin        a random 16-byte symmetric key;
#   sm2_envelope.der the six elements of an SM2 envelope of key16.bin for
#                    sm2.key, from an SM2 ciphertext one of whose coordinates
#                    is a 31-byte INTEGER (about one in 256 is), with the SM2
#                    key's d under key16.bin (SM4-ECB) as encrypted private key;
#   rsa_form.der     rsa1024.der wrapped for rsa2048.key: a 24-byte key under
#                    RSA PKCS#1 v1.5, the key DER under it in DES-EDE3-ECB;
#   sm2_form.der     the d of sm2.key wrapped for sm2.key: OCTET STRING
#                    { C1 || C3 || C2 }.
# Run it in this folder; it replaces the files.
set -e
cd "$(dirname "$0")"
X=../x509
PY=/usr/bin/python3
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

openssl rand -out key16.bin 16
i=0
while :; do
  i=$((i + 1))
  [ $i -le 5000 ] || { echo "no 31-byte coordinate" >&2; exit 1; }
  openssl pkeyutl -encrypt -pubin -inkey $X/sm2_pub.pem -in key16.bin -out "$T/c.der"
  $PY - "$T/c.der" <<'PYEOF' && break
import sys
d = open(sys.argv[1], "rb").read()
# SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2 }, all short forms.
x_len = d[3]
y_len = d[4 + x_len + 1]
sys.exit(0 if 31 in (x_len, y_len) else 1)
PYEOF
done
cp "$T/c.der" "$T/sm2_cipher.der"

# The SM2 key's d (from its SEC1 DER) for the encrypted private key.
openssl ec -in $X/sm2.key -outform DER -out "$T/sm2_ec.der" 2>/dev/null
$PY - "$T" <<'PYEOF'
import sys
t = sys.argv[1]
der = open(t + "/sm2_ec.der", "rb").read()
i = der.index(b"\x02\x01\x01\x04") + 4
open(t + "/d.bin", "wb").write(der[i + 1:i + 1 + der[i]].rjust(32, b"\0"))
PYEOF
openssl enc -sm4-ecb -nopad -K "$(od -An -tx1 key16.bin | tr -d ' \n')" -in "$T/d.bin" -out "$T/encpriv.bin"

# rsa_form.der pieces.
openssl rand -out "$T/k24.bin" 24
openssl pkeyutl -encrypt -pubin -inkey $X/rsa2048_spki.der -keyform DER -pkeyopt rsa_padding_mode:pkcs1 \
  -in "$T/k24.bin" -out "$T/enckey.bin"
openssl enc -des-ede3 -K "$(od -An -tx1 "$T/k24.bin" | tr -d ' \n')" -in $X/rsa1024.der -out "$T/encrsa.bin"

# sm2_form.der: X||Y||d of sm2.key under SM2 to itself.
$PY - "$T" <<'PYEOF'
import sys
t = sys.argv[1]
der = open(t + "/sm2_ec.der", "rb").read()
i = der.index(b"\x03\x42\x00\x04") + 4
open(t + "/xyd.bin", "wb").write(der[i:i + 64] + open(t + "/d.bin", "rb").read())
PYEOF
openssl pkeyutl -encrypt -pubin -inkey $X/sm2_pub.pem -in "$T/xyd.bin" -out "$T/form_cipher.der"

$PY - "$T" <<'PYEOF'
import sys
t = sys.argv[1]
r = lambda n: open(t + "/" + n, "rb").read()

def tlv(tag, c):
    n = len(c)
    if n < 0x80:
        return bytes([tag, n]) + c
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(b)]) + b + c

def elements(d):
    # The children of the outer SEQUENCE.
    assert d[0] == 0x30
    i = 2 if d[1] < 0x80 else 2 + (d[1] & 0x7F)
    out = []
    while i < len(d):
        tag, n, h = d[i], d[i + 1], 2
        if n & 0x80:
            k = n & 0x7F
            n, h = int.from_bytes(d[i + 2:i + 2 + k], "big"), 2 + k
        out.append((tag, d[i + h:i + h + n]))
        i += h + n
    return out

oid = bytes.fromhex("06092b06010401a6410107")  # 1.3.6.1.4.1.4929.1.7
x, y, c3, c2 = (c for _, c in elements(r("sm2_cipher.der")))
pub = r("sm2_ec.der")
j = pub.index(b"\x03\x42\x00\x04")
env = (oid + tlv(2, x) + tlv(2, y) + tlv(4, c3 + c2) + tlv(3, pub[j + 2:j + 68]) +
       tlv(4, r("encpriv.bin")))
open("sm2_envelope.der", "wb").write(env)

form = tlv(0x30, tlv(2, b"\x01") + bytes.fromhex("06092a864886f70d010101") + oid +
           tlv(4, r("enckey.bin")) + tlv(4, r("encrsa.bin")))
open("rsa_form.der", "wb").write(form)

x, y, c3, c2 = (c for _, c in elements(r("form_cipher.der")))
fx = x[-32:].rjust(32, b"\0")
fy = y[-32:].rjust(32, b"\0")
open("sm2_form.der", "wb").write(tlv(4, fx + fy + c3 + c2))
PYEOF
