#!/usr/bin/env python3
"""Builds vexcomp's mapping of its option rows onto clang.

Usage: clangmapgen.py OPTIONS_DEF CLANG_MAP_DEF OUT_HEADER OUT_WALK

Every row of vexel/options.def that vexcomp decodes (the rows of the C
front end, the common rows and the target rows; aliases decode to the row
they stand for) must have exactly one record in CLANG_MAP_DEF:

  SPELLING ACTION [no:ACTION]

ACTION is one of
  clang            the canonical words go to clang, in clang's spelling
                   ("olvat" in the first word reads "gnu")
  clang=SPELLING   clang's spelling of the option (the argument follows)
  drop=REASON      nothing goes to clang: the option cannot change the code
                   clang makes; REASON names a @reason record
  refuse           "unsupported option": clang cannot do what it asks
  ours             read by our preprocessor or by vexcomp's own bookkeeping
  state            read back from the finished option state
  debug            clang's words, given only when debug information is made
  rule             a rule of vexcomp-clang.cc maps the value

The "no:" action applies to the row's negative form ("-fno-X", "-Wno-X",
"-mno-X"); without it the negative form takes the row's action.  A "no:"
action on a row without a negative form stops the build.

  @reason NAME "TEXT"   why the rows dropped with NAME cannot change code

OUT_HEADER gets the table; OUT_WALK gets one command-line form per line
(every spelling, the "no-" form of each row that has one, with a sample
argument), which the tests walk through the driver.
"""

import os
import shlex
import sys

# The build must not write compiled modules into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "vexel"))
import optgen  # noqa: E402

ACTIONS = ["clang", "rename", "drop", "refuse", "ours", "state", "debug",
           "rule"]
DECODED_LANG = 1 << optgen.LANGS.index("C")
DECODED = DECODED_LANG | optgen.FLAG_COMMON | optgen.FLAG_TARGET


class MapError(Exception):
    pass


def parse_action(word, where, reasons):
    name, _, arg = word.partition("=")
    if name == "clang" and arg:
        return ("rename", arg)
    if name not in ACTIONS or name == "rename":
        raise MapError("%s: unknown action %r" % (where, word))
    if name == "drop":
        if arg not in reasons:
            raise MapError("%s: drop needs a @reason name, not %r"
                           % (where, arg))
        return ("drop", arg)
    if arg:
        raise MapError("%s: action %s takes no value" % (where, name))
    return (name, None)


def read_map(path):
    reasons, records = {}, []
    with open(path, encoding="utf-8") as f:
        lines = list(enumerate(f, 1))
    for lineno, line in lines:
        words = shlex.split(line, comments=True)
        if words and words[0] == "@reason":
            if len(words) != 3:
                raise MapError("%s:%d: @reason NAME TEXT" % (path, lineno))
            reasons[words[1]] = words[2]
    for lineno, line in lines:
        where = "%s:%d" % (path, lineno)
        words = shlex.split(line, comments=True)
        if not words or words[0] == "@reason":
            continue
        if len(words) not in (2, 3):
            raise MapError("%s: SPELLING ACTION [no:ACTION]" % where)
        positive = parse_action(words[1], where, reasons)
        negative = None
        if len(words) == 3:
            if not words[2].startswith("no:"):
                raise MapError("%s: the third word is no:ACTION" % where)
            negative = parse_action(words[2][3:], where, reasons)
        records.append((where, words[0], positive, negative))
    return reasons, records


def negative_form(row, i):
    """The spelling of the negative form of ROW (row I), or None."""
    if row.neg_index != i or row.text[1:2] not in "Wfgm":
        return None
    if row.text.startswith("-W"):
        return "-Wno-" + row.text[2:]
    return row.text[:2] + "no-" + row.text[2:]


def sample_argument(row, enums):
    if not row.flags & (optgen.FLAG_JOINED | optgen.FLAG_SEPARATE):
        return None
    if row.kind == "enum":
        return enums[row.enum]["values"][0][0]
    if row.attr2 & (optgen.ATTR2["uinteger"] | optgen.ATTR2["wide"]):
        return "1"
    return "x"


def walk_form(spelling, row, arg):
    if arg is None:
        return [spelling]
    if row.flags & optgen.FLAG_JOINED:
        return [spelling + arg]
    return [spelling, arg]


