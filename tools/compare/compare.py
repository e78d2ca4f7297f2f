#!/usr/bin/env python3
"""Side-by-side cost of Pumo and of ZamCompX2, a sidechain compressor from
Debian's zam-plugins, on the same generated five minutes of kick and bass.

Usage: compare.py --render PATH/pumo-render [--seconds 300] [--repeat 3] [--work DIR]

Each configuration runs under /usr/bin/time -v (the quickest of --repeat runs
counts) and once under callgrind. Prints a markdown report. Needs the Debian
packages lv2file zam-plugins lv2-examples valgrind time libsndfile1-dev g++.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callgrind_objects import object_costs  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_RATE = 48000
ZAM = "urn:zamaudio:ZamCompX2"
AMP = "http://lv2plug.in/plugins/eg-amp"
PACKAGES = "lv2file zam-plugins lv2-examples valgrind time libsndfile1-dev g++"


def runs(render, work):
    def pumo(name, *settings):
        return [render, "--send", f"{work}/kick.wav", "--duck", f"{work}/bass.wav", *settings,
                "--out", f"{work}/out-{name}"]

    def lv2(name, plugin, *ports):
        return ["lv2file", "--ignore-clipping", "-i", f"{work}/bass+kick.wav", "-o", f"{work}/{name}.wav",
                *ports, plugin]

    zam_ports = ["-p", "sidechain:1", "-p", "thr:-30", "-p", "rat:10",
                 "-c", "1:lv2_audio_in_1", "-c", "2:lv2_audio_in_2", "-c", "3:lv2_sidechain_in"]
    return {
        "pumo-bus": pumo("pumo-bus"),
        "pumo-sidechain": pumo("pumo-sidechain", "--set", "source=sidechain"),
        "pumo-pass": pumo("pumo-pass", "--set", "mode=send"),
        "zam": lv2("zam", ZAM, *zam_ports),
        "amp-pass": lv2("amp-pass", AMP, "-p", "gain:0"),
    }


def require_tools():
    missing = [tool for tool in ("lv2file", "lv2ls", "valgrind", "g++", "pkg-config") if not shutil.which(tool)]
    if not os.path.exists("/usr/bin/time"):
        missing.append("/usr/bin/time")
    if missing:
        sys.exit(f"missing {' '.join(missing)}: apt-get install {PACKAGES}")
    plugins = subprocess.run(["lv2ls"], capture_output=True, text=True).stdout.split()
    if ZAM not in plugins or AMP not in plugins:
        sys.exit(f"ZamCompX2 or eg-amp is not installed: apt-get install {PACKAGES}")


def make_input(work, seconds):
    program = f"{work}/make_input"
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sndfile"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run(["g++", "-std=c++20", "-O2", "-o", program, f"{HERE}/make_input.cpp", *flags], check=True)
    subprocess.run([program, str(seconds), work], check=True)


def cpu_seconds(command):
    """User plus system time of one run, from /usr/bin/time -v."""
    result = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stderr}")
    times = dict(re.findall(r"^\s*(User time|System time) \(seconds\): ([\d.]+)$", result.stderr, re.M))
    return float(times["User time"]) + float(times["System time"])


def callgrind(name, command, work):
    profile = f"{work}/{name}.callgrind"
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}", *command],
                   capture_output=True, check=True)
    with open(profile) as text:
        total = int(re.search(r"^summary: (\d+)$", text.read(), re.M).group(1))
    return total, object_costs(profile)


def own(objects, *parts):
    return sum(cost for name, cost in objects.items() if any(part in (name or "") for part in parts))


def report(seconds, times, profiles):
    frames = seconds * SAMPLE_RATE

    def per_frame(value):
        return value / frames

    pumo_pass = profiles["pumo-pass"][1]
    amp_pass = profiles["amp-pass"][1]
    # The pass-through session holds two Send instances (the kick's and the bass's);
    # the measured one holds one Send and the Duck instance.
    send_instance = own(pumo_pass, "Pumo.clap") / 2
    host_libm = {"pumo": own(pumo_pass, "libm.so"), "zam": own(amp_pass, "libm.so")}
    plug_in = {
        "pumo-bus": own(profiles["pumo-bus"][1], "Pumo.clap", "libm.so") - send_instance - host_libm["pumo"],
        "pumo-sidechain": own(profiles["pumo-sidechain"][1], "Pumo.clap", "libm.so") - send_instance
        - host_libm["pumo"],
        "zam": own(profiles["zam"][1], "ZamCompX2_dsp.so", "libm.so") - host_libm["zam"],
    }
    passes = {"pumo-bus": "pumo-pass", "pumo-sidechain": "pumo-pass", "zam": "amp-pass"}
    lines = [
        f"{seconds} s at {SAMPLE_RATE} Hz = {frames} stereo frames per run.",
        "",
        "| run | CPU s | instructions | per frame | plug-in's own per frame | "
        "minus pass-through: per frame | minus pass-through: CPU s |",
        "|---|---|---|---|---|---|---|",
    ]
    for name in ("pumo-bus", "pumo-sidechain", "zam", "pumo-pass", "amp-pass"):
        total = profiles[name][0]
        row = [name, f"{times[name]:.2f}", f"{total:,}", f"{per_frame(total):.0f}"]
        if name in plug_in:
            base = passes[name]
            row += [f"{per_frame(plug_in[name]):.0f}", f"{per_frame(total - profiles[base][0]):.0f}",
                    f"{times[name] - times[base]:.2f}"]
        else:
            row += ["", "", ""]
        lines.append("| " + " | ".join(row) + " |")
    zam = plug_in["zam"]
    lines += ["", "Ratios to ZamCompX2 (plug-in's own instructions per frame): " + ", ".join(
        f"{name} {plug_in[name] / zam:.2f}" for name in ("pumo-bus", "pumo-sidechain"))]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--render", required=True, help="pumo-render of a Release build")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--work", help="where the inputs, outputs and profiles go (default: a new temporary folder)")
    options = parser.parse_args()
    require_tools()
    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="pumo-compare-"))
    os.makedirs(work, exist_ok=True)
    make_input(work, options.seconds)
    commands = runs(os.path.abspath(options.render), work)
    # Timed one after another on a quiet machine; profiled side by side, since instructions do not depend on load.
    times = {name: min(cpu_seconds(command) for _ in range(options.repeat)) for name, command in commands.items()}
    with ThreadPoolExecutor(max_workers=len(commands)) as pool:
        futures = {name: pool.submit(callgrind, name, command, work) for name, command in commands.items()}
        profiles = {name: future.result() for name, future in futures.items()}
    print(report(options.seconds, times, profiles))
    print(f"\n(inputs, outputs and profiles in {work})")


if __name__ == "__main__":
    main()
