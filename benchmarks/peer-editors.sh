#!/usr/bin/env bash
# The open editors of Pumo and of sidechain compressors while audio plays, as an outside tester
# measures them: each plug-in alone in Debian's jalv.qt5 under Xvfb (Mesa's llvmpipe), JACK on
# its dummy back end, the demo's bass looping into the plug-in and its kick into the sidechain;
# jalv's whole-process CPU over the measured seconds, and the frames that reached its window,
# counted from outside with X DAMAGE.
#   benchmarks/peer-editors.sh BUILD [SECONDS [LV2_DIR]]
# BUILD: a build with tests (frame-count and session-audio) and the LV2 bundle; LV2_DIR: the
# folder of another build's Pumo.lv2 to measure instead (an older one, say). Runs in a
# /dev/shm of its own (tests/private-shm.sh). Needs jalv, libqt5x11extras5, xvfb, jackd2,
# sndfile-tools and xdotool, and the peers: lsp-plugins-lv2, x42-plugins, zam-plugins (Debian).
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-5}"
pumo_lv2="$(cd "${3:-$build/lv2}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
settle=3 # seconds for the editor's first frames and the audio to arrive

if [ -z "${PEER_EDITORS_PRIVATE:-}" ]; then
  exec env PEER_EDITORS_PRIVATE=1 "$here/../tests/private-shm.sh" "$0" "$@"
fi

work="$(mktemp -d)"
jackd_pid=""
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  "$here/../tests/xvfb.sh" stop "$work/xvfb" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tests/qtractor/session-audio" clips "$work" >/dev/null
"$here/../tests/xvfb.sh" start "$work/xvfb" >/dev/null
DISPLAY="$(sed -n 's/^DISPLAY=//p' "$work/xvfb")"
export DISPLAY JACK_DEFAULT_SERVER=peer-editors
export LV2_PATH="$pumo_lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1

play() { # FILE CLIENT
  sndfile-jackplay -l 0 "$1" >/dev/null 2>&1 &
  sleep 0.5
}
play "$work/bass.wav"
# A second player takes the name jackplay-01.
play "$work/kick.wav"
bass=jackplay kick=jackplay-01

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The largest window of the process: jalv's, which holds the editor.
main_window() {
  local id best="" area=0 geometry width height
  for id in $(xdotool search --pid "$1" 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null || true)"
    width="$(sed -n 's/^WIDTH=\([0-9]*\)$/\1/p' <<<"$geometry")"
    height="$(sed -n 's/^HEIGHT=\([0-9]*\)$/\1/p' <<<"$geometry")"
    if [ $((${width:-0} * ${height:-0})) -gt "$area" ]; then
      area=$((width * height)) best="$id"
    fi
  done
  echo "$best"
}

measure() { # NAME URI CLIENT "MAIN_PORTS" "SIDECHAIN_PORTS" [CONTROL...]
  local name="$1" uri="$2" client="$3" main="$4" sidechain="$5" pid window port side t0 t1 frames
  shift 5
  local controls=()
  for control in "$@"; do controls+=(-c "$control"); done
  jalv.qt5 -s "${controls[@]}" "$uri" >"$work/jalv.log" 2>&1 &
  pid=$!
  sleep "$settle"
  side=1
  for port in $main; do jack_connect "$bass:out_$side" "$client:$port"; side=2; done
  side=1
  for port in $sidechain; do jack_connect "$kick:out_$side" "$client:$port"; side=2; done
  sleep "$settle"
  window="$(main_window "$pid")"
  t0="$(cpu_ticks "$pid")"
  frames="$("$build/tests/qtractor/frame-count" "$window" "$seconds")"
  t1="$(cpu_ticks "$pid")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v name="$name" -v ticks=$((t1 - t0)) -v frames="$frames" -v s="$seconds" 'BEGIN {
    cpu = ticks / s; rate = frames / s
    perFrame = rate > 0 ? sprintf("%.1f", 10 * cpu / rate) : "-"
    printf "| %s | %.0f | %.0f | %s |\n", name, cpu, rate, perFrame }'
}

echo "| editor | CPU % of a core while playing | frames/s | CPU ms per frame |"
echo "|---|---|---|---|"
measure "Pumo, Duck on the sidechain" urn:io.qe4:pumo Pumo "in_l in_r" "sidechain_l sidechain_r" source=0
measure "LSP sidechain compressor" http://lsp-plug.in/plugins/lv2/sc_compressor_stereo \
  "LSP Sidechain Compressor Stereo" "in_l in_r" "sc_l sc_r"
measure "x42 darc" "http://gareus.org/oss/lv2/darc#stereo" "x42-comp - Dynamic Compressor Stereo" "inL inR" ""
measure "ZamCompX2" urn:zamaudio:ZamCompX2 ZamCompX2 "lv2_audio_in_1 lv2_audio_in_2" "lv2_sidechain_in"