def main(argv):
    if len(argv) != 5:
        sys.stderr.write("usage: clangmapgen.py OPTIONS_DEF CLANG_MAP_DEF "
                         "OUT_HEADER OUT_WALK\n")
        return 2
    try:
        rows, enums, masks, implications = optgen.parse(argv[1])
        rows, enums, _, _ = optgen.build(rows, enums, masks, implications)
        reasons, records = read_map(argv[2])
        index = {r.text: i for i, r in enumerate(rows)}
        decoded = {r.text for r in rows
                   if r.flags & DECODED and "alias" not in r.keys}
        seen = {}
        problems = []
        for where, spelling, positive, negative in records:
            if spelling not in index:
                problems.append("%s: %s is not a row of the option table"
                                % (where, spelling))
                continue
            if spelling not in decoded:
                problems.append("%s: vexcomp never decodes %s"
                                % (where, spelling))
            if spelling in seen:
                problems.append("%s: %s is mapped already at %s"
                                % (where, spelling, seen[spelling]))
            seen[spelling] = where
            if negative and negative_form(rows[index[spelling]], index[spelling]) is None:
                problems.append("%s: %s has no negative form"
                                % (where, spelling))
        for spelling in sorted(decoded - set(seen)):
            problems.append("%s: no mapping for %s" % (argv[2], spelling))
        used = {p[1] for _, _, p, n in records if p[0] == "drop"} | \
            {n[1] for _, _, _, n in records if n and n[0] == "drop"}
        for name in sorted(set(reasons) - used):
            problems.append("%s: reason %s is not used" % (argv[2], name))
        if problems:
            raise MapError("\n".join(problems))
    except (MapError, optgen.DefError) as e:
        sys.stderr.write("clangmapgen: %s\n" % e)
        return 1

    out = ["// Generated by clangmapgen.py from clang-map.def: do not edit.",
           "#pragma once", "",
           "#include \"vexel/options.h\"", "",
           "enum clang_action : unsigned char {"]
    out += ["  CLANG_%s," % a.upper() for a in ACTIONS]
    out += ["};", "",
            ]

    # The forms keep offsets into one block of strings rather than
    # pointers, which the loader would have to relocate at every start.
    strings = optgen.StringPool()

    def form(action):
        kind, arg = action
        text = reasons[arg] if kind == "drop" else arg
        return "{CLANG_%s, %s}" % (kind.upper(), strings.ref(text))

    table = []
    for _, spelling, positive, negative in sorted(records,
                                                  key=lambda r: index[r[1]]):
        table.append("    {%s, %s, %s}," % (rows[index[spelling]].ident,
                                            form(positive),
                                            form(negative or positive)))
    out += ["// The strings of the forms, at the offsets the forms give."]
    out += strings.emit("clang_mapping_strings", "inline constexpr char")
    out += ["",
            "struct clang_mapping_form {",
            "  clang_action action;",
            "  // Clang's spelling, or the reason of a drop (OPTION_NO_STRING",
            "  // for none).",
            "  uint32_t text_at;",
            "  const char *text() const {",
            "    return text_at == OPTION_NO_STRING ? nullptr",
            "                                       : clang_mapping_strings + text_at;",
            "  }",
            "};", "",
            "struct clang_mapping {",
            "  unsigned row;",
            "  clang_mapping_form positive, negative;",
            "};", "",
            "inline constexpr clang_mapping clang_mappings[] = {"]
    out += table
    out += ["};", ""]
    with open(argv[3], "w", encoding="utf-8") as f:
        f.write("\n".join(out))

    walk = []
    for i, r in enumerate(rows):
        if not r.flags & DECODED or r.text.startswith("--help") or \
                r.text in ("--version", "--target-help", "--completion="):
            continue
        if "alias" in r.keys and r.keys["alias"].startswith("@"):
            continue
        target = rows[index[r.keys["alias"]]] if "alias" in r.keys else r
        if "alias" in r.keys and not target.flags & DECODED:
            continue
        arg = sample_argument(r, enums)
        if "alias" in r.keys and "alias-arg" in r.keys:
            arg = None if not r.flags & (optgen.FLAG_JOINED |
                                         optgen.FLAG_SEPARATE) else arg
        walk.append(walk_form(r.text, r, arg))
        neg = negative_form(r, i)
        if neg and not r.flags & optgen.FLAG_SEPARATE:
            walk.append(walk_form(neg, r, arg))
    with open(argv[4], "w", encoding="utf-8") as f:
        for words in walk:
            f.write("\t".join(words) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
