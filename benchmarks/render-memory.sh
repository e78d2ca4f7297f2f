#!/usr/bin/env bash
# Peak memory and speed of pumo-render over 10 s, 10 min and 1 h of 48 kHz stereo audio, a
# kick and a bass track (32-bit float WAV, the demo repeated), measured by /usr/bin/time -v.
#   benchmarks/render-memory.sh BUILD_DIR [WORK_DIR]
# BUILD_DIR is a build with -DPUMO_BENCHMARKS=ON (render_input and pumo-render built). WORK_DIR
# (default: a temporary folder) needs about 6 GB free for the hour: each length's files are
# removed before the next.
set -euo pipefail
build="$1"
work="${2:-$(mktemp -d)}"
render="$build/tools/render/pumo-render"
make_input="$build/benchmarks/render_input"
printf '%-8s %10s %12s %14s %10s\n' length "peak RSS" "wall time" "speed (tool)" "vs real"
for seconds in 10 600 3600; do
  dir="$work/$seconds"
  mkdir -p "$dir"
  "$make_input" "$seconds" "$dir"
  log="$dir/time.log"
  /usr/bin/time -v "$render" --send "$dir/kick.wav" --duck "$dir/bass.wav" --out "$dir/out" >"$dir/run.log" 2>"$log"
  rss_kb="$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$log")"
  wall="$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")"
  speed="$(sed -n 's/.*: \([0-9.]*x\) real time$/\1/p' "$dir/run.log")"
  awk -v name="${seconds}s" -v rss="$rss_kb" -v wall="$wall" -v speed="$speed" -v seconds="$seconds" 'BEGIN {
    n = split(wall, part, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + part[i]
    printf "%-8s %7.1f MB %10.2f s %14s %9.0fx\n", name, rss / 1024, s, speed, seconds / s
  }'
  rm -rf "$dir"
done
