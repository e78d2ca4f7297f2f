#!/usr/bin/env bash
# Debian's Ardour 7 makes, renders and reopens a session of its own, headless, with the built
# bundle on two tracks: a kick with Pumo sending on letter A (muted) and a bass with Pumo ducking
# to A, each played by a small Lua processor before it.
#   ardour-session.sh FORMAT BUNDLE SESSION_AUDIO [ORDER]
# FORMAT is vst3 (BUNDLE: Pumo.vst3, which Ardour finds through its own scanner's cache) or lv2
# (BUNDLE: Pumo.lv2). Checks that Ardour's export of the session is the bass, ducked after each
# kick and back soon after (SESSION_AUDIO, the Qtractor test's helper, writes the clips and
# checks), and that the session reopened has every parameter back, in Ardour and in the state
# the plug-in then saves. Exits with 77 when Ardour is not installed. Runs in the working
# folder, where it leaves everything when it fails.
# With ORDER (kick-first or bass-first: the tracks in that order) the Duck instance has
# Lookahead on, and the test checks only that three exports are the same file, that every
# dip starts within 1 ms of its kick, the export lined up with the bass as the host's delay
# compensation would line it up, and that the host does line them up: in a fourth export with
# the kick's clip on a track of its own with no plug-in, each kick is within 1 ms of where it
# belongs against the bass.
set -euo pipefail
format="$1"
bundle="$2"
session_audio="$3"
order="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null; then
  echo "ardour-session: Ardour 7 is not installed (scripts/setup.sh installs it); skipped"
  exit 77
fi

fail() {
  echo "ardour-session: $*" >&2
  exit 1
}

work="$PWD/ardour-session-$format${order:+-$order}"
rm -rf "$work"
mkdir -p "$work"
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "ardour-session: everything is in $work" >&2; fi' EXIT

# Ardour's settings, caches and plug-in lists of this run alone.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export KIT_BUS="pumo-ardour-$format"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/pumo-test-clip.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Ardour's tools crash on their own now and then, with no plug-in in the session too: the
# export aborts at its start on heap corruption (in Ardour's export channels), in 1 run of 10
# to 1 of 4 here and more often on a busy machine. A run that a signal ended is tried again,
# up to nine times, each logged. A run that ends by itself counts as it ended, wrong or right.
retries=9
# A run that hangs is ended by a signal too, and so tried again like a crash.
longest_run=90
ardour() { timeout -s KILL "$longest_run" "$@"; }
bus_heartbeat_wait=2
run_ardour() { # LOG COMMAND...
  local log="$1" run status
  shift
  for run in $(seq 0 "$retries"); do
    status=0
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -le 128 ]; then
      return "$status"
    fi
    echo "ardour-session: $1 ended by signal $((status - 128)) (run $((run + 1)) of $((retries + 1))); its last words:" >&2
    tail -n 5 "$log" >&2
    # The dead run's senders and their peaks count on the bus for a second after their last
    # heartbeat: the next run starts once they are gone, as a run of its own would.
    sleep "$bus_heartbeat_wait"
  done
  return "$status"
}

# Where Ardour finds the bundle. Headless, it lists VST3 plug-ins from its scanner's cache only,
# and discovers none itself: the scanner writes the cache first, as Ardour's own window would.
case "$format" in
vst3)
  mkdir -p "$HOME/.vst3"
  ln -s "$bundle" "$HOME/.vst3/Pumo.vst3"
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -v -f "$HOME/.vst3/Pumo.vst3" >"$work/scanner.log" 2>&1 ||
    { cat "$work/scanner.log" >&2; fail "Ardour's VST3 scanner failed"; }
  grep -q 'Found Plugin: Pumo' "$work/scanner.log" || { cat "$work/scanner.log" >&2; fail "the scanner found no Pumo"; }
  ;;
lv2)
  export LV2_PATH="$work/lv2"
  mkdir -p "$LV2_PATH"
  ln -s "$bundle" "$LV2_PATH/"
  ;;
*)
  fail "no such format: $format"
  ;;
esac

# Every parameter away from its default where its mode leaves it unused; the Duck instance
# ducks at the default depth and release, which the export is checked against.
#            mode depth sensitivity release source send_to mute mix delta lookahead
# Lookahead, on the kick's instance as on the bass's, with ORDER only.
lookahead="$([ -n "$order" ] && echo 1 || echo 0)"
kick_values="1,-20,35,400,3,0,1,80,1,$lookahead"
bass_values="0,-12,50,150,2,3,0,100,0,$lookahead"
keys=(mode depth sensitivity release source send_to mute mix delta lookahead)

mkdir -p "$work/clips"
"$session_audio" clips "$work/clips" >/dev/null
name=pumo
# Tracks without regions leave a session without a range, which Ardour's Lua cannot set: the
# export's range, five seconds of 48 kHz in Ardour's superclock (282240000 a second: the
# clips' four and the second before them), goes into the file.
range_end=$((5 * 282240000))
make_session() { # DIR KICK_VALUES [beat]
  rm -rf "$1"
  ardour ardour7-lua "$here/pumo-session.lua" make "$1" "$name" "$format" "$work/clips" "$2" "$bass_values" "$order" \
    ${3:+"$3"} || return
  sed -i "s|<Locations/>|<Locations><Location id=\"1\" name=\"session\" start=\"a0\" end=\"a$range_end\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" \
    "$1/$name.ardour"
}
session_made() { # DIR KICK_VALUES [beat]
  run_ardour "$work/make.log" make_session "$@" || { cat "$work/make.log" >&2; fail "ardour7-lua could not make the session"; }
  grep -q '^session made$' "$work/make.log" || { cat "$work/make.log" >&2; fail "the session was not made"; }
  grep -q 'flags="IsSessionRange"' "$1/$name.ardour" || fail "the session file has no place for its range"
}
session="$work/session"
session_made "$session" "$kick_values"

