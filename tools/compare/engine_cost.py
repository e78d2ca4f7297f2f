#!/usr/bin/env python3
"""Instructions the engine spends per frame and per process call, by path.

Usage: engine_cost.py --build DIR [--before PATH] [--seconds 60] [--work DIR]

Runs DIR/benchmarks/engine_cost (a build with -DPUMO_BENCHMARKS=ON) under
callgrind, counting only the calls into the measured instance and, of those,
only the instructions inside the module and libm. Prints a markdown table.
--before measures another build's Pumo.clap alongside, with the same program.
The fixed cost per process call is the part of a call's instructions that
does not grow with its frames, fitted through the 16- and 512-frame blocks
of the Duck path on a letter. The program runs faster than real time, so a
ducker beyond the listener slots searches them less often than it would in
a session. Needs valgrind.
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
    "duck-letter-ahead": ("duck-letter-ahead", 512, 0, None),
    "duck-sidechain": ("duck-sidechain", 512, 0, None),
    "duck-input": ("duck-input", 512, 0, None),
    "send": ("send", 512, 0, None),
    "send-ahead": ("send-ahead", 512, 0, None),
    "duck-letter-16": ("duck-letter", 16, 0, None),
    "duck-letter-ahead-16": ("duck-letter-ahead", 16, 0, None),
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


def fixed_cost(results):
    small, large = results["duck-letter-16"], results["duck-letter"]
    return (512 * per_call(small) - 16 * per_call(large)) / (512 - 16)


def beyond_slots(results):
    per_block = per_call(results["duck-letter-beyond-slots"]) - per_call(results["duck-letter"])
    one_frame = per_call(results["duck-letter-1-beyond-slots"]) / per_call(results["duck-letter-1"]) - 1
    return f"{per_block:+.0f} instructions per 512-frame call, {100 * one_frame:+.1f} % at 1-frame blocks"


def report(measured, seconds):
    """measured: (label, results) pairs, one column each."""
    labels = [label for label, _ in measured]
    lines = [
        f"{seconds} s of kick and bass at 48 kHz ({ONE_FRAME_SECONDS} s for 1-frame blocks); "
        "instructions in the module and libm during the measured instance's process calls.",
        "",
        "| case | block | " + " | ".join(f"{label} instr/frame" for label in labels) + " | "
        + " | ".join(f"{label} instr/call" for label in labels) + " |",
        "|---|---|" + "---|" * (2 * len(labels)),
    ]
    for name, (path, block, listeners, _) in CASES.items():
        label = path + (f", {listeners} listeners before it" if listeners else "")
        frames = " | ".join(f"{per_frame(results[name]):.1f}" for _, results in measured)
        calls = " | ".join(f"{per_call(results[name]):.0f}" for _, results in measured)
        lines.append(f"| {label} | {block} | {frames} | {calls} |")
    lines.append("")
    for label, results in measured:
        lines.append(f"{label}: fixed cost per process call (Duck on a letter, fitted through 16 and 512 frames) "
                     f"{fixed_cost(results):.0f} instructions; a ducker beyond the {SLOTS} listener slots "
                     f"{beyond_slots(results)}.")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="a Release build with -DPUMO_BENCHMARKS=ON")
    parser.add_argument("--before", help="another Pumo.clap to measure alongside the build's own")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--work", help="where the profiles go (default: a new temporary folder)")
    options = parser.parse_args()
    program = os.path.join(os.path.abspath(options.build), "benchmarks", "engine_cost")
    if not os.path.exists(program):
        sys.exit(f"no {program}: configure with -DPUMO_BENCHMARKS=ON and build engine_cost")
    modules = [("after", [])] if options.before else [("build", [])]
    if options.before:
        modules.insert(0, ("before", [os.path.abspath(options.before)]))
    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="pumo-engine-cost-"))
    os.makedirs(work, exist_ok=True)
    # Instructions do not depend on load, so the cases run side by side.
    with ThreadPoolExecutor(max_workers=min(len(CASES) * len(modules), os.cpu_count() or 1, 8)) as pool:
        futures = {(label, name): pool.submit(measure, program, plugin, work, f"{label}-{name}", case, options.seconds)
                   for label, plugin in modules for name, case in CASES.items()}
        measured = [(label, {name: futures[(label, name)].result() for name in CASES}) for label, _ in modules]
    print(report(measured, options.seconds))
    print(f"\n(profiles in {work})")


if __name__ == "__main__":
    main()
