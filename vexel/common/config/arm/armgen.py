#!/usr/bin/env python3
"""Builds the ARM architecture, CPU and FPU tables from arm-tables.def.

Usage: armgen.py ARM_TABLES_DEF OUT_SOURCE

The definition file is described at its top.  Every name it uses must
exist (features, groups, FPU rows, architectures, extension lists,
extensions and the targets of aliases), every table must have the number
of rows its "count" line gives, and each feature number is given once.  A
broken rule stops the build with a message naming the line.
"""

import os
import shlex
import sys

# The build must not write compiled modules into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", ".."))
import optgen  # noqa: E402

MAX_FEATURE = 65
KINDS = ("fpu", "arch", "cpu")


class DefError(Exception):
    pass


class Extension:
    def __init__(self, name, remove, alias_of, features):
        self.name = name
        self.remove = remove
        self.alias_of = alias_of
        self.features = features


class Tables:
    def __init__(self):
        self.features = {}       # name -> number
        self.numbers = {}        # number -> name
        self.groups = {}         # name -> set
        self.fpus = []           # (name, set)
        self.fpu_by_name = {}
        self.lists = {}          # name -> [Extension]
        self.list_order = []
        self.archs = []          # (name, list name or None, set)
        self.arch_by_name = {}
        self.cpus = []           # (name, arch, list, [(alias, visible)], set)
        self.counts = {}
        self.used_lists = set()

    # Items: feature, group, fpu:NAME, arch:NAME, ext:NAME.
    def resolve(self, items, where, extensions=None):
        out = set()
        for item in items:
            if item.startswith("fpu:"):
                name = item[4:]
                if name not in self.fpu_by_name:
                    raise DefError("%s: no FPU row %r before this line" %
                                   (where, name))
                out |= self.fpu_by_name[name]
            elif item.startswith("arch:"):
                name = item[5:]
                if name not in self.arch_by_name:
                    raise DefError("%s: no architecture %r before this line" %
                                   (where, name))
                out |= self.arch_by_name[name][1]
            elif item.startswith("ext:"):
                name = item[4:]
                found = [e for e in (extensions or []) if e.name == name]
                if not found:
                    raise DefError("%s: no extension %r to take features from"
                                   % (where, name))
                e = found[0]
                if e.remove or e.alias_of:
                    raise DefError("%s: extension %r is not an additive one"
                                   % (where, name))
                out |= e.features
            elif item in self.groups:
                out |= self.groups[item]
            elif item in self.features:
                out.add(self.features[item])
            else:
                raise DefError("%s: unknown feature or group %r" %
                               (where, item))
        return out


