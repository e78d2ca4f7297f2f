#!/usr/bin/env python3
"""Instructions the engine spends per frame and per process call, by path.

Usage: engine_cost.py --build DIR [--plugin PATH] [--seconds 60] [--work DIR]

Runs DIR/benchmarks/engine_cost (a build with -DPUMO_BENCHMARKS=ON) under
callgrind, counting only the calls into the measured instance and, of those,
only the instructions inside the module and libm. Prints a markdown table.
--plugin measures another build's Pumo.clap with the same program.
The fixed cost per process call is the part of a call's instructions that
does not grow with its frames, fitted through the 16- and 512-frame blocks
of the Duck path on a letter. Needs valgrind.
"""
import argparse
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callgrind_objects import object_costs  # noqa: E402

PLUG_IN_OBJECTS = ("Pumo.clap", "libm.so")
ONE_FRAME_SECONDS = 10  # a call per frame: a sixth of the material keeps the run short
SLOTS = 32

# name: (path, block frames, other listeners on the letter, seconds or None for --seconds)
CASES = {
    "duck-letter": ("duck-letter", 512, 0, None),
    "duck-sidechain": ("duck-sidechain", 512, 0, None),
    "duck-input": ("duck-input", 512, 0, None),
    "send": ("send", 512, 0, None),
    "duck-letter-16": ("duck-letter", 16, 0, None),
    "duck-letter-beyond-slots": ("duck-letter", 512, SLOTS, None),
    "duck-letter-1": ("duck-letter", 1, 0, ONE_FRAME_SECONDS),
    "duck-letter-1-beyond-slots": ("duck-letter", 1, SLOTS, ONE_FRAME_SECONDS),
}


def measure(program, plugin, work, name, case, seconds):
    path, block, listeners, own_seconds = case
    profile = os.path.join(work, f"{name}.callgrind")
    command = [program, path, str(block), str(own_seconds or seconds), str(listeners), *plugin]
    result = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=measuredProcess*",
                             f"--callgrind-out-file={profile}", *command], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stderr}")
    fields = result.stdout.split()
    calls, frames = int(fields[fields.index("calls") + 1]), int(fields[fields.index("frames") + 1])
    costs = object_costs(profile)
    instructions = sum(cost for obj, cost in costs.items() if any(part in (obj or "") for part in PLUG_IN_OBJECTS))
    return {"calls": calls, "frames": frames, "instructions": instructions}


def per_call(result):
    return result["instructions"] / result["calls"]


def per_frame(result):
    return result["instructions"] / result["frames"]


def report(results, seconds):
    small, large = results["duck-letter-16"], results["duck-letter"]
    fixed = (512 * per_call(small) - 16 * per_call(large)) / (512 - 16)
    lines = [
        f"{seconds} s of kick and bass at 48 kHz ({ONE_FRAME_SECONDS} s for 1-frame blocks); "
        "instructions in the module and libm during the measured instance's process calls.",
        "",
        "| case | block | instr/frame | instr/call |",
        "|---|---|---|---|",
    ]
    for name, (path, block, listeners, _) in CASES.items():
        label = path + (f", {listeners} listeners before it" if listeners else "")
        lines.append(f"| {label} | {block} | {per_frame(results[name]):.1f} | {per_call(results[name]):.0f} |")
    beyond = per_call(results["duck-letter-beyond-slots"]) - per_call(large)
    beyond_one = per_call(results["duck-letter-1-beyond-slots"]) / per_call(results["duck-letter-1"]) - 1
    lines += [
        "",
        f"Fixed cost per process call (Duck on a letter, fitted through 16 and 512 frames): {fixed:.0f} instructions.",
        f"A ducker beyond the {SLOTS} listener slots: {beyond:+.0f} instructions per 512-frame call, "
        f"{100 * beyond_one:+.1f} % at 1-frame blocks.",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a Release build with -DPUMO_BENCHMARKS=ON")
    parser.add_argument("--plugin", help="the Pumo.clap to measure (default: the one of --build)")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--work", help="where the profiles go (default: a new temporary folder)")
    options = parser.parse_args()
    program = os.path.join(os.path.abspath(options.build), "benchmarks", "engine_cost")
    if not os.path.exists(program):
        sys.exit(f"no {program}: configure with -DPUMO_BENCHMARKS=ON and build engine_cost")
    plugin = [os.path.abspath(options.plugin)] if options.plugin else []
    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="pumo-engine-cost-"))
    os.makedirs(work, exist_ok=True)
    # Instructions do not depend on load, so the cases run side by side.
    with ThreadPoolExecutor(max_workers=min(len(CASES), os.cpu_count() or 1, 8)) as pool:
        futures = {name: pool.submit(measure, program, plugin, work, name, case, options.seconds)
                   for name, case in CASES.items()}
        results = {name: future.result() for name, future in futures.items()}
    print(report(results, options.seconds))
    print(f"\n(profiles in {work})")


if __name__ == "__main__":
    main()
