#!/usr/bin/env python3
"""Instructions executed in each shared object of a callgrind profile.

Usage: callgrind_objects.py PROFILE [OBJECT-SUBSTRING ...]
Without substrings it lists every object with its own instructions (the cost
of calls into other objects is counted where it is spent). With substrings it
prints the sum over the objects whose path contains any of them.
"""
import re
import sys


def object_costs(path):
    names = {}
    costs = {}
    current = None
    after_call = False
    positions = 1  # "positions: instr line" profiles give two columns before the cost
    with open(path) as profile:
        for line in profile:
            if line.startswith("positions:"):
                positions = len(line.split()) - 1
                continue
            if line.startswith("ob="):
                current = resolve(names, line[3:].strip())
                continue
            if line.startswith("cob="):
                resolve(names, line[4:].strip())  # objects are named where first seen
                continue
            if line.startswith("calls="):
                after_call = True  # the next cost line is the callee's inclusive cost
                continue
            if line[:1].isdigit() or line[:1] in "+-*":
                fields = line.split()
                if len(fields) > positions and not after_call:
                    costs[current] = costs.get(current, 0) + int(fields[positions])
                after_call = False
    return {names.get(key, key): cost for key, cost in costs.items()}


def resolve(names, text):
    match = re.match(r"\((\d+)\)\s*(.*)", text)
    if not match:
        return text
    key, name = match.groups()
    if name:
        names[key] = name
    return key


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    costs = object_costs(sys.argv[1])
    wanted = sys.argv[2:]
    if wanted:
        print(sum(cost for name, cost in costs.items() if any(part in (name or "") for part in wanted)))
        return
    for name, cost in sorted(costs.items(), key=lambda item: -item[1]):
        print(f"{cost:>14} {name}")


if __name__ == "__main__":
    main()
