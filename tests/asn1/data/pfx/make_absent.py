"""Writes the PFX that OpenSSL's PKCS12_create makes when given no password
at all (NULL, not ""), which no command-line tool asks it for: the
certificate in encryptedData under pbeWithSHA1And40BitRC2-CBC, the key in a
shrouded bag under pbeWithSHA1And3-KeyTripleDES-CBC, and a SHA-1 MAC, all
under the absent password. libcrypto is called through ctypes, from rsa.key
and rsa.crt.

  rsa_absent.p12    2048 iterations everywhere

With arguments DIR COUNT the file goes to DIR with COUNT iterations.
"""
import ctypes
import os
import sys

lib = ctypes.CDLL("libcrypto.so.3")
vp = ctypes.c_void_p
for name in ("OSSL_PROVIDER_load", "BIO_new_mem_buf", "PEM_read_bio_PrivateKey",
             "PEM_read_bio_X509", "PKCS12_create", "EVP_sha1"):
    getattr(lib, name).restype = vp
lib.OSSL_PROVIDER_load.argtypes = [vp, ctypes.c_char_p]
lib.BIO_new_mem_buf.argtypes = [ctypes.c_char_p, ctypes.c_int]
lib.PEM_read_bio_PrivateKey.argtypes = [vp, vp, vp, vp]
lib.PEM_read_bio_X509.argtypes = [vp, vp, vp, vp]
lib.PKCS12_create.argtypes = [ctypes.c_char_p, ctypes.c_char_p, vp, vp, vp] + [ctypes.c_int] * 5
lib.PKCS12_set_mac.argtypes = [vp, ctypes.c_char_p, ctypes.c_int, vp, ctypes.c_int, ctypes.c_int, vp]
lib.PKCS12_verify_mac.argtypes = [vp, ctypes.c_char_p, ctypes.c_int]
lib.i2d_PKCS12.argtypes = [vp, ctypes.POINTER(ctypes.c_char_p)]

NID_3DES, NID_RC2_40 = 146, 149  # pbeWithSHA1And3-KeyTripleDES-CBC, pbeWithSHA1And40BitRC2-CBC

# RC2 lives in the legacy provider.
assert lib.OSSL_PROVIDER_load(None, b"legacy") and lib.OSSL_PROVIDER_load(None, b"default")


def pem(reader, path):
    data = open(path, "rb").read()
    obj = reader(lib.BIO_new_mem_buf(data, len(data)), None, None, None)
    assert obj, path
    return obj


where, count = (sys.argv[1], int(sys.argv[2])) if len(sys.argv) > 2 else (".", 2048)
key = pem(lib.PEM_read_bio_PrivateKey, "rsa.key")
cert = pem(lib.PEM_read_bio_X509, "rsa.crt")
# mac_iter -1: no MAC yet; it is set below with SHA-1.
p12 = lib.PKCS12_create(None, b"rsa holder", key, cert, None, NID_3DES, NID_RC2_40, count, -1, 0)
assert p12
assert lib.PKCS12_set_mac(p12, None, -1, None, 0, count, lib.EVP_sha1()) == 1
# The MAC passes under the absent password only, not under "".
assert lib.PKCS12_verify_mac(p12, None, 0) == 1 and lib.PKCS12_verify_mac(p12, b"", 0) == 0
n = lib.i2d_PKCS12(p12, None)
buf = ctypes.create_string_buffer(n)
p = ctypes.c_char_p(ctypes.addressof(buf))
assert lib.i2d_PKCS12(p12, ctypes.byref(p)) == n
open(os.path.join(where, "rsa_absent.p12"), "wb").write(buf.raw)