def parse(path):
    t = Tables()
    current = None  # (list name, [Extension]) while inside "extensions"
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line)
        head, rest = words[0], words[1:]

        if current is not None:
            name, exts = current
            if head == "end":
                if not exts:
                    raise DefError("%s: extension list %r is empty" %
                                   (where, name))
                t.lists[name] = exts
                t.list_order.append(name)
                current = None
                continue
            if head not in ("add", "remove", "alias") or not rest:
                raise DefError("%s: expected add, remove, alias or end" %
                               where)
            ext_name = rest[0]
            if any(e.name == ext_name for e in exts):
                raise DefError("%s: extension %r twice in list %r" %
                               (where, ext_name, name))
            if head == "alias":
                if len(rest) != 2:
                    raise DefError("%s: alias NAME TARGET" % where)
                target = [e for e in exts if e.name == rest[1]]
                if not target:
                    raise DefError("%s: alias %r names no extension %r of "
                                   "the list" % (where, ext_name, rest[1]))
                if target[0].remove or target[0].alias_of:
                    raise DefError("%s: alias %r must name an additive "
                                   "extension" % (where, ext_name))
                exts.append(Extension(ext_name, False, rest[1],
                                      set(target[0].features)))
                continue
            features = t.resolve(rest[1:], where, exts)
            if not features:
                raise DefError("%s: extension %r has no features" %
                               (where, ext_name))
            exts.append(Extension(ext_name, head == "remove", None, features))
            continue

        if head == "feature":
            if len(rest) != 2 or not rest[0].isdigit():
                raise DefError("%s: feature NUMBER NAME" % where)
            n, name = int(rest[0]), rest[1]
            if not 1 <= n <= MAX_FEATURE:
                raise DefError("%s: feature number %d outside 1..%d" %
                               (where, n, MAX_FEATURE))
            if n in t.numbers:
                raise DefError("%s: feature number %d given twice" %
                               (where, n))
            if name in t.features or name in t.groups:
                raise DefError("%s: name %r given twice" % (where, name))
            t.features[name] = n
            t.numbers[n] = name
        elif head == "group":
            if len(rest) < 2:
                raise DefError("%s: group NAME ITEM..." % where)
            if rest[0] in t.groups or rest[0] in t.features:
                raise DefError("%s: name %r given twice" % (where, rest[0]))
            t.groups[rest[0]] = t.resolve(rest[1:], where)
        elif head == "fpu":
            if len(rest) < 2:
                raise DefError("%s: fpu NAME ITEM..." % where)
            if rest[0] in t.fpu_by_name:
                raise DefError("%s: FPU %r given twice" % (where, rest[0]))
            features = t.resolve(rest[1:], where)
            t.fpus.append((rest[0], features))
            t.fpu_by_name[rest[0]] = features
        elif head == "extensions":
            if len(rest) != 1:
                raise DefError("%s: extensions LIST" % where)
            if rest[0] in t.lists:
                raise DefError("%s: list %r given twice" % (where, rest[0]))
            current = (rest[0], [])
        elif head in ("arch", "cpu"):
            if not rest:
                raise DefError("%s: %s NAME ..." % (where, head))
            name = rest[0]
            keys = {}
            items = []
            for w in rest[1:]:
                key, eq, value = w.partition("=")
                if eq and key in ("extensions", "arch", "aliases"):
                    if key in keys:
                        raise DefError("%s: %s= twice" % (where, key))
                    keys[key] = value
                else:
                    items.append(w)
            list_name = keys.get("extensions")
            if list_name is not None:
                if list_name not in t.lists:
                    raise DefError("%s: no extension list %r" %
                                   (where, list_name))
                t.used_lists.add(list_name)
            if head == "arch":
                if "arch" in keys or "aliases" in keys:
                    raise DefError("%s: an architecture takes only "
                                   "extensions=" % where)
                if name in t.arch_by_name:
                    raise DefError("%s: architecture %r given twice" %
                                   (where, name))
                features = t.resolve(items, where)
                if not features:
                    raise DefError("%s: architecture %r has no features" %
                                   (where, name))
                t.archs.append((name, list_name, features))
                t.arch_by_name[name] = (list_name, features)
            else:
                arch = keys.get("arch")
                if arch is None:
                    raise DefError("%s: cpu %r needs arch=" % (where, name))
                if arch not in t.arch_by_name:
                    raise DefError("%s: no architecture %r" % (where, arch))
                arch_list, arch_features = t.arch_by_name[arch]
                features = set(arch_features) | t.resolve(
                    items, where, t.lists.get(arch_list) if arch_list else [])
                aliases = []
                if keys.get("aliases"):
                    for a in keys["aliases"].split(","):
                        alias, colon, flag = a.partition(":")
                        if colon and flag != "hidden":
                            raise DefError("%s: alias flag must be hidden" %
                                           where)
                        aliases.append((alias, not colon))
                t.cpus.append((name, arch, list_name, aliases, features))
        elif head == "count":
            if len(rest) != 2 or rest[0] not in KINDS or not rest[1].isdigit():
                raise DefError("%s: count fpu|arch|cpu N" % where)
            t.counts[rest[0]] = int(rest[1])
        else:
            raise DefError("%s: unknown record %r" % (where, head))

    if current is not None:
        raise DefError("%s: extension list %r has no end" % (path, current[0]))
    check(t, path)
    return t


def check(t, path):
    rows = {"fpu": len(t.fpus), "arch": len(t.archs), "cpu": len(t.cpus)}
    for kind in KINDS:
        if kind not in t.counts:
            raise DefError("%s: no count line for the %s table" % (path, kind))
        if rows[kind] != t.counts[kind]:
            raise DefError("%s: the %s table has %d rows, its count says %d" %
                           (path, kind, rows[kind], t.counts[kind]))
    for g in ("ALL_FPU_FEATURES", "MULTILIB_IGNORED"):
        if g not in t.groups:
            raise DefError("%s: group %s is missing" % (path, g))
    unused = [n for n in t.list_order if n not in t.used_lists]
    if unused:
        raise DefError("%s: extension lists never used: %s" %
                       (path, ", ".join(unused)))
    seen = {}
    for name, _, _, aliases, _ in t.cpus:
        for n in [name] + [a for a, _ in aliases]:
            if n in seen:
                raise DefError("%s: CPU name %r used by %s and %s" %
                               (path, n, seen[n], name))
            seen[n] = name


def ident(name):
    return "".join(c if c.isalnum() else "_" for c in name)


def feature_list(features):
    return "{" + ", ".join(str(n) for n in sorted(features)) + \
        (", 0}" if features else "0}")


