#!/usr/bin/env python3
"""Checks one SARIF log for the tests: strict JSON (no duplicate member
names, no NaN or Infinity), then the SARIF 2.1.0 JSON schema.

    check_sarif.py SCHEMA FILE

Exit status 0 when the log is valid; 1 with the reasons on standard output
otherwise."""
import json
import sys

import jsonschema


def no_duplicates(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise ValueError("duplicate member %r" % key)
        seen.add(key)
    return dict(pairs)


def no_constant(name):
    raise ValueError("not JSON: %s" % name)


def main():
    schema_path, log_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(log_path, encoding="utf-8") as f:
        text = f.read()
    try:
        log = json.loads(text, object_pairs_hook=no_duplicates,
                         parse_constant=no_constant)
    except ValueError as e:
        print("not strict JSON: %s" % e)
        return 1
    validator_class = jsonschema.validators.validator_for(schema)
    validator = validator_class(schema)
    errors = sorted(validator.iter_errors(log), key=lambda e: list(e.path))
    for e in errors:
        print("%s: %s" % ("/".join(str(p) for p in e.path) or "(log)",
                          e.message))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
