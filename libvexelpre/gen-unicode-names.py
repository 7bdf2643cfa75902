#!/usr/bin/env python3
"""Writes the character-name tables of the named-character escapes.

Usage: gen-unicode-names.py UNICODE-DATA-DIR OUTPUT

Reads UnicodeData.txt, NameAliases.txt and Jamo.txt of the Unicode 15.0
character database (Debian's unicode-data package) and writes:
  - unicode_name_text: every name, NUL-separated;
  - unicode_name_entries: {offset of the name, offset of its loose key,
    code point}, in the order of the names (byte order) - the strict index;
  - unicode_loose_order: the entries in the order of their loose keys;
  - algorithmic_name_ranges with its six start indexes, for the names that
    are derived by rule (one list per prefix, each list {first, last}
    pairs ending with a 0);
  - hangul_jamo_names: the counts 19, 21, 28 and the 68 short names.

Names: the Name property of every character that has one, and the
Name_Alias values of the types correction, control and alternate (the
figment and abbreviation aliases are not names of a character).  Names of
the algorithmic kinds (Hangul syllables, CJK unified and compatibility
ideographs, Tangut ideographs, Khitan small script characters, Nushu
characters) are not listed: the lookup derives them from the ranges.

The loose key of a name is the name reduced by the loose-matching rule
UAX44-LM2: blanks removed, and each hyphen between a letter or digit and
a letter or digit removed.  The keys of HANGUL JUNGSEONG OE and HANGUL
JUNGSEONG O-E coincide; the loose index keeps O-E (U+1180), which the
caller refines.  Any other coincidence stops the build, as does any
difference from the range lists, start indexes, Jamo counts and name
lengths below.
"""

import re
import sys

EXPECTED_VERSION = "15.0.0"
ALIAS_TYPES = ("correction", "control", "alternate")
MAX_NAME_LENGTH = 88

# Marker code point, prefix, and the block name of "<..., First>" /
# "<..., Last>" lines whose ranges it covers; single lines named PREFIX and
# the code point in hexadecimal count as well.
ALGORITHMIC = [
    (0xD800, "HANGUL SYLLABLE ", "Hangul Syllable"),
    (0xD801, "CJK UNIFIED IDEOGRAPH-", "CJK Ideograph"),
    (0xD802, "TANGUT IDEOGRAPH-", "Tangut Ideograph"),
    (0xD803, "KHITAN SMALL SCRIPT CHARACTER-", None),
    (0xD804, "NUSHU CHARACTER-", None),
    (0xD805, "CJK COMPATIBILITY IDEOGRAPH-", None),
]
EXPECTED_START_INDEXES = [0, 3, 22, 27, 30, 33]
EXPECTED_JAMO_COUNTS = (19, 21, 28)
LOOSE_COLLISION = ("HANGULJUNGSEONGOE", 0x1180)


def fail(message):
    sys.stderr.write("gen-unicode-names.py: %s\n" % message)
    sys.exit(1)


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].rstrip("\n")
            if line.strip():
                yield [x.strip() for x in line.split(";")]


def loose_key(name):
    out = []
    for i, ch in enumerate(name):
        if ch == " ":
            continue
        if (ch == "-" and 0 < i < len(name) - 1 and name[i - 1].isalnum()
                and name[i + 1].isalnum()):
            continue
        out.append(ch)
    return "".join(out)