def emit(t, out_path):
    # The rows keep offsets into blocks of names, feature lists, extension
    # lists and alias lists instead of pointers, which the loader would have
    # to relocate at every start.
    strings = optgen.StringPool("ARM_NONE")
    feature_block, feature_at = [], {}

    def features_ref(features, what):
        key = tuple(sorted(features))
        if key not in feature_at:
            at = sum(len(k) + 1 for k, _ in feature_block)
            feature_at[key] = at
            feature_block.append((key, what))
        return "%du" % feature_at[key]

    fpu_rows = []
    for name, features in t.fpus:
        fpu_rows.append("    {%s, %s},  // %s" % (
            strings.ref(name), features_ref(features, "fpu " + name), name))
    ext_rows, ext_index = [], {}
    n = 0
    for lname in t.list_order:
        ext_index[lname] = n
        n += len(t.lists[lname]) + 1
        ext_rows.append("    // %d: %s" % (ext_index[lname], lname))
        for e in t.lists[lname]:
            ext_rows.append("    {%s, %s, %s, %s},  // %s" % (
                strings.ref(e.name), "true" if e.remove else "false",
                "true" if e.alias_of else "false",
                features_ref(e.features, "%s +%s" % (lname, e.name)), e.name))
        ext_rows.append("    {ARM_NONE, false, false, 0},")
    arch_index = {}
    arch_rows = []
    for i, (name, lname, features) in enumerate(t.archs):
        arch_index[name] = i
        arch_rows.append("    {{%s, %s, %s}},  // %s" % (
            strings.ref(name), "%du" % ext_index[lname] if lname else "ARM_NONE",
            features_ref(features, "arch " + name), name))
    alias_rows, cpu_rows = [], []
    n = 0
    for name, arch, lname, aliases, features in t.cpus:
        aliases_at = "ARM_NONE"
        if aliases:
            aliases_at = "%du" % n
            for a, v in aliases:
                alias_rows.append("    {%s, %s},  // %s" % (
                    strings.ref(a), "true" if v else "false", a))
            alias_rows.append("    {ARM_NONE, false},")
            n += len(aliases) + 1
        cpu_rows.append("    {{%s, %s, %s}, %s, %d},  // %s" % (
            strings.ref(name), "%du" % ext_index[lname] if lname else "ARM_NONE",
            features_ref(features, "cpu " + name), aliases_at,
            arch_index[arch], name))

    s = []
    s.append("// Generated by armgen.py from arm-tables.def; do not edit.")
    s.append('#include "vexel/common/config/arm/arm-common.h"')
    s.append("")
    s.append("const unsigned char arm_all_fpu_features[] = %s;" %
             feature_list(t.groups["ALL_FPU_FEATURES"]))
    s.append("const unsigned char arm_multilib_ignored_features[] = %s;" %
             feature_list(t.groups["MULTILIB_IGNORED"]))
    s.append("")
    s.extend(strings.emit("arm_table_strings"))
    s.append("")
    s.append("const unsigned char arm_feature_lists[] = {")
    at = 0
    for key, what in feature_block:
        s.append("    %s  // %d: %s" % ("".join("%d, " % f for f in key) + "0,",
                                        at, what))
        at += len(key) + 1
    s.append("};")
    s.append("")
    s.append("const arm_extension arm_extension_lists[] = {")
    s.extend(ext_rows or ["    {ARM_NONE, false, false, 0},"])
    s.append("};")
    s.append("")
    s.append("const arm_cpu_alias arm_cpu_alias_lists[] = {")
    s.extend(alias_rows or ["    {ARM_NONE, false},"])
    s.append("};")
    s.append("")
    s.append("const arm_fpu_row arm_fpu_table[] = {")
    s.extend(fpu_rows)
    s.append("};")
    s.append("const unsigned arm_fpu_table_size = %d;" % len(t.fpus))
    s.append("")
    s.append("const arm_arch_row arm_arch_table[] = {")
    s.extend(arch_rows)
    s.append("};")
    s.append("const unsigned arm_arch_table_size = %d;" % len(t.archs))
    s.append("")
    s.append("const arm_cpu_row arm_cpu_table[] = {")
    s.extend(cpu_rows)
    s.append("};")
    s.append("const unsigned arm_cpu_table_size = %d;" % len(t.cpus))
    text = "\n".join(s) + "\n"
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: armgen.py ARM_TABLES_DEF OUT_SOURCE\n")
        return 2
    try:
        tables = parse(argv[1])
    except DefError as e:
        sys.stderr.write("armgen.py: %s\n" % e)
        return 1
    emit(tables, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
