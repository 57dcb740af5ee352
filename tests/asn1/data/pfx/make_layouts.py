"""Assembles PFX layouts that no tool writes, from rsa.key, rsa.crt, ca.crt
and p256.crt: data ContentInfos with plain key and certificate bags, with or
without attributes, and a SHA-256 MAC (key id 3) under the password "secret".

  layout_ca_first.p12      the CA certificate's bag, without attributes, alone
                           in the first SafeContents; then the certificate; then
                           the key
  layout_nested.p12        the key's certificate inside a safeContentsBag
                           without attributes; then the key
  layout_other_first.p12   another key's certificate with another localKeyId,
                           then the key, then its certificate

With arguments DIR COUNT the files go to DIR with COUNT MAC iterations.
"""
import hashlib
import hmac
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import serialization

from der_pieces import octets, oid, seq, tlv


def integer(v):
    b = v.to_bytes((v.bit_length() + 8) // 8, "big")
    return tlv(0x02, b)


BAG = "1.2.840.113549.1.12.10.1."
DATA = "1.2.840.113549.1.7.1"


def attrs(key_id):
    return tlv(0x31, seq(oid("1.2.840.113549.1.9.21"), tlv(0x31, octets(key_id))))


def bag(kind, value, key_id=None):
    parts = [oid(BAG + str(kind)), tlv(0xA0, value)]
    if key_id is not None:
        parts.append(attrs(key_id))
    return seq(*parts)


def cert_bag(der, key_id=None):
    return bag(3, seq(oid("1.2.840.113549.1.9.22.1"), tlv(0xA0, octets(der))), key_id)


def data(*bags):
    return seq(oid(DATA), tlv(0xA0, octets(seq(*bags))))


def p12_kdf(password, salt, ident, iterations, n):
    # RFC 7292 B.2 with SHA-256 (u = 32, v = 64).
    u, v = 32, 64
    pw = b"".join(b"\0" + bytes([c]) for c in password) + b"\0\0"
    d = bytes([ident]) * v

    def fill(x):
        n = v * ((len(x) + v - 1) // v)
        return (x * (n // len(x) + 1))[:n]

    i = bytearray(fill(salt) + fill(pw))
    out = b""
    while len(out) < n:
        a = hashlib.sha256(d + bytes(i)).digest()
        for _ in range(iterations - 1):
            a = hashlib.sha256(a).digest()
        out += a
        b = int.from_bytes((a * (v // u + 1))[:v], "big")
        for j in range(0, len(i), v):
            block = (int.from_bytes(i[j:j + v], "big") + b + 1) % (1 << (8 * v))
            i[j:j + v] = block.to_bytes(v, "big")
    return out[:n]


def pfx(*content_infos, password=b"secret", iterations=2048):
    auth = seq(*content_infos)
    salt = os.urandom(8)
    key = p12_kdf(password, salt, 3, iterations, 32)
    mac = hmac.new(key, auth, hashlib.sha256).digest()
    mac_data = seq(seq(seq(oid("2.16.840.1.101.3.4.2.1"), b"\x05\x00"), octets(mac)),
                   octets(salt), integer(iterations))
    return seq(integer(3), seq(oid(DATA), tlv(0xA0, octets(auth))), mac_data)


def der_cert(path):
    return x509.load_pem_x509_certificate(open(path, "rb").read()).public_bytes(
        serialization.Encoding.DER)


key = serialization.load_pem_private_key(open("rsa.key", "rb").read(), None).private_bytes(
    serialization.Encoding.DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
cert, ca, other = der_cert("rsa.crt"), der_cert("ca.crt"), der_cert("p256.crt")
kid, other_id = b"\x01" * 20, b"\x02" * 20
where, count = (sys.argv[1], int(sys.argv[2])) if len(sys.argv) > 2 else (".", 2048)

open(os.path.join(where, "layout_ca_first.p12"), "wb").write(
    pfx(data(cert_bag(ca)), data(cert_bag(cert, kid)), data(bag(1, key, kid)), iterations=count))
open(os.path.join(where, "layout_nested.p12"), "wb").write(
    pfx(data(bag(6, seq(cert_bag(cert, kid)))), data(bag(1, key, kid)), iterations=count))
open(os.path.join(where, "layout_other_first.p12"), "wb").write(
    pfx(data(cert_bag(other, other_id)), data(bag(1, key, kid)), data(cert_bag(cert, kid)), iterations=count))
