#!/usr/bin/env python3
"""Builds the option table of the driver from vexel/options.def.

Usage: optgen.py OPTIONS_DEF OUT_HEADER OUT_SOURCE

The data file holds one record per line (blank lines and lines starting
with '#' are skipped).  An option record starts with its spelling and goes
on with attribute words and key=value pairs, split like a shell line:

  -Wall warning lang=allbutlto var=warn_all help="Enable most warnings."

Attribute words: v (a variable named after the spelling), common driver target warning optimization param joined
separate missing-ok undocumented no-record disabled no-driver-arg
reject-driver reject-negative uinteger wide tolower byte-size.

Keys: lang= (comma list of languages or groups), var=, init=, kind=,
value=, mask=, enum=, range=MIN,MAX, alias= (a spelling, @ignore or
@removed), alias-arg=, neg-alias-arg=, neg= (the spelling that cancels
this one, or "none"), help=, missing=, warn=.  In help=, "\\t" stands for the
tab that splits the spelling shown in help output from the description.

Other records:
  @enum NAME [heading=...] [message=...] values="spelling:value[:flags] ..."
  @mask NAME VALUE          a bit of the target-flags word
  @count FAMILY N          the table must have N rows of FAMILY (see
                            FAMILIES below); the build stops otherwise
  @implies LANGS OPTION IMPLIED[=N] ...
                            in the compilers of LANGS, OPTION turns on each
                            IMPLIED option that was not given explicitly,
                            with the decoded value, or with N when the
                            decoded value is not 0 (0 otherwise)

Every table invariant the decoder relies on is checked here; a broken one
stops the build with a message naming the row.
"""

import os
import shlex
import sys

# The shared text helpers live with the support library; the build reads
# them from the source tree and writes no compiled module into it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "support"))
from table_strings import StringPool, TableError, c_string  # noqa: E402,F401

LANGS = ["Ada", "AdaSCIL", "AdaWhy", "C", "C++", "D", "Fortran", "Go", "LTO",
         "LTODump", "Modula-2", "ObjC", "ObjC++", "Rust"]
LANG_GROUPS = {
    "cfamily": ["C", "C++", "ObjC", "ObjC++"],
    "c": ["C", "ObjC"],
    "cxx": ["C++", "ObjC++"],
    "all": LANGS,
    "allbutlto": [l for l in LANGS if l not in ("LTO", "LTODump")],
}
CLASS_BITS = {
    "param": 0x10000, "warning": 0x20000, "optimization": 0x40000,
    "driver": 0x80000, "target": 0x100000, "common": 0x200000,
    "joined": 0x400000, "separate": 0x800000, "undocumented": 0x1000000,
    "no-record": 0x2000000,
}
FLAG_JOINED = 0x400000
FLAG_SEPARATE = 0x800000
FLAG_DRIVER = 0x80000
FLAG_TARGET = 0x100000
FLAG_COMMON = 0x200000
FLAG_UNDOCUMENTED = 0x1000000
ATTR1 = {"disabled": 0x01, "no-driver-arg": 0x20, "reject-driver": 0x40,
         "reject-negative": 0x80}
ATTR2 = {"missing-ok": 0x01, "uinteger": 0x02, "wide": 0x04, "tolower": 0x08,
         "byte-size": 0x10}
KINDS = ["integer", "equal", "bit_clear", "bit_set", "size", "string", "enum",
         "deferred"]
KNOWN_KEYS = {"lang", "var", "init", "kind", "value", "mask", "enum", "range",
              "alias", "alias-arg", "neg-alias-arg", "neg", "help", "missing",
              "warn"}


DefError = TableError


def identifier(spelling):
    name = "".join(c if c.isalnum() else "_" for c in spelling[1:])
    return "OPT_" + name


class Row:
    def __init__(self, spelling, where):
        self.text = spelling
        self.where = where
        self.flags = 0
        self.attr1 = 0
        self.attr2 = 0
        self.keys = {}


