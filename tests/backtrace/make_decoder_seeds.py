#!/usr/bin/env python3
"""Writes the seed corpora of the decoder fuzz targets into the build tree:
zlib and Zstandard streams (each prefixed by its output length, 4 bytes
little-endian) and xz streams, made by the system's compressors."""
import os
import subprocess
import sys
import zlib
import lzma
import random

out = sys.argv[1]
random.seed(4)
samples = [
    b"",
    b"a",
    b"".join(b"symbol %d\n" % i for i in range(600)),
    bytes(random.getrandbits(8) for _ in range(700)),
    b"xy" * 900,
]
for name in ("zlib", "zstd", "xz"):
    os.makedirs(os.path.join(out, name), exist_ok=True)
for i, data in enumerate(samples):
    size = len(data).to_bytes(4, "little")
    for level in (0, 6, 9):
        with open(os.path.join(out, "zlib", "seed-%d-%d" % (i, level)), "wb") as f:
            f.write(size + zlib.compress(data, level))
    for level in ("-1", "-19"):
        # Written from a file, so the frame records its content size.
        z = subprocess.run(["sh", "-c", "f=$(mktemp); cat > $f; zstd -q -c %s $f; rm -f $f" % level],
                           input=data, stdout=subprocess.PIPE, check=True).stdout
        with open(os.path.join(out, "zstd", "seed-%d%s" % (i, level)), "wb") as f:
            f.write(size + z)
    for check in (lzma.CHECK_CRC32, lzma.CHECK_CRC64):
        with open(os.path.join(out, "xz", "seed-%d-%d" % (i, check)), "wb") as f:
            f.write(lzma.compress(data, check=check))
