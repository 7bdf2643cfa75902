#!/usr/bin/env python3
"""Writes the display-width table of the character-set code.

Usage: gen-width-table.py UNICODE-DATA-DIR OUTPUT

Reads UnicodeData.txt, EastAsianWidth.txt, PropList.txt and
HangulSyllableType.txt of the Unicode 15.0 character database (Debian's
unicode-data package) and writes two arrays, width_range_ends and
width_values: ascending last code points of ranges that start one after the
previous end, and the display width of each range.

The rules, in order:
  - everything below U+0300 is 1 (the lookup answers these without a
    search, so the table begins with one range U+0000..U+02FF);
  - non-spacing marks (Mn), enclosing marks (Me) and format characters (Cf)
    are 0, except the prepended concatenation marks, which are drawn and
    count 1; Hangul conjoining vowels and finals (syllable types V and T)
    are 0;
  - East Asian Wide and Fullwidth characters are 2, counting assigned code
    points only (the reserved code points that EastAsianWidth.txt lists as
    wide count 1 until they are assigned);
  - the circled numbers on black squares U+3248..U+324F (ambiguous width)
    and the Yijing hexagram symbols U+4DC0..U+4DFF are drawn in full CJK
    cells by East Asian terminals and count 2;
  - everything else is 1; the table ends with the last range that is not 1.

The counts below are the ones the lookup code relies on; any other result
(a different Unicode version, a changed rule) stops the build.
"""

import os
import sys

EXPECTED_RANGES = 957
EXPECTED_BY_WIDTH = {1: 475, 0: 355, 2: 127}
EXPECTED_VERSION = "15.0.0"
WIDE_EXTRA = [(0x3248, 0x324F), (0x4DC0, 0x4DFF)]
ZERO_CATEGORIES = ("Mn", "Me", "Cf")
TABLE_START = 0x300
CODE_SPACE = 0x110000


def fail(message):
    sys.stderr.write("gen-width-table.py: %s\n" % message)
    sys.exit(1)


def property_lines(path):
    """Yields (first, last, fields) of each data line of a property file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            bounds = fields[0].split("..")
            yield int(bounds[0], 16), int(bounds[-1], 16), fields[1:]


def check_version(path):
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    if EXPECTED_VERSION not in first:
        fail("%s is not Unicode %s: %s" % (path, EXPECTED_VERSION, first.strip()))


def general_categories(path):
    """Category per code point; ranges given as First/Last pairs are filled."""
    categories = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            code = int(fields[0], 16)
            name = fields[1]
            if name.endswith(", First>"):
                first = code
                continue
            if name.endswith(", Last>"):
                if first is None:
                    fail("range end without start at %04X" % code)
                for c in range(first, code + 1):
                    categories[c] = fields[2]
                first = None
                continue
            categories[code] = fields[2]
    return categories


def main():
    if len(sys.argv) != 3:
        fail("usage: gen-width-table.py UNICODE-DATA-DIR OUTPUT")
    data_dir, output = sys.argv[1], sys.argv[2]
    paths = {name: os.path.join(data_dir, name) for name in (
        "UnicodeData.txt", "EastAsianWidth.txt", "PropList.txt",
        "HangulSyllableType.txt")}
    for name in ("EastAsianWidth.txt", "PropList.txt", "HangulSyllableType.txt"):
        check_version(paths[name])

    categories = general_categories(paths["UnicodeData.txt"])
    widths = bytearray([1]) * CODE_SPACE
    for first, last, fields in property_lines(paths["EastAsianWidth.txt"]):
        if fields[0] in ("W", "F"):
            for c in range(first, last + 1):
                if c in categories:
                    widths[c] = 2
    for first, last in WIDE_EXTRA:
        for c in range(first, last + 1):
            widths[c] = 2
    for c, category in categories.items():
        if category in ZERO_CATEGORIES:
            widths[c] = 0
    for first, last, fields in property_lines(paths["HangulSyllableType.txt"]):
        if fields[0] in ("V", "T"):
            for c in range(first, last + 1):
                widths[c] = 0
    for first, last, fields in property_lines(paths["PropList.txt"]):
        if fields[0] == "Prepended_Concatenation_Mark":
            for c in range(first, last + 1):
                widths[c] = 1
    for c in range(TABLE_START):
        widths[c] = 1

    ranges = []  # [last code point, width]
    for c in range(CODE_SPACE):
        if ranges and ranges[-1][1] == widths[c]:
            ranges[-1][0] = c
        else:
            ranges.append([c, widths[c]])
    while ranges and ranges[-1][1] == 1:
        ranges.pop()

    if len(ranges) != EXPECTED_RANGES:
        fail("%d ranges, expected %d" % (len(ranges), EXPECTED_RANGES))
    for width, expected in EXPECTED_BY_WIDTH.items():
        got = sum(1 for r in ranges if r[1] == width)
        if got != expected:
            fail("%d ranges of width %d, expected %d" % (got, width, expected))
    if ranges[0] != [TABLE_START - 1, 1]:
        fail("the first range is not U+0000..U+02FF of width 1")
    if ranges[-1][0] != 0xE01EF or ranges[-1][1] != 0:
        fail("the last range does not end at U+E01EF with width 0")

    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated by gen-width-table.py from the Unicode %s "
                  "character database; do not edit.\n" % EXPECTED_VERSION)
        out.write("static const unsigned width_range_count = %d;\n" % len(ranges))
        out.write("static const cppchar_t width_range_ends[%d] = {\n" % len(ranges))
        for i in range(0, len(ranges), 8):
            out.write("    " + ", ".join("0x%05X" % r[0] for r in ranges[i:i + 8]) + ",\n")
        out.write("};\n")
        out.write("static const unsigned char width_values[%d] = {\n" % len(ranges))
        for i in range(0, len(ranges), 24):
            out.write("    " + ", ".join(str(r[1]) for r in ranges[i:i + 24]) + ",\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