def parse(path, counts=None):
    rows, enums, masks, implications = [], [], {}, []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            try:
                words = shlex.split(stripped, posix=True)
            except ValueError as e:
                raise DefError("%s: %s" % (where, e))
            head = words[0]
            if head == "@count":
                if len(words) != 3 or not words[2].isdigit():
                    raise DefError("%s: @count FAMILY N" % where)
                if counts is not None:
                    counts.append((where, words[1], int(words[2])))
                continue
            if head == "@mask":
                if len(words) != 3:
                    raise DefError("%s: @mask NAME VALUE" % where)
                masks[words[1]] = int(words[2], 0)
                continue
            if head == "@implies":
                if len(words) < 4:
                    raise DefError("%s: @implies LANGS OPTION IMPLIED..." % where)
                mask = 0
                for l in words[1].split(","):
                    for name in LANG_GROUPS.get(l, [l]):
                        if name not in LANGS:
                            raise DefError("%s: unknown language %s" % (where, name))
                        mask |= 1 << LANGS.index(name)
                for w in words[3:]:
                    implied, _, value = w.rpartition("=")
                    if not implied or not value.lstrip("-").isdigit():
                        implied, value = w, ""
                    implications.append((where, mask, words[2], implied,
                                         int(value) if value else None))
                continue
            if head == "@enum":
                enum = {"name": words[1], "where": where, "heading": None,
                        "message": None, "values": []}
                for w in words[2:]:
                    key, _, val = w.partition("=")
                    if key == "heading":
                        enum["heading"] = val
                    elif key == "message":
                        enum["message"] = val
                    elif key == "values":
                        for item in val.split():
                            parts = item.rsplit(":", 2) if item.count(":") >= 2 \
                                else item.rsplit(":", 1)
                            if len(parts) == 2:
                                parts.append("0")
                            enum["values"].append(
                                (parts[0], int(parts[1]), int(parts[2])))
                    else:
                        raise DefError("%s: unknown enum key %s" % (where, key))
                enums.append(enum)
                continue
            if not head.startswith("-"):
                raise DefError("%s: spelling %r does not begin with '-'"
                               % (where, head))
            row = Row(head, where)
            for w in words[1:]:
                if "=" in w:
                    key, _, val = w.partition("=")
                    if key not in KNOWN_KEYS:
                        raise DefError("%s: unknown key %s" % (where, key))
                    if key == "help":
                        # "\t" separates the shown spelling from the text.
                        val = val.replace("\\t", "\t")
                    row.keys[key] = val
                elif w == "v":
                    # A variable named after the spelling.
                    base = "".join(c if c.isalnum() else "_" for c in head[2:])
                    base = base.rstrip("_")
                    prefix = {"W": "warn_", "f": "flag_", "m": "arm_"}.get(
                        head[1:2], "flag_" + head[1:2] + "_")
                    row.keys["var"] = prefix + base
                elif w in CLASS_BITS:
                    row.flags |= CLASS_BITS[w]
                elif w in ATTR1:
                    row.attr1 |= ATTR1[w]
                elif w in ATTR2:
                    row.attr2 |= ATTR2[w]
                else:
                    raise DefError("%s: unknown attribute %s" % (where, w))
            if "lang" in row.keys:
                for l in row.keys["lang"].split(","):
                    names = LANG_GROUPS.get(l, [l])
                    for n in names:
                        if n not in LANGS:
                            raise DefError("%s: unknown language %s" % (where, n))
                        row.flags |= 1 << LANGS.index(n)
            rows.append(row)
    return rows, enums, masks, implications


