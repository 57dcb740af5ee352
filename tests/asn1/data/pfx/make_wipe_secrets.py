"""Writes wipe_secrets.txt: the secrets that an import of each listed PFX
handles, computed without the library: the BMP password, every PKCS#12
derivation's hash blocks (A_1 = H(D || I) and the final A of each block,
RFC 7292 B.2) and its output for the MAC key and each PBE key and IV, the
first and last hash of each PBKDF1 and the key of each PBKDF2, and the
private numbers that Python's pkcs12 loader reads from the file.

Run it in this folder: /usr/bin/python3 make_wipe_secrets.py
"""
import hashlib
import hmac

from cryptography.hazmat.primitives.serialization import pkcs12

FILES = [("rsa_legacy.p12", b"secret"), ("rsa_plain.p12", b"secret"),
         ("py_3des.p12", b"secret"), ("rsa_pbes1.p12", b"secret"),
         ("rsa_default.p12", b"secret"), ("p256.p12", b"secret")]

DIGESTS = {"1.3.14.3.2.26": "sha1", "2.16.840.1.101.3.4.2.1": "sha256",
           "2.16.840.1.101.3.4.2.2": "sha384", "2.16.840.1.101.3.4.2.3": "sha512"}
# pbeWithSHAAnd... : (key bytes, IV bytes)
PBES = {"1.2.840.113549.1.12.1.1": (16, 0), "1.2.840.113549.1.12.1.2": (5, 0),
        "1.2.840.113549.1.12.1.3": (24, 8), "1.2.840.113549.1.12.1.4": (16, 8),
        "1.2.840.113549.1.12.1.5": (16, 8), "1.2.840.113549.1.12.1.6": (5, 8)}
# PKCS#5 v1.5: digest of PBKDF1; the 16 bytes are an 8-byte key and IV.
PBES1 = {"1.2.840.113549.1.5.3": "md5", "1.2.840.113549.1.5.6": "md5",
         "1.2.840.113549.1.5.10": "sha1", "1.2.840.113549.1.5.11": "sha1"}
PBES2, PBKDF2 = "1.2.840.113549.1.5.13", "1.2.840.113549.1.5.12"
PRFS = {"1.2.840.113549.2.7": "sha1", "1.2.840.113549.2.9": "sha256",
        "1.2.840.113549.2.10": "sha384", "1.2.840.113549.2.11": "sha512"}
DATA, ENCRYPTED, SHROUDED = "1.2.840.113549.1.7.1", "1.2.840.113549.1.7.6", \
    "1.2.840.113549.1.12.10.1.2"


def tlv(b, off=0):
    tag, n = b[off], b[off + 1]
    off += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(b[off:off + k], "big")
        off += k
    return tag, b[off:off + n], off + n


def children(content):
    out, off = [], 0
    while off < len(content):
        tag, value, off = tlv(content, off)
        out.append((tag, value))
    return out


def oid_text(value):
    arcs, a = [], 0
    for c in value:
        a = (a << 7) | (c & 0x7F)
        if not c & 0x80:
            arcs.append(a)
            a = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(str(x) for x in [first, arcs[0] - 40 * first] + arcs[1:])


