#!/bin/sh
# Makes rsa_exponents.txt: RSA keys with e = 3, 17 and 65537 from the
# OpenSSL command line, and for each a random input m below n with
# pow(m, d, n) from Python. other_e and other_dmp1 are a second odd
# exponent invertible mod p-1 and its inverse there, a dP that belongs to
# another e than the key's dQ. Run it in this folder; it replaces the file.
# The keys are throw-away test keys.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for key in "3 1024" "17 1024" "65537 1024" "3 2048" "17 4096"; do
  set -- $key
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$2 -pkeyopt rsa_keygen_pubexp:$1 \
    -out "$tmp/e$1_$2.pem" 2>/dev/null
done
{
  echo "# Made by make_rsa_exponents.sh (OpenSSL keys, Python's pow for out)."
  /usr/bin/python3 - "$tmp"/*.pem <<'PY'
import math, secrets, sys
from cryptography.hazmat.primitives.serialization import load_pem_private_key
keys = []
for path in sys.argv[1:]:
    k = load_pem_private_key(open(path, 'rb').read(), None)
    keys.append(k.private_numbers())
keys.sort(key=lambda pn: (pn.public_numbers.n.bit_length(), pn.public_numbers.e))
for pn in keys:
    n, e = pn.public_numbers.n, pn.public_numbers.e
    p, q, d = pn.p, pn.q, pn.d
    assert (pn.dmp1 * e) % (p - 1) == 1 and (pn.dmq1 * e) % (q - 1) == 1
    m = secrets.randbelow(n)
    other = next(x for x in range(5, 1000, 2) if x != e and math.gcd(x, p - 1) == 1)
    L = (n.bit_length() + 7) // 8
    hx = lambda v, w: v.to_bytes(w, 'big').hex()
    print()
    print('e = %d' % e)
    print('modBytes = %d' % L)
    for name, v, w in (('n', n, L), ('d', d, L), ('p', p, L // 2), ('q', q, L // 2),
                       ('dmp1', pn.dmp1, L // 2), ('dmq1', pn.dmq1, L // 2),
                       ('iqmp', pn.iqmp, L // 2), ('m', m, L), ('out', pow(m, d, n), L)):
        print('%s = %s' % (name, hx(v, w)))
    print('other_e = %d' % other)
    print('other_dmp1 = %s' % hx(pow(other, -1, p - 1), L // 2))
PY
} > rsa_exponents.txt