def build(rows, enums, masks, implications=()):
    problems = []
    seen = {}
    for r in rows:
        if r.text in seen:
            problems.append("%s: %s already defined at %s"
                            % (r.where, r.text, seen[r.text].where))
        seen[r.text] = r
    rows.sort(key=lambda r: r.text.encode("utf-8"))
    n = len(rows)
    index = {r.text: i for i, r in enumerate(rows)}
    enum_index = {e["name"]: i for i, e in enumerate(enums)}
    OPTION_IGNORE, OPTION_WARN_REMOVED = n + 2, n + 3

    for i, r in enumerate(rows):
        joined = bool(r.flags & FLAG_JOINED)
        k = r.keys
        r.text_length = len(r.text) - 1
        if r.text_length > 255:
            problems.append("%s: spelling too long" % r.where)
        # Aliases.
        r.alias_target = n
        if "alias" in k:
            a = k["alias"]
            if a == "@ignore":
                r.alias_target = OPTION_IGNORE
            elif a == "@removed":
                r.alias_target = OPTION_WARN_REMOVED
            elif a in index:
                r.alias_target = index[a]
            else:
                problems.append("%s: alias target %s is not a row" % (r.where, a))
        r.alias_arg = k.get("alias-arg")
        r.neg_alias_arg = k.get("neg-alias-arg")
        if r.neg_alias_arg is not None and r.alias_arg is None:
            problems.append("%s: neg-alias-arg without alias-arg" % r.where)
        if (r.alias_arg is not None) and r.alias_target == n:
            problems.append("%s: alias-arg on a row that is no alias" % r.where)
        # Cancelling row.
        if "neg" in k:
            if k["neg"] == "none":
                r.neg_index = -1
            elif k["neg"] in index:
                r.neg_index = index[k["neg"]]
            else:
                problems.append("%s: neg names unknown row %s" % (r.where, k["neg"]))
                r.neg_index = -1
        elif not (r.attr1 & ATTR1["reject-negative"]) and r.text[1:2] in "Wfgm" \
                and len(r.text) > 1:
            r.neg_index = i
        else:
            r.neg_index = -1
        # Variable.
        r.var = k.get("var")
        kind = k.get("kind")
        if kind is None:
            if "enum" in k:
                kind = "enum"
            elif "mask" in k:
                kind = "bit_set"
            elif (r.flags & (FLAG_JOINED | FLAG_SEPARATE)) \
                    and not (r.attr2 & (ATTR2["uinteger"] | ATTR2["wide"])):
                # An argument that is not a number is text, whether or not
                # a variable keeps it.
                kind = "string"
            else:
                kind = "integer"
        if kind not in KINDS:
            problems.append("%s: unknown kind %s" % (r.where, kind))
            kind = "integer"
        r.kind = kind
        if kind in ("bit_set", "bit_clear"):
            r.var = r.var or "target_flags"
            m = k.get("mask")
            if m not in masks:
                problems.append("%s: unknown mask %s" % (r.where, m))
                r.value = 0
            else:
                r.value = masks[m]
        else:
            r.value = int(k.get("value", "0"), 0)
        if kind not in ("integer", "string", "bit_set", "bit_clear") and not r.var:
            problems.append("%s: kind %s needs a variable" % (r.where, kind))
        r.enum = 0
        if kind == "enum":
            if k.get("enum") not in enum_index:
                problems.append("%s: unknown enum %s" % (r.where, k.get("enum")))
            else:
                r.enum = enum_index[k["enum"]]
        if "range" in k:
            lo, hi = k["range"].split(",")
            r.range_min, r.range_max = int(lo), int(hi)
        else:
            r.range_min, r.range_max = 0, -1
        r.help = k.get("help")
        r.missing = k.get("missing")
        r.warn = k.get("warn")
        r.init = k.get("init")

    # Back chains: the longest joined row whose spelling is a proper prefix.
    for i, r in enumerate(rows):
        r.back_chain = n
        best = -1
        for j in range(i - 1, -1, -1):
            o = rows[j]
            if (o.flags & FLAG_JOINED) and r.text.startswith(o.text) \
                    and len(o.text) < len(r.text):
                if best < 0 or len(o.text) > len(rows[best].text):
                    best = j
        if best >= 0:
            r.back_chain = best

    # Invariants.
    for i in range(n - 1):
        if rows[i].text.encode() >= rows[i + 1].text.encode():
            problems.append("rows %s and %s out of order"
                            % (rows[i].text, rows[i + 1].text))
    for i, r in enumerate(rows):
        if r.alias_target < n and rows[r.alias_target].alias_target != n:
            problems.append("%s: alias target %s is itself an alias"
                            % (r.where, rows[r.alias_target].text))
        joined = bool(r.flags & FLAG_JOINED)
        self_reject = (r.attr1 & ATTR1["reject-negative"]) and r.neg_index == i
        if r.neg_index >= 0 and (not joined or self_reject):
            j, steps = r.neg_index, 0
            while j != i and j >= 0 and steps <= n:
                j = rows[j].neg_index
                steps += 1
            if j != i:
                problems.append("%s: cancel ring from %s does not close"
                                % (r.where, r.text))
        if r.alias_target < n:
            t = rows[r.alias_target]
            negatable = not (r.attr1 & ATTR1["reject-negative"]) and \
                r.text[1:2] in "Wfgm"
            if negatable and r.neg_alias_arg is None:
                if r.alias_arg is not None:
                    problems.append("%s: %s has an alias argument but a \"no-\" "
                                    "form; give neg-alias-arg or reject-negative"
                                    % (r.where, r.text))
                elif t.attr1 & ATTR1["reject-negative"]:
                    problems.append("%s: the \"no-\" form of %s would reach %s, "
                                    "which refuses it" % (r.where, r.text, t.text))
            takes = bool(t.flags & (FLAG_JOINED | FLAG_SEPARATE))
            gives = r.alias_arg is not None or \
                bool(r.flags & (FLAG_JOINED | FLAG_SEPARATE))
            if takes != gives and not (takes and t.attr2 & ATTR2["missing-ok"]):
                problems.append("%s: %s and its alias target %s disagree about "
                                "taking an argument" % (r.where, r.text, t.text))
            if r.alias_arg is not None and (r.flags & (FLAG_JOINED | FLAG_SEPARATE)):
                problems.append("%s: an alias with an alias argument takes no "
                                "argument of its own" % r.where)
        if r.kind == "enum":
            e = enums[r.enum]
            if r.value not in (0, 1, 2):
                problems.append("%s: enum value must be 0, 1 or 2" % r.where)
            if r.value == 0 and not (r.attr1 & ATTR1["reject-negative"]) \
                    and r.text[1:2] in "Wfgm":
                problems.append("%s: a single-value enum option needs "
                                "reject-negative" % r.where)
            sets = [v[2] >> 2 for v in e["values"]]
            if r.value == 1 and any(s == 0 for s in sets):
                problems.append("%s: exclusive-set list with a value outside "
                                "any set" % r.where)
            if r.value in (0, 2) and any(s != 0 for s in sets):
                problems.append("%s: set numbers on a list that is not an "
                                "exclusive-set list" % r.where)
        if r.kind == "enum" and not (r.flags & FLAG_JOINED):
            problems.append("%s: enum row without a joined argument" % r.where)
        if r.missing is not None and r.missing.count("%qs") != 1:
            problems.append("%s: missing message needs one %%qs" % r.where)
        if r.flags & 0xfc00c000:
            problems.append("%s: reserved flag bits" % r.where)
    for e in enums:
        names = [v[0] for v in e["values"]]
        if len(set(names)) != len(names):
            problems.append("%s: enum %s repeats a spelling" % (e["where"], e["name"]))
        if not names:
            problems.append("%s: enum %s is empty" % (e["where"], e["name"]))
    # Spellings that differ only in punctuation get distinct names: the later
    # row in table order gets trailing underscores.
    idents = {}
    for r in rows:
        ident = identifier(r.text)
        while ident in idents:
            ident += "_"
        idents[ident] = r.text
        r.ident = ident

    # Variables: one field per distinct name, in order of first use.
    variables = {}
    order = []
    for r in rows:
        if not r.var:
            continue
        if r.kind == "deferred":
            ctype = "void *"
        elif r.kind == "string":
            ctype = "const char *"
        elif r.attr2 & ATTR2["wide"]:
            ctype = "int64_t"
        else:
            ctype = "int"
        v = variables.get(r.var)
        if v is None:
            v = {"name": r.var, "ctype": ctype, "init": None}
            variables[r.var] = v
            order.append(v)
        elif v["ctype"] != ctype:
            problems.append("%s: variable %s used as %s and %s"
                            % (r.where, r.var, v["ctype"], ctype))
        if r.init is not None:
            if v["init"] is not None and v["init"] != r.init:
                problems.append("%s: variable %s given two initial values"
                                % (r.where, r.var))
            v["init"] = r.init
    if "target_flags" not in variables:
        v = {"name": "target_flags", "ctype": "int", "init": None}
        variables["target_flags"] = v
        order.append(v)
    for v in order:
        if v["init"] is not None and v["ctype"] in ("void *",):
            problems.append("deferred variable %s has an initial value" % v["name"])
    resolved = []
    for (where, mask, option, implied, value) in implications:
        if option not in index:
            problems.append("%s: unknown option %s" % (where, option))
            continue
        if implied not in index:
            problems.append("%s: unknown implied option %s" % (where, implied))
            continue
        t = rows[index[implied]]
        if t.alias_target != n:
            problems.append("%s: implied option %s is an alias" % (where, implied))
        resolved.append((mask, index[option], index[implied], value))
    if problems:
        raise DefError("\n".join(problems))
    return rows, enums, order, resolved