export_session() { # DIR
  rm -f "$work/export.wav"
  ardour ardour7-export -b float -o "$work/export.wav" "$1" "$name"
}
exported() { # DIR
  run_ardour "$work/export.log" export_session "$1" || { cat "$work/export.log" >&2; fail "ardour7-export failed"; }
}
exported "$session"
if [ -n "$order" ]; then
  case "$order" in kick-first | bass-first) ;; *) fail "no such order: $order" ;; esac
  # Every export is the first one again, and has each dip on its kick.
  for again in 2 3; do
    mv "$work/export.wav" "$work/export-$((again - 1)).wav"
    exported "$session"
    "$session_audio" same "$work/export-1.wav" "$work/export.wav" ||
      fail "export $again differs from the first ($order, Lookahead on)"
  done
  for take in "$work/export-1.wav" "$work/export-2.wav" "$work/export.wav"; do
    # The clip player starts both clips on one frame.
    "$session_audio" onsets "$work/clips/bass.wav" "$work/clips/kick.wav" 0 "$take" 1.0 ||
      fail "a dip in $take does not start within 1 ms of its kick ($order, Lookahead on)"
  done
  # The mix: the same session with the kick's clip on a third track with no plug-in, which
  # Ardour's delay compensation lines up with the two latent tracks.
  session_made "$work/heard" "$kick_values" beat
  exported "$work/heard"
  "$session_audio" aligned "$work/clips/bass.wav" "$work/clips/kick.wav" 0 "$work/export.wav" 1.0 ||
    fail "the kick is not where it belongs against the bass in the mix ($order, Lookahead on)"
  echo "ardour-session: three exports, every dip on its kick, the mix lined up ($order, Lookahead on)"
  exit 0
fi
"$session_audio" ducking "$work/clips/bass.wav" "$work/export.wav" || fail "the bass is not ducked as it should be"

run_ardour "$work/reopen.log" ardour ardour7-lua "$here/pumo-session.lua" reopen "$session" "$name" ||
  { cat "$work/reopen.log" >&2; fail "ardour7-lua could not reopen the session"; }
grep -q '^session reopened$' "$work/reopen.log" || { cat "$work/reopen.log" >&2; fail "the session was not reopened"; }

# Ardour keeps values as 32-bit floats.
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-4 * (1 + (b < 0 ? -b : b))) }'; }

# Every value of a track as Ardour has it.
check_values() { # TRACK VALUES
  local i=0 value expected
  IFS=, read -r -a expected <<<"$2"
  for i in "${!expected[@]}"; do
    value="$(sed -n "s/^value $1 $i //p" "$work/reopen.log")"
    [ -n "$value" ] && near "$value" "${expected[$i]}" ||
      fail "$1's ${keys[$i]} is '$value' in the reopened session, not ${expected[$i]}"
  done
}
check_values Kick "$kick_values"
check_values Bass "$bass_values"

# Each instance's state text as the plug-in saved it in the reopened session, in track order:
# VST3 in the session file (Base64 of Ardour's preset form, which holds the text), LV2 in the
# state folders Ardour keeps beside it.
state_texts() {
  case "$format" in
  vst3)
    sed -n 's|.*<chunk>\(.*\)</chunk>.*|\1|p' "$session/$name.ardour" | while read -r chunk; do
      printf '%s' "$chunk" | base64 -d | tr -c '[:print:]\n' '\n' | sed -n '/^kit-state 1$/,$p' | sed '/^$/q'
      echo "--"
    done
    ;;
  lv2)
    sed -n 's|.*<Processor id="\([0-9]*\)" name="Pumo".*|\1|p' "$session/$name.ardour" | while read -r id; do
      latest="$(ls -d "$session/plugins/$id"/state* | sort -V | tail -n 1)"
      sed -n '/"""kit-state 1/,/"""/p' "$latest/state.ttl" | tr -d '"' | sed 's/^.*\(kit-state 1\)/\1/'
      echo "--"
    done
    ;;
  esac
}
state_texts >"$work/states.txt"
check_state() { # INDEX TRACK VALUES
  local text expected i value
  text="$(awk -v n="$1" '/^--$/ { ++seen; next } seen == n' "$work/states.txt")"
  IFS=, read -r -a expected <<<"$3"
  for i in "${!expected[@]}"; do
    value="$(printf '%s\n' "$text" | sed -n "s/^${keys[$i]}=//p")"
    [ -n "$value" ] && near "$value" "${expected[$i]}" ||
      fail "$2's saved state has ${keys[$i]}='$value', not ${expected[$i]}:"$'\n'"$text"
  done
}
check_state 0 Kick "$kick_values"
check_state 1 Bass "$bass_values"
echo "ardour-session: Ardour played, saved and reopened Pumo as $format"