def merge(points):
    ranges = []
    for c in sorted(points):
        if ranges and ranges[-1][1] == c - 1:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def main():
    if len(sys.argv) != 3:
        fail("usage: gen-unicode-names.py UNICODE-DATA-DIR OUTPUT")
    data_dir, output = sys.argv[1], sys.argv[2]
    with open(data_dir + "/NameAliases.txt", encoding="utf-8") as f:
        if EXPECTED_VERSION not in f.readline():
            fail("NameAliases.txt is not Unicode %s" % EXPECTED_VERSION)

    names = {}  # name -> code point
    algorithmic = {marker: set() for marker, _, _ in ALGORITHMIC}
    first = None
    for fields in data_lines(data_dir + "/UnicodeData.txt"):
        code, name = int(fields[0], 16), fields[1]
        if name.startswith("<"):
            m = re.match(r"<(.*), (First|Last)>$", name)
            if not m:
                continue  # <control>
            for marker, _, block in ALGORITHMIC:
                if block and m.group(1).startswith(block):
                    if m.group(2) == "First":
                        first = code
                    else:
                        algorithmic[marker].update(range(first, code + 1))
            continue
        for marker, prefix, block in ALGORITHMIC:
            if name == prefix + "%04X" % code:
                algorithmic[marker].add(code)
                break
        else:
            if name in names:
                fail("duplicate name %s" % name)
            names[name] = code
    for fields in data_lines(data_dir + "/NameAliases.txt"):
        code, alias, kind = int(fields[0], 16), fields[1], fields[2]
        if kind in ALIAS_TYPES:
            if alias in names and names[alias] != code:
                fail("alias %s names two characters" % alias)
            names[alias] = code

    longest = max(len(n) for n in names)
    if longest > MAX_NAME_LENGTH:
        fail("a name of %d characters" % longest)

    range_lists = [merge(algorithmic[marker]) for marker, _, _ in ALGORITHMIC]
    starts, index = [], 0
    for ranges in range_lists:
        starts.append(index)
        index += 2 * len(ranges) + 1
    if starts != EXPECTED_START_INDEXES:
        fail("range lists start at %s, expected %s" % (starts, EXPECTED_START_INDEXES))

    jamo = [[], [], [""]]
    for fields in data_lines(data_dir + "/Jamo.txt"):
        code = int(fields[0], 16)
        group = 0 if code < 0x1161 else 1 if code < 0x11A8 else 2
        jamo[group].append(fields[1] if len(fields) > 1 else "")
    if tuple(len(g) for g in jamo) != EXPECTED_JAMO_COUNTS:
        fail("Jamo groups of %s names" % [len(g) for g in jamo])

    ordered = sorted(names, key=lambda n: n.encode())
    text, offsets = [], {}
    position = 0
    for n in ordered:
        for s in (n, loose_key(n)):
            if s not in offsets:
                offsets[s] = position
                text.append(s)
                position += len(s) + 1
    loose = {}
    for i, n in enumerate(ordered):
        key = loose_key(n)
        if key in loose:
            if key != LOOSE_COLLISION[0]:
                fail("loose key %s of two names" % key)
            if names[n] != LOOSE_COLLISION[1]:
                continue
        loose[key] = i
    loose_order = [loose[k] for k in sorted(loose, key=lambda k: k.encode())]
    if len(ordered) > 0xFFFF:
        fail("%d names do not fit 16-bit indexes" % len(ordered))

    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated by gen-unicode-names.py from the Unicode %s "
                  "character database; do not edit.\n" % EXPECTED_VERSION)
        out.write("#define UNICODE_NAME_COUNT %d\n" % len(ordered))
        out.write("#define UNICODE_LOOSE_COUNT %d\n" % len(loose_order))
        out.write("static const char unicode_name_text[] =\n")
        for s in text:
            out.write('    "%s\\0"\n' % s)
        out.write("    ;\n")
        out.write("static const unicode_name_entry unicode_name_entries[] = {\n")
        for n in ordered:
            out.write("    {%d, %d, 0x%X},\n" % (offsets[n], offsets[loose_key(n)], names[n]))
        out.write("};\n")
        out.write("static const uint16_t unicode_loose_order[] = {\n")
        for i in range(0, len(loose_order), 12):
            out.write("    " + ", ".join(str(x) for x in loose_order[i:i + 12]) + ",\n")
        out.write("};\n")
        out.write("static const uint32_t algorithmic_name_starts[6] = {%s};\n"
                  % ", ".join(str(s) for s in starts))
        out.write("static const uint32_t algorithmic_name_ranges[] = {\n")
        for ranges in range_lists:
            out.write("    " + "".join("0x%X, 0x%X, " % (a, b) for a, b in ranges) + "0,\n")
        out.write("};\n")
        out.write("static const char *const algorithmic_name_prefixes[6] = {\n")
        for _, prefix, _ in ALGORITHMIC:
            out.write('    "%s",\n' % prefix)
        out.write("};\n")
        out.write("static const uint16_t hangul_jamo_counts[3] = {%d, %d, %d};\n"
                  % tuple(len(g) for g in jamo))
        out.write("static const char hangul_jamo_names[68][4] = {\n")
        for g in jamo:
            out.write("    " + ", ".join('"%s"' % s for s in g) + ",\n")
        out.write("};\n")


if __name__ == "__main__":
    main()