def families(rows, variables, enums):
    """Row counts of every family a @count record can name."""
    n = len(rows)

    def count(pred):
        return sum(1 for i, r in enumerate(rows) if pred(r, i))

    fam = {
        "rows": n,
        "missing-messages": count(lambda r, i: r.missing is not None),
        "warn-messages": count(lambda r, i: r.warn is not None),
        "alias-args": count(lambda r, i: r.alias_arg is not None),
        "neg-alias-args": count(lambda r, i: r.neg_alias_arg is not None),
        "aliases": count(lambda r, i: r.alias_target != n),
        "aliases-of-rows": count(lambda r, i: r.alias_target < n),
        "aliases-ignore": count(lambda r, i: r.alias_target == n + 2),
        "aliases-removed": count(lambda r, i: r.alias_target == n + 3),
        "back-chains": count(lambda r, i: r.back_chain != n),
        "neg-self": count(lambda r, i: r.neg_index == i),
        "neg-none": count(lambda r, i: r.neg_index == -1),
        "ranges": count(lambda r, i: r.range_max != -1),
        "driver-only": count(lambda r, i: (r.flags & FLAG_DRIVER) and not
                             (r.flags & ((1 << len(LANGS)) - 1 | FLAG_COMMON))),
        "joined-or-separate": count(lambda r, i: (r.flags & (FLAG_JOINED | FLAG_SEPARATE))
                                    == FLAG_JOINED | FLAG_SEPARATE),
        "help": count(lambda r, i: r.help is not None),
        "enums": len(enums),
        "state-fields": len(variables),
        "nonzero-image": sum(1 for v in variables
                             if v["init"] not in (None, "0", "nullptr")),
    }
    for name, bit in CLASS_BITS.items():
        fam[name] = count(lambda r, i, b=bit: r.flags & b)
    for name, bit in list(ATTR1.items()):
        fam[name] = count(lambda r, i, b=bit: r.attr1 & b)
    for name, bit in list(ATTR2.items()):
        fam[name] = count(lambda r, i, b=bit: r.attr2 & b)
    for k in KINDS:
        fam["kind-" + k] = count(lambda r, i, k=k: r.kind == k)
    for b, lang in enumerate(LANGS):
        fam["lang-" + lang] = count(lambda r, i, b=b: r.flags & (1 << b))
    return fam


