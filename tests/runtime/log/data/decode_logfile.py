#!/usr/bin/python3
"""Independent reader of the enciphered log file.

decode_logfile.py FILE SALT [OUT]

Checks the header checksum, both length copies and the checksum of every
frame, deciphers (RC4) and decompresses (LZ4) every record and checks that
each is 5120 bytes. Prints one line: records, header count, data bytes and
the process ids of the header's table. With OUT, writes the records there
back to back.
"""
import hashlib
import struct
import sys

import lz4.block
from Cryptodome.Cipher import ARC4


def checksum(data):
    h = 0
    for b in data:
        h = (((h >> 13) | (h << 19)) & 0xFFFFFFFF) + b
        h &= 0xFFFFFFFF
    return h


def rotl16(v, s):
    return ((v << s) | (v >> (16 - s))) & 0xFFFF


def rotr16(v, s):
    return ((v >> s) | (v << (16 - s))) & 0xFFFF


def log_key(file_id, salt):
    a = hashlib.sha1(file_id[:16]).digest()[:16]
    b = hashlib.sha1(salt).digest()[6:20]
    return hashlib.sha1(a + b + a + b).digest()[:16]


def fail(why):
    print('error: ' + why)
    sys.exit(1)


def main():
    data = open(sys.argv[1], 'rb').read()
    salt = sys.argv[2].encode()
    out = open(sys.argv[3], 'wb') if len(sys.argv) > 3 else None
    if len(data) < 2048:
        fail('short header')
    head = data[:2048]
    if head[0:4] != b'1000' or head[4:8] != b'3000' or head[1416:1420] != b'1234':
        fail('magic')
    count, nbytes, csum, valid = struct.unpack_from('<IIII', head, 40)
    if checksum(head[:48]) != csum:
        fail('header checksum')
    if len(data) != 2048 + nbytes:
        fail('file length %d, header says %d' % (len(data), 2048 + nbytes))
    pids = []
    if valid:
        nproc, = struct.unpack_from('<I', head, 68)
        pids = [struct.unpack_from('<I', head, 72 + 80 * i)[0] for i in range(nproc)]
    key = log_key(head[8:40], salt)
    at, records = 2048, 0
    while at < len(data):
        if at + 6 > len(data) or data[at] != 0xDA:
            fail('frame mark at %d' % at)
        r = data[at + 1]
        l1 = rotl16(struct.unpack_from('>H', data, at + 2)[0], 5)
        l2 = rotr16(struct.unpack_from('>H', data, at + 4)[0], 6)
        if l1 != l2:
            fail('length copies at %d' % at)
        payload = data[at + 6:at + 6 + l1]
        if len(payload) != l1 or at + 8 + l1 > len(data):
            fail('frame past the end at %d' % at)
        h = checksum(payload)
        if struct.unpack_from('>H', data, at + 6 + l1)[0] != (h ^ (h >> 16)) & 0xFFFF:
            fail('frame checksum at %d' % at)
        rkey = bytes(k ^ (0xDA if i % 2 == 0 else r) for i, k in enumerate(key))
        record = lz4.block.decompress(ARC4.new(rkey).decrypt(payload), uncompressed_size=5120)
        if len(record) != 5120:
            fail('record length %d' % len(record))
        if out:
            out.write(record)
        records += 1
        at += 8 + l1
    if records != count:
        fail('%d frames, header counts %d' % (records, count))
    print('records=%d count=%d bytes=%d pids=%s' % (records, count, nbytes, ','.join(map(str, pids))))


main()
