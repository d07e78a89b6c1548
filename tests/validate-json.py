#!/usr/bin/env python3
"""Validates JSON documents against a JSON Schema (draft 2020-12).

usage: validate-json.py SCHEMA [DOCUMENT...]   (no DOCUMENT: one document on standard input)
"""
import json
import sys

from jsonschema import Draft202012Validator


def main() -> int:
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)

    sources = sys.argv[2:] or ["-"]
    failures = 0
    for source in sources:
        text = sys.stdin.read() if source == "-" else open(source, encoding="utf-8").read()
        for error in validator.iter_errors(json.loads(text)):
            failures += 1
            where = "/".join(str(p) for p in error.absolute_path) or "(the document)"
            print(f"{source}: {where}: {error.message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