def check_counts(rows, variables, enums, counts):
    fam = families(rows, variables, enums)
    problems = []
    for where, name, want in counts:
        if name not in fam:
            problems.append("%s: unknown family %s" % (where, name))
        elif fam[name] != want:
            problems.append("%s: %d rows of family %s, the table needs %d"
                            % (where, fam[name], name, want))
    if problems:
        raise DefError("\n".join(problems))


def lang_identifier(name):
    return name.replace("++", "XX").replace("-", "_")


def emit(rows, enums, variables, implications, header_path, source_path):
    n = len(rows)
    h = []
    h.append("// Generated by vexel/optgen.py from vexel/options.def; do not edit.")
    h.append("#pragma once")
    h.append("")
    h.append("#include <cstdint>")
    h.append("")
    h.append("#define OPTION_ROW_COUNT %d" % n)
    h.append("#define OPTION_ENUM_COUNT %d" % len(enums))
    h.append("")
    h.append("enum option_code : unsigned {")
    for i, r in enumerate(rows):
        h.append("  %s = %d, // %s" % (r.ident, i, r.text.replace("\\", "\\\\")))
    h.append("  OPTION_UNRECOGNIZED = %d," % (n + 1))
    h.append("  OPTION_IGNORE = %d," % (n + 2))
    h.append("  OPTION_WARN_REMOVED = %d," % (n + 3))
    h.append("  OPTION_PROGRAM_NAME = %d," % (n + 4))
    h.append("  OPTION_INPUT_FILE = %d" % (n + 5))
    h.append("};")
    h.append("")
    h.append("// Every option variable, then the fields that no row names.")
    h.append("struct option_state {")
    for v in variables:
        h.append("  %s%s%s;" % (v["ctype"], "" if v["ctype"].endswith("*") else " ",
                                 v["name"]))
    h.append("  unsigned char exit_after_options;")
    h.append("  unsigned char *help_printed;")
    h.append("  unsigned char *help_enum_printed;")
    h.append("  int help_columns;")
    h.append("};")
    h.append("")
    with open(header_path, "w", encoding="utf-8") as f:
        f.write("\n".join(h) + "\n")

    s = []
    s.append("// Generated by vexel/optgen.py from vexel/options.def; do not edit.")
    s.append('#include "vexel/opts.h"')
    s.append("")
    s.append("#include <cstddef>")
    s.append("")
    strings = StringPool()
    s.append("const option_enum_value option_enum_values[] = {")
    first_value = []
    at = 0
    for i, e in enumerate(enums):
        first_value.append(at)
        s.append("  // %d: %s" % (i, e["name"]))
        for (name, value, flags) in e["values"]:
            s.append("  {%s, %d, %d}," % (strings.ref(name), value, flags))
        s.append("  {OPTION_NO_STRING, 0, 0},")
        at += len(e["values"]) + 1
    s.append("};")
    s.append("")
    s.append("const option_enum_descriptor option_enum_table[OPTION_ENUM_COUNT] = {")
    for i, e in enumerate(enums):
        s.append("  {%s, %s, %d, 4}, // %s"
                 % (strings.ref(e["heading"]), strings.ref(e["message"]),
                    first_value[i], e["name"]))
    s.append("};")
    s.append("")
    table = []
    for i, r in enumerate(rows):
        offset = "offsetof(option_state, %s)" % r.var if r.var else "0xffff"
        table.append("  {%s, %s, %s, %s, %s, %s, %d, %d, %d, %d, 0x%x, {0x%x, 0x%x}, "
                     "static_cast<unsigned short>(%s), %d, %s, %dLL, %d, %d},"
                     % (strings.ref(r.text), strings.ref(r.help),
                        strings.ref(r.missing), strings.ref(r.warn),
                        strings.ref(r.alias_arg), strings.ref(r.neg_alias_arg),
                        r.alias_target, r.back_chain, r.text_length, r.neg_index,
                    r.flags, r.attr1, r.attr2, offset, r.enum,
                        "VAR_" + r.kind, r.value, r.range_min, r.range_max))
    s.append("// The strings of the rows, at the offsets the rows give.")
    s.extend(strings.emit("option_strings"))
    s.append("")
    s.append("const option_descriptor option_table[OPTION_ROW_COUNT] = {")
    s.extend(table)
    s.append("};")
    s.append("")
    s.append("const option_implication option_implications[] = {")
    for (mask, option, implied, value) in implications:
        s.append("  {0x%x, %d, %d, %d}, // %s -> %s" % (
            mask, option, implied, -1 if value is None else value,
            rows[option].text, rows[implied].text))
    s.append("  {0, 0, 0, 0}")
    s.append("};")
    s.append("const unsigned option_implication_count = %d;" % len(implications))
    s.append("")
    s.append("namespace {")
    for i, lang in enumerate(LANGS):
        s.append("bool %s_handle_option_auto(option_state *opts, option_state *opts_set,"
                 % lang_identifier(lang))
        s.append("    size_t row, int64_t value, unsigned lang_mask, int kind, location_t loc,")
        s.append("    const option_handler_set *handlers, diagnostic_state *dc) {")
        s.append("  return apply_option_implications(%du, opts, opts_set, row, value," % (1 << i))
        s.append("                                   lang_mask, kind, loc, handlers, dc);")
        s.append("}")
    s.append("}  // namespace")
    s.append("")
    s.append("const language_auto_handler language_handle_option_auto[LANG_COUNT] = {")
    for lang in LANGS:
        s.append("  %s_handle_option_auto," % lang_identifier(lang))
    s.append("};")
    s.append("")
    s.append("const option_state option_state_image = {")
    for v in variables:
        init = v["init"]
        if v["ctype"] == "const char *":
            s.append("  %s, // %s" % (c_string(init) if init is not None else "nullptr",
                                      v["name"]))
        elif v["ctype"] == "void *":
            s.append("  nullptr, // %s" % v["name"])
        else:
            s.append("  %s, // %s" % (init if init is not None else "0", v["name"]))
    s.append("  0, nullptr, nullptr, 0")
    s.append("};")
    with open(source_path, "w", encoding="utf-8") as f:
        f.write("\n".join(s) + "\n")


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: optgen.py OPTIONS_DEF OUT_HEADER OUT_SOURCE\n")
        return 2
    try:
        counts = []
        rows, enums, masks, implications = parse(argv[1], counts)
        rows, enums, variables, implications = build(rows, enums, masks,
                                                     implications)
        check_counts(rows, variables, enums, counts)
    except DefError as e:
        sys.stderr.write("optgen: %s\n" % e)
        return 1
    emit(rows, enums, variables, implications, argv[2], argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
