#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates every line of standard input, korvane-report's JSON Lines, against the schema named
# by the first argument; prints one line per invalid object and exits 1 if there was any.
import json
import sys

import jsonschema

with open(sys.argv[1], encoding="utf-8") as schema_file:
    validator = jsonschema.Draft7Validator(json.load(schema_file))
bad = 0
lines = 0
for number, line in enumerate(sys.stdin.buffer, 1):
    lines += 1
    if not line.endswith(b"\n"):
        print(f"line {number}: not ended by a line feed")
        bad += 1
    document = json.loads(line.decode("utf-8"))
    for error in validator.iter_errors(document):
        path = "/".join(str(part) for part in error.absolute_path)
        print(f"line {number} ({document.get('file')}): /{path}: {error.message}")
        bad += 1
print(f"{lines} lines")
sys.exit(1 if bad else 0)