def kdf(hname, password, salt, ident, iterations, n):
    """RFC 7292 B.2; yields every hash block it makes and the output."""
    h = hashlib.new(hname)
    u, v = h.digest_size, h.block_size
    pw = b"".join(b"\0" + bytes([c]) for c in password) + b"\0\0"

    def fill(x):
        size = v * ((len(x) + v - 1) // v)
        return (x * (size // len(x) + 1))[:size] if x else b""

    i = bytearray(fill(salt) + fill(pw))
    blocks, out = [], b""
    while len(out) < n:
        a = hashlib.new(hname, bytes([ident]) * v + bytes(i)).digest()
        blocks.append(a)
        for _ in range(iterations - 1):
            a = hashlib.new(hname, a).digest()
        blocks.append(a)
        out += a
        b = int.from_bytes((a * (v // u + 1))[:v], "big")
        for j in range(0, len(i), v):
            s = (int.from_bytes(i[j:j + v], "big") + b + 1) % (1 << (8 * v))
            i[j:j + v] = s.to_bytes(v, "big")
    return blocks, out[:n]


def pbe_params(alg):
    (_, o), (_, params) = children(alg)[:2]
    (_, salt), (_, it) = children(params)[:2]
    return oid_text(o), salt, int.from_bytes(it, "big")


def walk_bags(safe_contents, found):
    for _, bag in children(safe_contents):
        parts = children(bag)
        if oid_text(parts[0][1]) == SHROUDED:
            epki = children(parts[1][1])[0][1]
            found.append(children(epki)[0][1])


def main():
    lines = ["# Secrets of PFX imports (make_wipe_secrets.py); file, what, hex value."]
    for name, password in FILES:
        der = open(name, "rb").read()
        found = []
        add = lambda what, value: found_secrets.append((what, value))  # noqa: E731
        found_secrets = []
        add("bmp password", b"".join(b"\0" + bytes([c]) for c in password) + b"\0\0")
        _, pfx, _ = tlv(der)
        version, auth_safe, mac_data = children(pfx)[:3]
        auth_content = children(children(auth_safe[1])[1][1])[0][1]
        auth = tlv(auth_content)[1]
        # MacData { DigestInfo { alg, digest }, salt, iterations }
        mac_parts = children(mac_data[1])
        digest_info, (_, mac_salt) = mac_parts[:2]
        mac_it = mac_parts[2][1] if len(mac_parts) > 2 else b"\x01"
        hname = DIGESTS[oid_text(children(children(digest_info[1])[0][1])[0][1])]
        blocks, key = kdf(hname, password, mac_salt, 3, int.from_bytes(mac_it, "big"),
                          hashlib.new(hname).digest_size)
        for j, blk in enumerate(blocks):
            add("mac block %d" % j, blk)
        add("mac key", key)
        # The derivation is right when the file's own MAC comes out.
        stored = children(digest_info[1])[1][1]
        assert hmac.new(key, auth_content, hname).digest() == stored, name
        for _, ci in children(auth):
            (_, o), (_, wrapped) = children(ci)[:2]
            inner = children(wrapped)[0][1]
            if oid_text(o) == DATA:
                walk_bags(tlv(inner)[1], found)
            elif oid_text(o) == ENCRYPTED:
                eci = children(inner)[1][1]
                found.append(children(eci)[1][1])
        for n, alg in enumerate(found):
            scheme = oid_text(children(alg)[0][1])
            if scheme == PBES2:
                # The key is one PBKDF2 block of the PRF's size.
                kdf_alg, enc = children(children(alg)[1][1])[:2]
                params = children(children(kdf_alg[1])[1][1])
                salt, it = params[0][1], int.from_bytes(params[1][1], "big")
                prf = PRFS[oid_text(children(params[-1][1])[0][1])]
                add("pbe %d key" % n, hashlib.pbkdf2_hmac(prf, password, salt, it))
                continue
            scheme, salt, it = pbe_params(alg)
            if scheme in PBES1:
                t = hashlib.new(PBES1[scheme], password + salt).digest()
                add("pbe %d block 0" % n, t)
                for _ in range(it - 1):
                    t = hashlib.new(PBES1[scheme], t).digest()
                add("pbe %d block 1" % n, t)
                add("pbe %d key" % n, t[:8])
                continue
            key_len, iv_len = PBES[scheme]
            for ident, size, what in ((1, key_len, "key"), (2, iv_len, "iv")):
                if size == 0:
                    continue
                blocks, out = kdf("sha1", password, salt, ident, it, size)
                for j, blk in enumerate(blocks):
                    add("pbe %d %s block %d" % (n, what, j), blk)
                add("pbe %d %s" % (n, what), out)
        priv, _, _ = pkcs12.load_key_and_certificates(der, password)
        nums = priv.private_numbers()
        if hasattr(nums, "private_value"):
            size = (priv.curve.key_size + 7) // 8
            add("ec d", nums.private_value.to_bytes(size, "big"))
        else:
            for what in ("d", "p", "q", "dmp1", "dmq1", "iqmp"):
                v = getattr(nums, what)
                add("rsa " + what, v.to_bytes((v.bit_length() + 7) // 8, "big"))
        for what, value in found_secrets:
            lines += ["", "file = " + name, "password = " + password.decode(),
                      "what = " + what, "value = " + value.hex()]
    open("wipe_secrets.txt", "w").write("\n".join(lines) + "\n")


main()
