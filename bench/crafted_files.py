#!/usr/bin/env python3
"""Writes the files of the crafted-damage benchmark: damage built to cost a
reader the most per byte, and intact files of the same size to hold it
against.

    crafted_files.py adp-crafted OUT SIZE [CELLS]
        A converted file whose headers say B = 3, C = CELLS (65535),
        followed by SIZE - 384 bytes that repeat a record lead of that
        layout every 33 bytes (sync, id, header length, B and C in place,
        nothing else).
    crafted_files.py adp-crafted-layouts OUT SIZE [CELLS]
        The same headers, then every 81 bytes the header of a record of
        another layout (B = 3, C from CELLS - 1 down), its fields that every
        record holds in place, that no checksum makes whole.
    crafted_files.py adp-intact OUT SIZE
        A sound converted file of B = 3, C = 20: headers and records of 322
        bytes up to SIZE bytes.
    crafted_files.py recording-garbage REC SIZE
        Appends to REC (a recording of configuration blocks only, with
        beams 3 and cells 14556 in its setup block: velmora-mkrec --beams 3
        --cells 14556 --profiles 0) a record frame of id 0x21 whose size
        field agrees with that layout (131036 bytes), every 4 bytes, until
        REC holds SIZE bytes.

Standard library only.
"""

import struct
import sys

HEADERS = 384


def header_blocks(beams, cells):
    a = bytearray(64)
    a[0:4] = bytes([0x10, 1]) + struct.pack("<H", 64)
    a[4:12] = struct.pack("<HBBBBBB", 2026, 1, 1, 0, 0, 0, 0)
    a[13:23] = b"KTD0001234"
    a[23], a[24], a[25], a[27], a[30] = 1, beams, 1, 1, 1
    b = bytearray(64)
    b[0:4] = bytes([0x11, 1]) + struct.pack("<H", 64)
    b[4:12] = a[4:12]
    c = bytearray(256)
    c[0:4] = bytes([0x12, 1]) + struct.pack("<H", 256)
    c[4:12] = a[4:12]
    c[18:20] = struct.pack("<H", cells)
    return bytes(a + b + c)


def adp_crafted(path, size, cells=65535):
    lead = bytearray(33)
    lead[0:4] = bytes([0xA5, 0x10, 80, 0])
    lead[26] = 3
    lead[31:33] = struct.pack("<H", cells)
    body = bytes(lead) * ((size - HEADERS) // len(lead) + 1)
    with open(path, "wb") as out:
        out.write(header_blocks(3, cells))
        out.write(body[: size - HEADERS])


def adp_crafted_layouts(path, size, cells=65535):
    body = bytearray()
    k = 0
    while len(body) < size - HEADERS:
        lead = bytearray(81)
        lead[0:4] = bytes([0xA5, 0x10, 80, 0])
        lead[26], lead[27] = 3, 1
        lead[31:33] = struct.pack("<H", cells - 1 - k % min(1000, cells))
        body += lead
        k += 1
    with open(path, "wb") as out:
        out.write(header_blocks(3, cells))
        out.write(body[: size - HEADERS])


def adp_intact(path, size):
    beams, cells = 3, 20
    arrays = 4 * beams * cells
    length = 80 + arrays + 2
    # The arrays of record n are those of n modulo 256.
    payloads = [bytes((k + i) & 0xFF for i in range(arrays)) for k in range(256)]
    with open(path, "wb") as out:
        out.write(header_blocks(beams, cells))
        n = 0
        while HEADERS + (n + 1) * length <= size:
            r = bytearray(80)
            r[0:4] = bytes([0xA5, 0x10, 80, 0])
            r[4:14] = b"KTD0001234"
            r[14:18] = struct.pack("<I", n)
            r[18:26] = struct.pack("<HBBBBBB", 2026, 1, 1, n % 60, 0, 0, 0)
            r[26], r[27], r[28] = beams, 1, 1
            r[31:33] = struct.pack("<H", cells)
            r += payloads[n & 0xFF]
            r += struct.pack("<H", (0xA596 + sum(r)) & 0xFFFF)
            out.write(r)
            n += 1


def recording_garbage(path, size):
    frame = bytes([0xA5, 0x21]) + struct.pack("<H", 131036 // 2)
    with open(path, "r+b") as out:
        out.seek(0, 2)
        have = out.tell()
        if size > have:
            out.write((frame * ((size - have) // 4 + 1))[: size - have])


def main():
    if not 4 <= len(sys.argv) <= 5 or (len(sys.argv) == 5 and not sys.argv[1].startswith("adp-c")):
        raise SystemExit(__doc__)
    kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    more = [int(a) for a in sys.argv[4:]]
    {"adp-crafted": adp_crafted, "adp-crafted-layouts": adp_crafted_layouts,
     "adp-intact": adp_intact, "recording-garbage": recording_garbage}[kind](path, size, *more)


if __name__ == "__main__":
    main()
