#!/usr/bin/env python3
"""Writes the identifier-character table and the composition pairs.

Usage: gen-identifier-chars.py UNICODE-DATA-DIR ANNEXES-DEF OUTPUT

Reads UnicodeData.txt (combining classes, canonical decompositions),
DerivedCoreProperties.txt (XID_Start, XID_Continue),
DerivedNormalizationProps.txt (NFC_QC, NFKC_QC, Full_Composition_Exclusion)
and CompositionExclusions.txt of the Unicode 15.0 character database
(Debian's unicode-data package), and the C99, C11 and C++98 character
lists of ANNEXES-DEF, and writes:
  - identifier_char_ranges: rows {flags, combining class, last code point},
    ascending, the first from U+0000 and the last up to U+10FFFF;
  - nfc_composition_pairs: {second, first} of every primary composite,
    sorted by second then first, for the context-dependent NFC check.

Flag bits of a code point:
  0x1  in the C99 list            0x2  a C99 digit (not at the start)
  0x4  in the C++98 list          0x8  in the C11 list
  0x10 C11, not at the start      0x20 XID_Start or XID_Continue
  0x40 XID_Continue only          0x100 NFC_QC is not No
  0x200 NFKC_QC is not No         0x400 NFC_QC is Maybe
and 0x80 when the character has no canonical decomposition made entirely
of characters that some identifier set allows (a non-NFC character with
0x80 cannot be written in NFC inside an identifier at all).  Code points
below U+00A0 get no identifier bits: the lexer takes the basic letters,
digits and '_' itself, and no escape or extended character below U+00A0
is an identifier character.

A row runs while the combining class and the 0x80 bit stay the same and
the flags stay the same; a change of the flags between two characters
that no identifier set allows does not end a row, since such characters
never reach the normalisation checks.  A row carries the flags of its
first character.

The build stops when the row count, the first row, the row of
U+E0100-U+E01EF or the sample characters below differ from what the
lookup code expects, or when a context-dependent character has neither a
composition pair nor a Hangul rule.
"""

import re
import sys

EXPECTED_VERSION = "15.0.0"
EXPECTED_ROWS = 2766
MAX_CODE_POINT = 0x10FFFF

C99, N99, CXX, C11, N11, CID, NXX = 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40
SAFE, NFC, NKC, CTX = 0x80, 0x100, 0x200, 0x400
ALL_LANGUAGES = C99 | CXX | C11 | CID
# Where the table's identifier characters begin (see above).
BASIC_LIMIT = 0xA0

# (first, last, flags, combining class) that the table must hold as one
# row each, and single characters with the flags they must have.
EXPECTED_ROW_SPANS = [
    (0x0000, 0x00A7, 0x380, 0),
    (0xE0100, 0xE01EF, 0x3E8, 0),
]
EXPECTED_CHARS = [
    (0x00C0, C99 | CXX | C11 | CID | SAFE | NFC | NKC),
    (0x0300, C11 | N11 | CID | NXX | SAFE | NFC | NKC | CTX),
    (0x0660, C99 | N99 | C11 | CID | NXX | SAFE | NFC | NKC),
]
# Context-dependent characters that the Hangul rules handle instead of a
# composition pair.
HANGUL_VOWELS = (0x1161, 0x1175)
HANGUL_TRAILING = (0x11A8, 0x11C2)
HANGUL_L_FIRST, HANGUL_L_LAST = 0x1100, 0x1112
HANGUL_S_FIRST, HANGUL_S_LAST = 0xAC00, 0xD7A3


def fail(message):
    sys.stderr.write("gen-identifier-chars.py: %s\n" % message)
    sys.exit(1)


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def check_version(path):
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    if EXPECTED_VERSION not in first:
        fail("%s is not of Unicode %s: %s" % (path, EXPECTED_VERSION,
                                              first.strip()))


def code_range(text):
    if ".." in text:
        a, b = text.split("..")
        return int(a, 16), int(b, 16)
    return int(text, 16), int(text, 16)


