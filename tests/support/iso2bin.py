#!/usr/bin/env python3
"""Turns an ISO image (2048-byte sectors) into a BIN image of raw 2352-byte
mode 1 sectors: sync, header (BCD disc time, mode 1), data, and EDC and ECC
left zero, which nothing here checks.

    iso2bin.py IN.iso OUT.bin
"""
import sys


def bcd(x):
    return (x // 10) << 4 | x % 10


def main(src, dst):
    sync = b"\x00" + b"\xff" * 10 + b"\x00"
    with open(src, "rb") as f, open(dst, "wb") as out:
        lba = 0
        while True:
            data = f.read(2048)
            if not data:
                break
            data = data.ljust(2048, b"\0")
            t = lba + 150
            header = bytes([bcd(t // 4500), bcd(t // 75 % 60), bcd(t % 75), 1])
            out.write(sync + header + data + b"\0" * 288)
            lba += 1


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
