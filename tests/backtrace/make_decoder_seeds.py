#!/usr/bin/env python3
"""Writes the seed corpora of the decoder fuzz targets into OUT/zlib,
OUT/xz and OUT/zstd: small streams made by the system's compressors (the
zlib and zstd seeds start with the 3-byte output size the targets read)."""
import lzma
import os
import subprocess
import sys
import zlib

out = sys.argv[1]
samples = [
    b"",
    b"a",
    b"".join(b"line %d of a debug section\n" % i for i in range(200)),
    bytes(range(256)) * 4,
    b"x" * 3000,
]
for sub in ("zlib", "xz", "zstd"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def sized(data, stream):
    return len(data).to_bytes(3, "little") + stream


for i, data in enumerate(samples):
    for level in (0, 6, 9):
        with open(os.path.join(out, "zlib", "seed-%d-%d" % (i, level)), "wb") as f:
            f.write(sized(data, zlib.compress(data, level)))
    for check in (lzma.CHECK_CRC32, lzma.CHECK_NONE):
        with open(os.path.join(out, "xz", "seed-%d-%d" % (i, check)), "wb") as f:
            f.write(lzma.compress(data, check=check))
    for level in ("-1", "-19"):
        frame = subprocess.run(["zstd", "-q", "-c", level], input=data,
                               stdout=subprocess.PIPE, check=True).stdout
        with open(os.path.join(out, "zstd", "seed-%d%s" % (i, level)), "wb") as f:
            f.write(sized(data, frame))