def read_annexes(path):
    """Returns {section: [(first, last)]} of the definition file."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[([A-Z0-9_]+)\]", line)
            if m:
                current = sections.setdefault(m.group(1), [])
                continue
            if current is None:
                fail("%s:%d: range before the first section" % (path, number))
            for item in re.split(r"[\s,]+", line):
                if not item:
                    continue
                m = re.fullmatch(r"([0-9A-F]{4,6})(?:-([0-9A-F]{4,6}))?",
                                 item)
                if not m:
                    fail("%s:%d: not a code point or range: %s"
                         % (path, number, item))
                first = int(m.group(1), 16)
                last = int(m.group(2), 16) if m.group(2) else first
                if last < first or last > MAX_CODE_POINT:
                    fail("%s:%d: bad range %s" % (path, number, item))
                current.append((first, last))
    for name in ("C99", "C99_DIGITS", "CXX98", "C11", "C11_NOT_START"):
        if name not in sections:
            fail("%s: section [%s] missing" % (path, name))
    return sections


def main():
    if len(sys.argv) != 4:
        fail("usage: gen-identifier-chars.py UNICODE-DATA-DIR ANNEXES-DEF "
             "OUTPUT")
    udir, annexes_path, out_path = sys.argv[1:]
    for name in ("DerivedCoreProperties.txt", "DerivedNormalizationProps.txt",
                 "CompositionExclusions.txt"):
        check_version("%s/%s" % (udir, name))

    size = MAX_CODE_POINT + 1
    flags = [0] * size
    combining = [0] * size

    annexes = read_annexes(annexes_path)
    section_bits = [("C99", C99), ("C99_DIGITS", C99 | N99), ("CXX98", CXX),
                    ("C11", C11), ("C11_NOT_START", N11)]
    for name, bits in section_bits:
        for first, last in annexes[name]:
            for c in range(first, last + 1):
                flags[c] |= bits
    for c in range(size):
        if (flags[c] & N11) and not (flags[c] & C11):
            fail("U+%04X is not to start a C11 identifier but is not in the "
                 "C11 list" % c)

    xid_start = [False] * size
    xid_continue = [False] * size
    for fields in data_lines(udir + "/DerivedCoreProperties.txt"):
        if fields[1] in ("XID_Start", "XID_Continue"):
            first, last = code_range(fields[0])
            target = xid_start if fields[1] == "XID_Start" else xid_continue
            for c in range(first, last + 1):
                target[c] = True
    for c in range(BASIC_LIMIT, size):
        if xid_start[c] and not xid_continue[c]:
            fail("U+%04X is XID_Start but not XID_Continue" % c)
        if xid_continue[c]:
            flags[c] |= CID
            if not xid_start[c]:
                flags[c] |= NXX

    for c in range(size):
        flags[c] |= NFC | NKC
    full_exclusion = set()
    for fields in data_lines(udir + "/DerivedNormalizationProps.txt"):
        prop = fields[1]
        first, last = code_range(fields[0])
        value = fields[2] if len(fields) > 2 else None
        for c in range(first, last + 1):
            if prop == "NFC_QC" and value == "N":
                flags[c] &= ~NFC
            elif prop == "NFC_QC" and value == "M":
                flags[c] |= CTX
            elif prop == "NFKC_QC" and value == "N":
                flags[c] &= ~NKC
            elif prop == "Full_Composition_Exclusion":
                full_exclusion.add(c)

    decompositions = {}
    with open(udir + "/UnicodeData.txt", encoding="utf-8") as f:
        previous = None
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            ccc = int(fields[3])
            if fields[1].endswith(", Last>"):
                for d in range(previous + 1, c + 1):
                    combining[d] = ccc
            combining[c] = ccc
            previous = c
            if fields[5] and not fields[5].startswith("<"):
                decompositions[c] = [int(x, 16) for x in fields[5].split()]

    # Primary composites: two-character canonical decompositions that are
    # not excluded by the exclusion list, are not of a non-starter, and do
    # not start with a non-starter.
    excluded = set()
    for fields in data_lines(udir + "/CompositionExclusions.txt"):
        first, last = code_range(fields[0])
        excluded.update(range(first, last + 1))
    pairs = []
    for c, d in decompositions.items():
        if len(d) == 2 and c not in excluded and combining[c] == 0 \
                and combining[d[0]] == 0:
            pairs.append((d[1], d[0]))
        elif c not in full_exclusion:
            fail("U+%04X is not composed again but is not a full "
                 "composition exclusion" % c)
    if len(pairs) + len(full_exclusion) != len(decompositions):
        fail("the composition exclusions do not match the decompositions")
    pairs.sort()
    seconds = set(p[0] for p in pairs)
    for c in range(size):
        if not flags[c] & CTX:
            continue
        hangul = (HANGUL_VOWELS[0] <= c <= HANGUL_VOWELS[1]
                  or HANGUL_TRAILING[0] <= c <= HANGUL_TRAILING[1])
        if not hangul and c not in seconds:
            fail("U+%04X may follow a character it composes with but has no "
                 "composition pair" % c)

    # A decomposition that lies entirely within the identifier sets means
    # the character could have been written in NFC instead.
    for c in range(size):
        d = decompositions.get(c)
        if d and (flags[c] & ALL_LANGUAGES) and \
                all(flags[x] & ALL_LANGUAGES for x in d):
            continue
        flags[c] |= SAFE

    rows = []
    start = 0
    for c in range(1, size + 1):
        if c == size or combining[c] != combining[start] \
                or (flags[c] & SAFE) != (flags[start] & SAFE) \
                or (flags[c] != flags[c - 1]
                    and ((flags[c] | flags[c - 1]) & ALL_LANGUAGES)):
            rows.append((flags[start], combining[start], c - 1, start))
            start = c

    if len(rows) != EXPECTED_ROWS:
        fail("%d identifier-character rows instead of %d"
             % (len(rows), EXPECTED_ROWS))
    spans = {(r[3], r[2]): r for r in rows}
    for first, last, want_flags, want_ccc in EXPECTED_ROW_SPANS:
        row = spans.get((first, last))
        if row is None:
            fail("U+%04X-U+%04X is not one row" % (first, last))
        if row[0] != want_flags or row[1] != want_ccc:
            fail("U+%04X-U+%04X has flags %#x, class %d instead of %#x, %d"
                 % (first, last, row[0], row[1], want_flags, want_ccc))
    for c, want in EXPECTED_CHARS:
        if flags[c] != want:
            fail("U+%04X has flags %#x instead of %#x" % (c, flags[c], want))

    with open(out_path, "w", encoding="utf-8") as out:
        out.write("// Generated by gen-identifier-chars.py from the Unicode "
                  "%s character\n// database and identifier-annexes.def; "
                  "do not edit.\n\n" % EXPECTED_VERSION)
        out.write("static const identifier_char_range "
                  "identifier_char_ranges[] = {\n")
        for row in rows:
            out.write("  {%#06x, %3d, %#08x},\n" % (row[0], row[1], row[2]))
        out.write("};\n\n")
        out.write("static const nfc_composition_pair "
                  "nfc_composition_pairs[] = {\n")
        for second, first in pairs:
            out.write("  {%#07x, %#07x},\n" % (second, first))
        out.write("};\n")


if __name__ == "__main__":
    main()
