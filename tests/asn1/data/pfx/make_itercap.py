"""Assembles PFX files whose iteration counts no tool writes, from
rsa_default.p12 (OpenSSL, SHA-256 MAC under "secret", 2048 iterations):

  mac_count_ff.p12         the MAC count replaced by INTEGER -1 (02 01 FF),
                           the MAC left as OpenSSL made it under 2048
  mac_count_ff_valid.p12   the MAC count INTEGER -1, the MAC made again under
                           one iteration (key by `openssl kdf ... PKCS12KDF`)
  mac_count_max.p12        the MAC count 0x7FFFFFFF, the MAC left as it was
  nomac_pbes2_2p24.p12     no MAC; eight encryptedData ContentInfos under
                           PBES2 (PBKDF2 with HMAC-SHA-256, 2^24 iterations,
                           AES-256-CBC) over random bytes

Run it in this folder with /usr/bin/python3; it replaces the files.
"""
import hashlib
import hmac
import os
import subprocess

from der_pieces import oid, seq, tlv


def children(der):
    """The elements of a constructed element's content, as (tag, whole, content)."""
    out, i = [], 0
    while i < len(der):
        tag, n = der[i], der[i + 1]
        j = i + 2
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(der[j:j + k], "big")
            j += k
        out.append((tag, der[i:j + n], der[j:j + n]))
        i = j + n
    return out


def content(element):
    return children(element)[0][2]


base = open("rsa_default.p12", "rb").read()
version, auth_safe, mac_data = children(content(base))
digest_info, salt, _count = children(mac_data[2])
mac_input = content(children(content(children(auth_safe[2])[1][1]))[0][1])


def with_mac(digest, count):
    return seq(version[1], auth_safe[1], seq(digest, salt[1], count))


open("mac_count_ff.p12", "wb").write(with_mac(digest_info[1], b"\x02\x01\xff"))
open("mac_count_max.p12", "wb").write(with_mac(digest_info[1], b"\x02\x04\x7f\xff\xff\xff"))

# The KDF takes the password as its BMP string.
kdf = subprocess.run(
    ["openssl", "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
     "hexpass:" + "".join("00%02x" % c for c in b"secret") + "0000",
     "-kdfopt", "hexsalt:" + salt[2].hex(), "-kdfopt", "iter:1", "-kdfopt", "id:3", "PKCS12KDF"],
    check=True, capture_output=True, text=True).stdout.strip()
mac = hmac.new(bytes.fromhex(kdf.replace(":", "")), mac_input, hashlib.sha256).digest()
alg = children(digest_info[2])[0][1]
open("mac_count_ff_valid.p12", "wb").write(
    with_mac(seq(alg, tlv(0x04, mac)), b"\x02\x01\xff"))


def pbes2_encrypted_data(count):
    params = seq(tlv(0x04, os.urandom(8)), tlv(0x02, count.to_bytes(4, "big")),
                 seq(oid("1.2.840.113549.2.9"), b"\x05\x00"))
    alg_id = seq(oid("1.2.840.113549.1.5.13"),
                 seq(seq(oid("1.2.840.113549.1.5.12"), params),
                     seq(oid("2.16.840.1.101.3.4.1.42"), tlv(0x04, os.urandom(16)))))
    eci = seq(oid("1.2.840.113549.1.7.1"), alg_id, tlv(0x80, os.urandom(48)))
    return seq(oid("1.2.840.113549.1.7.6"), tlv(0xA0, seq(tlv(0x02, b"\x00"), eci)))


safe = seq(*[pbes2_encrypted_data(1 << 24) for _ in range(8)])
open("nomac_pbes2_2p24.p12", "wb").write(
    seq(tlv(0x02, b"\x03"), seq(oid("1.2.840.113549.1.7.1"), tlv(0xA0, tlv(0x04, safe)))))
